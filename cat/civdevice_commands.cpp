// The command set of the CAT server: what each complete frame reads or
// changes and the body it is answered with. Every value a controller sends
// is checked before it reaches the store: a value outside the item's limits,
// a malformed BCD field or a request that would change nothing is answered
// NG and leaves the store as it was.
#include "civdevice.h"

#include "vlogcategories.h"
#include "vparamadmin.h"
#include "vtwinfilter.h"

#include <QDate>
#include <QDebug>

#include <cmath>

using vnnamespace::vparam_item_t;

namespace {

const QString kWparam = QStringLiteral("wparam");

QByteArray ok()
{
    return QByteArray(1, char(CivDevice::ReplyOk));
}

QByteArray ng()
{
    return QByteArray(1, char(CivDevice::ReplyNg));
}

// Byte k of a frame; callers have checked the length.
inline uint8_t at(const QByteArray& f, int k)
{
    return uint8_t(f.at(k));
}

inline bool bcdByte(uint8_t b)
{
    return (b >> 4) <= 9 && (b & 0x0F) <= 9;
}

inline int twoDigits(uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

QByteArray body(std::initializer_list<uint8_t> bytes)
{
    QByteArray out;
    out.reserve(int(bytes.size()));
    for (uint8_t b : bytes)
        out.append(char(b));
    return out;
}

// A live value read as it is: truncated toward zero, kept to the meter's
// 0..255 (a value that is no number reads 0).
int32_t meterByte(double v)
{
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : int32_t(v);
}

bool itemExists(const vparam_item_t& item)
{
    return !item.name.isEmpty() && item.value.isValid();
}

} // namespace

// ---------------------------------------------------------------------------
// Encodings and mappings
// ---------------------------------------------------------------------------

uint8_t CivDevice::vnmode2civmode(uint8_t mode, uint8_t* data, const CivProfile& profile)
{
    const bool known = mode < profile.modeCount && mode < CivProfile::MaxModes;
    const CivProfile::ModeCode c = known ? profile.modeCodes[mode] : CivProfile::ModeCode{CivProfile::NoCode, 0};
    if (data)
        *data = c.code == CivProfile::NoCode ? 0 : c.data;
    return c.code;
}

uint8_t CivDevice::civmode2vnmode(uint8_t civMode, uint8_t data, const CivProfile& profile)
{
    // The mode with this code and data flag; a code without a data variant
    // (AM, CW, FM) ignores the flag.
    const uint8_t flag = data ? 1 : 0;
    const int count = qMin(profile.modeCount, CivProfile::MaxModes);
    int plain = -1;
    if (civMode != CivProfile::NoCode) {
        for (int m = 0; m < count; ++m) {
            const CivProfile::ModeCode& c = profile.modeCodes[m];
            if (c.code != civMode)
                continue;
            if (c.data == flag)
                return uint8_t(m);
            if (c.data == 0 && plain < 0)
                plain = m;
        }
    }
    return uint8_t(plain >= 0 ? plain : profile.modeCount);
}

uchar CivDevice::vnm2civm_ex(int32_t workMode)
{
    if (workMode < 0 || workMode >= m_profile.modeCount || workMode >= CivProfile::MaxModes)
        return 0x00;
    return m_profile.readModeCodes[workMode];
}

int32_t CivDevice::civm2vnm_ex(uchar civMode)
{
    return civMode < 8 ? m_profile.setModes[civMode] : 0;
}

uint8_t CivDevice::vnbs2civbs(uint8_t band)
{
    return uint8_t(band / 2 + 1);
}

uint8_t CivDevice::civbs2vnbs(uint8_t code, const CivProfile& profile)
{
    return profile.bandOfCode[qMin(int(code), 10)];
}

uint64_t CivDevice::bcd2freq(const QByteArray& bcd)
{
    if (bcd.size() < 5)
        return 0;
    uint64_t f = 0;
    for (int i = 4; i >= 0; --i)
        f = f * 100 + uint64_t(twoDigits(uint8_t(bcd.at(i))));
    return f;
}

void CivDevice::freq2bcd(uint64_t freq, QByteArray& out, int digits)
{
    out.resize(5);
    for (int i = 0; i < 5; ++i) {
        int pair = int(freq % 100);
        freq /= 100;
        if (2 * i + 1 >= digits)
            pair = 2 * i < digits ? pair % 10 : 0;
        out[i] = char(((pair / 10) << 4) | (pair % 10));
    }
}

QByteArray CivDevice::frequencyField(uint64_t freq) const
{
    QByteArray out;
    freq2bcd(freq, out, m_profile.frequencyDigits);
    return out;
}

int32_t CivDevice::spanToByte(int value, int low, int span)
{
    if (value <= low)
        return 0;
    if (value > low + span - 1)
        return 255;
    return int32_t(int64_t(value - low) * 255 / span);
}

void CivDevice::int2bcd_2bytes(int32_t value, QByteArray& out)
{
    out.resize(2);
    const uint32_t v = uint32_t(value < 0 ? -int64_t(value) : int64_t(value)) % 10000;
    const uint32_t hi = v / 100;
    const uint32_t lo = v % 100;
    out[0] = char(((hi / 10) << 4) | (hi % 10));
    out[1] = char(((lo / 10) << 4) | (lo % 10));
}

int32_t CivDevice::bcd2int_2bytes(const QByteArray& bcd)
{
    if (bcd.isEmpty())
        return 0;
    if (bcd.size() == 1)
        return twoDigits(uint8_t(bcd.at(0)));
    return twoDigits(uint8_t(bcd.at(0))) * 100 + twoDigits(uint8_t(bcd.at(1)));
}

bool CivDevice::isBcd(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (!bcdByte(uint8_t(c)))
            return false;
    }
    return true;
}

