// The level (14), meter (15) and function (16) commands: values on the
// 0..255 scale and one-byte switches, read from and written to the store.
#include "civdevice.h"
#include "civreply.h"

#include "vparamadmin.h"

using namespace civreply;

// 14: levels on the 0..255 scale, as 2-byte BCD.
QByteArray CivDevice::handleLevel(const QByteArray& f)
{
    const int n = f.size();
    if (n != 4 && n != 6)
        return QByteArray();
    const uint8_t sub = at(f, 3);
    // Names the store item whose own limits are spread over 0..255 by wparamToByte and
    // byteToWParam. It stays empty for subcommands with their own formula or none.
    QString linear;
    switch (sub) {
    case 0x01: linear = QStringLiteral("rxvol"); break;
    case 0x02: linear = QStringLiteral("rfg"); break;
    case 0x03: linear = QStringLiteral("sqlthr"); break;
    case 0x06: linear = QStringLiteral("nrthr"); break;
    case 0x0B: linear = QStringLiteral("hmicg"); break;
    case 0x0D: linear = QStringLiteral("dnfcnt"); break;
    case 0x0E: linear = QStringLiteral("cmplevel"); break;
    case 0x0F: linear = QStringLiteral("qsktime"); break;
    case 0x12: linear = QStringLiteral("nbthr"); break;
    case 0x15: linear = QStringLiteral("monilevel"); break;
    case 0x16: linear = QStringLiteral("voxg"); break;
    case 0x17: linear = QStringLiteral("voxag"); break;
    case 0x19: linear = QStringLiteral("bllevel"); break;
    case 0x1F:
        // When the profile lacks this level, the name stays empty: a read answers 255 and a write
        // is refused.
        if (m_profile.internalMicLevel)
            linear = QStringLiteral("imicg");
        break;
    default: break;
    }

    if (n == 4) {
        int32_t level = 255;
        if (!linear.isEmpty()) {
            level = wparamToByte(linear);
        } else if (sub == 0x07 || sub == 0x08) {
            // Fixed readings for 07, 08, 13 and 14; no branch below stores them, so writing them
            // gets NG.
            level = 128;
        } else if (sub == 0x13 || sub == 0x14) {
            level = 0;
        } else if (sub == 0x09) {
            const int v = m_store->paramItem(kWparam, QStringLiteral("cwtone")).value.toInt();
            level = spanToByte(v, m_profile.cwPitchLow, m_profile.cwPitchSpan);
        } else if (sub == 0x0A) {
            level = wparamToByte(QStringLiteral("txpwr"));
        } else if (sub == 0x0C) {
            const int v = m_store->paramItem(kWparam, QStringLiteral("ks")).value.toInt();
            level = spanToByte(v, m_profile.keyerLow, m_profile.keyerSpan);
        }
        QByteArray bcd;
        int2bcd_2bytes(level, bcd);
        return body({0x14, sub}) + bcd;
    }

    const QByteArray field = f.mid(4, 2);
    const int32_t level = bcd2int_2bytes(field);
    // Valid digits are not enough, because four digits reach 9999: 02 55 passes, 02 56 is refused.
    if (!isBcd(field) || level > 255)
        return ng();
    bool done = false;
    if (!linear.isEmpty()) {
        done = byteToWParam(linear, level);
    } else if (sub == 0x09) {
        // The reverse of spanToByte: with low 300 and span 600, level 128 gives 301 + 300 = 601.
        // setChecked still applies the item's own limits.
        done = setChecked(kWparam, QStringLiteral("cwtone"),
                          int(level * m_profile.cwPitchSpan / 255 + m_profile.cwPitchLow));
    } else if (sub == 0x0A && m_profile.powerByCeiling) {
        // The ceiling caps the level before it is scaled: 5 allows up to 127, 10 or more the full
        // 255, and 0 or less forces level 0. Capping alone doesn't cause an NG.
        const float ceiling = m_store->txPowerMax.load();
        const int top = ceiling > 0.0f ? int(qMin(ceiling * 25.5f, 255.0f)) : 0;
        done = byteToWParam(QStringLiteral("txpwr"), qMin(level, top));
    } else if (sub == 0x0A) {
        // Here 255 stands for 8 with external power and 4 without. The inner int cuts to whole
        // units, so level 200 without it gives 3.1 and stores 3.
        const float ceiling = m_store->externalPower.load() ? 8.0f : 4.0f;
        done = setChecked(kWparam, QStringLiteral("txpwr"), float(int(float(level) * ceiling / 255.0f)));
    } else if (sub == 0x0C) {
        done = setChecked(kWparam, QStringLiteral("ks"), int(level * m_profile.keyerSpan / 255 + m_profile.keyerLow));
    }
    if (!done)
        return ng();
    // Reached only after a successful write, so a refused value raises neither the flag nor the
    // signal.
    m_store->paramChanged.store(true);
    if (m_profile.paramUpdateSignal)
        emit sig_paramUpdate();
    return ok();
}

