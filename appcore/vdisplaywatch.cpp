/*
 * Each watch function takes one snapshot of the store, runs the values through take(), which
 * updates the display cache, and reports the differences as a flag, a struct or a bit mask. The
 * first pass over a fresh cache therefore reports whatever differs from the cache's starting
 * values. Most of the work is table driven: a static row pairs a cache member with an item name,
 * and a parallel list holds the resolved keys. watchVfo is the one with side effects beyond the
 * caches, since it emits posts and runs a callback, and there the order of the steps matters.
 */
#include "vdisplaywatch.h"

#include "vparamadmin.h"
#include "vparamsnapshot.h"
#include "vscaled.h"
#include "vthreadcheck.h"

#include <QVector>

namespace {

// The tick reads the same items on every pass: their keys are resolved
// once, and each pass reads them from one snapshot of the store.
using Key = VParamSnapshot::Key;

// Lowers the name once, when the key is built, so the lookups on each pass need no case
// conversion. Keys built without this helper, as in watchTagButton and vfoKeys, rely on names that
// are lower case already.
Key wparamKey(const QString& name)
{
    return Key{VParamSnapshot::Wparam, name.toLower()};
}

qint32 readInt(const VParamSnapshot& store, const Key& key)
{
    return store.value(key).toInt();
}

// The four items of a colour: "<prefix>_a", "_r", "_g", "_b".
struct ColourKeys
{
    // Declared in the order a, r, g, b, which colourKeys follows in its brace initialiser;
    // reordering one without the other would swap channels silently.
    Key a, r, g, b;
};

ColourKeys colourKeys(const QString& prefix)
{
    return ColourKeys{wparamKey(prefix + QLatin1String("_a")), wparamKey(prefix + QLatin1String("_r")),
                      wparamKey(prefix + QLatin1String("_g")), wparamKey(prefix + QLatin1String("_b"))};
}

// Packs the four items into one word, so a change in any single channel shows up as one unequal
// comparison in take().
quint32 readColour(const VParamSnapshot& store, const ColourKeys& keys)
{
    auto part = [&store](const Key& key) { return store.value(key).toUInt(); };
    // The masks keep an oversized channel from spilling into its neighbour: a red of 300 becomes
    // 44. Alpha needs no mask, as the shift drops its upper bits. With a=255, r=0, g=200, b=255
    // the result is 0xFF00C8FF.
    return (part(keys.a) << 24) | ((part(keys.r) & 0xFFu) << 16) | ((part(keys.g) & 0xFFu) << 8)
           | (part(keys.b) & 0xFFu);
}

// Keys of a table's rows, in its order.
template <typename Row, size_t N>
QVector<Key> rowKeys(const Row (&rows)[N])
{
    // The result has one key per row at the same index, and the loops in watchFunctionKeys and
    // watchSettings depend on that when they pair keys.at(i) with rows[i].
    QVector<Key> keys;
    for (const Row& row : rows)
        keys.append(wparamKey(QLatin1String(row.name)));
    return keys;
}

} // namespace

VDisplayWatch::VDisplayWatch(QObject* parent) : QObject(parent) {}

// Reads a single item straight from the store, without a snapshot, and hands the name over as it
// was given.
qint32 VDisplayWatch::wparamInt(const VParamAdmin& store, const QString& name)
{
    return store.paramItem(QStringLiteral("wparam"), name).value.toInt();
}

// Takes its own snapshot and resolves four keys on each call, which suits an occasional read; the
// tick goes through watchSettings, where the keys are kept.
quint32 VDisplayWatch::colorWord(const VParamAdmin& store, const QString& prefix)
{
    return readColour(VParamSnapshot(store), colourKeys(prefix));
}

bool VDisplayWatch::watchTagButton(const VParamAdmin& store, button_map_t& button, disp_item_t& d)
{
    // The window's tag keys are plain lower-case names.
    const bool changed = take(button.last, VParamSnapshot(store).value(VParamSnapshot::Wparam, button.key).toInt());
    // Copied on every pass, not just on a change, so the split flag is corrected even if something
    // else has altered it since the last pass.
    if (button.key == QLatin1String("sple"))
        d.sple = button.last;
    return changed;
}

