#pragma once

#include "mainwidgettypes.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class VParamAdmin;

// The display tick's change detection: reads the values the window shows
// from the store, compares each with the display cache, stores what differs
// and says what changed; the window redraws only that. The VFO comparison
// also posts the front VFO's changes to the board, in the order the board
// needs them. Widget-free, GUI thread only (its posts checked in the
// sanitizer builds); the store may be written from any thread (its values
// are read fresh on every pass).
class VDisplayWatch : public QObject
{
    Q_OBJECT
public:
    explicit VDisplayWatch(QObject* parent = nullptr);

    // Stores `value` in `cache` when it differs; true when it did.
    template <typename T>
    static bool take(T& cache, const T& value)
    {
        if (cache == value)
            return false;
        cache = value;
        return true;
    }

    // A "wparam" item as int; a missing or non-numeric item reads 0.
    static qint32 wparamInt(const VParamAdmin& store, const QString& name);
    // alpha << 24 | red << 16 | green << 8 | blue of the four items
    // "<prefix>_a", "<prefix>_r", "<prefix>_g", "<prefix>_b".
    static quint32 colorWord(const VParamAdmin& store, const QString& prefix);

    // ----- Tag buttons ------------------------------------------------------
    // True when the button's item changed (restyle it); keeps the cache's
    // split flag in step with the "sple" button.
    static bool watchTagButton(const VParamAdmin& store, button_map_t& button, disp_item_t& d);

    // ----- VFO and memory values -------------------------------------------
    struct vfo_changes_t
    {
        bool vfoRedraw = false;     // redraw the VFO area (and what follows it)
        bool scopeRedraw = false;   // rerun the scope span stage
        bool modeChanged = false;   // the front mode changed
    };
    // `txChanged`: the transmit state changed on this pass (forces both
    // redraws). `frontFreqChanged` runs when the front frequency changed, at
    // its place in the post order (the window sends the frequency there).
    vfo_changes_t watchVfo(const VParamAdmin& store, disp_item_t& d, bool txChanged,
                           const std::function<void()>& frontFreqChanged);

    // ----- Function-key values ---------------------------------------------
    // "nre", "nrthr", "nbe", "nbw", "dnfe", "km", "ks", "kimb", "kr" (in
    // tenths); true when any changed.
    static bool watchFunctionKeys(const VParamAdmin& store, disp_item_t& d);

    // ----- Scope, waterfall and other settings ------------------------------
    // One bit per row; the window applies the effects of the set bits in
    // this order.
    enum SettingChange : quint32 {
        FftAve = 1u << 0,
        FftRef = 1u << 1,
        AfFftAve = 1u << 2,
        AfFftRef = 1u << 3,
        WfRef = 1u << 4,
        BlLevel = 1u << 5,
        Lock = 1u << 6,
        Rit = 1u << 7,
        Xit = 1u << 8,
        ScopeStyle = 1u << 9,
        WfMap = 1u << 10,
        WfMove = 1u << 11,
        WfSpeed = 1u << 12,
        ScopeYGridStyle = 1u << 13,
        ScopeRatio = 1u << 14,
        BslineWidth = 1u << 15,
        BsCntlnEn = 1u << 16,
        Bandscope3d = 1u << 17,
        LineColor = 1u << 18,
        FillColor = 1u << 19,
        MarkerColor = 1u << 20,
    };
    static quint32 watchSettings(const VParamAdmin& store, disp_item_t& d);

signals:
    // The front VFO's posts; connect like the mirror's.
    void sig_postParamItem(const QString& key, const QVariant& value);
};
