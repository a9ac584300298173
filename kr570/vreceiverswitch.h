#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class VParamAdmin;
struct vparam_bsitem_t;

// Switches the radio between its own working set (two VFOs up to 136 MHz)
// and the wide-band receiver module's (up to 1005 MHz) when the module goes
// on or off line. Each set is kept in the store's work-parameter file under
// "param_kr570" and "param_px24"; the set's VFO A is the front VFO and its
// VFO B the back VFO. No widget: the window shows the module's button,
// redraws the VFOs and posts what apply() and vfoPosts() say.
class VReceiverSwitch
{
public:
    struct Result
    {
        bool online = false;   // the module's button is shown
        bool force = false;    // the frequency must be resent even if unchanged
    };

    static constexpr qint64 kRadioFreqMax = 136000000;
    static constexpr qint64 kModuleFreqMax = 1005000000;
    // A recalled frequency above these is not one the set can work on.
    static constexpr qint32 kRadioRecallLimit = 144000000;
    static constexpr qint32 kRadioFrontFallback = 14270000;
    static constexpr qint32 kRadioBackFallback = 7050000;
    static constexpr qint32 kModuleRecallLimit = 1004000000;

    // `store` must outlive this object.
    explicit VReceiverSwitch(VParamAdmin* store);

    // A state report of the module's link: 0 off line, anything else on
    // line. Updates the store's state and upper frequency limit and swaps
    // the working sets when the module really came or went.
    Result apply(qint32 state);

    // The VFO posts that follow a switch, in order, with the store's values.
    static QList<QPair<QString, QVariant>> vfoPosts(const VParamAdmin* store);

    int lastState() const { return m_lastState; }

private:
    vparam_bsitem_t currentSet() const;
    void applySet(const vparam_bsitem_t& set);

    VParamAdmin* m_store;
    int m_lastState = -1;   // no report yet: the first one always forces
};
