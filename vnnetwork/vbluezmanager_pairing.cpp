// The Bluetooth manager's pairing window: the agent's requests reach the
// operator only for the device the operator asked to connect, and nothing
// pairs without the operator's answer.

#include "vbluezmanager.h"

#include "logger.h"

#include <QDebug>
#include <QPointer>

namespace {

// Counted anew from each opening, since openPairingWindow() stops the timer before starting it.
const int kPairingWindowMs = 120000;

// Null becomes "", because the log lines hand the result to %s, which must not get a null pointer.
const char* text(const char* s) { return s ? s : ""; }

// The first non-empty of name, alias and address, so the operator has something to recognise. The
// device must not be null.
QString shownName(vble_device* device)
{
    QString name = QString::fromUtf8(text(vble_device_get_name(device)));
    if (name.isEmpty())
        name = QString::fromUtf8(text(vble_device_get_alias(device)));
    if (name.isEmpty())
        name = QString::fromUtf8(text(vble_device_get_address(device)));
    return name;
}

} // namespace

// One window serves the whole class. A non-empty pairingPath is what marks it open; pairingOwner
// keeps its last value after a close, so it means nothing without the path.
VBluezManager* VBluezManager::pairingOwner = nullptr;
QString VBluezManager::pairingPath;
// The operator's yes for the current window; later service requests are decided by it. Opening and
// closing both clear it.
bool VBluezManager::pairingYes = false;
// Kind of the request waiting for the operator, 0 for none. Whoever answers, ends or cancels a
// request sets it back to 0, which also silences a signal still queued for it.
int VBluezManager::pendingKind = 0;

QString VBluezManager::pairingWindowPath()
{
    return pairingPath;
}

void VBluezManager::openPairingWindow(const QString& address)
{
    // Ends an earlier window first, even another manager's, so its waiting request is refused and
    // its owner told before the state is overwritten.
    closePairingWindow();
    vble_device* device = currentDevice(address);
    if (!pairingAgent() || !device) {
        log_info(logTag, "no pairing window: '%s' unknown", address.toUtf8().constData());
        return;
    }
    pairingOwner = this;
    // The path is kept, not the device pointer: askOperator() compares paths, so the match doesn't
    // depend on the library's record staying the same.
    pairingPath = QString::fromUtf8(text(vble_device_get_path(device)));
    pairingYes = false;
    pairingTimer.start(kPairingWindowMs);
    log_info(logTag, "pairing window open for '%s' (%s)", shownName(device).toUtf8().constData(),
             pairingPath.toUtf8().constData());
}

bool VBluezManager::isPairingWindowOpen() const
{
    return pairingOwner == this && !pairingPath.isEmpty();
}

void VBluezManager::closePairingWindow()
{
    pairingTimer.stop();
    // Read before the path is cleared. Closing with no window open is allowed and emits no
    // sig_pairingWindowClosed.
    const bool wasOpen = !pairingPath.isEmpty();
    VBluezManager* owner = pairingOwner;
    endPendingRequest();
    pairingPath.clear();
    pairingYes = false;
    if (wasOpen) {
        log_info(logTag, "pairing window closed");
        // Sent last, to the manager that opened the window, so a receiver already sees it closed
        // and may open a new one.
        if (owner)
            emit owner->sig_pairingWindowClosed();
    }
}

// A request still waiting when the window ends is refused.
void VBluezManager::endPendingRequest()
{
    if (pendingKind == 0)
        return;
    // Cleared before the reject and the signal, so a call that comes back during either finds
    // nothing waiting and returns.
    pendingKind = 0;
    if (vble_agent* a = pairingAgent())
        vble_agent_reject(a);
    emit sig_pairingRequestEnded();
}

void VBluezManager::answerPairing(bool yes)
{
    vble_agent* own = pairingAgent();
    // Both sides must still hold a request: the agent's own record is asked too, so a late click
    // on an ended request does nothing.
    if (!own || pendingKind == 0 || vble_agent_get_pending(own) == AGENT_REQUEST_NONE)
        return;
    if (!yes) {
        log_info(logTag, "pairing refused by the operator");
        pendingKind = 0;
        vble_agent_reject(own);
        return;
    }
    // A passkey request needs the typed passkey (supplyPasskey).
    if (!vble_agent_accept(own))
        return;
    // Reached only if the agent took the yes. Otherwise pendingKind stays set and supplyPasskey()
    // can still answer.
    log_info(logTag, "pairing accepted by the operator");
    pendingKind = 0;
    pairingYes = true;
}

void VBluezManager::supplyPasskey(quint32 passkey)
{
    vble_agent* own = pairingAgent();
    if (!own || pendingKind != PairingPasskey)
        return;
    // A passkey the agent doesn't take leaves the request waiting, so the operator can type
    // another.
    if (!vble_agent_supply_passkey(own, passkey))
        return;
    log_info(logTag, "passkey given by the operator");
    pendingKind = 0;
    pairingYes = true;
}