VDisplayWatch::vfo_changes_t VDisplayWatch::watchVfo(const VParamAdmin& store, disp_item_t& d, bool txChanged,
                                                     const std::function<void()>& frontFreqChanged)
{
    // The function emits signals from this object and keeps its caches without a lock, so it has
    // to run on the object's own thread.
    VThreadCheck::checkObject(this, "VDisplayWatch::watchVfo");
    static const Key vm = wparamKey(QStringLiteral("vm"));
    static const Key vi = wparamKey(QStringLiteral("vi"));
    static const Key ts = wparamKey(QStringLiteral("ts"));
    // These values index vfoNames and, through it, frontKeys and backKeys. The enum and the name
    // list must stay in the same order, or a value would be compared with the wrong cache.
    enum { Freq, Mode, Agc, Att, Pre };
    static const char* const vfoNames[] = {"freq", "mode", "agc", "att", "pre"};
    auto vfoKeys = [](VParamSnapshot::Group group) {
        QVector<Key> keys;
        for (const char* name : vfoNames)
            keys.append(Key{group, QLatin1String(name)});
        return keys;
    };
    // Built on the first call and kept for the life of the program; the lambda serves both groups
    // so that their key order cannot differ.
    static const QVector<Key> frontKeys = vfoKeys(VParamSnapshot::FrontVfo);
    static const QVector<Key> backKeys = vfoKeys(VParamSnapshot::BackVfo);

    vfo_changes_t c;
    // A transmit change forces both redraws even when no stored value differs; the comparisons
    // below can only add to these flags.
    c.vfoRedraw = txChanged;
    c.scopeRedraw = txChanged;

    auto post = [this](const QString& key, const QVariant& value) { emit sig_postParamItem(key, value); };
    // Taken once, so "vi" and the front and back values compared below belong to the same reading
    // of the store, even if another thread writes during the pass.
    const VParamSnapshot snapshot(store);

    if (take(d.vm, readInt(snapshot, vm)))
        c.vfoRedraw = true;

    // A changed "vi" sends both sets whole, changed or not: "vi" and five values for "vfoa", then
    // the same for "vfob", twelve posts in all. This comes before the single front posts below, so
    // the board knows the selected VFO by the time they arrive.
    if (take(d.vi, readInt(snapshot, vi))) {
        // The board takes a VFO's values for the VFO "vi" names: send it
        // before each VFO's set.
        static const char* const names[] = {"agc", "pre", "att", "freq", "mode"};
        for (const char* group : {"vfoa", "vfob"}) {
            post(QStringLiteral("vi"), snapshot.value(vi));
            const QString g = QLatin1String(group);
            for (const char* name : names)
                post(g + QLatin1Char(':') + QLatin1String(name),
                     store.paramItem(g, QLatin1String(name)).value.toInt());
        }
        c.vfoRedraw = true;
    }

    if (take(d.ts, readInt(snapshot, ts)))
        c.vfoRedraw = true;
    // The channel number comes from the store itself, not from the snapshot. The cast is needed
    // because take() deduces one type from both of its arguments.
    if (take(d.ch, qint32(store.chNum())))
        c.vfoRedraw = true;

    auto front = [&](int item) { return readInt(snapshot, frontKeys.at(item)); };
    auto back = [&](int item) { return readInt(snapshot, backKeys.at(item)); };
    // The key text is built only for a post.
    auto frontKey = [&](const char* name) {
        // The front VFO is "vfoa" when "vi" is 0 and "vfob" for any other value, so a mode change
        // with "vi" at 1 is posted as "vfob:mode".
        return (readInt(snapshot, vi) == 0 ? QStringLiteral("vfoa:") : QStringLiteral("vfob:")) + QLatin1String(name);
    };

    // The cache already holds the new frequency when the callback runs, so the callback can read
    // it from there. No frequency is posted here; sending it is left to the callback, ahead of the
    // mode post. An empty callback is skipped, as calling it would throw.
    if (take(d.front.freq, front(Freq))) {
        if (frontFreqChanged)
            frontFreqChanged();
        c.vfoRedraw = true;
        c.scopeRedraw = true;
    }
    // The mode is the one value besides the frequency that also asks for the scope stage, and the
    // only one that sets modeChanged.
    if (take(d.front.mode, front(Mode))) {
        post(frontKey("mode"), int(d.front.mode));
        c.vfoRedraw = true;
        c.scopeRedraw = true;
        c.modeChanged = true;
    }
    if (take(d.front.agc, front(Agc))) {
        post(frontKey("agc"), int(d.front.agc));
        c.vfoRedraw = true;
    }
    if (take(d.front.att, front(Att))) {
        post(frontKey("att"), int(d.front.att));
        c.vfoRedraw = true;
    }
    if (take(d.front.pre, front(Pre))) {
        post(frontKey("pre"), int(d.front.pre));
        c.vfoRedraw = true;
    }

    // Changes to the back VFO are not posted from here; they only affect what is drawn.
    if (take(d.back.freq, back(Freq)))
        c.vfoRedraw = true;
    // The rest of the back VFO shows with the next redraw caused by anything else.
    d.back.mode = back(Mode);
    d.back.agc = back(Agc);
    d.back.att = back(Att);
    d.back.pre = back(Pre);
    return c;
}

