// The WLAN panel's settings files, power switching and joining a network.
#include "dialogwlansetting.h"

#include "dialogexecutecmd.h"
#include "vcommandline.h"
#include "vcommandrunner.h"
#include "vcommandqueue.h"
#include "vcommandsequence.h"
#include "vmoduleswitch.h"
#include "vparamadmin.h"
#include "vvirtualkeyboard.h"
#include "wlanform.h"
#include "wlannmcli.h"
#include "wlansettingsname.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>

namespace {

const QString kWparam = QStringLiteral("wparam");
// 802.11 limits a network name to 32 bytes.
const int kMaxSsidBytes = 32;
const QString kGroup = QStringLiteral("WIFI_CONFIG");
const QString kTextFields[] = {QStringLiteral("Password"), QStringLiteral("IP Address"), QStringLiteral("Gateway"),
                               QStringLiteral("DNS Server")};

// The first line of a tool's message, for the log.
QString messageOf(const vcommand_result_t& r)
{
    QString text = QString::fromLocal8Bit(r.errorOutput).trimmed();
    if (text.isEmpty())
        text = QString::fromLocal8Bit(r.output).trimmed();
    if (!r.error.isEmpty())
        text = text.isEmpty() ? r.error : text + QStringLiteral(" (") + r.error + QLatin1Char(')');
    // A tool's message may repeat its arguments, the password among them.
    return VCommandLine::maskSecrets(text);
}

// Wi-Fi's switch-off on the module's queue, which keeps it in order with
// every other switch of the module: the disconnect, then, when asked, the
// module's switch-off, skipped once Wi-Fi or Bluetooth is wanted again by the
// time it would run. Both are switch-offs a quit lets finish.
void runPowerOff(VParamAdmin* store, bool moduleOff)
{
    auto* sequence = new VCommandSequence(VCommandQueue::module(), QStringList(), VCommandRunner::kDefaultTimeoutMs,
                                          QCoreApplication::instance());
    sequence->appendSwitchOff(QLatin1String(VModuleSwitch::kWifiDisconnect));
    if (moduleOff)
        sequence->appendSwitchOff(QLatin1String(VModuleSwitch::kRfSwitchOff), VModuleSwitch::whileNeitherWanted(store));
    QObject::connect(sequence, &VCommandSequence::finished, sequence, &QObject::deleteLater);
    sequence->start();
}

} // namespace

QString DialogWLanSetting::settingsFilePath(const QString& name) const
{
    return wlansettingsname::filePath(configDir, name);
}

void DialogWLanSetting::saveSettings(const QString& name)
{
    if (name.isEmpty())
        return;
    const QString path = settingsFilePath(name);
    if (path.isEmpty()) {
        qDebug() << "[ERR] No settings file for the network name" << name;
        return;
    }
    QSettings settings(path, QSettings::IniFormat);
    qDebug() << "[DEBUG] Save Settings:" << path;
    settings.beginGroup(kGroup);
    if (dhcpButton)
        settings.setValue(QStringLiteral("DHCP"), dhcpButton->isChecked());
    if (autoConnectButton)
        settings.setValue(QStringLiteral("Auto Connect"), autoConnectButton->isChecked());
    for (const QString& key : kTextFields) {
        if (auto* field = qobject_cast<QLineEdit*>(settingWidget(key)))
            settings.setValue(key, field->text());
    }
    settings.endGroup();
}

void DialogWLanSetting::loadSettings(const QString& name, QMap<QString, QVariant>& values)
{
    if (name.isEmpty())
        return;
    const QString path = settingsFilePath(name);
    if (path.isEmpty()) {
        qDebug() << "[ERR] No settings file for the network name" << name;
        return;
    }
    QSettings settings(path, QSettings::IniFormat);
    qDebug() << "[DEBUG] Load Settings:" << path;
    settings.beginGroup(kGroup);
    if (!settings.contains(QStringLiteral("DHCP")))
        settings.setValue(QStringLiteral("DHCP"), true);
    if (!settings.contains(QStringLiteral("Auto Connect")))
        settings.setValue(QStringLiteral("Auto Connect"), true);
    for (const QString& key : settings.childKeys())
        values.insert(key, settings.value(key));
    settings.endGroup();
}

void DialogWLanSetting::loadSettings(const QString& name)
{
    QMap<QString, QVariant> values;
    loadSettings(name, values);
    if (dhcpButton)
        dhcpButton->setChecked(values.value(QStringLiteral("DHCP")).toBool());
    if (autoConnectButton)
        autoConnectButton->setChecked(values.value(QStringLiteral("Auto Connect")).toBool());
    for (const QString& key : kTextFields) {
        auto* field = qobject_cast<QLineEdit*>(settingWidget(key));
        if (field && values.contains(key))
            field->setText(values.value(key).toString());
    }
}

QString DialogWLanSetting::activeSsid()
{
    return activeName;
}