QString CivDevice::packetDump(const QByteArray& frame)
{
    QString out;
    out.reserve(frame.size() * 3);
    for (const char c : frame)
        out += QString::asprintf(" %02X", unsigned(uint8_t(c)));
    return out;
}

void CivDevice::dumpbcdfreq(const QByteArray& bcd, QString& out)
{
    QByteArray b = bcd;
    if (b.size() < 5)
        b.append(QByteArray(5 - b.size(), '\0'));
    out = QString::asprintf("%02X%02X%02X%02X%02X", uint8_t(b.at(0)), uint8_t(b.at(1)), uint8_t(b.at(2)),
                            uint8_t(b.at(3)), uint8_t(b.at(4)));
}

// ---------------------------------------------------------------------------
// Store helpers
// ---------------------------------------------------------------------------

QString CivDevice::frontGroup() const
{
    return m_store->vfoIndex() == 0 ? QStringLiteral("vfoa") : QStringLiteral("vfob");
}

QString CivDevice::backGroup() const
{
    return m_store->vfoIndex() == 0 ? QStringLiteral("vfob") : QStringLiteral("vfoa");
}

int32_t CivDevice::wparamToByte(const QString& name) const
{
    const vparam_item_t item = m_store->paramItem(kWparam, name);
    const int v = item.value.toInt();
    const int mn = item.min.toInt();
    const int mx = item.max.toInt();
    if (mx == mn)
        return 0;
    return int32_t(int64_t(v - mn) * 255 / (mx - mn));
}

bool CivDevice::byteToWParam(const QString& name, int32_t level)
{
    const vparam_item_t item = m_store->paramItem(kWparam, name);
    const int mn = item.min.toInt();
    const int mx = item.max.toInt();
    return setChecked(kWparam, name, int(mn + int64_t(level) * (mx - mn) / 255));
}

// Stores the value only when the item exists and the value lies within its
// limits; a float item keeps a float value.
bool CivDevice::setChecked(const QString& group, const QString& name, const QVariant& value)
{
    const vparam_item_t item = m_store->paramItem(group, name);
    if (!itemExists(item))
        return false;
    if (item.min.isValid() && vnnamespace::vCompare(value, item.min) < 0)
        return false;
    if (item.max.isValid() && vnnamespace::vCompare(value, item.max) > 0)
        return false;
    QVariant v = value;
    if (item.isFloat())
        v = QVariant(value.toFloat());
    m_store->setParamItem(group, name, v);
    return true;
}

