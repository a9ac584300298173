/*
 * Compares the store with the values the window last showed and tells the caller what to redraw.
 * Each watch method reads its parameters, updates the cache in disp_item_t (or the button's own)
 * and reports differences as a bool, a set of flags or a bit mask. watchVfo() also posts changed
 * VFO values through sig_postParamItem. Because the cache is updated during the comparison, a
 * change is reported once, and a caller that drops the result loses that redraw.
 */
#include "vdisplaywatch.h"

#include "vparamadmin.h"
#include "vscaled.h"

VDisplayWatch::VDisplayWatch(QObject* parent) : QObject(parent) {}

qint32 VDisplayWatch::wparamInt(const VParamAdmin& store, const QString& name)
{
    return store.paramItem(QStringLiteral("wparam"), name).value.toInt();
}

// Packs four wparam items, prefix plus "_a", "_r", "_g" and "_b", into one word with alpha on top:
// 255, 16, 32, 48 gives 0xFF102030. Red, green and blue are masked to 8 bits so that an oversized
// value can't spill into its neighbour; alpha needs no mask, as its extra bits fall off the top of
// the 32-bit word.
quint32 VDisplayWatch::colorWord(const VParamAdmin& store, const QString& prefix)
{
    auto part = [&](const char* suffix) {
        return store.paramItem(QStringLiteral("wparam"), prefix + QLatin1String(suffix)).value.toUInt();
    };
    return (part("_a") << 24) | ((part("_r") & 0xFFu) << 16) | ((part("_g") & 0xFFu) << 8) | (part("_b") & 0xFFu);
}

// The button keeps its own cache in `last`. The "sple" button's value is also copied to d.sple on
// each call, changed or not, so the two stay equal.
bool VDisplayWatch::watchTagButton(const VParamAdmin& store, button_map_t& button, disp_item_t& d)
{
    const bool changed = take(button.last, wparamInt(store, button.key));
    if (button.key == QLatin1String("sple"))
        d.sple = button.last;
    return changed;
}

// A transmit change alone asks for both redraws; the comparisons below only add flags and never
// clear one. The order matters: the "vi" block posts both VFOs' sets before the front VFO's single
// changes are posted.
VDisplayWatch::vfo_changes_t VDisplayWatch::watchVfo(const VParamAdmin& store, disp_item_t& d, bool txChanged,
                                                     const std::function<void()>& frontFreqChanged)
{
    vfo_changes_t c;
    c.vfoRedraw = txChanged;
    c.scopeRedraw = txChanged;

    auto itemInt = [&store](const QString& group, const char* name) {
        return store.paramItem(group, QLatin1String(name)).value.toInt();
    };
    auto post = [this](const QString& key, const QVariant& value) { emit sig_postParamItem(key, value); };

    if (take(d.vm, wparamInt(store, QStringLiteral("vm"))))
        c.vfoRedraw = true;

    if (take(d.vi, wparamInt(store, QStringLiteral("vi")))) {
        // The board takes a VFO's values for the VFO "vi" names: send it
        // before each VFO's set.
        static const char* const names[] = {"agc", "pre", "att", "freq", "mode"};
        // One change of "vi" makes 12 posts: for each of the two VFOs, "vi" and then its five
        // values.
        for (const char* group : {"vfoa", "vfob"}) {
            post(QStringLiteral("vi"), store.paramItem(QStringLiteral("wparam"), QStringLiteral("vi")).value);
            const QString g = QLatin1String(group);
            for (const char* name : names)
                post(g + QLatin1Char(':') + QLatin1String(name), itemInt(g, name));
        }
        c.vfoRedraw = true;
    }

    if (take(d.ts, wparamInt(store, QStringLiteral("ts"))))
        c.vfoRedraw = true;
    if (take(d.ch, qint32(store.chNum())))
        c.vfoRedraw = true;

    // The front cache follows the front role, not a fixed VFO. When the other VFO comes to the
    // front, its differing values are seen as changes and posted under the new prefix.
    auto front = [&store](const char* name) { return store.vfoFront(QLatin1String(name)).value.toInt(); };
    auto back = [&store](const char* name) { return store.vfoBack(QLatin1String(name)).value.toInt(); };
    const QString frontPrefix = store.vfoIndex() == 0 ? QStringLiteral("vfoa:") : QStringLiteral("vfob:");

    // The new frequency is already in the cache when the callback runs. Unlike the mode, agc, att
    // and pre below, it is not posted here; the callback, which may be empty, is the only notice
    // besides the flags.
    if (take(d.front.freq, front("freq"))) {
        if (frontFreqChanged)
            frontFreqChanged();
        c.vfoRedraw = true;
        c.scopeRedraw = true;
    }
    if (take(d.front.mode, front("mode"))) {
        post(frontPrefix + QStringLiteral("mode"), int(d.front.mode));
        c.vfoRedraw = true;
        c.scopeRedraw = true;
        c.modeChanged = true;
    }
    if (take(d.front.agc, front("agc"))) {
        post(frontPrefix + QStringLiteral("agc"), int(d.front.agc));
        c.vfoRedraw = true;
    }
    if (take(d.front.att, front("att"))) {
        post(frontPrefix + QStringLiteral("att"), int(d.front.att));
        c.vfoRedraw = true;
    }
    if (take(d.front.pre, front("pre"))) {
        post(frontPrefix + QStringLiteral("pre"), int(d.front.pre));
        c.vfoRedraw = true;
    }

    if (take(d.back.freq, back("freq")))
        c.vfoRedraw = true;
    // The rest of the back VFO shows with the next redraw caused by anything else.
    d.back.mode = back("mode");
    d.back.agc = back("agc");
    d.back.att = back("att");
    d.back.pre = back("pre");
    return c;
}

