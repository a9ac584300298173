#include "commands.h"

#include "control.h"
#include "i2cserver.h"
#include "ptynode.h"
#include "registermap.h"
#include "reportport.h"
#include "simcontext.h"
#include "spectrum.h"
#include "vscaled.h"

#include <QTimer>

#include <cstring>

using simctl::err;
using simctl::ok;
using simctl::toInt;

namespace {

constexpr std::size_t kInfoText = sizeof(basecomm_slave_info_pack::hw_version);

QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

bool intArg(const QStringList& a, int i, qint64 lo, qint64 hi, qint64* v)
{
    return i < a.size() && toInt(a[i], v) && *v >= lo && *v <= hi;
}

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
    SimReportPort* rp = ctx.reportPort;
    SimRegisterMap* regs = ctx.registers;

    c->addCommand(QStringLiteral("status"), QStringLiteral("status [set|clear <bit 0..31>] | status <word>"),
                  [rp](const QStringList& a) {
        qint64 v = 0;
        if (a.size() == 2 && (a[0] == QLatin1String("set") || a[0] == QLatin1String("clear"))) {
            if (!intArg(a, 1, 0, 31, &v))
                return err(QStringLiteral("bit must be 0..31"));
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

    c->addCommand(QStringLiteral("countdown"), QStringLiteral("countdown <seconds>"), [rp](const QStringList& a) {
        qint64 v;
        if (a.size() != 1 || !intArg(a, 0, 0, 65535, &v))
            return err(QStringLiteral("countdown must be 0..65535"));
        rp->countdown = quint16(v);
        return ok(QString::number(v));
    });

    c->addCommand(QStringLiteral("hmic"), QStringLiteral("hmic <code> [<ms held>]"), [rp](const QStringList& a) {
        qint64 code, ms = 0;
        if (a.isEmpty() || a.size() > 2 || !intArg(a, 0, 0, 0xFFFFFFFFLL, &code)
            || (a.size() == 2 && !intArg(a, 1, 1, 600000, &ms)))
            return err(QStringLiteral("usage: hmic <code> [<ms held>]"));
        rp->hmicKey = quint32(code);
        if (ms > 0) {
            const quint32 held = quint32(code);
            QTimer::singleShot(int(ms), rp, [rp, held] {
                if (rp->hmicKey == held)
                    rp->hmicKey = 0;
            });
        }
        return ok(QStringLiteral("0x%1").arg(quint32(code), 0, 16));
    });

    c->addCommand(QStringLiteral("tuner"), QStringLiteral("tuner <c> <l> <side>"), [rp](const QStringList& a) {
        qint64 cc, l, s;
        if (a.size() != 3 || !intArg(a, 0, 0, 255, &cc) || !intArg(a, 1, 0, 255, &l) || !intArg(a, 2, 0, 1, &s))
            return err(QStringLiteral("usage: tuner <c 0..255> <l 0..255> <side 0|1>"));
        rp->tunerC = quint8(cc);
        rp->tunerL = quint8(l);
        rp->tunerSide = quint8(s);
        return ok();
    });

    c->addCommand(QStringLiteral("swr"), QStringLiteral("swr <ratio> | swr antenna <resonance Hz> <Hz per unit>"),
                  [rp](const QStringList& a) {
        if (a.size() == 3 && a[0] == QLatin1String("antenna")) {
            qint64 f0, width;
            if (!intArg(a, 1, 0, 100000000, &f0) || !intArg(a, 2, 1, 100000000, &width))
                return err(QStringLiteral("usage: swr antenna <resonance 0..100000000 Hz> <Hz per unit 1..100000000>"));
            rp->setAntenna(f0, width);
            return ok(QString::number(rp->swrNow()));
        }
        quint8 v;
        if (a.size() != 1 || !tenthsArg(a[0], 255, &v))
            return err(QStringLiteral("swr must be 0..25.5"));
        rp->swr = v;
        rp->clearAntenna();
        return ok(QString::number(v));
    });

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

    c->addCommand(QStringLiteral("corrupt"), QStringLiteral("corrupt <frames> [crc|length|escape]"),
                  [rp](const QStringList& a) {
        qint64 n;
        if (a.isEmpty() || a.size() > 2 || !intArg(a, 0, 0, 100000, &n))
            return err(QStringLiteral("usage: corrupt <frames> [crc|length|escape]"));
        SimReportPort::Corruption kind = SimReportPort::Corruption::Crc;
        if (a.size() == 2) {
            if (a[1] == QLatin1String("length"))
                kind = SimReportPort::Corruption::Length;
            else if (a[1] == QLatin1String("escape"))
                kind = SimReportPort::Corruption::Escape;
            else if (a[1] != QLatin1String("crc"))
                return err(QStringLiteral("kind must be crc, length or escape"));
        }
        rp->corruptNext(int(n), kind);
        return ok(QString::number(n));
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
        return ok(QString::number(rp->periodMs()));
    });

    c->addCommand(QStringLiteral("endfirst"), QStringLiteral("endfirst on|off"), [rp](const QStringList& a) {
        if (a.size() != 1 || (a[0] != QLatin1String("on") && a[0] != QLatin1String("off")))
            return err(QStringLiteral("usage: endfirst on|off"));
        rp->setEndFirst(a[0] == QLatin1String("on"));
        return ok(a[0]);
    });

    c->addCommand(QStringLiteral("ready"), QStringLiteral("ready 0|1"), [regs](const QStringList& a) {
        qint64 v;
        if (a.size() != 1 || !intArg(a, 0, 0, 255, &v))
            return err(QStringLiteral("usage: ready 0|1"));
        regs->ready = quint8(v);
        return ok(QString::number(v));
    });

    c->addCommand(QStringLiteral("decoder"), QStringLiteral("decoder <text>"), [regs](const QStringList& a) {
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
        const QByteArray text = a.mid(1).join(QLatin1Char(' ')).toUtf8();
        if (text.size() > int(kInfoText))
            return err(QStringLiteral("text longer than 32 bytes"));
        std::memset(field, 0, kInfoText);
        std::memcpy(field, text.constData(), size_t(text.size()));
        return ok(QString::number(text.size()));
    });

    c->addCommand(QStringLiteral("cwspeed"), QStringLiteral("cwspeed <wpm>"), [regs](const QStringList& a) {
        bool good = false;
        const float v = a.size() == 1 ? a[0].toFloat(&good) : 0.0f;
        if (!good || v < 0 || v > 100)
            return err(QStringLiteral("cwspeed must be 0..100"));
        regs->cwSpeed = v;
        return ok(QString::number(double(v)));
    });

    c->addCommand(QStringLiteral("get"),
                  QStringLiteral("get <field> | get reg <addr> <len> | get report <offset> <len> | get hostcmds | "
                                 "get counts | get fields | get span | get rxlevel | get tx"),
                  [regs, rp, i2c](const QStringList& a) {
        if (a.isEmpty())
            return err(QStringLiteral("usage: get <what>"));
        const QString& what = a[0];
        qint64 v1, v2;
        if (what == QLatin1String("reg")) {
            if (a.size() != 3 || !intArg(a, 1, 0, 0xFFFF, &v1) || !intArg(a, 2, 1, 1024, &v2))
                return err(QStringLiteral("usage: get reg <addr 0..0xffff> <len 1..1024>"));
            QByteArray out(int(v2), '\0');
            // The work image is write-only on the board; read it back here for checks.
            if (v1 < qint64(sizeof(basecommiic_pack))) {
                const int n = int(qMin<qint64>(v2, qint64(sizeof(basecommiic_pack)) - v1));
                std::memcpy(out.data(), reinterpret_cast<const char*>(&regs->workImage()) + v1, size_t(n));
                return ok(hex(out));
            }
            if (v1 >= 0xF000 && v1 < 0xF000 + qint64(sizeof(TRX_CALIBRATE))) {
                const int off = int(v1 - 0xF000);
                const int n = int(qMin<qint64>(v2, qint64(sizeof(TRX_CALIBRATE)) - off));
                std::memcpy(out.data(), reinterpret_cast<const char*>(&regs->calibration) + off, size_t(n));
                return ok(hex(out));
            }
            const int r = regs->read(quint16(v1), reinterpret_cast<quint8*>(out.data()), int(v2));
            if (r < 0)
                return err(QStringLiteral("register not readable"));
            return ok(hex(out));
        }
        if (what == QLatin1String("info")) {
            if (a.size() != 3 || !intArg(a, 1, 0, 0xFFFF, &v1) || !intArg(a, 2, 1, 1024, &v2))
                return err(QStringLiteral("usage: get info <addr> <len>"));
            QByteArray out(int(v2), '\0');
            if (regs->read(quint16(v1), reinterpret_cast<quint8*>(out.data()), int(v2)) < 0)
                return err(QStringLiteral("register not readable"));
            return ok(hex(out));
        }
        if (what == QLatin1String("report")) {
            if (a.size() != 3 || !intArg(a, 1, 0, 551, &v1) || !intArg(a, 2, 1, 552 - v1, &v2))
                return err(QStringLiteral("usage: get report <offset> <len> within 552 bytes"));
            const basecomm_pack& r = rp->lastReport();
            return ok(hex(QByteArray(reinterpret_cast<const char*>(&r) + v1, int(v2))));
        }
        if (what == QLatin1String("hostcmds")) {
            QStringList l;
            for (quint16 cmd : regs->hostCommands)
                l << QStringLiteral("0x%1").arg(cmd, 4, 16, QLatin1Char('0'));
            return ok(l.join(QLatin1Char(' ')));
        }
        if (what == QLatin1String("counts")) {
            return ok(QStringLiteral("reports=%1 transfers=%2 failed=%3 imagewrites=%4 wordwrites=%5 calwrites=%6")
                          .arg(rp->sentCount()).arg(i2c->transfers()).arg(i2c->failedTransfers())
                          .arg(regs->imageWrites).arg(regs->wordWrites).arg(regs->calibrationWrites));
        }
        if (what == QLatin1String("fields"))
            return ok(SimRegisterMap::fieldNames().join(QLatin1Char(' ')));
        if (what == QLatin1String("span"))
            return ok(QString::number(regs->spanHz()));
        if (what == QLatin1String("rxlevel"))
            return ok(QString::number(regs->txRequested() ? SimSpectrum::kNoiseDbm : SimSpectrum::levelInPassband(*regs)));
        if (what == QLatin1String("tx"))
            return ok(regs->txRequested() ? QStringLiteral("1") : QStringLiteral("0"));
        qint64 value;
        if (a.size() == 1 && regs->field(what, &value))
            return ok(QString::number(value));
        return err(QStringLiteral("unknown field ") + what);
    });

    c->addCommand(QStringLiteral("node"), QStringLiteral("node remove|create|exists <name>"),
                  [&ctx](const QStringList& a) {
        if (a.size() != 2 || !ctx.nodes.contains(a[1]))
            return err(QStringLiteral("usage: node remove|create|exists <") + QStringList(ctx.nodes.keys()).join(QLatin1Char('|'))
                       + QLatin1Char('>'));
        SimPtyNode* n = ctx.nodes.value(a[1]);
        if (a[0] == QLatin1String("remove"))
            return n->removeNode() ? ok(QStringLiteral("removed")) : err(QStringLiteral("cannot remove"));
        if (a[0] == QLatin1String("create"))
            return n->createNode() ? ok(QStringLiteral("created")) : err(QStringLiteral("cannot create"));
        if (a[0] == QLatin1String("exists"))
            return ok(n->nodeExists() ? QStringLiteral("1") : QStringLiteral("0"));
        return err(QStringLiteral("usage: node remove|create|exists <name>"));
    });

    // The board runs an antenna-tuner cycle when asked: done a second later,
    // with a network result, and the done bit falls again after two seconds.
    regs->onHostCommand = [rp](quint16 cmd) {
        if (cmd != 0x8004)
            return;
        QTimer::singleShot(1000, rp, [rp] {
            rp->tunerC = 35;
            rp->tunerL = 20;
            rp->tunerSide = 1;
            rp->statusBits |= BasebandStatus::TunerDone;
            QTimer::singleShot(2000, rp, [rp] { rp->statusBits &= ~quint32(BasebandStatus::TunerDone); });
        });
    };
}