// 15: meters, as 2-byte BCD.
QByteArray CivDevice::handleMeter(const QByteArray& f)
{
    if (f.size() != 4)
        return QByteArray();
    const uint8_t sub = at(f, 3);
    int32_t value = 255;
    switch (sub) {
    case 0x01:
        value = m_store->squelchStatus.load();
        break;
    case 0x02: {
        const double s = m_store->smeterDbm.load();
        if (!m_profile.meterCurves) {
            // The store holds the S-meter's bar position here.
            value = meterByte(s);
            break;
        }
        double v;
        // Two straight lines meet at -75: -93 gives 80, -75 gives 120 and -15 gives 242. Readings
        // below -123 are 0, while -123 itself already gives 13.
        if (s < -123)
            v = 0;
        else if (s <= -75)
            v = (s + 129) * 120 / 54;
        else if (s <= -15)
            v = (s + 75) * 122 / 60 + 120;
        else
            v = 242;
        value = int32_t(qBound(0.0, v, 242.0));
        break;
    }
    case 0x05:
        value = m_profile.meterCurves ? m_store->variousSquelchStatus.load() : 0;
        break;
    case 0x11: {
        const double p = m_store->txPower.load();
        if (!m_profile.meterCurves) {
            value = meterByte(p);
            break;
        }
        // The curve bends at 4: 2 gives 71, 4 gives 143 and 8 reaches the top of 213.
        const double v = p <= 4 ? p * 143 * 0.25 : 143 + (p - 4) * 70 * 0.25;
        value = int32_t(qBound(0.0, v, 213.0));
        break;
    }
    case 0x12: {
        const float r = m_store->swrValue.load();
        if (!m_profile.meterCurves) {
            value = meterByte(r);
            break;
        }
        int v;
        // Each segment starts where the previous one ends: 1.5 gives 48, 2 gives 80, 3 gives 120.
        // Above 3 each unit adds 6, so 25.5 reaches 255; a ratio below 1 goes negative and is
        // clamped to 0.
        if (r <= 1.5f)
            v = int((r - 1.0f) * 96.0f);
        else if (r <= 2.0f)
            v = int((r - 1.5f) * 64.0f) + 48;
        else if (r <= 3.0f)
            v = int((r - 2.0f) * 40.0f) + 80;
        else
            v = int((r - 3.0f) * 135.0f / 22.5f) + 120;
        value = qBound(0, v, 255);
        break;
    }
    // Without curves the sense is reversed: a stored level of 0 goes into meterByte as 255.
    case 0x13:
        if (m_profile.meterCurves)
            value = int32_t(double(m_store->alcLevel.load()) * 1.2);
        else
            value = meterByte(255.0 - double(m_store->alcLevel.load()));
        break;
    case 0x15: {
        const double v = m_store->supplyVoltage.load();
        if (!m_profile.meterCurves) {
            value = meterByte(v * 255 / 190);
            break;
        }
        // The lines join at 5, where both give 75; 16 gives 241.
        const double m = v <= 5 ? v * 75 / 5 : (v - 5) * 166 / 11 + 75;
        value = int32_t(qBound(0.0, m, 255.0));
        break;
    }
    default:
        break;
    }
    QByteArray bcd;
    int2bcd_2bytes(value, bcd);
    return body({0x15, sub}) + bcd;
}

// 16: functions, one byte each.
QByteArray CivDevice::handleFunction(const QByteArray& f)
{
    const int n = f.size();
    // Four bytes read a function and five set it; another length gets NG, where handleLevel and
    // handleMeter return an empty array.
    if (n != 4 && n != 5)
        return ng();
    const uint8_t sub = at(f, 3);
    QString item;
    switch (sub) {
    case 0x22: item = QStringLiteral("nbe"); break;
    case 0x40: item = QStringLiteral("nre"); break;
    case 0x41: item = QStringLiteral("dnfe"); break;
    case 0x44: item = QStringLiteral("cmpe"); break;
    case 0x46: item = QStringLiteral("voxe"); break;
    case 0x50: item = QStringLiteral("lock"); break;
    default: break;
    }

    if (n == 4) {
        uint8_t v = 0;
        if (sub == 0x02) {
            v = m_store->vfoFront(QStringLiteral("pre")).value.toInt() != 0 ? 1 : 0;
        } else if (sub == 0x12) {
            const int agc = m_store->vfoFront(QStringLiteral("agc")).value.toInt();
            // The stored values 1 and 2 swap places on the wire, and anything other than 0, 1 or 2
            // reads as 03. agcOf below must stay the exact inverse.
            v = agc == 0 ? 0x00 : agc == 2 ? 0x01 : agc == 1 ? 0x02 : 0x03;
        } else if (sub == 0x60 && m_profile.chargingFunction) {
            v = m_store->charging.load() ? 1 : 0;
        } else if (!item.isEmpty()) {
            v = m_store->paramItem(kWparam, item).value.toInt() != 0 ? 1 : 0;
        }
        return body({0x16, sub, v});
    }

    const uint8_t v = at(f, 4);
    bool done = false;
    if (sub == 0x02) {
        done = setChecked(frontGroup(), QStringLiteral("pre"), v != 0 ? 1 : 0);
    } else if (sub == 0x12) {
        // Codes past 03 mean the slowest time constant, like 03 itself.
        static const int agcOf[] = {0, 2, 1, 3};
        done = setChecked(frontGroup(), QStringLiteral("agc"), agcOf[qMin(int(v), 3)]);
    } else if (!item.isEmpty()) {
        // The byte is passed on unchanged, so a value above the item's maximum is refused instead
        // of being taken as on.
        done = setChecked(kWparam, item, int(v));
    }
    if (!done)
        return ng();
    if (m_profile.paramUpdateSignal)
        emit sig_paramUpdate();
    return ok();
}
