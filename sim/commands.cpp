/*
 * Lets a person or script steer the simulated board with text commands: set the values it reports,
 * disturb its links and read back what the host did. A single function registers a handler for
 * each command. A handler gets the words after the command name, checks them, then reads or
 * changes the shared board, register file, bus server or nodes, and returns one OK or ERR text.
 * The handlers keep bare pointers, and one a reference to the context, so these objects must exist
 * for as long as commands can arrive.
 */
#include "commands.h"

#include "control.h"
#include "i2cserver.h"
#include "ptynode.h"
#include "simboard.h"
#include "simcontext.h"
#include "vscaled.h"

#include <QTimer>

#include <cstring>

using simctl::err;
using simctl::ok;
using simctl::toInt;

namespace {

// Two digits for each byte with no separators, so a reply of n bytes is 2n characters long.
QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

// The index is tested first, so a missing word gives false and is not read past the end of the
// list. Both limits are inclusive. After a false return *v may already hold the number that was
// out of range, so callers use it only on true.
bool intArg(const QStringList& a, int i, qint64 lo, qint64 hi, qint64* v)
{
    return i < a.size() && toInt(a[i], v) && *v >= lo && *v <= hi;
}

// Reads a decimal number and stores it in tenths; callers pass 255 as the limit for 25.5. The
// limit must not exceed 255, because the result is cut to one byte. On failure *out is left alone,
// which lets a caller preset a default.
bool tenthsArg(const QString& s, int hi, quint8* out)
{
    bool good = false;
    const double d = s.toDouble(&good);
    if (!good || d < 0)
        return false;
    const qint64 t = VScaled::tenths(d);
    if (t > hi)
        return false;
    *out = quint8(t);
    return true;
}

} // namespace

