#include "vbacklight.h"

#include "vcommandqueue.h"
#include "vlogcategories.h"

#include <atomic>

namespace vbacklight {

namespace {

// Counts the writes asked: an entry runs only while it is the latest.
std::atomic<quint64> g_asked{0};

} // namespace

const char* const kFile = "/sys/class/backlight/backlight/brightness";

QString line(int value)
{
    return QStringLiteral("echo %1 > %2").arg(value).arg(QLatin1String(kFile));
}

void write(int value)
{
    writeLine(line(value));
}

void writeLine(const QString& line)
{
    const quint64 mine = ++g_asked;
    qCDebug(logSystem).noquote() << "[DEBUG] backlight asked:" << line;
    VCommandQueue::backlight()->appendLine(line, [mine] { return g_asked.load() == mine; });
}

bool finishForQuit(int timeoutMs)
{
    // Only the latest write's guard still says yes.
    return VCommandQueue::backlight()->finishForQuit(
        [](const VCommandQueue::Entry& entry) { return !entry.guard || entry.guard(); }, timeoutMs);
}

} // namespace vbacklight
