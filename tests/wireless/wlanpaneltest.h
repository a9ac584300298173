#pragma once

#include "dialogwlansetting.h"
#include "krtest.h"
#include "messagecapture.h"
#include "nmclistandin.h"
#include "vparamadmin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QWheelEvent>

// The panel with its inner state reachable and without its 500 ms monitor
// (a test ticks it by hand); command boxes linger one tick, not twenty.
class WlanTestPanel : public DialogWLanSetting
{
public:
    WlanTestPanel(QWidget* parent, VParamAdmin* store)
        : DialogWLanSetting(parent, store, 0, 0, 800, 480)
    {
        monitorTimer->stop();
        boxTicks = 1;
    }
    using DialogWLanSetting::activeConnectionPath;
    using DialogWLanSetting::apList;
    using DialogWLanSetting::apListView;
    using DialogWLanSetting::apModel;
    using DialogWLanSetting::autoConnectButton;
    using DialogWLanSetting::configDir;
    using DialogWLanSetting::deviceHwAddress;
    using DialogWLanSetting::dhcpButton;
    using DialogWLanSetting::monitorTick;
    using DialogWLanSetting::monitorTimer;
    using DialogWLanSetting::scanRequested;
    using DialogWLanSetting::selectedSsid;
    using DialogWLanSetting::settingWidgets;
    using DialogWLanSetting::titleLabel;
    using DialogWLanSetting::wifiSwitchButton;

    // exec() without the modal loop.
    void open()
    {
        buildPanel();
        updateParam();
        show();
        QApplication::setActiveWindow(this);
    }
    // One monitor tick, as the 500 ms timer gives it, and the refresh it
    // started (off the window's thread) brought back.
    void tick()
    {
        slot_wifiMonitor();
        waitForRefresh();
    }
    // The tick alone: a refresh it starts may still be running.
    void tickOnly() { slot_wifiMonitor(); }
    bool refreshing() const { return refreshInFlight(); }
    void waitForRefresh()
    {
        QVERIFY2(krtest::waitFor([this] { return !refreshInFlight(); }, 60000),
                 "the NetworkManager refresh did not come back within 60 s");
    }
    // The first tick's power step done, so ticks only monitor.
    void powerApplied()
    {
        powerApplyPending = false;
        lastWifiEnable = wifiEnable();
    }
    // Starts a refresh and returns at once.
    void startRefresh() { refreshNetworks(); }
    void refreshNow()
    {
        refreshNetworks();
        waitForRefresh();
    }
    QLineEdit* field(const QString& name) const { return findChild<QLineEdit*>(name); }
    QLabel* label(const QString& name) const { return findChild<QLabel*>(name); }
    QString title() const { return titleLabel->text(); }

    // Presses and releases a front-panel key as the input thread sends it.
    void key(int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(this, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(this, &release);
    }
    void wheel(int delta, Qt::KeyboardModifiers mods)
    {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(this, &e);
    }
};

namespace wlantest {

using krtest::nmcliCalls;
using krtest::unescapeField;

// The command log's calls as "<form> <program> <args...>", run ones only.
inline QStringList commands()
{
    QStringList out;
    for (const QString& line : krtest::commandLog()) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 4 || fields.at(2) != QLatin1String("run"))
            continue;
        QStringList words;
        for (const QString& f : fields.mid(3))
            words << unescapeField(f);
        out << fields.at(1) + QLatin1Char(' ') + words.join(QLatin1Char(' '));
    }
    return out;
}

inline void clearLogs()
{
    krtest::clearNmcliLog();
    QFile::remove(krtest::sysroot() + QStringLiteral("/var/log/commands.log"));
}

inline void setConnections(const QStringList& names) { krtest::setNmcliConnections(names); }

// The listing the panel asks NetworkManager for before it adds a connection.
inline QStringList listCall()
{
    return {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME"), QStringLiteral("con"),
            QStringLiteral("show")};
}

inline void setFailure(const QString& prefix) { krtest::setNmcliFailure(prefix); }

inline AccessPointProp accessPoint(const QString& ssid, quint32 wpa = 0x188, quint32 rsn = 0x188,
                                   qint32 strength = 60)
{
    AccessPointProp ap;
    ap.ssid = ssid;
    ap.ssidBytes = ssid.toUtf8();
    ap.wpaFlags = wpa;
    ap.rsnFlags = rsn;
    ap.strength = strength;
    ap.hwAddress = QStringLiteral("02:00:00:00:00:01");
    return ap;
}

// Collects the program's lines while alive, on the shared capture (the
// panel's workers log from their own threads).
class MessageLog
{
public:
    MessageLog()
    {
        krtest::MessageCapture::clear();
        krtest::MessageCapture::install();
    }
    ~MessageLog() { krtest::MessageCapture::uninstall(); }
    bool contains(const QString& text) const
    {
        for (const QString& l : lines())
            if (l.contains(text))
                return true;
        return false;
    }
    QStringList lines() const { return krtest::MessageCapture::messages(); }
};

} // namespace wlantest

// Shared by the panel's test cases: a parameter store, a stand-in main
// window and the panel opened on it.
class WlanPanelFixture : public QObject
{
protected:
    VParamAdmin* store = nullptr;
    QWidget* window = nullptr;
    WlanTestPanel* panel = nullptr;

    void setWparam(const char* name, int value)
    {
        store->setParamItem(QStringLiteral("wparam"), QLatin1String(name), value);
    }
    int wparam(const char* name)
    {
        return store->paramItem(QStringLiteral("wparam"), QLatin1String(name)).value.toInt();
    }

    WlanTestPanel* openPanel(int wifi)
    {
        setWparam("wifien", wifi);
        panel = new WlanTestPanel(window, store);
        panel->open();
        return panel;
    }

    // Shows networks in the list and selects `selected`.
    void listNetworks(const QList<AccessPointProp>& aps, const QString& selected)
    {
        panel->selectedSsid = selected;
        panel->updateApList(aps, {});
        QCOMPARE(panel->selectedSsid, selected);
    }

    void focusOn(const QString& name)
    {
        QWidget* w = nullptr;
        for (QWidget* row : panel->settingWidgets) {
            if (row->objectName() == name)
                w = row;
        }
        QVERIFY(w);
        w->setFocus(Qt::OtherFocusReason);
        QCOMPARE(panel->focusWidget(), w);
    }

    QString focused() const { return panel->focusWidget() ? panel->focusWidget()->objectName() : QString(); }

    void setUpStore()
    {
        store = new VParamAdmin;
        setWparam("bten", 0);
        setWparam("inter_wifi_bt", 1);
    }
    void setUpWindow()
    {
        window = new QWidget;
        window->resize(800, 480);
        wlantest::setFailure(QString());
        wlantest::setConnections({});
        krtest::setHiddenNetworks({});
        wlantest::clearLogs();
        QDir(krtest::sysroot() + QStringLiteral("/app/.config")).removeRecursively();
    }
    void tearDownWindow()
    {
        delete window;   // and the panel with it
        window = nullptr;
        panel = nullptr;
        setWparam("bten", 0);
        setWparam("inter_wifi_bt", 1);
    }
};
