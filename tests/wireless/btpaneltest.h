#pragma once

#include "vbluezmanager.h"

#include "dialogbluetoothsetting.h"
#include "dialogbtexec.h"
#include "dialogexecutecmd.h"
#include "krtest.h"
#include "mockbus.h"
#include "modalscript.h"
#include "standingate.h"
#include "vparamadmin.h"
#include "vradiosystemsetting.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QtTest>

#include <functional>

// What the tests of the Bluetooth panel share, for either model's panel:
// the panel with its inner state reachable, and the fixture around it (the
// mocked BlueZ, a store, a stand-in main window and the system menu as the
// panel's parent). The panel blocks in modal pop-ups, so the cases drive it
// from a script that runs inside whatever loop is open.
namespace bttest {

inline constexpr char kBluez[] = "org.bluez";
inline constexpr char kAdapterPath[] = "/org/bluez/hci0";

using Script = krtest::ModalScript;

class BtTestPanel : public DialogBluetoothSetting
{
public:
    BtTestPanel(QWidget* parent, VParamAdmin* store,
                const DialogBluetoothProfile& profile = DialogBluetoothProfile::standard())
        : DialogBluetoothSetting(parent, store, 0, 0, 800, 480, profile)
    {
    }
    using DialogBluetoothSetting::connectionPopup;
    using DialogBluetoothSetting::firstTick;
    using DialogBluetoothSetting::listView;
    using DialogBluetoothSetting::model;
    using DialogBluetoothSetting::pairingPrompt;
    using DialogBluetoothSetting::powerSwitch;
    using DialogBluetoothSetting::scanState;
    using DialogBluetoothSetting::scanTimer;
    using DialogBluetoothSetting::titleLabel;

    QString title() const { return titleLabel->text(); }
    QString key(int i) const { return functionButton(i)->text(); }
    bool keyEnabled(int i) const { return functionButton(i)->isEnabled(); }
    QString row(int i) const { return model->index(i, 0).data().toString(); }
    void press(int key) { QTest::keyClick(this, Qt::Key(key)); }
};

// Runs the panel until its first tick has passed, then closes it; whether
// it got that far.
inline bool runFirstTick(BtTestPanel* panel)
{
    Script script;
    script.add([panel] { return !panel->firstTick; });
    script.add([panel] {
        panel->close();
        return true;
    });
    panel->exec();
    return script.done();
}

// The system menu as both programs build it (EXIT on F5) with one entry,
// BLUETOOTH, which runs the panel made over it.
struct MenuWithPanel
{
    VRadioSystemSetting* menu;
    BtTestPanel* panel;
};

inline MenuWithPanel newMenuWithPanel(QWidget* window, VParamAdmin* store,
                                      const DialogBluetoothProfile& profile = DialogBluetoothProfile::standard())
{
    auto* menu = new VRadioSystemSetting(window, store, 0, 0, 800, 480);
    menu->createFunctionButtons({" ", " ", " ", " ", "EXIT"});
    menu->createMenu({"BLUETOOTH"});
    menu->setExitKey(Qt::Key_F5);
    auto* panel = new BtTestPanel(menu, store, profile);
    menu->setOpener("BLUETOOTH", [panel](VRadioSystemSetting*) { panel->exec(); });
    return {menu, panel};
}

// ENTER on the menu's selected entry opens the panel.
inline void addOpenFromMenu(Script& script, QWidget* menu)
{
    script.add([menu] {
        if (!menu->isVisible())
            return false;
        Script::later(menu, [menu] { QTest::keyClick(menu, Qt::Key_Enter); });
        return true;
    });
}

// EXIT over a "Please Wait" box as the front panel delivers it: the press to
// the box `box()` finds, once it shows; the release after the operator's
// finger, once the panel has gone, to the window the input reaches then, the
// menu. Then whether the menu is still open, and a plain EXIT leaves it.
inline void addExitOverBox(Script& script, BtTestPanel* panel, QWidget* menu, std::function<QWidget*()> box,
                           bool& menuStayed)
{
    script.add([box] {
        QWidget* shown = box();
        if (!shown)
            return false;
        QTest::keyPress(shown, Qt::Key_F5);
        return true;
    });
    script.add([panel, menu] {
        if (panel->isVisible() || QApplication::activeModalWidget() != menu)
            return false;
        QTest::keyRelease(menu, Qt::Key_F5);
        return true;
    });
    script.add([menu, &menuStayed] {
        menuStayed = menu->isVisible();
        if (menuStayed)
            Script::later(menu, [menu] { QTest::keyClick(menu, Qt::Key_F5); });
        return true;
    });
}

// The same over the connection pop-up, once its text shows.
inline void addExitOverPopup(Script& script, BtTestPanel* panel, QWidget* menu, bool& menuStayed)
{
    addExitOverBox(
        script, panel, menu,
        [panel]() -> QWidget* {
            if (!panel->connectionPopup || !panel->connectionPopup->text().startsWith(QLatin1String("Please Wait")))
                return nullptr;
            return panel->connectionPopup.data();
        },
        menuStayed);
}

// The box of type T while it is the open modal window, once it shows text.
template <typename T>
QWidget* openBox()
{
    auto* box = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return nullptr;
    const QLabel* label = box->template findChild<QLabel*>();
    return label && !label->text().isEmpty() ? box : nullptr;
}

// BlueZ's StartDiscovery on the mocked adapter held until open(): the
// call is logged and then waits for the gate, so discovery stays "starting"
// for as long as the test wants. The mock answers nothing else meanwhile,
// so the test calls it for nothing before open(). The destructor opens the
// gate.
class HeldDiscoveryStart
{
public:
    HeldDiscoveryStart(krtest::MockBus& mock, const QString& adapterPath)
        : m_gate(krtest::sysroot() + QStringLiteral("/tmp/gate-StartDiscovery"))
    {
        QFile::remove(m_gate);
        const QString code = QStringLiteral("while not os.path.exists('%1'): time.sleep(0.02)\n"
                                            "self.UpdateProperties('org.bluez.Adapter1', "
                                            "{'Discovering': dbus.Boolean(True)})\n")
                                 .arg(m_gate);
        m_laid = mock.addMethod(krtest::MockBus::BluezName, adapterPath, QStringLiteral("org.bluez.Adapter1"),
                                QStringLiteral("StartDiscovery"), QString(), QString(), code);
    }
    ~HeldDiscoveryStart() { open(); }
    HeldDiscoveryStart(const HeldDiscoveryStart&) = delete;
    HeldDiscoveryStart& operator=(const HeldDiscoveryStart&) = delete;

