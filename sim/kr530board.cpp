// The kr530 baseband board: the 224-byte parameter block and its
// neighbours on the I2C bus, the raw-IQ frame line, and the control commands
// only this board has. It has no wide-band receiver and no host-command
// boot loader.

#include "control.h"
#include "kr530block.h"
#include "kr530port.h"
#include "ptynode.h"
#include "simcontext.h"

#include <QRegularExpression>

using simctl::err;
using simctl::ok;
using simctl::toInt;

namespace {

// Takes the single argument of the count commands and accepts it within lo..hi, both ends
// included. The size test comes first, so a[0] is not read from an empty list, and the range is
// looked at once toInt has succeeded. Use *v only after a true return.
bool countArg(const QStringList& a, qint64 lo, qint64 hi, qint64* v)
{
    return a.size() == 1 && toInt(a[0], v) && *v >= lo && *v <= hi;
}

// The handlers keep the raw port and block pointers, so both objects must live as long as a
// command can still arrive.
void addCommands(SimControl* c, SimKr530Port* port, SimKr530Block* block)
{
    // The board's text at register 0x0000, up to 128 bytes; a text that fills
    // them has no NUL. "hex" takes raw bytes (any, not only UTF-8).
    c->addCommand(QStringLiteral("info"), QStringLiteral("info [<text up to 128 bytes>] | info hex <bytes as hex>"),
                  [block](const QStringList& a) {
        QByteArray text = a.join(QLatin1Char(' ')).toUtf8();
        if (a.size() == 2 && a[0] == QLatin1String("hex")) {
            static const QRegularExpression hex(QStringLiteral("^([0-9a-fA-F]{2})+$"));
            // QByteArray::fromHex skips characters it cannot read, so the argument is checked
            // first: "4142" becomes two bytes, while "414" is refused instead of being read as
            // something else.
            if (!hex.match(a[1]).hasMatch())
                return err(QStringLiteral("usage: info hex <pairs of hex digits>"));
            text = QByteArray::fromHex(a[1].toLatin1());
        }
        if (!block->setInfoText(text))
            return err(QStringLiteral("text longer than 128 bytes"));
        return ok(QString::number(text.size()));
    });

    c->addCommand(QStringLiteral("garbage"), QStringLiteral("garbage <bytes 1..16384>"), [port](const QStringList& a) {
        qint64 n;
        if (!countArg(a, 1, SimKr530Port::MaxGarbage, &n))
            return err(QStringLiteral("usage: garbage <bytes 1..16384> (before the next frame)"));
        // This only arms the fault: the next slot that really sends puts the bytes ahead of its
        // frame and sets the count back to 0. A second command before then replaces the first
        // count.
        port->garbageNext(int(n));
        return ok(QString::number(n));
    });

    c->addCommand(QStringLiteral("burst"), QStringLiteral("burst <frames 2..16>"), [port](const QStringList& a) {
        qint64 n;
        // The range starts at 2 because a slot sends one frame anyway. After "burst 3" the next
        // slot counts once in slots and three times in frames.
        if (!countArg(a, 2, SimKr530Port::MaxBurst, &n))
            return err(QStringLiteral("usage: burst <frames 2..16> (back to back in the next slot)"));
        port->burstNext(int(n));
        return ok(QString::number(n));
    });

    c->addCommand(QStringLiteral("split"), QStringLiteral("split <bytes 1..4135>"), [port](const QStringList& a) {
        qint64 n;
        // A piece must be shorter than a frame, or nothing would be split. With 1000, a lone frame
        // leaves as four pieces of 1000 bytes and one of 136; slots that fall due while pieces
        // remain are skipped.
        if (!countArg(a, 1, SimKr530Port::FrameSize - 1, &n))
            return err(QStringLiteral("usage: split <bytes 1..4135> (the next frame in pieces 2 ms apart)"));
        port->splitNext(int(n));
        return ok(QString::number(n));
    });

    // A failing register: the program's transfers starting there get -EIO
    // (a commit is a write at 0xFFFE).
    c->addCommand(QStringLiteral("fail"), QStringLiteral("fail read|write <reg> [<times 1..1000>] | fail clear | fail list"),
                  [block](const QStringList& a) {
        if (a.size() == 1 && a[0] == QLatin1String("clear")) {
            block->clearFailures();
            return ok();
        }
        if (a.size() == 1 && a[0] == QLatin1String("list"))
            return ok(block->failures().join(QLatin1Char(' ')));
        // times stays 0 when no count is given, which failNext takes as failing until cleared. A
        // typed 0 is refused below.
        qint64 reg = 0, times = 0;
        const bool dirOk = !a.isEmpty() && (a[0] == QLatin1String("read") || a[0] == QLatin1String("write"));
        // The order of the tests matters: a[1] is read after the size is known to be 2 or 3, and
        // a[2] only when there are three words. The register range keeps the cast to quint16 from
        // wrapping.
        if (!dirOk || a.size() < 2 || a.size() > 3 || !toInt(a[1], &reg) || reg < 0 || reg > 0xFFFF
            || (a.size() == 3 && (!toInt(a[2], &times) || times < 1 || times > 1000)))
            return err(QStringLiteral("usage: fail read|write <reg 0..0xffff> [<times 1..1000>] | fail clear | fail list"));
        block->failNext(a[0] == QLatin1String("read") ? SimKr530Block::Direction::Read
                                                       : SimKr530Block::Direction::Write,
                        quint16(reg), int(times));
        return ok(block->failures().join(QLatin1Char(' ')));
    });

    c->addCommand(QStringLiteral("atu"), QStringLiteral("atu delay [<ms>]"), [port](const QStringList& a) {
        qint64 ms;
        // The port compares the elapsed time with this delay at each status word, so a change also
        // reaches a tuning under way.
        if (a.size() == 2 && a[0] == QLatin1String("delay") && toInt(a[1], &ms) && ms >= 0 && ms <= 600000)
            port->setAtuDelayMs(int(ms));
        else if (!(a.size() == 1 && a[0] == QLatin1String("delay")))
            return err(QStringLiteral("usage: atu delay [<ms 0..600000>] (tuning done after the tune start bit)"));
        return ok(QString::number(port->atuDelayMs()));
    });
}

SimBoardRegistrar g_kr530("kr530", [](SimContext& ctx, QString* error) {
    SimPtyNode* line = ctx.nodes.value(QStringLiteral("ttyS1"));
    if (!line || !ctx.control) {
        if (error)
            *error = QStringLiteral("no report line");
        return false;
    }
    if (ctx.endFirst) {
        if (error)
            *error = QStringLiteral("--end-first: the kr530 board's frames have no framing");
        return false;
    }
    // The port is a child of the control and goes with it, while the block has no parent. QObject
    // emits destroyed after the port's own destructor has run, so the block outlives its last use
    // there.
    auto* block = new SimKr530Block;
    auto* port = new SimKr530Port(line, block, ctx.control);
    QObject::connect(port, &QObject::destroyed, [block] { delete block; });
    // Without a positive period the port keeps its default of 40 ms; a 0 passed on would be
    // clamped to 1 ms.
    if (ctx.periodMs > 0)
        port->setPeriodMs(ctx.periodMs);
    ctx.registerFile = block;
    ctx.board = port;
    addCommands(ctx.control, port, block);
    return true;
});

} // namespace