AgentAnswer VBluezManager::askOperator(int kind, vble_device* device, const QString& code)
{
    // A null device gives an empty path, which never equals the path of an open window, so it is
    // rejected below and the later code can use the device unchecked.
    const QString path = device ? QString::fromUtf8(text(vble_device_get_path(device))) : QString();
    if (!pairingOwner || pairingPath.isEmpty() || path != pairingPath) {
        log_info(logTag, "pairing request for '%s' rejected: no pairing window for it",
                 device ? shownName(device).toUtf8().constData() : "unknown device");
        return AGENT_ANSWER_REJECT;
    }
    // Services are decided at once, without the operator: accepted after a yes in this window,
    // rejected before it. pendingKind is left alone, so a waiting request survives.
    if (kind == PairingService) {
        if (pairingYes)
            return AGENT_ANSWER_ACCEPT;
        log_info(logTag, "service for '%s' rejected: pairing not accepted", shownName(device).toUtf8().constData());
        return AGENT_ANSWER_REJECT;
    }
    pendingKind = kind;
    // Shown after the agent has kept the request: the panel's answer may
    // come from a nested event loop.
    QPointer<VBluezManager> owner(pairingOwner);
    const QString name = shownName(device);
    // Queued, so the signal goes out from the event loop after AGENT_ANSWER_LATER has been
    // returned.
    QMetaObject::invokeMethod(
        owner.data(),
        [owner, name, kind, code] {
            // The request may have been cancelled or answered while this was queued; pendingKind
            // then differs and nothing is shown.
            if (owner && pendingKind == kind)
                emit owner->sig_pairingRequest(name, kind, code);
        },
        Qt::QueuedConnection);
    return AGENT_ANSWER_LATER;
}

AgentAnswer VBluezManager::on_request_authorization(vble_agent*, vble_device* device)
{
    log_info(logTag, "requesting authorization for '%s", device ? text(vble_device_get_name(device)) : "");
    return askOperator(PairingAuthorization, device, QString());
}

AgentAnswer VBluezManager::on_request_passkey(vble_agent*, vble_device* device, guint32*)
{
    log_info(logTag, "requesting passkey for '%s", device ? text(vble_device_get_name(device)) : "");
    // The library's passkey output stays unwritten; the number follows later through
    // supplyPasskey().
    return askOperator(PairingPasskey, device, QString());
}

AgentAnswer VBluezManager::on_request_confirmation(vble_agent*, vble_device* device, guint32 passkey)
{
    log_info(logTag, "requesting confirmation of %06u for '%s'", passkey,
             device ? text(vble_device_get_name(device)) : "");
    // Padded to six digits so that it can be compared with the other device's display: 1234 is
    // shown as "001234".
    return askOperator(PairingConfirmation, device, QString::asprintf("%06u", passkey));
}

AgentAnswer VBluezManager::on_request_pincode(vble_agent*, vble_device* device, const char* pincode)
{
    log_info(logTag, "requesting pincode for '%s'", device ? text(vble_device_get_name(device)) : "");
    return askOperator(PairingPinCode, device, QString::fromUtf8(text(pincode)));
}

AgentAnswer VBluezManager::on_authorize_service(vble_agent*, vble_device* device, const char* uuid)
{
    log_info(logTag, "authorizing service %s for '%s'", text(uuid), device ? text(vble_device_get_name(device)) : "");
    return askOperator(PairingService, device, QString::fromUtf8(text(uuid)));
}

void VBluezManager::on_display_code(vble_agent*, vble_device* device, const char* code)
{
    const QString path = device ? QString::fromUtf8(text(vble_device_get_path(device))) : QString();
    // With no window open pairingPath is empty, so an empty path would match it; hence the
    // separate test.
    if (!pairingOwner || path.isEmpty() || path != pairingPath)
        return;
    QPointer<VBluezManager> owner(pairingOwner);
    const QString name = shownName(device);
    const QString shown = QString::fromUtf8(text(code));
    // A displayed code expects no answer, so pendingKind is neither set nor tested here.
    QMetaObject::invokeMethod(
        owner.data(),
        [owner, name, shown] {
            if (owner)
                emit owner->sig_pairingRequest(name, PairingDisplay, shown);
        },
        Qt::QueuedConnection);
}

void VBluezManager::on_request_cancelled(vble_agent*)
{
    if (pendingKind == 0)
        return;
    // Cleared at once, while the signal is queued: a yes arriving in between is ignored by
    // answerPairing().
    pendingKind = 0;
    log_info(logTag, "pairing request cancelled");
    QPointer<VBluezManager> owner(pairingOwner);
    if (owner)
        QMetaObject::invokeMethod(
            owner.data(),
            [owner] {
                if (owner)
                    emit owner->sig_pairingRequestEnded();
            },
            Qt::QueuedConnection);
}
