#include "childprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QThread>

namespace krtest {

namespace {

// One process as /proc/<pid>/stat tells it.
struct ProcessEntry
{
    pid_t parent = 0;
    char state = '?';
    quint64 startTime = 0;   // in clock ticks since boot: tells a reused id
};

bool readEntry(pid_t pid, ProcessEntry* out)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = f.readAll();
    // The name in parentheses may hold anything: the fields follow its last ')'.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // state, parent, ... and the start time as the stat's 22nd field.
    if (fields.size() < 20)
        return false;
    out->state = fields.at(0).isEmpty() ? '?' : fields.at(0).at(0);
    out->parent = pid_t(fields.at(1).toLong());
    out->startTime = fields.at(19).toULongLong();
    return true;
}

QHash<pid_t, ProcessEntry> processTable()
{
    QHash<pid_t, ProcessEntry> table;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(name.toLong(&number));
        ProcessEntry e;
        if (number && readEntry(pid, &e))
            table.insert(pid, e);
    }
    return table;
}

// Every process below `root` now, with its start time.
QHash<pid_t, quint64> descendants(pid_t root)
{
    const QHash<pid_t, ProcessEntry> table = processTable();
    QHash<pid_t, quint64> found;
    QList<pid_t> parents{root};
    while (!parents.isEmpty()) {
        const pid_t parent = parents.takeFirst();
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            if (it.value().parent == parent && !found.contains(it.key())) {
                found.insert(it.key(), it.value().startTime);
                parents << it.key();
            }
        }
    }
    return found;
}

// Still the process that was found (not gone, its id not reused).
bool stillThere(pid_t pid, quint64 startTime, ProcessEntry* now = nullptr)
{
    ProcessEntry e;
    if (!readEntry(pid, &e) || e.startTime != startTime)
        return false;
    if (now)
        *now = e;
    return true;
}

// Stops `root` and every process below it, looking again until a look
// finds no new one while all found have stopped: a stopped process forks
// no more.
void freeze(pid_t root, QHash<pid_t, quint64>* tree)
{
    ::kill(root, SIGSTOP);
    for (int look = 0; look < 20; ++look) {
        const QHash<pid_t, quint64> now = descendants(root);
        bool grown = false;
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (!tree->contains(it.key())) {
                tree->insert(it.key(), it.value());
                grown = true;
            }
            ::kill(it.key(), SIGSTOP);
        }
        // Each stopped (or ended) before the next look.
        QElapsedTimer waited;
        waited.start();
        const auto allStopped = [&] {
            for (auto it = tree->cbegin(); it != tree->cend(); ++it) {
                ProcessEntry e;
                if (stillThere(it.key(), it.value(), &e) && e.state != 'T' && e.state != 't' && e.state != 'Z'
                    && e.state != 'X')
                    return false;
            }
            return true;
        };
        while (!allStopped() && waited.elapsed() < 5000)
            QThread::msleep(5);
        if (!grown && look > 0)
            return;
    }
}

} // namespace

void ChildProcess::endWithDescendants(int boundMs)
{
    if (state() == QProcess::NotRunning)
        return;
    const pid_t root = pid_t(processId());
    if (root <= 0) {
        // Not yet forked, or already reaped: QProcess ends what there is.
        kill();
        waitForFinished(boundMs);
        return;
    }
    // Found now: once the child has gone they are init's, no longer below it.
    QHash<pid_t, quint64> tree = descendants(root);
    ::kill(root, SIGTERM);
    if (!waitForFinished(boundMs)) {
        freeze(root, &tree);
        ::kill(root, SIGKILL);
        waitForFinished(boundMs);
    }
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        if (stillThere(it.key(), it.value()))
            ::kill(it.key(), SIGKILL);
}

} // namespace krtest