bool VDisplayWatch::watchFunctionKeys(const VParamAdmin& store, disp_item_t& d)
{
    struct Row
    {
        // A pointer to member lets one loop reach a different field of the cache for each row:
        // d.*(rows[i].cache) is d.nre for the first row and d.nrthr for the second.
        qint32 disp_item_t::*cache;
        const char* name;
    };
    static const Row rows[] = {
        {&disp_item_t::nre, "nre"}, {&disp_item_t::nrthr, "nrthr"}, {&disp_item_t::nbe, "nbe"},
        {&disp_item_t::nbw, "nbw"}, {&disp_item_t::dnfe, "dnfe"},   {&disp_item_t::km, "km"},
        {&disp_item_t::ks, "ks"},   {&disp_item_t::kimb, "kimb"},
    };
    static const QVector<Key> keys = rowKeys(rows);
    static const Key kr = wparamKey(QStringLiteral("kr"));

    const VParamSnapshot snapshot(store);
    bool changed = false;
    // The |= evaluates take() for each row even after a change was found. A short-circuiting ||
    // would leave the later caches stale and report their changes one pass at a time.
    for (int i = 0; i < keys.size(); ++i)
        changed |= take(d.*(rows[i].cache), readInt(snapshot, keys.at(i)));
    // The dit/dah ratio steps by 0.1: as a whole number 3.0 and 3.4 look
    // alike and its key would keep showing the old value.
    changed |= take(d.kr, qint32(VScaled::tenths(snapshot.value(kr).toDouble())));
    return changed;
}

quint32 VDisplayWatch::watchSettings(const VParamAdmin& store, disp_item_t& d)
{
    struct Row
    {
        qint32 disp_item_t::*cache;
        const char* name;
        // The row carries its own bit, so the position in the table does not decide which bit is
        // set. A new setting needs a cache member, a row here and an unused bit in SettingChange.
        SettingChange bit;
    };
    static const Row rows[] = {
        {&disp_item_t::fftave, "fftave", FftAve},
        {&disp_item_t::fftref, "fftref", FftRef},
        {&disp_item_t::affftave, "affftave", AfFftAve},
        {&disp_item_t::affftref, "affftref", AfFftRef},
        {&disp_item_t::wfref, "wfref", WfRef},
        {&disp_item_t::bllevel, "bllevel", BlLevel},
        {&disp_item_t::lock, "lock", Lock},
        {&disp_item_t::rit, "rit", Rit},
        {&disp_item_t::xit, "xit", Xit},
        {&disp_item_t::scope_style, "scope_style", ScopeStyle},
        {&disp_item_t::wf_map, "wf_map", WfMap},
        {&disp_item_t::wfmove, "wfmove", WfMove},
        {&disp_item_t::wf_speed, "wf_speed", WfSpeed},
        {&disp_item_t::scope_ygrid_style, "scope_ygrid_style", ScopeYGridStyle},
        {&disp_item_t::scope_ratio, "scope_ratio", ScopeRatio},
        {&disp_item_t::bsline_width, "bsline_width", BslineWidth},
        {&disp_item_t::bs_cntlnen, "bs_cntlnen", BsCntlnEn},
        {&disp_item_t::bandscope_3d, "bandscope_3d", Bandscope3d},
    };
    static const QVector<Key> keys = rowKeys(rows);
    struct Colour
    {
        // Colours have a table of their own because their cache is unsigned and each needs four
        // items instead of one.
        quint32 disp_item_t::*cache;
        ColourKeys keys;
        SettingChange bit;
    };
    static const Colour colours[] = {
        {&disp_item_t::lineColor, colourKeys(QStringLiteral("bsline_color")), LineColor},
        {&disp_item_t::fillColor, colourKeys(QStringLiteral("bsfill_color")), FillColor},
        {&disp_item_t::markerColor, colourKeys(QStringLiteral("bwmarker_color")), MarkerColor},
    };

    const VParamSnapshot snapshot(store);
    // The bits of all changes in a pass add up: if just "fftref" and "lock" changed, the result is
    // 2 | 64 = 66. Zero means there is nothing to apply.
    quint32 changes = 0;
    for (int i = 0; i < keys.size(); ++i) {
        if (take(d.*(rows[i].cache), readInt(snapshot, keys.at(i))))
            changes |= rows[i].bit;
    }
    for (const Colour& colour : colours) {
        if (take(d.*(colour.cache), readColour(snapshot, colour.keys)))
            changes |= colour.bit;
    }
    return changes;
}
