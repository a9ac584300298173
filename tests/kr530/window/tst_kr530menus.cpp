#include "krtest.h"

#include "functionkeytable.h"
#include "mainwidget.h"
#include "mainwidgetform.h"
#include "settingmenus.h"
#include "vlook.h"
#include "vparamadmin.h"
#include "vradiochsetting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <memory>

using kr530::MainWidget;

namespace {

// The window shown and active (the keys' focus is the knob's selection),
// its ticks stopped.
struct Window
{
    std::unique_ptr<MainWidget> w{new MainWidget};
    Window()
    {
        w->displayTimer->stop();
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    MainWidget* operator->() const { return w.get(); }
    VParamAdmin* store() const { return w->paramAdmin(); }
    void set(const char* name, const QVariant& v) { store()->setParamItem("wparam", name, v); }
    // The tag (or the value) lines of the group's page.
    QStringList lines(int group, bool values) const
    {
        QStringList out;
        for (int i = 0; i < 5; ++i) {
            QString tag, value;
            functionKeyTexts(w->mfkGroups.at(group), i, store(), &tag, &value);
            out << (values ? value : tag);
        }
        return out;
    }
    // A key's click and release, as the front panel gives them.
    void click(int group, int key)
    {
        w->mfkGroupIndex = group;
        w->getFunctionKey(key)->click();
    }
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

// The older window's knob menus: their groups and keys, the knob's
// selection, the panels the keys open and close, and their tear-down.
class TestKr530Menus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { VLook::setCurrent(VLook::older()); }

    void groupsAsLabelled_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("settings") << 0 << 0 << 1
                                  << QStringList{"RADIO\nSETTING1", "RADIO\nSETTING2", "DISPLAY\nSETTING",
                                                 "SYSTEM\nSETTING", "MEMORY\nEDIT"};
        QTest::newRow("tools") << 1 << 0 << 1 << QStringList{"MODEM", "SWR SCAN", "VOICE CALL", "", ""};
        QTest::newRow("keyer 1") << 2 << 0 << 2
                                 << QStringList{"<1>KEY TYPE", "KEY SPEED", "IAMBIC", "TONE", "TONE LEVEL"};
        QTest::newRow("keyer 2") << 2 << 1 << 2 << QStringList{"<2>QSK TIME", "DI/DA RATIO", "CW TRAINER", "", ""};
        QTest::newRow("text messages") << 3 << 0 << 2
                                       << QStringList{"<1> MGS 1", "MGS 2", "MGS 3", "MGS 4", "MGS 5"};
        QTest::newRow("voice messages") << 3 << 1 << 2
                                        << QStringList{"<2> MGS 1", "MGS 2", "MGS 3", "MGS 4", "MGS 5"};
        QTest::newRow("noise 1") << 4 << 0 << 2 << QStringList{"<1> NR   ", "NR DEPTH", "NB", "NB WIDTH", "NB LEVEL"};
        QTest::newRow("noise 2") << 4 << 1 << 2 << QStringList{"<2> DNF  ", "DNF CENTER", "DNF WIDTH", "", ""};
    }
    void groupsAsLabelled()
    {
        QFETCH(int, group);
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(QStringList, tags);
        Window w;
        QCOMPARE(w->mfkGroups.size(), 5);
        QCOMPARE(w->mfkGroups.at(group).pageCount, pages);
        w->mfkGroups[group].page = page;
        QCOMPARE(w.lines(group, false), tags);
    }

    // The value lines: messages show their start, voice keys their word,
    // parameters their display value, tools nothing.
    void valueLines()
    {
        Window w;
        w.set("msg01", "");
        w.set("msg02", "CQ CQ DE");
        w.set("msg03", "CQ CQ DE X");
        QCOMPARE(w.lines(3, true).mid(0, 3), QStringList({"<EMPTY>", "CQ CQ DE...", "CQ CQ DE..."}));
        w->mfkGroups[3].page = 1;
        QCOMPARE(w.lines(3, true), QStringList({"VOICE", "VOICE", "VOICE", "VOICE", "VOICE"}));
        QCOMPARE(w.lines(1, true), QStringList({"", "", "", "", ""}));
        QCOMPARE(w.lines(2, true).at(3), w.store()->paramItem("wparam", "cwtone").valueForDisp());
    }

    // The window starts on group 0 with nothing for the knob: the knob
    // label holds the focus.
    void startsOnSettingsGroup()
    {
        Window w;
        QCOMPARE(w->mfkGroupIndex, 0);
        QVERIFY(w->ui->labelMFK->hasFocus());
        QCOMPARE(w->mfkIndex(), -1);
        QVERIFY(w->mfkTableName.isEmpty());
        QVERIFY(w->getFunctionKey(0)->text().isEmpty());
        QVERIFY(!w->getFunctionKey(0)->icon().isNull());
    }

