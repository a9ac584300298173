#include "vtransmitepoch.h"

constexpr quint64 VTransmitEpoch::MadeNow;

void VTransmitEpoch::noteReport(bool transmitting, quint64 madeIn)
{
    if (madeIn == MadeNow)
        madeIn = current();
    m_reported.store(transmitting ? madeIn + 1 : 0);
}

bool VTransmitEpoch::boardTransmitting() const
{
    const quint64 reported = m_reported.load();
    return reported != 0 && reported - 1 == m_epoch.load();
}