    bool isLaid() const { return m_laid; }
    void open() { QFile(m_gate).open(QIODevice::WriteOnly); }

private:
    QString m_gate;
    bool m_laid = false;
};

// Opens the panel from the system menu with Bluetooth on and presses EXIT
// over the opening's first box, its first command running (the command log
// empty before), or, given `scanStart`, over its first scan's while the
// discovery still starts (the start is let go once the menu has closed);
// returns then, with what went wrong (empty: nothing).
// The panel alone closed, without a scan after the radio switch's EXIT, and
// its scan ended after the scan's; the menu stayed, though the release
// reached it.
inline QString exitOverOpeningBox(const MenuWithPanel& opened, HeldDiscoveryStart* scanStart)
{
    const bool scanBox = scanStart != nullptr;
    bool menuStayed = false;
    Script script;
    addOpenFromMenu(script, opened.menu);
    if (scanBox)
        addExitOverBox(
            script, opened.panel, opened.menu,
            []() -> QWidget* {
                return VBluezManager::discoveryState == STARTING ? openBox<DialogBtExec>() : nullptr;
            },
            menuStayed);
    else
        // Once its first command runs (the box shows its text before that).
        addExitOverBox(
            script, opened.panel, opened.menu,
            []() -> QWidget* { return krtest::commandLog().isEmpty() ? nullptr : openBox<DialogExecuteCmd>(); },
            menuStayed);
    opened.menu->exec();   // the plain EXIT at the end returns it
    if (scanStart)
        scanStart->open();
    if (!script.done())
        return QStringLiteral("the steps did not all run");
    if (!menuStayed)
        return QStringLiteral("the menu closed too");
    if (opened.panel->isVisible())
        return QStringLiteral("the panel stayed open");
    if (opened.panel->scanState != (scanBox ? 3 : 0))
        return QStringLiteral("scan state %1").arg(opened.panel->scanState);
    if (opened.panel->scanTimer->isActive())
        return QStringLiteral("the scan animation runs on");
    return QString();
}

// Runs the panel and closes it as its opener does (close(), no EXIT) while
// the opening's box waits on the command held at `gate`, then lets that go.
// Returns once the panel's run has ended, with what went wrong (empty:
// nothing): the opening went no further, so no scan ran.
inline QString closeByOpenerDuringSetUp(BtTestPanel* panel, krtest::StandInGate& gate)
{
    Script script;
    script.add([panel, &gate] {
        if (!gate.hasStarted() || !openBox<DialogExecuteCmd>())
            return false;
        panel->close();
        gate.open();
        return true;
    });
    panel->exec();   // returns once what ran inside it has ended
    if (!script.done())
        return QStringLiteral("the steps did not all run");
    if (panel->isVisible())
        return QStringLiteral("the panel stayed open");
    if (panel->scanState != 0)
        return QStringLiteral("a scan ran (scan state %1)").arg(panel->scanState);
    return QString();
}

// The fixture; a test class derives from it and calls these from its own
// initTestCase, cleanupTestCase, init and cleanup.
class BtPanelTestBase : public QObject
{
protected:
    krtest::MockBus m_mock;
    VParamAdmin* m_store = nullptr;
    QWidget* m_window = nullptr; // stands in for the main window
    QWidget* m_menu = nullptr;   // the system menu, the panel's parent

    void startBusAndStore()
    {
        QVERIFY2(m_mock.start(krtest::MockBus::BlueZ), qPrintable(m_mock.errorString()));
        m_store = new VParamAdmin;
    }

    void stopBusAndStore()
    {
        delete m_store;
        m_store = nullptr;
        m_mock.stop();
    }

    // A fresh mock, an empty command log, a new window and menu.
    void beginCase()
    {
        QVERIFY(m_mock.reset(kBluez));
        QFile::remove(krtest::sysroot() + "/var/log/commands.log");
        m_window = new QWidget;
        m_window->resize(800, 480);
        m_menu = new QWidget(m_window);
    }

    // The manager and any panel go with the window.
    void endCase()
    {
        delete m_window;
        m_window = nullptr;
        m_menu = nullptr;
    }
};

} // namespace bttest
