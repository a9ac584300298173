// The settings (1A), tone (1B) and band scope (27) commands.
#include "civdevice.h"
#include "civreply.h"

#include "vclockcheck.h"
#include "vparamadmin.h"
#include "vtwinfilter.h"

#include <QDebug>

#include <cmath>

using namespace civreply;
using vnnamespace::vparam_item_t;

namespace {

// The clock's own check decides the answer: FB only for what it will set
// (the setting itself waits in the clock's queue).
bool refusedByClock(const QString& refusal)
{
    if (refusal.isEmpty())
        return false;
    // The reason goes to the log alone; the callers answer a refusal with a bare NG.
    qDebug().noquote() << "CMD 1A 05 refused:" << refusal;
    return true;
}

} // namespace

// 1A: band stack, filter width, settings items, data mode.
QByteArray CivDevice::handleSettings(const QByteArray& f)
{
    const int n = f.size();
    if (n <= 3)
        return ng();
    const uint8_t sub = at(f, 3);

    if (sub == 0x01) {
        if (n == 4) {
            const uint8_t band = uint8_t(m_store->bandIndex());
            return body({0x1A, 0x01, vnbs2civbs(band), 0x02});
        }
        if (n == 6) {
            const uint8_t band = civbs2vnbs(at(f, 4), m_profile);
            // Only the band code picks the entry; the byte after it is merely echoed. A key
            // missing from the entry reads as a default item, because QMap::value doesn't fail.
            const QMap<QString, vparam_item_t> entry = m_store->getBandStackItem(band);
            const uint64_t freq = entry.value(QStringLiteral("freq")).value.toULongLong();
            qDebug() << "CMD 1A 01, code" << at(f, 4) << "band" << band << "freq" << freq;
            uint8_t data = 0;
            const uint8_t civMode =
                vnmode2civmode(uint8_t(entry.value(QStringLiteral("mode")).value.toInt()), &data, m_profile);
            QByteArray out = body({0x1A, 0x01, at(f, 4), at(f, 5)});
            out += frequencyField(freq);
            // The filter is the current group, not part of the stack entry; its index counts from
            // 0, the wire from 1.
            out += body({civMode, uint8_t(m_store->twinFilterGroupIndex() + 1), data});
            // These bytes and the text are constant and owe nothing to the stack entry; the five
            // characters and 19 spaces form a 24-character field.
            out += body({0x00, 0x00, 0x00, 0x08, 0x85, 0x00, 0x08, 0x85, 0x00, 0x00, 0x23, 0x00, 0x00, 0x00, 0x00});
            out += QByteArray("KR530");
            out += QByteArray(19, ' ');
            return out;
        }
        qDebug() << "CMD 1A 01" << n;
        return QByteArray();
    }

    if (sub == 0x03) {
        if (n == 4) {
            // The receive passband is the overlap of the twin filter's two.
            const vnnamespace::vtwinfilter_t tf = m_store->twinFilter();
            // The upper edge of the overlap is the lower of the two highs, and its lower edge the
            // higher of the two lows: 200..2800 and 300..3000 give 2500.
            const float w = std::fabs(qMin(tf.passband[0].hi, tf.passband[1].hi)
                                      - qMax(tf.passband[0].lo, tf.passband[1].lo));
            const int mode = m_store->vfoFront(QStringLiteral("mode")).value.toInt();
            float x;
            // The range test must come before the shift, because shifting a 32-bit value by 32 or
            // more is undefined. A width of 2500 gives 12 in steps of 200, and 35 by the branch
            // for widths above 500.
            if (mode >= 0 && mode < 32 && (m_profile.wideStepModes & (1u << mode)) != 0)
                x = std::ceil(w / 200.0f - 1.0f);
            else if (w > 500.0f)
                x = std::ceil(w / 100.0f + 10.0f);
            else
                x = std::ceil(w / 50.0f - 1.0f);
            // A width of 0 gives -1, which must become 0 before the conversion to unsigned.
            const unsigned u = x > 0.0f ? unsigned(x) : 0u;
            return body({0x1A, 0x03, uint8_t(qMin(u & 0xFFu, 49u))});
        }
        if (n == 5)
            return ng();   // the width is chosen by the filter groups only
        return QByteArray();
    }

    if (sub == 0x05) {
        if (n < 6)
            return QByteArray();
        // The item number is two bytes, high first, and is compared in hex just as it stands on
        // the wire: 01 66 is 0x0166.
        const uint16_t item = uint16_t((at(f, 4) << 8) | at(f, 5));
        if (n == 6) {
            if (item == 0x0062)
                return body({0x1A, 0x05, uint8_t(m_store->paramItem(kWparam, QStringLiteral("lock")).value.toInt())});
            if (item == 0x0249 && m_profile.sideToneLevel) {
                QByteArray bcd;
                int2bcd_2bytes(wparamToByte(QStringLiteral("cwvol")), bcd);
                return body({0x1A, 0x05}) + bcd;
            }
            // Items not handled above read as 00 rather than NG.
            return body({0x1A, 0x05, 0x00});
        }
        if (n == 7) {
            if (item == 0x0062)
                return setChecked(kWparam, QStringLiteral("lock"), int(at(f, 6))) ? ok() : ng();
            return ng();
        }
        if (n == 8 && item == 0x0166) {
            const uint8_t hh = at(f, 6), mm = at(f, 7);
            if (!bcdByte(hh) || !bcdByte(mm) || refusedByClock(vclock_time_refusal(twoDigits(hh), twoDigits(mm))))
                return ng();
            emit sig_setTimeMinSec(twoDigits(hh), twoDigits(mm));
            return ok();
        }
        if (n == 8 && item == 0x0249 && m_profile.sideToneLevel) {
            const QByteArray field = f.mid(6, 2);
            const int32_t level = bcd2int_2bytes(field);
            if (!isBcd(field) || level > 255)
                return ng();
            const vparam_item_t cw = m_store->paramItem(kWparam, QStringLiteral("cwvol"));
            const int mn = cw.min.toInt();
            const int mx = cw.max.toInt();
            const int v = qBound(mn, int(mn + int64_t(level) * (mx - mn) / 255), mx);
            return setChecked(kWparam, QStringLiteral("cwvol"), v) ? ok() : ng();
        }
        if (n == 9 && item == 0x0170) {
            const uint8_t hh = at(f, 6), mm = at(f, 7);
            if (!bcdByte(hh) || !bcdByte(mm))
                return ng();
            // The offset is hours and minutes side by side, not a count of minutes: 05 30 gives
            // 530, or -530 when the last byte isn't 0.
            int offset = twoDigits(hh) * 100 + twoDigits(mm);
            if (at(f, 8) != 0)
                offset = -offset;
            if (refusedByClock(vclock_utc_offset_hhmm_refusal(offset)))
                return ng();
            emit sig_setUtcOffset(offset);
            return ok();
        }
        if (n == 10 && item == 0x0165) {
            const QByteArray field = f.mid(6, 4);
            if (!isBcd(field))
                return ng();
            // Four BCD bytes, century first: 20 24 03 15 is year 2024, month 3, day 15.
            const int year = twoDigits(at(f, 6)) * 100 + twoDigits(at(f, 7));
            const int month = twoDigits(at(f, 8));
            const int day = twoDigits(at(f, 9));
            if (refusedByClock(vclock_date_refusal(year, month, day)))
                return ng();
            emit sig_setDate(year, month, day);
            return ok();
        }
        return QByteArray();
    }

    if (sub == 0x06) {
        if (n == 4) {
            // A read changes nothing.
            const uint8_t d = uint8_t(m_store->paramItem(kWparam, QStringLiteral("datamode")).value.toInt());
            return body({0x1A, 0x06, d, uint8_t(m_store->twinFilterGroupIndex() + 1)});
        }
        if (n == 6) {
            const uint8_t d = at(f, 4);
            const uint8_t filter = at(f, 5);
            const vparam_item_t dm = m_store->paramItem(kWparam, QStringLiteral("datamode"));
            // Tested before anything is changed, so a refused data value leaves mode and filter as
            // they were.
            if (!itemExists(dm) || d > dm.max.toInt())
                return ng();
            const int mode = m_store->vfoFront(QStringLiteral("mode")).value.toInt();
            int next = mode;
            // Modes 0 and 1, and 2 and 3, are pairs that differ by the data setting: a nonzero d
            // moves 0 to 1 and 2 to 3, zero moves them back. Other modes stay.
            if (d != 0)
                next = mode == 0 ? 1 : mode == 2 ? 3 : mode;
            else
                next = mode == 1 ? 0 : mode == 3 ? 2 : mode;
            // The mode goes first: if the store refuses it, neither the filter nor datamode is
            // written.
            if (next != mode && !m_store->setVfoFront(QStringLiteral("mode"), next))
                return ng();
            // Another filter number is ignored and the command still gets OK, whereas setDataMode
            // would clamp it.
            if (filter >= 1 && filter <= 3)
                m_store->setTwinFilterGroupIndex(filter - 1);
            m_store->setParamItem(kWparam, QStringLiteral("datamode"), int(d));
            return ok();
        }
        return QByteArray();
    }
    return QByteArray();
}

