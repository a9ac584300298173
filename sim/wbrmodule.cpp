/*
 * Emulates a serial receiver that takes text commands: bytes from the pseudo-terminal gather in a
 * buffer, are cut into lines, logged and answered one by one. The control command wbr plugs and
 * unplugs the node and sets how it misbehaves. Unplugging drops the node, any partial line and the
 * initialised flag, while the frequency, bypass, log, silence and refusal settings stay for the
 * next plug.
 */
#include "wbrmodule.h"

#include "control.h"
#include "ptynode.h"
#include "simcontext.h"

#include <QRegularExpression>

using simctl::err;
using simctl::ok;

namespace {
const int kMaxLine = 256;
const int kKeptLines = 500;
}

SimWbrModule::SimWbrModule(const QString& sysroot, QObject* parent)
    : QObject(parent)
    , m_sysroot(sysroot)
{
}

SimWbrModule::~SimWbrModule() = default;

bool SimWbrModule::plug(const QString& name, QString* error)
{
    static const QRegularExpression valid(QStringLiteral("^ttyACM[A-Za-z0-9_]{1,16}$"));
    if (!valid.match(name).hasMatch()) {
        if (error)
            *error = QStringLiteral("name must be ttyACM followed by up to 16 letters or digits");
        return false;
    }
    // The old node goes before the new one opens, so the same name can be plugged again; if open
    // fails, the module is left unplugged. A bad name, rejected above, leaves the current node
    // alone.
    unplug();
    auto node = std::make_unique<SimPtyNode>(m_sysroot + QStringLiteral("/dev/") + name);
    if (!node->open(error))
        return false;
    node->setReader([this](const QByteArray& d) { onInput(d); });
    m_node = std::move(node);
    m_name = name;
    m_buffer.clear();
    m_initialised = false;
    return true;
}

void SimWbrModule::unplug()
{
    // Closing both ends hangs up the program's open port, as a pulled USB
    // device does.
    m_node.reset();
    m_buffer.clear();
    m_initialised = false;
}

void SimWbrModule::onInput(const QByteArray& data)
{
    m_buffer.append(data);
    for (;;) {
        const int eol = m_buffer.indexOf('\n');
        if (eol < 0) {
            // The limit applies only to an unfinished line; a longer one whose line end is already
            // in the buffer is still answered.
            if (m_buffer.size() > kMaxLine)
                m_buffer.clear();   // no line end in sight: noise
            return;
        }
        QByteArray line = m_buffer.left(eol);
        m_buffer.remove(0, eol + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        // Blank lines are neither logged nor answered.
        if (line.isEmpty())
            continue;
        const QString text = QString::fromLatin1(line);
        m_lines << text;
        // Drops the oldest so the log holds the newest 500 lines.
        while (m_lines.size() > kKeptLines)
            m_lines.removeFirst();
        // The command takes effect even when the module is silent: only the reply is held back.
        const QByteArray reply = answer(text);
        if (!m_silent && m_node)
            m_node->write(reply);
    }
}

QByteArray SimWbrModule::answer(const QString& line)
{
    static const QByteArray okReply("OK\r\n");
    static const QByteArray errorReply("ERROR\r\n");
    // Checked first and by exact text, so a refused command changes no state; an empty setting
    // refuses nothing.
    if (!m_refused.isEmpty() && line == m_refused)
        return errorReply;
    if (line == QLatin1String("AT+INIT")) {
        m_initialised = true;
        return okReply;
    }
    if (line == QLatin1String("AT+AYT"))
        return okReply;
    // Ten digits at most keep the value well inside qint64.
    static const QRegularExpression setting(QStringLiteral("^AT\\+([A-Z]+)=(\\d{1,10})$"));
    const QRegularExpressionMatch m = setting.match(line);
    if (!m.hasMatch())
        return errorReply;
    const QString name = m.captured(1);
    const qint64 value = m.captured(2).toLongLong();
    if (name == QLatin1String("FREQ")) {
        if (value < 1000000 || value > 1005000000)
            return errorReply;
        m_frequency = value;
        return okReply;
    }
    // Only BYPASS is remembered, for status(); the two AGC switches are just checked to be 0 or 1.
    if (name == QLatin1String("BYPASS") || name == QLatin1String("LNAAGCENA") || name == QLatin1String("MIXERAGCENA")) {
        if (value > 1)
            return errorReply;
        if (name == QLatin1String("BYPASS"))
            m_bypass = int(value);
        return okReply;
    }
    // Gains from 0 to 15 are accepted but not stored.
    if (name == QLatin1String("LNAGAIN") || name == QLatin1String("VGAGAIN") || name == QLatin1String("MIXERGAIN"))
        return value <= 15 ? okReply : errorReply;
    return errorReply;
}

QString SimWbrModule::status() const
{
    // The lines count is the log's current size, so it stops at 500 and returns to 0 after wbr
    // clear.
    return QStringLiteral("plugged=%1 node=%2 init=%3 freq=%4 bypass=%5 lines=%6")
        .arg(plugged() ? 1 : 0)
        .arg(plugged() ? m_name : QStringLiteral("-"))
        .arg(m_initialised ? 1 : 0)
        .arg(m_frequency)
        .arg(m_bypass)
        .arg(m_lines.size());
}

namespace {

SimModuleRegistrar g_wbrModule("wbrmodule", [](SimContext& ctx, QString*) {
    // Owned by ctx.control as its parent, so the raw pointer the command handler captures needs no
    // separate cleanup.
    auto* wbr = new SimWbrModule(ctx.sysroot, ctx.control);
    ctx.control->addCommand(
        QStringLiteral("wbr"),
        QStringLiteral("wbr plug [<ttyACM name>] | wbr unplug | wbr silent on|off | wbr refuse <command>|none | "
                       "wbr status | wbr lines | wbr clear"),
        [wbr](const QStringList& a) {
            const QString what = a.value(0);
            if (what == QLatin1String("plug") && a.size() <= 2) {
                QString error;
                if (!wbr->plug(a.value(1, QStringLiteral("ttyACM0")), &error))
                    return err(error);
                return ok(wbr->status());
            }
            if (what == QLatin1String("unplug") && a.size() == 1) {
                wbr->unplug();
                return ok(wbr->status());
            }
            if (what == QLatin1String("silent") && a.size() == 2
                && (a[1] == QLatin1String("on") || a[1] == QLatin1String("off"))) {
                wbr->setSilent(a[1] == QLatin1String("on"));
                return ok();
            }
            if (what == QLatin1String("refuse") && a.size() == 2) {
                // The word none becomes an empty string, which answer() takes as no refusal.
                wbr->setRefused(a[1] == QLatin1String("none") ? QString() : a[1]);
                return ok();
            }
            if (what == QLatin1String("status") && a.size() == 1)
                return ok(wbr->status());
            if (what == QLatin1String("lines") && a.size() == 1)
                return ok(wbr->lines().join(QLatin1Char(' ')));
            if (what == QLatin1String("clear") && a.size() == 1) {
                wbr->clearLines();
                return ok();
            }
            return err(QStringLiteral("usage: wbr plug|unplug|silent|refuse|status|lines|clear"));
        });
    return true;
}, {"kr570"});   // the older board has no wide-band receiver

} // namespace
