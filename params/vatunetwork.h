#pragma once

#include <QtGlobal>

namespace vnnamespace {

// One matching network of the antenna tuner, as the baseband board reports
// it: capacitor and inductor settings and the network side (bit 0).
struct vatu_network_t
{
    quint8 c = 0;
    quint8 l = 0;
    quint8 s = 0;

    bool operator==(const vatu_network_t& o) const { return c == o.c && l == o.l && s == o.s; }
    bool operator!=(const vatu_network_t& o) const { return !(*this == o); }
};

} // namespace vnnamespace