void CivDevice::setDataMode(uint8_t vfo, uint8_t civMode, uint8_t data, uint8_t filter)
{
    if (!m_store)
        return;
    const uint8_t mode = civmode2vnmode(civMode, data, m_profile);
    if (mode >= m_profile.modeCount)
        return;
    if (vfo == 0)
        m_store->setVfoFront(QStringLiteral("mode"), int(mode));
    else
        m_store->setVfoBack(QStringLiteral("mode"), int(mode));
    m_store->setTwinFilterGroupIndex(qMin(qMax(int(filter), 1), 3) - 1);
}

// ---------------------------------------------------------------------------
// Dispatcher
// ---------------------------------------------------------------------------

QByteArray CivDevice::handleCommand(const QByteArray& f)
{
    if (!m_store)
        return QByteArray();
    switch (at(f, 2)) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
        return handleFrequencyAndMode(f);
    case 0x07:
    case 0x0C:
    case 0x0F:
    case 0x11:
    case 0x19:
    case 0x1D:
        return handleVfoAndSplit(f);
    case 0x14:
        return handleLevel(f);
    case 0x15:
        return handleMeter(f);
    case 0x16:
        return handleFunction(f);
    case 0x1A:
        return handleSettings(f);
    case 0x1B:
        return handleTones(f);
    case 0x1C:
        return handleTransmit(f);
    case 0x21:
        return handleRit(f);
    case 0x25:
    case 0x26:
        return handleSelectedVfo(f);
    case 0x27:
        return handleScope(f);
    default:
        return QByteArray();
    }
}

// 00 and 05 set the frequency, 03 reads it; 01, 04 and 06 the mode; 02 the
// band edges.
QByteArray CivDevice::handleFrequencyAndMode(const QByteArray& f)
{
    const int n = f.size();
    const uint8_t cmd = at(f, 2);
    QByteArray out;
    if ((cmd == 0x00 || cmd == 0x05) && n == 8) {
        const QByteArray bcd = f.mid(3, 5);
        if (!isBcd(bcd))
            return ng();
        // The store limits the front VFO to its frequency range.
        m_store->setVfoFront(QStringLiteral("freq"), QVariant(qulonglong(bcd2freq(bcd))));
        return ok();
    }
    if (cmd == 0x03 && n == 3)
        return QByteArray(1, char(0x03)) + frequencyField(m_store->vfoFront(QStringLiteral("freq")).value.toULongLong());
    if (cmd == 0x04 && n == 3) {
        const int mode = m_store->vfoFront(QStringLiteral("mode")).value.toInt();
        return body({0x04, vnm2civm_ex(mode), uint8_t(m_store->twinFilterGroupIndex() + 1)});
    }
    if ((cmd == 0x01 || cmd == 0x04 || cmd == 0x06) && n == 5) {
        m_store->setVfoFront(QStringLiteral("mode"), civm2vnm_ex(at(f, 3)));
        const uint8_t filter = at(f, 4);
        if (filter >= 1 && filter <= 3)
            m_store->setTwinFilterGroupIndex(filter - 1);
        return ok();
    }
    if (cmd == 0x02 && n == 3)
        return body({0x02}) + frequencyField(m_profile.bandEdgeLow) + body({0x2D})
            + frequencyField(m_profile.bandEdgeHigh);
    return out;
}