    void selectionAndFocus_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("focus");
        QTest::addColumn<QString>("param");
        QTest::newRow("keyer speed") << 2 << 0 << 1 << 1 << "ks";
        QTest::newRow("keyer trainer, page 2") << 2 << 1 << 2 << 2 << "cwtrain";
        QTest::newRow("keyer, empty key") << 2 << 1 << 4 << -1 << "";
        QTest::newRow("voice message") << 3 << 1 << 0 << -1 << "";
        QTest::newRow("notch width") << 4 << 1 << 2 << 2 << "dnfwidth";
        QTest::newRow("tool") << 1 << 0 << 3 << -1 << "";
    }
    void selectionAndFocus()
    {
        QFETCH(int, group);
        QFETCH(int, page);
        QFETCH(int, key);
        QFETCH(int, focus);
        QFETCH(QString, param);
        Window w;
        w->mfkGroups[group].page = page;
        w->mfkGroupIndex = group;
        w->redrawFunctionKeys(group);
        w->checkFunctionKeys(group, key);
        QCOMPARE(w->mfkIndex(), focus);
        QCOMPARE(w->mfkParamName, param);
        QCOMPARE(w->mfkTableName, param.isEmpty() ? QString() : QStringLiteral("wparam"));
        QCOMPARE(w->mfkGroups.at(group).selected, key);

        // The selection survives a change of group.
        w->redrawFunctionKeys(0);
        QVERIFY(w->mfkTableName.isEmpty());
        w->redrawFunctionKeys(group);
        QCOMPARE(w->mfkParamName, param);
        QCOMPARE(w->mfkIndex(), focus);
    }