// 1B: repeater tone, tone squelch, DTCS and the digital squelch.
QByteArray CivDevice::handleTones(const QByteArray& f)
{
    static const QString tones[] = {QStringLiteral("repeater_tone"), QStringLiteral("sql_tone"),
                                    QStringLiteral("dtcs")};
    const int n = f.size();
    if (n < 4)
        return QByteArray();
    const uint8_t sub = at(f, 3);
    if (n == 4) {
        if (sub <= 0x02) {
            const int v = m_store->paramItem(kWparam, tones[sub]).value.toInt();
            // The store keeps the three BCD bytes packed in one integer, high byte first: 0x000885
            // goes out as 00 08 85. It is not the decimal number 885.
            return body({0x1B, sub, uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        }
        if (sub == 0x07)
            return body({0x1B, 0x07, uint8_t(m_store->paramItem(kWparam, QStringLiteral("csql_dv")).value.toInt())});
        return body({0x1B, sub});
    }
    if (n == 5) {
        if (sub == 0x07)
            return setChecked(kWparam, QStringLiteral("csql_dv"), int(at(f, 4))) ? ok() : ng();
        return QByteArray();
    }
    if (n == 7) {
        const QByteArray field = f.mid(4, 3);
        if (sub > 0x02 || !isBcd(field))
            return ng();
        // Packs the bytes the way the read above takes them apart; the item's limits are compared
        // with this packed value, 2181 for 00 08 85.
        const int v = at(f, 4) * 65536 + at(f, 5) * 256 + at(f, 6);
        return setChecked(kWparam, tones[sub], v) ? ok() : ng();
    }
    return QByteArray();
}

// 27: band scope.
QByteArray CivDevice::handleScope(const QByteArray& f)
{
    const int n = f.size();
    if (n < 4)
        return QByteArray();
    const uint8_t sub = at(f, 3);
    if (n == 4) {
        switch (sub) {
        case 0x00: {
            // The local buffer must hold Points bytes, since that many are appended to the eight
            // header bytes below.
            uint8_t line[CivScopeLine::Points];
            m_scopeLine.peek(line);
            return body({0x27, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00})
                + QByteArray(reinterpret_cast<const char*>(line), CivScopeLine::Points);
        }
        // From here on the read answers are constants that depend neither on the store nor on
        // m_streaming.
        case 0x10:
        case 0x11:
            return body({0x27, sub, 0x01});
        case 0x12:
        case 0x13:
            return body({0x27, sub, 0x00});
        case 0x14:
        case 0x16:
        case 0x17:
            return body({0x27, sub, 0x00, 0x00});
        case 0x15:
            return body({0x27, 0x15, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00});
        case 0x19:
            return body({0x27, 0x19, 0x00, 0x00, 0x00, 0x01});
        default:
            return body({0x27, sub});
        }
    }
    if (n == 5) {
        if (sub == 0x11) {
            // Any nonzero byte turns streaming on.
            m_streaming = at(f, 4) != 0;
            return ok();
        }
        if (sub == 0x15)
            return body({0x27, 0x15, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00});
        return ng();
    }
    if (n == 6 || n == 10)
        return ng();
    if (n == 8 && sub == 0x19) {
        // The level is the BCD byte at 5, and a nonzero byte at 7 makes it negative; the bytes at
        // 4 and 6 are not looked at.
        if (!bcdByte(at(f, 5)))
            return ng();
        int ref = twoDigits(at(f, 5));
        if (at(f, 7) != 0)
            ref = -ref;
        // Values past the range are clamped, not refused: 20 is stored as 10.
        m_store->setParamItem(kWparam, QStringLiteral("fftref"), qBound(-10, ref, 10));
        return ok();
    }
    return QByteArray();
}