// Uses |= and not ||, which would stop at the first change and leave the later caches stale, to be
// reported one call after another.
bool VDisplayWatch::watchFunctionKeys(const VParamAdmin& store, disp_item_t& d)
{
    bool changed = false;
    changed |= take(d.nre, wparamInt(store, QStringLiteral("nre")));
    changed |= take(d.nrthr, wparamInt(store, QStringLiteral("nrthr")));
    changed |= take(d.nbe, wparamInt(store, QStringLiteral("nbe")));
    changed |= take(d.nbw, wparamInt(store, QStringLiteral("nbw")));
    changed |= take(d.dnfe, wparamInt(store, QStringLiteral("dnfe")));
    changed |= take(d.km, wparamInt(store, QStringLiteral("km")));
    changed |= take(d.ks, wparamInt(store, QStringLiteral("ks")));
    changed |= take(d.kimb, wparamInt(store, QStringLiteral("kimb")));
    // The dit/dah ratio steps by 0.1: as a whole number 3.0 and 3.4 look
    // alike and its key would keep showing the old value.
    const qint32 kr = qint32(VScaled::tenths(store.paramItem(QStringLiteral("wparam"), QStringLiteral("kr")).value.toDouble()));
    changed |= take(d.kr, kr);
    return changed;
}

quint32 VDisplayWatch::watchSettings(const VParamAdmin& store, disp_item_t& d)
{
    quint32 changes = 0;
    // Ties one cache field to its wparam key and its bit, so several settings changed in the same
    // step come back together in one mask.
    auto row = [&](qint32& cache, const char* key, SettingChange bit) {
        if (take(cache, wparamInt(store, QLatin1String(key))))
            changes |= bit;
    };
    row(d.fftave, "fftave", FftAve);
    row(d.fftref, "fftref", FftRef);
    row(d.affftave, "affftave", AfFftAve);
    row(d.affftref, "affftref", AfFftRef);
    row(d.wfref, "wfref", WfRef);
    row(d.bllevel, "bllevel", BlLevel);
    row(d.lock, "lock", Lock);
    row(d.rit, "rit", Rit);
    row(d.xit, "xit", Xit);
    row(d.scope_style, "scope_style", ScopeStyle);
    row(d.wf_map, "wf_map", WfMap);
    row(d.wfmove, "wfmove", WfMove);
    row(d.wf_speed, "wf_speed", WfSpeed);
    row(d.scope_ygrid_style, "scope_ygrid_style", ScopeYGridStyle);
    row(d.scope_ratio, "scope_ratio", ScopeRatio);
    row(d.bsline_width, "bsline_width", BslineWidth);
    row(d.bs_cntlnen, "bs_cntlnen", BsCntlnEn);
    row(d.bandscope_3d, "bandscope_3d", Bandscope3d);
    // A colour is compared as one packed word, so a change in several of its parts sets its bit
    // once.
    if (take(d.lineColor, colorWord(store, QStringLiteral("bsline_color"))))
        changes |= LineColor;
    if (take(d.fillColor, colorWord(store, QStringLiteral("bsfill_color"))))
        changes |= FillColor;
    if (take(d.markerColor, colorWord(store, QStringLiteral("bwmarker_color"))))
        changes |= MarkerColor;
    return changes;
}