    // The menu keys: Ctrl+n shows group n-1, again its next page.
    void menuKeysChooseGroupAndPage()
    {
        Window w;
        auto ctrl = [&](int n) {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_0 + n, Qt::ControlModifier, QStringLiteral("^%1").arg(n));
            w->slot_adminDirectCallKeys(&e);
        };
        ctrl(3);
        QCOMPARE(w->mfkGroupIndex, 2);
        QCOMPARE(w->mfkGroups.at(2).page, 0);
        QCOMPARE(w->mfkParamName, QStringLiteral("km"));
        ctrl(3);
        QCOMPARE(w->mfkGroups.at(2).page, 1);
        QCOMPARE(w->mfkParamName, QStringLiteral("qsktime"));
        ctrl(1);
        QCOMPARE(w->mfkGroupIndex, 0);
        QVERIFY(w->mfkParamName.isEmpty());
        QCOMPARE(w->mfkGroups.at(2).page, 1);
    }

    // A key's click selects; outside the group list nothing changes.
    void clickSelects()
    {
        Window w;
        w.click(4, 2);
        QCOMPARE(w->mfkParamName, QStringLiteral("nbe"));
        QCOMPARE(w->mfkIndex(), 2);
        w->checkFunctionKeys(9, 1);
        w->checkFunctionKeys(4, 5);
        QCOMPARE(w->mfkGroups.at(4).selected, 2);
        QCOMPARE(w->mfkParamName, QStringLiteral("nbe"));
    }

    // F5 of group 0 opens the channel list without blocking, F5 again
    // closes it; the keys are drawn again afterwards.
    void channelListToggles()
    {
        Window w;
        w.click(0, 4);
        QVERIFY(w->channelPanel);
        QVERIFY(w->channelPanel->isVisible());
        QCOMPARE(VRadioChSetting::instanceCounter, 1);
        QCOMPARE(w->channelPanel->geometry(), QRect(0, 126, 800, 354));

        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Panel destroyed,"));
        w.click(0, 4);
        Window::settle();
        QVERIFY(!w->channelPanel);
        QCOMPARE(VRadioChSetting::instanceCounter, 0);

        w.click(0, 4);
        QVERIFY(w->channelPanel);
    }

    // Both radio-setting keys share one panel: with set 1 open, F2 closes
    // it instead of opening set 2; F3 toggles the display settings beside.
    void settingPanelsShareTheirKey()
    {
        Window w;
        w.click(0, 0);
        QVERIFY(w->radioSettingPanel);
        QCOMPARE(w->radioSettingPanel->objectName(), QStringLiteral("RADIO SETTING1"));
        QCOMPARE(w->radioSettingPanel->geometry(), QRect(0, 176, 800, 304));
        w.click(0, 2);
        QVERIFY(w->displaySettingsPanel);
        QCOMPARE(kr530::VRadioDisplaySettings::instanceCount, 1);

        w.click(0, 1);
        Window::settle();
        QVERIFY(!w->radioSettingPanel);
        QCOMPARE(kr530::VRadioSetting::instanceCount, 0);
        QVERIFY(w->displaySettingsPanel);

        w.click(0, 1);
        QVERIFY(w->radioSettingPanel);
        QCOMPARE(w->radioSettingPanel->objectName(), QStringLiteral("RADIO SETTING2"));
        w.click(0, 2);
        Window::settle();
        QVERIFY(!w->displaySettingsPanel);
        QCOMPARE(kr530::VRadioDisplaySettings::instanceCount, 0);
    }

    // A panel still open when the window goes takes its leave first, while
    // the store stands.
    void openPanelsGoFirst()
    {
        {
            Window w;
            w.click(0, 0);
            w.click(0, 4);
        }
        QCOMPARE(kr530::VRadioSetting::instanceCount, 0);
        QCOMPARE(VRadioChSetting::instanceCounter, 0);
    }

    // A key whose panel this build lacks says so and changes nothing; keys
    // of empty items and of the knob groups do nothing.
    void missingPanelsAndEmptyKeys()
    {
        Window w;
        const auto* system = kr530::findFunctionKeyAction(kr530::functionKeyTable(), 0, 0, 3);
        QVERIFY(system);
        if (!system->open) {
            QTest::ignoreMessage(QtWarningMsg, "[WARN] SYSTEM SETTING: panel not available in this build");
            w.click(0, 3);
            QVERIFY(w->findChildren<QDialog*>().isEmpty());
        }
        for (int key : {3, 4})
            QVERIFY(!kr530::findFunctionKeyAction(kr530::functionKeyTable(), 1, 0, key));
        for (int group : {2, 4})
            for (int key = 0; key < 5; ++key)
                QVERIFY(!kr530::findFunctionKeyAction(kr530::functionKeyTable(), group, key % 2, key));
        QCOMPARE(kr530::findFunctionKeyAction(kr530::functionKeyTable(), 3, 1, 2)->name,
                 QStringLiteral("VOICE MESSAGE"));
        QCOMPARE(kr530::findFunctionKeyAction(kr530::functionKeyTable(), 3, 0, 2)->name,
                 QStringLiteral("TEXT MESSAGE"));
    }

    // Leaving the system menu with Wi-Fi and Bluetooth both off switches
    // the radio module off; with either on nothing runs.
    void systemMenuEndSwitchesModuleOff_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("wifi");
        QTest::addColumn<int>("bt");
        QTest::addColumn<bool>("off");
        QTest::newRow("both off") << " SYSTEM SETTING" << 0 << 0 << true;
        QTest::newRow("any case") << "system setting" << 0 << 0 << true;
        QTest::newRow("wifi on") << " SYSTEM SETTING" << 1 << 0 << false;
        QTest::newRow("bluetooth on") << " SYSTEM SETTING" << 0 << 1 << false;
        QTest::newRow("another panel") << "MEMORY CHANNEL" << 0 << 0 << false;
    }
    void systemMenuEndSwitchesModuleOff()
    {
        QFETCH(QString, name);
        QFETCH(int, wifi);
        QFETCH(int, bt);
        QFETCH(bool, off);
        Window w;
        w.set("wifien", wifi);
        w.set("bten", bt);
        const int before = krtest::commandLog().size();
        {
            QObject panel;
            panel.setObjectName(name);
            QObject::connect(&panel, &QObject::destroyed, w.w.get(), &MainWidget::slot_panelDestroy);
        }
        const QStringList expected = off ? QStringList{"/usr/share/support/usrbluetooth\tstop", "/usr/share/support/rfswitch\toff"} : QStringList();
        // In the background, one after the other (the display tick's
        // backlight line may fall in between); a while longer for anything
        // that should not run.
        const auto moduleLines = [before] {
            QStringList lines;
            for (const QString& line : krtest::commandLog().mid(before))
                if (line.contains(QLatin1String("/usr/share/support/")))
                    lines << line;
            return lines;
        };
        QVERIFY2(krtest::waitFor([&] { return moduleLines().size() >= expected.size(); }, 60000),
                 "the module's lines to start");
        QTest::qWait(300);
        const QStringList run = moduleLines();
        QCOMPARE(run.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(run.at(i).contains(expected.at(i)), qPrintable(run.at(i)));
    }
};

KR_TEST_MAIN_GUI(TestKr530Menus)
#include "tst_kr530menus.moc"