void DialogWLanSetting::setWifiPowerState(bool on)
{
    ++powerGeneration;
    if (!on) {
        const bool moduleOff = paramAdmin && paramAdmin->paramItem(kWparam, QStringLiteral("bten")).value.toInt() == 0
            && wifiEnable() == 0;
        runPowerOff(paramAdmin, moduleOff);
    } else {
        // Behind a switch-off still on its way, on the module's queue.
        runPowerOnBox();
    }
    updateParam();
}

void DialogWLanSetting::runPowerOnBox()
{
    const bool builtIn = paramAdmin && paramAdmin->paramItem(kWparam, QStringLiteral("inter_wifi_bt")).value.toInt() != 0;
    QPointer<DialogWLanSetting> self(this);
    // With an outside module the built-in one is switched off.
    runCommandBox({builtIn ? QStringLiteral("/usr/share/support/rfswitch on")
                           : QLatin1String(VModuleSwitch::kRfSwitchOff)},
                  {}, tr("WIFI POWER ON"), nullptr, -1, nullptr, VCommandQueue::module(), !builtIn);
    if (!self)
        return;
    monitorTick = 0;
    scanRequested = false;
    ++powerGeneration;
    updateParam();
}

bool DialogWLanSetting::runCommandBox(const QStringList& commands, const QList<QStringList>& args,
                                      const QString& title, QString* failure, int lingerTicks, QStringList* output,
                                      VCommandQueue* queue, bool switchesOff)
{
    QPointer<DialogWLanSetting> self(this);
    QPointer<DialogExecuteCmd> box = new DialogExecuteCmd(this);
    box->cmdList = commands;
    box->argList = args;
    box->queue = queue;
    if (queue) {
        // Only the module's switch-on goes through a queue here: "wifien"
        // already says on, so EXIT closes the box and the switch-on still
        // runs, unless Wi-Fi is switched off again before its turn.
        box->keepQueuedOnExit = true;
        box->guard = VModuleSwitch::whileSet(paramAdmin, "wifien");
        box->switchesOff = switchesOff;
    }
    box->stopOnFailure = true;
    box->execCommand(lingerTicks < 0 ? boxTicks : lingerTicks, title + QStringLiteral("\n"));
    if (!self || !box)
        return false;
    if (box->exitPressed()) {
        // The operator called it off: the panel goes with the box.
        box->deleteLater();
        if (failure)
            *failure = QStringLiteral("called off");
        close();
        return false;
    }
    bool ok = box->resultList.size() == commands.size();
    QString message = ok ? QString() : QStringLiteral("not every command ran");
    for (const vcommand_result_t& r : qAsConst(box->resultList)) {
        if (!r.ok()) {
            ok = false;
            message = messageOf(r);
            break;
        }
    }
    if (output)
        *output = box->outList;
    box->deleteLater();
    if (!ok) {
        qDebug().noquote() << "[ERR] Command failed:" << message;
        if (failure)
            *failure = message;
    }
    return ok;
}

bool DialogWLanSetting::hasConnection(const QString& name, bool* known)
{
    const QStringList args = wlannmcli::listConnectionNames();
    qDebug() << "[DEBUG] Command" << wlannmcli::program << args;
    QPointer<DialogWLanSetting> self(this);
    QString failure;
    QStringList output;
    // No linger: the connecting box follows at once.
    const bool ok = runCommandBox({wlannmcli::program}, {args}, tr("WIFI CONNECTING"), &failure, 0, &output);
    if (!self)
        return false;
    if (!ok) {
        markConnectFailed(failure);
        return false;
    }
    *known = wlannmcli::parseConnectionNames(output.value(0).toLocal8Bit()).contains(name);
    return true;
}

void DialogWLanSetting::markConnectFailed(const QString& message)
{
    qDebug().noquote() << "[ERR] nmcli failed:" << message;
    connectFailed = true;
    updateTitle();
}

const AccessPointProp* DialogWLanSetting::accessPointNamed(const QString& name) const
{
    const AccessPointProp* found = nullptr;
    for (const AccessPointProp& ap : apList) {
        if (ap.ssid == name)
            found = &ap;   // the later one, as the list selection does
    }
    return found;
}

bool DialogWLanSetting::askHiddenSsid(QString* ssid)
{
    QPointer<DialogWLanSetting> self(this);
    QPointer<VVirtualKeyboard> keyboard = new VVirtualKeyboard(this);
    keyboard->setGeometry(5, 239 - VVirtualKeyboard::PromptHeight, 790, 240 + VVirtualKeyboard::PromptHeight);
    keyboard->setKeyboardType(VVirtualKeyboard::Alphabet);
    keyboard->setPrompt(tr("SSID OF THE HIDDEN NETWORK"));
    QString typed;
    connect(keyboard, &VVirtualKeyboard::sig_textChanged, keyboard, [&typed](const QString& text) { typed = text; });
    keyboard->exec();
    if (keyboard)
        keyboard->deleteLater();
    if (!self)
        return false;
    if (typed.isEmpty()) {
        qDebug() << "[DEBUG] No SSID given for the hidden network";
        return false;
    }
    if (typed.toUtf8().size() > kMaxSsidBytes) {
        qDebug() << "[ERR] SSID longer than" << kMaxSsidBytes << "bytes:" << typed;
        markConnectFailed(QStringLiteral("SSID longer than 32 bytes"));
        return false;
    }
    *ssid = typed;
    return true;
}

