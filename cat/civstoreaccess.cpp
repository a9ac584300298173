/*
 * Reads the store's filter selection, filter width, band index and band-stack items for the
 * command handlers. The store's filter and band-stack accessors are probed at compile time: where
 * one exists, the matching template calls it; where it does not, the template answers 0 or an
 * empty map, or does nothing. The civstore functions hand their store to these templates, except
 * bandIndex(), which asks a band plan of its own.
 */
#include "civstoreaccess.h"

#include "vbandplan.h"
#include "vparamadmin.h"
#include "vtwinfilter.h"

#include <cmath>
#include <type_traits>
#include <utility>

namespace {

// The filter and band-stack records of the store may hand out a copy, a
// reference or a pointer; these accept each.
[[maybe_unused]] const vnnamespace::vtwinfilter_t& filterOf(const vnnamespace::vtwinfilter_t& f)
{
    return f;
}
[[maybe_unused]] const vnnamespace::vtwinfilter_t& filterOf(const vnnamespace::vtwinfilter_t* f)
{
    // Static, so the reference returned for a null pointer stays valid after the call.
    static const vnnamespace::vtwinfilter_t none;
    return f ? *f : none;
}

// The specialization below is chosen only when the call in its decltype compiles; otherwise this
// false one remains.
template <typename S, typename = void>
struct HasGroupIndex : std::false_type {};
template <typename S>
struct HasGroupIndex<S, std::void_t<decltype(std::declval<S&>().twinFilterGroupIndex())>> : std::true_type {};

template <typename S, typename = void>
struct HasSetGroupIndex : std::false_type {};
template <typename S>
struct HasSetGroupIndex<S, std::void_t<decltype(std::declval<S&>().setTwinFilterGroupIndex(0))>> : std::true_type {};

template <typename S, typename = void>
struct HasTwinFilter : std::false_type {};
template <typename S>
struct HasTwinFilter<S, std::void_t<decltype(std::declval<S&>().twinFilter())>> : std::true_type {};

template <typename S, typename = void>
struct HasBandStack : std::false_type {};
template <typename S>
struct HasBandStack<S, std::void_t<decltype(std::declval<S&>().getBandStackItem(0))>> : std::true_type {};

template <typename S>
int groupIndexOf(S& s)
{
    if constexpr (HasGroupIndex<S>::value)
        return int(s.twinFilterGroupIndex());
    else
        return 0;
}

template <typename S>
void setGroupIndexOf(S& s, int index)
{
    if constexpr (HasSetGroupIndex<S>::value)
        s.setTwinFilterGroupIndex(index);
    else
        Q_UNUSED(index);
}

template <typename S>
float widthOf(S& s)
{
    if constexpr (HasTwinFilter<S>::value) {
        // Bound to a const reference, so a filter returned by value lives until the end of the
        // block.
        const auto& tf = s.twinFilter();
        const vnnamespace::vtwinfilter_t& f = filterOf(tf);
        // The overlap runs from the higher low edge to the lower high edge: 100..2800 and
        // 300..3000 share 300..2800, so 2500.
        const float hi = qMin(f.passband[0].hi, f.passband[1].hi);
        const float lo = qMax(f.passband[0].lo, f.passband[1].lo);
        return std::fabs(hi - lo);
    } else {
        return 0.0f;
    }
}

template <typename S>
QMap<QString, vnnamespace::vparam_item_t> bandStackOf(S& s, int band)
{
    if constexpr (HasBandStack<S>::value)
        return s.getBandStackItem(band);
    else
        return {};
}

} // namespace

namespace civstore {

int twinFilterGroupIndex(const VParamAdmin& store)
{
    // The templates probe and call a non-const store, hence the cast.
    return groupIndexOf(const_cast<VParamAdmin&>(store));
}

void setTwinFilterGroupIndex(VParamAdmin& store, int index)
{
    setGroupIndexOf(store, index);
}

float twinFilterWidth(const VParamAdmin& store)
{
    return widthOf(const_cast<VParamAdmin&>(store));
}

int bandIndex(const VParamAdmin& store)
{
    // The band plan is a fixed table, so a plan of our own answers exactly
    // as the store's does.
    static const VBandPlan plan;
    return plan.bandIndex(store.vfoFront(QStringLiteral("freq")).value.toLongLong());
}

QMap<QString, vnnamespace::vparam_item_t> bandStackItem(VParamAdmin& store, int band)
{
    return bandStackOf(store, band);
}

} // namespace civstore
