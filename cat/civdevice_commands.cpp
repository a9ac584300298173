// The CAT server's dispatcher and its frequency and mode, VFO and split,
// transmit, RIT and selected-VFO commands.
// Every value a controller sends is checked before it reaches the store: a
// value outside the item's limits, a malformed BCD field or a request that
// would change nothing is answered NG and leaves the store as it was.
#include "civdevice.h"
#include "civreply.h"

#include "vparamadmin.h"
#include "vpoweroffmark.h"

#include <QDebug>

using namespace civreply;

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
        // The store limits the front VFO to its frequency range, and keeps
        // it while a transmission is kept.
        return m_store->setVfoFront(QStringLiteral("freq"), QVariant(qulonglong(bcd2freq(bcd)))) ? ok() : ng();
    }
    if (cmd == 0x03 && n == 3)
        return QByteArray(1, char(0x03)) + frequencyField(m_store->vfoFront(QStringLiteral("freq")).value.toULongLong());
    if (cmd == 0x04 && n == 3) {
        const int mode = m_store->vfoFront(QStringLiteral("mode")).value.toInt();
        return body({0x04, vnm2civm_ex(mode), uint8_t(m_store->twinFilterGroupIndex() + 1)});
    }
    if ((cmd == 0x01 || cmd == 0x04 || cmd == 0x06) && n == 5) {
        if (!m_store->setVfoFront(QStringLiteral("mode"), civm2vnm_ex(at(f, 3))))
            return ng();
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
        if (n == 3)
            return m_store->setParamItem(kWparam, QStringLiteral("vm"), 0) ? ok() : ng();
        if (n == 4) {
            const uint8_t sub = at(f, 3);
            if (m_profile.logVfoSelection)
                qDebug("[DEBUG] cmd = 0x07, vfo index = %d, size = %d", sub, 2);
            if (sub == 0x00 || sub == 0x01)
                return m_store->setParamItem(kWparam, QStringLiteral("vi"), int(sub)) ? ok() : ng();
            if (sub == 0xB0)
                return m_store->setParamItem(kWparam, QStringLiteral("vi"), m_store->vfoIndex() == 0 ? 1 : 0) ? ok() : ng();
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
            return m_store->setParamItem(kWparam, QStringLiteral("sple"), int(at(f, 3))) ? ok() : ng();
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
        // Nothing keys once the power key's sequence began, nor while the
        // board is lost: the answer says so.
        const bool keys = (sub == 0x00 && v == 1) || (sub == 0x01 && v == 2);
        if (keys && (VPowerOffMark::isSet() || m_store->boardLost.load()))
            return ng();
        if (sub == 0x00 && v <= 1) {
            // The request lasts while its own port talks; a release from
            // either port ends them all, as the transmitter is one.
            // The owner of the air answers a key-on: refused (FA) while a
            // source with its own signal keeps it. The grant is held while
            // any port's request stands; the window keys on it without
            // asking again.
            if (v == 1 && !m_transmitGrant.held()) {
                m_transmitRequests = 0;
                VAirGuard::Grant grant = m_store->airGuard.acquire(VAirGuard::Cat, "CAT transmit", [this](VAirGuard::Refusal) {
                    // Taken back: un-keyed here and now, by the request's own
                    // line; the loop forgets the requests at its next pass.
                    emit sig_setTrxStatus(0);
                });
                if (!grant)
                    return ng();
                m_transmitGrant = std::move(grant);
            }
            if (v == 1)
                m_transmitRequests |= 1u << m_framePort;
            else
                m_transmitRequests = 0;
            emit sig_setTrxStatus(v);
            if (v == 0)
                m_transmitGrant.release();
            return ok();
        }
        if (sub == 0x01 && v <= 2) {
            // The tuner and its cycle wait for a kept transmission's end: the
            // window applies the same check.
            if (m_store->airGuard.refusesChange("CAT tuner"))
                return ng();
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
            return m_store->setParamItem(group, QStringLiteral("freq"), int(freq)) ? ok() : ng();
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