// 07 VFO selection, 0C, 0F split, 11 attenuator, 19 address, 1D.
QByteArray CivDevice::handleVfoAndSplit(const QByteArray& f)
{
    const int n = f.size();
    const uint8_t cmd = at(f, 2);
    switch (cmd) {
    case 0x07:
        if (n == 3) {
            m_store->setParamItem(kWparam, QStringLiteral("vm"), 0);
            return ok();
        }
        if (n == 4) {
            const uint8_t sub = at(f, 3);
            if (m_profile.logVfoSelection)
                qDebug("[DEBUG] cmd = 0x07, vfo index = %d, size = %d", sub, 2);
            if (sub == 0x00 || sub == 0x01) {
                m_store->setParamItem(kWparam, QStringLiteral("vi"), int(sub));
                return ok();
            }
            if (sub == 0xB0) {
                m_store->modifyParamItem(kWparam, QStringLiteral("vi"), 1, -1, vnnamespace::VRadioModifyByFlag);
                return ok();
            }
        }
        return QByteArray();
    case 0x0C:
        if (n == 3)
            return body({0x0C, 0x00, 0x00, 0x00});
        return QByteArray();
    case 0x0F: {
        const uint8_t sple = uint8_t(m_store->paramItem(kWparam, QStringLiteral("sple")).value.toInt());
        if (n == 3)
            return body({0x0F, sple});
        if (n == 4) {
            qDebug("CIV WRITE SPLT,SUB-CMD=%02X", at(f, 3));
            if (at(f, 3) > 0x01)
                return ng();
            m_store->setParamItem(kWparam, QStringLiteral("sple"), int(at(f, 3)));
            return ok();
        }
        if (n == 5) {
            qDebug("CIV READ SPLT,SUB-CMD=%02X,DATA=%02X", at(f, 3), at(f, 4));
            return body({0x0F, at(f, 3), sple});
        }
        qDebug() << "CIV SPLT ERROR,frame size=" << n;
        return ng();
    }
    case 0x11:
        if (n == 3)
            return body({0x11, uint8_t(m_store->vfoFront(QStringLiteral("att")).value.toInt())});
        if (n == 4)
            return setChecked(frontGroup(), QStringLiteral("att"), int(at(f, 3))) ? ok() : ng();
        return QByteArray();
    case 0x19:
        if (n == 4)
            return body({0x19, at(f, 3), RadioAddress});
        return QByteArray();
    case 0x1D:
        if (n == 4 && at(f, 3) == 0x19)
            return body({0x1D, 0x19, m_profile.code1D19, 0x00});
        return QByteArray();
    default:
        return QByteArray();
    }
}

// 14: levels on the 0..255 scale, as 2-byte BCD.
QByteArray CivDevice::handleLevel(const QByteArray& f)
{
    const int n = f.size();
    if (n != 4 && n != 6)
        return QByteArray();
    const uint8_t sub = at(f, 3);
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
    if (!isBcd(field) || level > 255)
        return ng();
    bool done = false;
    if (!linear.isEmpty()) {
        done = byteToWParam(linear, level);
    } else if (sub == 0x09) {
        done = setChecked(kWparam, QStringLiteral("cwtone"),
                          int(level * m_profile.cwPitchSpan / 255 + m_profile.cwPitchLow));
    } else if (sub == 0x0A && m_profile.powerByCeiling) {
        const float ceiling = m_store->txPowerMax.load();
        const int top = ceiling > 0.0f ? int(qMin(ceiling * 25.5f, 255.0f)) : 0;
        done = byteToWParam(QStringLiteral("txpwr"), qMin(level, top));
    } else if (sub == 0x0A) {
        const float ceiling = m_store->externalPower.load() ? 8.0f : 4.0f;
        done = setChecked(kWparam, QStringLiteral("txpwr"), float(int(float(level) * ceiling / 255.0f)));
    } else if (sub == 0x0C) {
        done = setChecked(kWparam, QStringLiteral("ks"), int(level * m_profile.keyerSpan / 255 + m_profile.keyerLow));
    }
    if (!done)
        return ng();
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
        done = setChecked(kWparam, item, int(v));
    }
    if (!done)
        return ng();
    if (m_profile.paramUpdateSignal)
        emit sig_paramUpdate();
    return ok();
}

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
            const QMap<QString, vparam_item_t> entry = m_store->getBandStackItem(band);
            const uint64_t freq = entry.value(QStringLiteral("freq")).value.toULongLong();
            qDebug() << "CMD 1A 01, code" << at(f, 4) << "band" << band << "freq" << freq;
            uint8_t data = 0;
            const uint8_t civMode =
                vnmode2civmode(uint8_t(entry.value(QStringLiteral("mode")).value.toInt()), &data, m_profile);
            QByteArray out = body({0x1A, 0x01, at(f, 4), at(f, 5)});
            out += frequencyField(freq);
            out += body({civMode, uint8_t(m_store->twinFilterGroupIndex() + 1), data});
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
            const float w = std::fabs(qMin(tf.passband[0].hi, tf.passband[1].hi)
                                      - qMax(tf.passband[0].lo, tf.passband[1].lo));
            const int mode = m_store->vfoFront(QStringLiteral("mode")).value.toInt();
            float x;
            if (mode >= 0 && mode < 32 && (m_profile.wideStepModes & (1u << mode)) != 0)
                x = std::ceil(w / 200.0f - 1.0f);
            else if (w > 500.0f)
                x = std::ceil(w / 100.0f + 10.0f);
            else
                x = std::ceil(w / 50.0f - 1.0f);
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
        const uint16_t item = uint16_t((at(f, 4) << 8) | at(f, 5));
        if (n == 6) {
            if (item == 0x0062)
                return body({0x1A, 0x05, uint8_t(m_store->paramItem(kWparam, QStringLiteral("lock")).value.toInt())});
            if (item == 0x0249 && m_profile.sideToneLevel) {
                QByteArray bcd;
                int2bcd_2bytes(wparamToByte(QStringLiteral("cwvol")), bcd);
                return body({0x1A, 0x05}) + bcd;
            }
            return body({0x1A, 0x05, 0x00});
        }
        if (n == 7) {
            if (item == 0x0062)
                return setChecked(kWparam, QStringLiteral("lock"), int(at(f, 6))) ? ok() : ng();
            return ng();
        }
        if (n == 8 && item == 0x0166) {
            const uint8_t hh = at(f, 6), mm = at(f, 7);
            if (!bcdByte(hh) || !bcdByte(mm) || twoDigits(hh) > 23 || twoDigits(mm) > 59)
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
            if (!bcdByte(hh) || !bcdByte(mm) || twoDigits(hh) > 14 || twoDigits(mm) > 59)
                return ng();
            int offset = twoDigits(hh) * 100 + twoDigits(mm);
            if (at(f, 8) != 0)
                offset = -offset;
            emit sig_setUtcOffset(offset);
            return ok();
        }
        if (n == 10 && item == 0x0165) {
            const QByteArray field = f.mid(6, 4);
            if (!isBcd(field))
                return ng();
            const int year = twoDigits(at(f, 6)) * 100 + twoDigits(at(f, 7));
            const int month = twoDigits(at(f, 8));
            const int day = twoDigits(at(f, 9));
            if (!QDate(year, month, day).isValid())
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
            if (!itemExists(dm) || d > dm.max.toInt())
                return ng();
            const int mode = m_store->vfoFront(QStringLiteral("mode")).value.toInt();
            int next = mode;
            if (d != 0)
                next = mode == 0 ? 1 : mode == 2 ? 3 : mode;
            else
                next = mode == 1 ? 0 : mode == 3 ? 2 : mode;
            if (next != mode)
                m_store->setVfoFront(QStringLiteral("mode"), next);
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
        const int v = at(f, 4) * 65536 + at(f, 5) * 256 + at(f, 6);
        return setChecked(kWparam, tones[sub], v) ? ok() : ng();
    }
    return QByteArray();
}