void simRegisterCoreCommands(SimContext& ctx, SimI2cServer* i2c)
{
    SimControl* c = ctx.control;
    SimBoard* rp = ctx.board;
    SimRegisterFile* regs = ctx.registerFile;

    // With no words it only reports, with one word it replaces all 32 bits, and set or clear
    // changes a single bit. The answer is the word after the change: from 0, "status set 5"
    // answers 0x00000020.
    c->addCommand(QStringLiteral("status"), QStringLiteral("status [set|clear <bit 0..31>] | status <word>"),
                  [rp](const QStringList& a) {
        qint64 v = 0;
        if (a.size() == 2 && (a[0] == QLatin1String("set") || a[0] == QLatin1String("clear"))) {
            if (!intArg(a, 1, 0, 31, &v))
                return err(QStringLiteral("bit must be 0..31"));
            // The unsigned 1 keeps the shift defined up to bit 31.
            if (a[0] == QLatin1String("set"))
                rp->statusBits |= 1u << v;
            else
                rp->statusBits &= ~(1u << v);
        } else if (a.size() == 1) {
            if (!intArg(a, 0, 0, 0xFFFFFFFFLL, &v))
                return err(QStringLiteral("status word must be 0..0xffffffff"));
            rp->statusBits = quint32(v);
        } else if (!a.isEmpty()) {
            return err(QStringLiteral("usage: status [set|clear <bit>] | status <word>"));
        }
        return ok(QStringLiteral("0x%1").arg(rp->statusBits, 8, 16, QLatin1Char('0')));
    });

    c->addCommand(QStringLiteral("voltage"), QStringLiteral("voltage <volts> [<volts 2>]"), [rp](const QStringList& a) {
        // The second voltage starts from its present value, so a command with one number leaves it
        // unchanged. Both words are checked before either is stored. The answer is in tenths of a
        // volt, not in the volts that were typed.
        quint8 v1 = 0, v2 = rp->voltage2;
        if (a.isEmpty() || a.size() > 2 || !tenthsArg(a[0], 255, &v1) || (a.size() == 2 && !tenthsArg(a[1], 255, &v2)))
            return err(QStringLiteral("voltage must be 0..25.5 V"));
        rp->voltage1 = v1;
        rp->voltage2 = v2;
        return ok(QStringLiteral("%1 %2").arg(v1).arg(v2));
    });

    c->addCommand(QStringLiteral("battery"), QStringLiteral("battery <percent>"), [rp](const QStringList& a) {
        qint64 v;
        if (a.size() != 1 || !intArg(a, 0, 0, 100, &v))
            return err(QStringLiteral("battery must be 0..100"));
        rp->battery = quint8(v);
        return ok(QString::number(v));
    });

    c->addCommand(QStringLiteral("hmic"), QStringLiteral("hmic <code> [<ms held>]"), [rp, c](const QStringList& a) {
        // Zero means no hold time was given; the key then stays down until another hmic command
        // replaces it. "hmic 0" is accepted and is the same value the timed release writes.
        qint64 code, ms = 0;
        if (a.isEmpty() || a.size() > 2 || !intArg(a, 0, 0, 0xFFFFFFFFLL, &code)
            || (a.size() == 2 && !intArg(a, 1, 1, 600000, &ms)))
            return err(QStringLiteral("usage: hmic <code> [<ms held>]"));
        rp->hmicKey = quint32(code);
        if (ms > 0) {
            const quint32 held = quint32(code);
            // The release happens only if the key is still the one this command set: after "hmic 5
            // 1000" and then "hmic 6", the first timer finds 6 and leaves it. The control object
            // is the timer's context, so a pending release is dropped if that object is destroyed.
            QTimer::singleShot(int(ms), c, [rp, held] {
                if (rp->hmicKey == held)
                    rp->hmicKey = 0;
            });
        }
        return ok(QStringLiteral("0x%1").arg(quint32(code), 0, 16));
    });

    c->addCommand(QStringLiteral("tuner"), QStringLiteral("tuner <c> <l> <side>"), [rp](const QStringList& a) {
        qint64 cc, l, s;
        // All three words are checked before the first is stored, so a refused command leaves the
        // old setting whole.
        if (a.size() != 3 || !intArg(a, 0, 0, 255, &cc) || !intArg(a, 1, 0, 255, &l) || !intArg(a, 2, 0, 1, &s))
            return err(QStringLiteral("usage: tuner <c 0..255> <l 0..255> <side 0|1>"));
        rp->tunerC = quint8(cc);
        rp->tunerL = quint8(l);
        rp->tunerSide = quint8(s);
        return ok();
    });

    // A fixed ratio and an antenna whose ratio depends on frequency are alternatives. The second
    // form sets up the antenna, and the first form removes it, as the fixed value is meant to
    // count from then on.
    c->addCommand(QStringLiteral("swr"), QStringLiteral("swr <ratio> | swr antenna <resonance Hz> <Hz per unit>"),
                  [rp](const QStringList& a) {
        if (a.size() == 3 && a[0] == QLatin1String("antenna")) {
            qint64 f0, width;
            // The width must be at least 1 Hz per unit, while a resonance of 0 is allowed.
            if (!intArg(a, 1, 0, 100000000, &f0) || !intArg(a, 2, 1, 100000000, &width))
                return err(QStringLiteral("usage: swr antenna <resonance 0..100000000 Hz> <Hz per unit 1..100000000>"));
            if (!rp->setAntenna(f0, width))
                return err(QStringLiteral("swr antenna: not on this board"));
            // Answers with the ratio that holds at this moment, as the board works it out, not
            // with the words typed.
            return ok(QString::number(rp->swrNow()));
        }
        quint8 v;
        if (a.size() != 1 || !tenthsArg(a[0], 255, &v))
            return err(QStringLiteral("swr must be 0..25.5"));
        rp->swr = v;
        rp->clearAntenna();
        return ok(QString::number(v));
    });

    // Drop and restore switch the reports and the register bus together, so the host loses or
    // regains both at once. The answer is taken from the bus server alone and says nothing about
    // whether reports are being sent.
    c->addCommand(QStringLiteral("link"), QStringLiteral("link drop|restore|state"), [rp, i2c](const QStringList& a) {
        if (a.size() == 1 && a[0] == QLatin1String("drop")) {
            rp->setSending(false);
            i2c->setLinkUp(false);
        } else if (a.size() == 1 && a[0] == QLatin1String("restore")) {
            rp->setSending(true);
            i2c->setLinkUp(true);
        } else if (!(a.size() == 1 && a[0] == QLatin1String("state"))) {
            return err(QStringLiteral("usage: link drop|restore|state"));
        }
        return ok(i2c->linkUp() ? QStringLiteral("up") : QStringLiteral("down"));
    });

    // The usage text is put together once, at registration, from the kinds this board offers, so
    // the board must already be in the context by then.
    c->addCommand(QStringLiteral("corrupt"),
                  QStringLiteral("corrupt <frames> [") + rp->corruptionKinds().join(QLatin1Char('|')) + QLatin1Char(']'),
                  [rp](const QStringList& a) {
        const QStringList kinds = rp->corruptionKinds();
        const QString usage = QStringLiteral("usage: corrupt <frames> [") + kinds.join(QLatin1Char('|')) + QLatin1Char(']');
        qint64 n;
        if (a.isEmpty() || a.size() > 2 || !intArg(a, 0, 0, 100000, &n))
            return err(usage);
        // Without a kind the first in the board's list is used. If the list is empty this gives an
        // empty string, which the next test refuses.
        const QString kind = a.size() == 2 ? a[1] : kinds.value(0);
        if (!kinds.contains(kind) || !rp->corruptNext(int(n), kind))
            return err(QStringLiteral("kind must be ") + kinds.join(QStringLiteral(", ")));
        return ok(QString::number(n));
    });

    c->addCommand(QStringLiteral("alc"), QStringLiteral("alc <level 0..255>"), [rp](const QStringList& a) {
        qint64 v;
        if (a.size() != 1 || !intArg(a, 0, 0, 255, &v))
            return err(QStringLiteral("alc must be 0..255"));
        rp->alc = quint8(v);
        return ok(QString::number(v));
    });

    c->addCommand(QStringLiteral("period"), QStringLiteral("period [<ms>]"), [rp](const QStringList& a) {
        qint64 v;
        if (a.size() == 1) {
            if (!intArg(a, 0, 1, 60000, &v))
                return err(QStringLiteral("period must be 1..60000 ms"));
            rp->setPeriodMs(int(v));
        } else if (!a.isEmpty()) {
            return err(QStringLiteral("usage: period [<ms>]"));
        }
        // Asks the board again after setting, so the answer is the period it now holds; without a
        // word the command only reads it.
        return ok(QString::number(rp->periodMs()));
    });

    c->addCommand(QStringLiteral("get"),
                  QStringLiteral("get <field> | get reg <addr> <len> | get info <addr> <len> | get report <offset> <len> | "
                                 "get hostcmds | get writes | get counts | get fields | get span | get rxlevel | get tx | "
                                 "get keyons"),
                  [regs, rp, i2c](const QStringList& a) {
        if (a.isEmpty())
            return err(QStringLiteral("usage: get <what>"));
        // The fixed words are compared first and whatever is left is looked up as a register file
        // field. A field named like one of the fixed words could not be reached, so new words must
        // not clash with field names.
        const QString& what = a[0];
        qint64 v1, v2;
        if (what == QLatin1String("reg") || what == QLatin1String("info")) {
            if (a.size() != 3 || !intArg(a, 1, 0, 0xFFFF, &v1) || !intArg(a, 2, 1, 1024, &v2))
                return err(QStringLiteral("usage: get %1 <addr 0..0xffff> <len 1..1024>").arg(what));
            // Sized and zeroed before its pointer is taken; the array must not be resized while
            // that pointer is in use.
            QByteArray out(int(v2), '\0');
            quint8* bytes = reinterpret_cast<quint8*>(out.data());
            // "reg" reads back what was written where the board has write-only areas.
            if (what == QLatin1String("reg") && regs->readBack(quint16(v1), bytes, int(v2)))
                return ok(hex(out));
            // Info always reads here, and reg only when readBack() has declined the range.
            if (regs->read(quint16(v1), bytes, int(v2)) < 0)
                return err(QStringLiteral("register not readable"));
            return ok(hex(out));
        }
        if (what == QLatin1String("report")) {
            // One copy of the frame serves both the check and the slice. The length limit depends
            // on the offset, so that is parsed first: in a frame of 100 bytes, offset 90 allows at
            // most 10. With no frame yet the upper limit is -1 and every offset is refused.
            const QByteArray frame = rp->lastFrame();
            if (a.size() != 3 || !intArg(a, 1, 0, frame.size() - 1, &v1) || !intArg(a, 2, 1, frame.size() - v1, &v2))
                return err(QStringLiteral("usage: get report <offset> <len> within %1 bytes").arg(frame.size()));
            return ok(hex(frame.mid(int(v1), int(v2))));
        }
        if (what == QLatin1String("hostcmds"))
            return ok(regs->hostCommandLog().join(QLatin1Char(' ')));
        if (what == QLatin1String("writes"))
            return ok(i2c->takeWrites().join(QLatin1Char(' ')));
        if (what == QLatin1String("counts")) {
            return ok(QStringLiteral("%1 transfers=%2 failed=%3 %4")
                          .arg(rp->frameCounts()).arg(i2c->transfers()).arg(i2c->failedTransfers())
                          .arg(regs->writeCounts()));
        }
        if (what == QLatin1String("fields"))
            return ok(regs->fieldNames().join(QLatin1Char(' ')));
        // Shared by span and rxlevel. The board fills it and returns false when it has no such
        // value, which becomes an error instead of a misleading 0.
        int n = 0;
        if (what == QLatin1String("span"))
            return rp->spanHz(&n) ? ok(QString::number(n)) : err(QStringLiteral("get span: not on this board"));
        if (what == QLatin1String("rxlevel"))
            return rp->rxLevelDbm(&n) ? ok(QString::number(n)) : err(QStringLiteral("get rxlevel: not on this board"));
        if (what == QLatin1String("tx"))
            return ok(regs->txRequested() ? QStringLiteral("1") : QStringLiteral("0"));
        if (what == QLatin1String("keyons"))
            return ok(QString::number(i2c->keyOns()));
        qint64 value;
        // Fields take no further words; with an extra one the command ends in the unknown field
        // error.
        if (a.size() == 1 && regs->field(what, &value))
            return ok(QString::number(value));
        return err(QStringLiteral("unknown field ") + what);
    });

    // The context is captured by reference, so nodes are looked up when the command runs and not
    // when it is registered.
    c->addCommand(QStringLiteral("node"), QStringLiteral("node remove|hangup|create|exists <name>"),
                  [&ctx](const QStringList& a) {
        const QString usage = QStringLiteral("usage: node remove|hangup|create|exists <");
        // The name is checked before the action, so a wrong name is answered with the list of
        // known nodes. A known name with an unknown action gets the general usage line at the end.
        if (a.size() != 2 || !ctx.nodes.contains(a[1]))
            return err(usage + QStringList(ctx.nodes.keys()).join(QLatin1Char('|')) + QLatin1Char('>'));
        SimPtyNode* n = ctx.nodes.value(a[1]);
        if (a[0] == QLatin1String("remove"))
            return n->removeNode() ? ok(QStringLiteral("removed")) : err(QStringLiteral("cannot remove"));
        // The line goes with the node; the board and its bus stay up.
        if (a[0] == QLatin1String("hangup"))
            return n->hangUp() ? ok(QStringLiteral("hung up")) : err(QStringLiteral("cannot hang up"));
        if (a[0] == QLatin1String("create"))
            return n->createNode() ? ok(QStringLiteral("created")) : err(QStringLiteral("cannot create"));
        if (a[0] == QLatin1String("exists"))
            return ok(n->nodeExists() ? QStringLiteral("1") : QStringLiteral("0"));
        return err(usage + QStringLiteral("name>"));
    });
}
