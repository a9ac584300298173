// The kr570 baseband board: the register map of the parameter link and the
// SLIP report port, with the control commands only this board has.

#include "control.h"
#include "ptynode.h"
#include "registermap.h"
#include "reportport.h"
#include "simcontext.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstring>

using simctl::err;
using simctl::ok;
using simctl::toInt;

namespace {

// The size comes from the type alone, without an object. The info command clears and fills each of
// the four version fields with it, so they must all be at least this long.
constexpr std::size_t kInfoText = sizeof(basecomm_slave_info_pack::hw_version);

// The handlers hold plain pointers to the port and the register map, and the map is deleted with
// the port, so no command may run after the port is gone.
void addCommands(SimControl* c, SimReportPort* rp, SimRegisterMap* regs)
{
    c->addCommand(QStringLiteral("countdown"), QStringLiteral("countdown <seconds>"), [rp](const QStringList& a) {
        qint64 v;
        // 65535 is the largest quint16; without the bound, 65536 would be stored as 0.
        if (a.size() != 1 || !toInt(a[0], &v) || v < 0 || v > 65535)
            return err(QStringLiteral("countdown must be 0..65535"));
        rp->setCountdown(quint16(v));
        return ok(QString::number(v));
    });

    c->addCommand(QStringLiteral("endfirst"), QStringLiteral("endfirst on|off"), [rp](const QStringList& a) {
        if (a.size() != 1 || (a[0] != QLatin1String("on") && a[0] != QLatin1String("off")))
            return err(QStringLiteral("usage: endfirst on|off"));
        // Anything but "on" and "off" has been turned away above, so one comparison is enough.
        rp->setEndFirst(a[0] == QLatin1String("on"));
        return ok(a[0]);
    });

    c->addCommand(QStringLiteral("ready"), QStringLiteral("ready 0|1"), [regs](const QStringList& a) {
        qint64 v;
        if (a.size() != 1 || !toInt(a[0], &v) || v < 0 || v > 255)
            return err(QStringLiteral("usage: ready 0|1"));
        regs->ready = quint8(v);
        return ok(QString::number(v));
    });

    c->addCommand(QStringLiteral("decoder"), QStringLiteral("decoder <text>"), [regs](const QStringList& a) {
        // The words are joined again with single spaces. The limit counts UTF-8 bytes, not
        // characters, and no words at all sets an empty text.
        const QByteArray text = a.join(QLatin1Char(' ')).toUtf8();
        if (text.size() > 64)
            return err(QStringLiteral("text longer than 64 bytes"));
        regs->decoderText = text;
        return ok(QString::number(text.size()));
    });

    // The board's version texts, read by the program at its next connection
    // (after "link drop" and "link restore"). A text may fill its 32-byte
    // field without a NUL, as a board's may.
    c->addCommand(QStringLiteral("info"), QStringLiteral("info hardware|fpga|firmware|build [<text>]"),
                  [regs](const QStringList& a) {
        const QString usage = QStringLiteral("usage: info hardware|fpga|firmware|build [<text up to 32 bytes>]");
        if (a.isEmpty())
            return err(usage);
        // Stays null for an unknown name, so the one test after the chain covers them all.
        char* field = nullptr;
        if (a[0] == QLatin1String("hardware"))
            field = regs->info.hw_version;
        else if (a[0] == QLatin1String("fpga"))
            field = regs->info.fpga_version;
        else if (a[0] == QLatin1String("firmware"))
            field = regs->info.fw_version;
        else if (a[0] == QLatin1String("build"))
            field = regs->info.fw_build;
        if (!field)
            return err(usage);
        // Only the words after the field's name are the text. With none, as in "info fpga", the
        // field is emptied, not queried.
        const QByteArray text = a.mid(1).join(QLatin1Char(' ')).toUtf8();
        if (text.size() > int(kInfoText))
            return err(QStringLiteral("text longer than 32 bytes"));
        // Clearing the whole field first keeps the tail of an older, longer text out: "2.0" copied
        // over "1.10" alone would read "2.00".
        std::memset(field, 0, kInfoText);
        std::memcpy(field, text.constData(), size_t(text.size()));
        return ok(QString::number(text.size()));
    });

    c->addCommand(QStringLiteral("cwspeed"), QStringLiteral("cwspeed <wpm>"), [regs](const QStringList& a) {
        bool good = false;
        // good stays false when there is not exactly one argument, so the test below catches a
        // wrong count as well as a bad number.
        const float v = a.size() == 1 ? a[0].toFloat(&good) : 0.0f;
        if (!good || v < 0 || v > 100)
            return err(QStringLiteral("cwspeed must be 0..100"));
        regs->cwSpeed = v;
        return ok(QString::number(double(v)));
    });
}

// The checks come before anything is allocated, so a refused start leaves nothing to free.
SimBoardRegistrar g_kr570("kr570", [](SimContext& ctx, QString* error) {
    SimPtyNode* line = ctx.nodes.value(QStringLiteral("ttyS1"));
    if (!line || !ctx.control) {
        if (error)
            *error = QStringLiteral("no report line");
        return false;
    }
    auto* regs = new SimRegisterMap;
    auto* rp = new SimReportPort(line, regs, ctx.control);
    // The port is a child of the control, but the map has no parent here, so it is freed when the
    // port is destroyed.
    QObject::connect(rp, &QObject::destroyed, [regs] { delete regs; });
    rp->setPeriodMs(ctx.periodMs > 0 ? ctx.periodMs : 30);
    rp->setEndFirst(ctx.endFirst);
    // Both objects are published under two pointers each, so replacing one of them means setting
    // both of its pointers.
    ctx.registers = regs;
    ctx.reportPort = rp;
    ctx.registerFile = regs;
    ctx.board = rp;
    addCommands(ctx.control, rp, regs);

    // The board runs an antenna-tuner cycle when asked: done after the
    // tuning time (a second unless "atu delay" sets it; a change applies to
    // a tuning under way), with a network result, and the done bit falls
    // again after two seconds.
    auto* tuning = new QTimer(rp);
    // One command gives one result; starting the timer again while it runs begins the wait anew.
    tuning->setSingleShot(true);
    // The delay and the clock are shared by the host-command handler and the "atu" command, which
    // both run after this function has returned, so they live on the heap and are freed with the
    // port.
    auto* delayMs = new int(1000);
    auto* since = new QElapsedTimer;
    QObject::connect(rp, &QObject::destroyed, [delayMs, since] {
        delete delayMs;
        delete since;
    });
    QObject::connect(tuning, &QTimer::timeout, rp, [rp] {
        rp->tunerC = 35;
        rp->tunerL = 20;
        rp->tunerSide = 1;
        rp->statusBits |= BasebandStatus::TunerDone;
        // With rp as its context the call is dropped if the port goes first. The cast makes the
        // inverted mask 32 bits unsigned, so the other status bits are kept.
        QTimer::singleShot(2000, rp, [rp] { rp->statusBits &= ~quint32(BasebandStatus::TunerDone); });
    });
    // Only 0x8004 starts a cycle. The clock and the timer start together, so since measures the
    // same wait the timer is serving, which "atu delay" relies on.
    regs->onHostCommand = [tuning, delayMs, since](quint16 cmd) {
        if (cmd != 0x8004)
            return;
        since->start();
        tuning->start(*delayMs);
    };
    ctx.control->addCommand(QStringLiteral("atu"), QStringLiteral("atu delay [<ms>]"),
                            [tuning, delayMs, since](const QStringList& a) {
        qint64 ms;
        if (a.size() == 2 && a[0] == QLatin1String("delay") && toInt(a[1], &ms) && ms >= 0 && ms <= 600000) {
            *delayMs = int(ms);
            // The timer is restarted with what is left of the new delay: 400 ms into a tuning, a
            // delay of 600 leaves 200 ms, and one of 300 would give -100, raised to 0, so it ends
            // at once. When no tuning runs the value is only stored, as starting the timer would
            // report a tuning nobody asked for.
            if (tuning->isActive())
                tuning->start(int(std::max<qint64>(0, ms - since->elapsed())));
        } else if (!(a.size() == 1 && a[0] == QLatin1String("delay"))) {
            return err(QStringLiteral("usage: atu delay [<ms 0..600000>] (tuning done after the tune command)"));
        }
        return ok(QString::number(*delayMs));
    });
    return true;
});

} // namespace