// 1C: transmit, tuner and the transmit frequency.
QByteArray CivDevice::handleTransmit(const QByteArray& f)
{
    const int n = f.size();
    if (n == 3 && m_profile.bareTransmitRead)
        return body({0x1C, uint8_t(m_store->txState.load())});
    if (n < 4)
        return QByteArray();
    const uint8_t sub = at(f, 3);
    if (n == 4) {
        if (sub == 0x00)
            return body({0x1C, 0x00, uint8_t(m_store->txState.load())});
        if (sub == 0x01)
            return body({0x1C, 0x01, 0x00});   // the tuner's state is not reported by the board
        if (sub == 0x03 && m_profile.transmitFrequency)
            return body({0x1C, 0x03}) + frequencyField(m_store->vfoFront(QStringLiteral("freq")).value.toULongLong());
        return body({0x1C, sub, 0x00});
    }
    if (n == 5) {
        const uint8_t v = at(f, 4);
        if (sub == 0x00 && v <= 1) {
            emit sig_setTrxStatus(v);
            return ok();
        }
        if (sub == 0x01 && v <= 2) {
            emit sig_setAtuStatus(v);
            return ok();
        }
        return ng();
    }
    return QByteArray();
}

// 21: RIT offset and the RIT and XIT switches.
QByteArray CivDevice::handleRit(const QByteArray& f)
{
    const int n = f.size();
    if (n < 4)
        return QByteArray();
    const uint8_t sub = at(f, 3);
    if (n == 4) {
        const int rit = m_store->paramItem(kWparam, QStringLiteral("rit")).value.toInt();
        if (sub == 0x00) {
            const int mag = qAbs(rit) % 10000;
            const int lo = mag % 100;
            const int hi = mag / 100;
            return body({0x21, 0x00, uint8_t(((lo / 10) << 4) | (lo % 10)), uint8_t(((hi / 10) << 4) | (hi % 10)),
                         uint8_t(rit >= 0 ? 0x00 : 0x01)});
        }
        if (sub == 0x01)
            return body({0x21, 0x01, uint8_t(rit != 0 ? 1 : 0)});
        if (sub == 0x02) {
            const int xit = m_store->paramItem(kWparam, QStringLiteral("xit")).value.toInt();
            return body({0x21, 0x02, uint8_t(xit != 0 ? 1 : 0)});
        }
        return QByteArray();
    }
    if (n == 7) {
        const QByteArray field = f.mid(4, 2);
        if (sub != 0x00 || !isBcd(field))
            return ng();
        int rit = twoDigits(at(f, 5)) * 100 + twoDigits(at(f, 4));
        if (at(f, 6) != 0)
            rit = -rit;
        return setChecked(kWparam, QStringLiteral("rit"), rit) ? ok() : ng();
    }
    return QByteArray();
}