bool DialogWLanSetting::networkNameFor(const QString& name, QString* network)
{
    const AccessPointProp* ap = accessPointNamed(name);
    if (!ap) {
        // Gone from the listing since it was selected: only its name is left.
        *network = name;
        return true;
    }
    if (ap->isHidden())
        return askHiddenSsid(network);
    if (ap->ssidArgument(network))
        return true;
    qDebug().noquote() << "[ERR] The SSID is not UTF-8 text, nmcli cannot be given its bytes:"
                       << QString::fromLatin1(ap->ssidBytes.toHex(' '));
    markConnectFailed(QStringLiteral("SSID not UTF-8"));
    return false;
}

void DialogWLanSetting::connectToAccessPoint()
{
    // `name` is the list's name for the network and keys its settings file;
    // nmcli gets the network's own SSID, never the label a hidden one shows.
    const QString name = selectedSsid;
    if (name.isEmpty()) {
        qDebug() << "[ERR] No SSID is selected";
        return;
    }
    QString network;
    if (!networkNameFor(name, &network))
        return;
    // Each step is checked; the first failure ends the sequence.
    const QString active = activeSsid();
    if (!active.isEmpty()) {
        QString failure;
        QPointer<DialogWLanSetting> self(this);
        const bool left = runCommandBox({QLatin1String(VModuleSwitch::kWifiDisconnect)}, {}, tr("WIFI DISCONNECTING"), &failure);
        if (!self)
            return;
        if (!left) {
            markConnectFailed(failure);
            return;
        }
        activeName.clear();
        if (active == network)
            return;
    }

    const QString path = settingsFilePath(name);
    if (path.isEmpty()) {
        markConnectFailed(QStringLiteral("no settings file for the network name"));
        return;
    }
    // NetworkManager itself says whether it has the connection: the panel's
    // settings file exists as soon as CONFIG saved the form, long before any
    // connection was added.
    bool known = false;
    if (!hasConnection(network, &known))
        return;
    // The profile's steps and the join behind one box; the first failure
    // ends them, and EXIT drops what has not started.
    QList<QStringList> steps;
    if (!known) {
        qDebug() << "[DEBUG] Connection not found, create new" << network;
        steps << wlannmcli::addConnection(network);
    }
    QMap<QString, QVariant> values;
    loadSettings(name, values);

    steps << wlannmcli::reloadConnection(network);
    // An open network has no key to manage: setting WPA-PSK would make it unjoinable.
    const AccessPointProp* ap = accessPointNamed(name);
    if (!ap || ap->isSecured())
        steps << wlannmcli::setWpaPsk(network, values.value(QStringLiteral("Password")).toString());
    steps << wlannmcli::setIpv4(network, values.value(QStringLiteral("IP Address")).toString(),
                                values.value(QStringLiteral("Gateway")).toString(),
                                values.value(QStringLiteral("DNS Server")).toString(),
                                values.value(QStringLiteral("DHCP")).toBool());
    steps << wlannmcli::setAutoConnect(network, values.value(QStringLiteral("Auto Connect")).toBool());
    // NetworkManager finds a network that hides its name only by probing for
    // it, which the profile and the join must both ask for.
    const bool hidden = ap && ap->isHidden();
    if (hidden)
        steps << wlannmcli::setHidden(network);
    steps << wlannmcli::reloadAll() << wlannmcli::connectTo(network, hidden);
    QStringList programs;
    for (const QStringList& args : qAsConst(steps)) {
        qDebug() << "[DEBUG] Command" << wlannmcli::program << VCommandLine::maskSecrets(args);
        programs << wlannmcli::program;
    }

    QString failure;
    QPointer<DialogWLanSetting> self(this);
    const bool joined = runCommandBox(programs, steps, tr("WIFI CONNECTING"), &failure);
    if (!self)
        return;
    if (joined)
        activeName = network;
    else
        markConnectFailed(failure);
}

void DialogWLanSetting::onModifySettings()
{
    QWidget* focused = focusWidget();
    if (!focused || focused->isHidden() || !settingWidgets.contains(focused))
        return;
    if (focused == dhcpButton || focused == autoConnectButton) {
        static_cast<QPushButton*>(focused)->click();
        return;
    }
    VVirtualKeyboard::KeyType type;
    const QString name = focused->objectName();
    if (name == QLatin1String("Password"))
        type = VVirtualKeyboard::Alphabet;
    else if (name == QLatin1String("IP Address") || name == QLatin1String("Gateway")
             || name == QLatin1String("DNS Server"))
        type = VVirtualKeyboard::IPv4;
    else
        return;
    auto* field = qobject_cast<QLineEdit*>(focused);
    if (!field)
        return;
    wlanform::editOnKeyboard(this, field, type);
}
