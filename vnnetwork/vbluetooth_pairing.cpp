// The Bluetooth manager's pairing window: the agent's requests reach the
// operator only for the device the operator asked to connect, and nothing
// pairs without the operator's answer.

#include "vbluetooth.h"

#include "logger.h"

#include <QDebug>
#include <QPointer>

namespace {

const char kTag[] = "VBluetooth";
// Two minutes for the whole window; a request arriving does not extend it.
const int kPairingWindowMs = 120000;

// Turns a null string from the library into "", so a %s in the log never gets a null pointer.
const char* text(const char* s) { return s ? s : ""; }

// Takes the first non-empty of name, alias and address. The device must not be null; callers check
// that first.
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

// One window is shared by the whole process: the agent's callbacks find the object to notify
// through pairingOwner. An empty pairingPath means that no window is open.
VBluetooth* VBluetooth::pairingOwner = nullptr;
QString VBluetooth::pairingPath;
bool VBluetooth::pairingYes = false;
// 0 while no request waits for the operator, otherwise the kind of the one that does.
int VBluetooth::pendingKind = 0;

QString VBluetooth::pairingWindowPath()
{
    return pairingPath;
}

void VBluetooth::openPairingWindow(const QString& address)
{
    // Ends an earlier window first, refusing its waiting request, even if the new address then
    // turns out to be unknown.
    closePairingWindow();
    vble_device* device = currentDevice(address);
    if (!agent || !device) {
        log_info(kTag, "no pairing window: '%s' unknown", address.toUtf8().constData());
        return;
    }
    pairingOwner = this;
    // Requests are matched by this object path, not by name or address. An empty path would count
    // as no window.
    pairingPath = QString::fromUtf8(text(vble_device_get_path(device)));
    pairingYes = false;
    pairingTimer.start(kPairingWindowMs);
    log_info(kTag, "pairing window open for '%s' (%s)", shownName(device).toUtf8().constData(),
             pairingPath.toUtf8().constData());
}

bool VBluetooth::isPairingWindowOpen() const
{
    return pairingOwner == this && !pairingPath.isEmpty();
}

void VBluetooth::closePairingWindow()
{
    pairingTimer.stop();
    const bool wasOpen = !pairingPath.isEmpty();
    VBluetooth* owner = pairingOwner;
    // The waiting request is refused before the window's state is cleared. The closed signal comes
    // last, so a slot that opens a new window from it does not have its state wiped here.
    endPendingRequest();
    pairingPath.clear();
    pairingYes = false;
    if (wasOpen) {
        log_info(kTag, "pairing window closed");
        if (owner)
            emit owner->sig_pairingWindowClosed();
    }
}

// A request still waiting when the window ends is refused.
void VBluetooth::endPendingRequest()
{
    if (pendingKind == 0)
        return;
    // Cleared first; a request signal still queued then finds a different kind and is not shown.
    pendingKind = 0;
    if (agent)
        vble_agent_reject(agent);
    emit sig_pairingRequestEnded();
}

void VBluetooth::answerPairing(bool yes)
{
    // An answer that comes too late, after the request was cancelled or ended, is ignored.
    if (!agent || pendingKind == 0 || vble_agent_get_pending(agent) == AGENT_REQUEST_NONE)
        return;
    // A refusal ends only this request: the window stays open, and the device may ask again until
    // it closes.
    if (!yes) {
        log_info(kTag, "pairing refused by the operator");
        pendingKind = 0;
        vble_agent_reject(agent);
        return;
    }
    // A passkey request needs the typed passkey (supplyPasskey).
    if (!vble_agent_accept(agent))
        return;
    log_info(kTag, "pairing accepted by the operator");
    pendingKind = 0;
    // Lets askOperator() accept this device's later service requests without asking again, until
    // the window is closed or reopened.
    pairingYes = true;
}

void VBluetooth::supplyPasskey(quint32 passkey)
{
    if (!agent || pendingKind != PairingPasskey)
        return;
    // If the agent does not take the passkey, the request stays pending and another can be typed.
    if (!vble_agent_supply_passkey(agent, passkey))
        return;
    log_info(kTag, "passkey given by the operator");
    pendingKind = 0;
    pairingYes = true;
}

// Decides each agent request: rejected without a window for that device, settled at once for a
// service, and otherwise answered LATER, with the operator's reply coming through answerPairing()
// or supplyPasskey().
AgentAnswer VBluetooth::askOperator(int kind, vble_device* device, const QString& code)
{
    const QString path = device ? QString::fromUtf8(text(vble_device_get_path(device))) : QString();
    // A null device gives an empty path, which cannot equal an open window's path, so the device
    // is non-null below this check.
    if (!pairingOwner || pairingPath.isEmpty() || path != pairingPath) {
        log_info(kTag, "pairing request for '%s' rejected: no pairing window for it",
                 device ? shownName(device).toUtf8().constData() : "unknown device");
        return AGENT_ANSWER_REJECT;
    }
    if (kind == PairingService) {
        if (pairingYes)
            return AGENT_ANSWER_ACCEPT;
        log_info(kTag, "service for '%s' rejected: pairing not accepted", shownName(device).toUtf8().constData());
        return AGENT_ANSWER_REJECT;
    }
    pendingKind = kind;
    // Shown after the agent has kept the request: the panel's answer may
    // come from a nested event loop.
    QPointer<VBluetooth> owner(pairingOwner);
    const QString name = shownName(device);
    QMetaObject::invokeMethod(
        owner.data(),
        [owner, name, kind, code] {
            // Checked again on delivery, as the owner may be gone or the request ended or replaced
            // by another kind since it was queued.
            if (owner && pendingKind == kind)
                emit owner->sig_pairingRequest(name, kind, code);
        },
        Qt::QueuedConnection);
    return AGENT_ANSWER_LATER;
}

AgentAnswer VBluetooth::on_request_authorization(vble_agent*, vble_device* device)
{
    log_info(kTag, "requesting authorization for '%s", device ? text(vble_device_get_name(device)) : "");
    return askOperator(PairingAuthorization, device, QString());
}

// The passkey pointer is left unset, because the number is not known yet; it follows through
// supplyPasskey().
AgentAnswer VBluetooth::on_request_passkey(vble_agent*, vble_device* device, guint32*)
{
    log_info(kTag, "requesting passkey for '%s", device ? text(vble_device_get_name(device)) : "");
    return askOperator(PairingPasskey, device, QString());
}

AgentAnswer VBluetooth::on_request_confirmation(vble_agent*, vble_device* device, guint32 passkey)
{
    log_info(kTag, "requesting confirmation of %06u for '%s'", passkey,
             device ? text(vble_device_get_name(device)) : "");
    // Padded to six digits so it can be compared with the other device's display: 4321 is shown as
    // "004321".
    return askOperator(PairingConfirmation, device, QString::asprintf("%06u", passkey));
}

AgentAnswer VBluetooth::on_request_pincode(vble_agent*, vble_device* device, const char* pincode)
{
    log_info(kTag, "requesting pincode for '%s'", device ? text(vble_device_get_name(device)) : "");
    return askOperator(PairingPinCode, device, QString::fromUtf8(text(pincode)));
}

AgentAnswer VBluetooth::on_authorize_service(vble_agent*, vble_device* device, const char* uuid)
{
    log_info(kTag, "authorizing service %s for '%s'", text(uuid), device ? text(vble_device_get_name(device)) : "");
    return askOperator(PairingService, device, QString::fromUtf8(text(uuid)));
}

// Only shows a code and expects no answer, so pendingKind stays untouched and answerPairing() has
// nothing new to act on.
void VBluetooth::on_display_code(vble_agent*, vble_device* device, const char* code)
{
    const QString path = device ? QString::fromUtf8(text(vble_device_get_path(device))) : QString();
    if (!pairingOwner || path.isEmpty() || path != pairingPath)
        return;
    QPointer<VBluetooth> owner(pairingOwner);
    const QString name = shownName(device);
    // Copied now, because the lambda runs later, when the library's string may no longer exist.
    const QString shown = QString::fromUtf8(text(code));
    QMetaObject::invokeMethod(
        owner.data(),
        [owner, name, shown] {
            if (owner)
                emit owner->sig_pairingRequest(name, PairingDisplay, shown);
        },
        Qt::QueuedConnection);
}

// The request was withdrawn from the other side, so nothing is rejected here. Clearing the kind
// drops a queued request signal and makes a late answer ineffective; the window itself stays open.
void VBluetooth::on_request_cancelled(vble_agent*)
{
    if (pendingKind == 0)
        return;
    pendingKind = 0;
    log_info(kTag, "pairing request cancelled");
    QPointer<VBluetooth> owner(pairingOwner);
    // Queued like the request signal, so the owner sees the request before its end, never the
    // other way round.
    if (owner)
        QMetaObject::invokeMethod(
            owner.data(),
            [owner] {
                if (owner)
                    emit owner->sig_pairingRequestEnded();
            },
            Qt::QueuedConnection);
}