// 25 frequency and 26 mode of the front (00) or back (other) VFO.
QByteArray CivDevice::handleSelectedVfo(const QByteArray& f)
{
    const int n = f.size();
    const uint8_t cmd = at(f, 2);
    if (n < 4) {
        if (cmd == 0x26)
            qDebug() << "CMD = 0x26, size =" << n;
        return QByteArray();
    }
    const uint8_t sub = at(f, 3);
    const QString group = sub == 0x00 ? frontGroup() : backGroup();
    // Some radios answer every read with the VFO in front.
    const QString readGroup = m_profile.selectedVfoReadsFront ? frontGroup() : group;

    if (cmd == 0x25) {
        if (n == 4)
            return body({0x25, sub}) + frequencyField(m_store->paramItem(readGroup, QStringLiteral("freq")).value.toULongLong());
        if (n == 9) {
            const QByteArray bcd = f.mid(4, 5);
            if (!isBcd(bcd))
                return ng();
            // The same limits as 05: with the wide-band receiver on line
            // they reach past the item's own maximum.
            const qint64 freq = qint64(bcd2freq(bcd));
            if (freq < m_store->freqMin.load() || freq > m_store->freqMax.load())
                return ng();
            if (!itemExists(m_store->paramItem(group, QStringLiteral("freq"))))
                return ng();
            m_store->setParamItem(group, QStringLiteral("freq"), int(freq));
            return ok();
        }
        if (m_profile.logSelectedFrequencySize)
            qDebug() << "25" << n;
        return QByteArray();
    }

    if (n == 4) {
        uint8_t data = 0;
        const uint8_t code =
            vnmode2civmode(uint8_t(m_store->paramItem(readGroup, QStringLiteral("mode")).value.toInt()), &data, m_profile);
        return body({0x26, sub, code, data, uint8_t(m_store->twinFilterGroupIndex() + 1)});
    }
    if (n == 7) {
        // A code without a mode of this radio (WFM on one without it) is
        // refused and the mode kept.
        const uint8_t mode = civmode2vnmode(at(f, 4), at(f, 5), m_profile);
        if (mode >= m_profile.modeCount || !setChecked(group, QStringLiteral("mode"), int(mode)))
            return ng();
        m_store->setTwinFilterGroupIndex(qMin(qMax(int(at(f, 6)), 1), 3) - 1);
        return ok();
    }
    qDebug() << "CMD = 0x26, size =" << n;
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
            uint8_t line[CivScopeLine::Points];
            m_scopeLine.peek(line);
            return body({0x27, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00})
                + QByteArray(reinterpret_cast<const char*>(line), CivScopeLine::Points);
        }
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
        if (!bcdByte(at(f, 5)))
            return ng();
        int ref = twoDigits(at(f, 5));
        if (at(f, 7) != 0)
            ref = -ref;
        m_store->setParamItem(kWparam, QStringLiteral("fftref"), qBound(-10, ref, 10));
        return ok();
    }
    return QByteArray();
}
