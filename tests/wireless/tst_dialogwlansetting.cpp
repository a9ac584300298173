/*
 * Opens the Wi-Fi settings panel in a test window, works it with keys, knob turns and direct
 * calls, and checks what the operator would see and what is left behind. Four things are observed:
 * the rows and labels on show, the row with the focus, the log of commands run, and the settings
 * files on disk. The helpers turn rows and files into ordered lists, so one comparison covers both
 * membership and order. Tests that change a button from code call updateParam() before looking at
 * the rows. Those that depend on focus wait until the window is active before they set it.
 */
#include "vcommandsequence.h"
#include "wlanpaneltest.h"

#include <QImage>
#include <QMap>

#include <QDir>
#include <QDirIterator>
#include <QSettings>

using namespace wlantest;

namespace {

// The switch button's whole text is one of these two characters. Both lie in Unicode's private use
// area, so their look depends entirely on the font.
const QChar kOnGlyph(0xF205);
const QChar kOffGlyph(0xF204);

// Gives the object names of the rows on show, in the order of settingWidgets. It asks isHidden(),
// the widget's own state, so a row does not drop out merely because a window above it is not
// shown.
QStringList visibleRows(const WlanTestPanel* panel)
{
    QStringList rows;
    for (QWidget* w : panel->settingWidgets) {
        if (!w->isHidden())
            rows << w->objectName();
    }
    return rows;
}

// Same walk for the labels, found through the row's object name. A row without a label is skipped,
// so comparing the result with a row list also shows up a missing label.
QStringList visibleLabels(const WlanTestPanel* panel)
{
    QStringList rows;
    for (QWidget* w : panel->settingWidgets) {
        if (QLabel* l = panel->label(w->objectName()); l && !l->isHidden())
            rows << l->objectName();
    }
    return rows;
}

// The order counts: the lists are compared element by element with what visibleRows() and
// visibleLabels() return.
const QStringList kAllRows = {"WiFi Switch", "Config SSID", "Auto Connect", "DHCP",
                              "Password",    "IP Address",  "Gateway",      "DNS Server"};
const QStringList kDhcpRows = {"WiFi Switch", "Config SSID", "Auto Connect", "DHCP", "Password"};

// Hidden entries are included because settings live in a dot directory, which the walk would
// otherwise pass over. The order in which a directory is read is not fixed, hence the sort.
QStringList filesUnder(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

} // namespace

// Qt Test calls init() and cleanup() around every data row, not just every test function, so each
// row starts with a new window. The store is set up once and deleted after the last test.
class TestDialogWLanSetting : public WlanPanelFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpStore(); }
    void cleanupTestCase()
    {
        delete store;
    }
    void init() { setUpWindow(); }
    void cleanup() { tearDownWindow(); }

    void wifiOffShowsOnlyTheSwitch()
    {
        openPanel(0);
        QCOMPARE(visibleRows(panel), QStringList{"WiFi Switch"});
        QCOMPARE(visibleLabels(panel), QStringList{"WiFi Switch"});
        QVERIFY(!panel->wifiSwitchButton->isChecked());
        QCOMPARE(panel->wifiSwitchButton->text(), QString(kOffGlyph));
        QVERIFY(panel->wifiSwitchButton->styleSheet().contains(QStringLiteral("rgb(150,150,150)")));
        QCOMPARE(panel->apModel->rowCount(), 0);
        // The settings directory must exist as soon as the panel is open, even though Wi-Fi is off
        // and nothing has been saved.
        QVERIFY(QDir(panel->configDir).exists());
        // Focus cycling and F4 do nothing while Wi-Fi is off.
        panel->key(Qt::Key_Down);
        panel->key(Qt::Key_F4);
        QCOMPARE(visibleRows(panel), QStringList{"WiFi Switch"});
        QVERIFY(!panel->autoConnectButton->isChecked());
    }

    // The built-in flag decides the rfswitch argument when Wi-Fi goes on: 1 gives "on", 0 gives
    // "off". The Bluetooth flag matters when Wi-Fi goes off: with 1 only the disconnect runs,
    // because rfswitch off would take the module away from Bluetooth too.
    void switchingWifi_data()
    {
        QTest::addColumn<int>("builtIn");
        QTest::addColumn<int>("bluetooth");
        QTest::addColumn<QStringList>("onCommands");
        QTest::addColumn<QStringList>("offCommands");
        QTest::newRow("built-in module, Bluetooth off")
            << 1 << 0 << QStringList{"async-line /usr/share/support/rfswitch on"}
            << QStringList{"async-line nmcli dev disconnect wlan0", "async-line /usr/share/support/rfswitch off"};
        QTest::newRow("outside module")
            << 0 << 0 << QStringList{"async-line /usr/share/support/rfswitch off"}
            << QStringList{"async-line nmcli dev disconnect wlan0", "async-line /usr/share/support/rfswitch off"};
        QTest::newRow("Bluetooth keeps the module on")
            << 1 << 1 << QStringList{"async-line /usr/share/support/rfswitch on"}
            << QStringList{"async-line nmcli dev disconnect wlan0"};
    }
    void switchingWifi()
    {
        QFETCH(int, builtIn);
        QFETCH(int, bluetooth);
        QFETCH(QStringList, onCommands);
        QFETCH(QStringList, offCommands);
        // Both parameters are set before the panel opens, so the outcome does not depend on
        // whether it reads them at opening or at the key press.
        setWparam("inter_wifi_bt", builtIn);
        setWparam("bten", bluetooth);
        openPanel(0);

        panel->key(Qt::Key_F3);   // runs the power box to its end
        QCOMPARE(wparam("wifien"), 1);
        QCOMPARE(commands(), onCommands);
        QCOMPARE(panel->monitorTick, quint16(0));
        QVERIFY(!panel->scanRequested);
        QVERIFY(panel->wifiSwitchButton->isChecked());
        QCOMPARE(panel->wifiSwitchButton->text(), QString(kOnGlyph));
        QVERIFY(panel->wifiSwitchButton->styleSheet().contains(QStringLiteral("rgb(0,200,255)")));
        // Only "more than one" is asked for: DHCP decides between five and eight rows, and this
        // test does not set it.
        QVERIFY(visibleRows(panel).size() > 1);

        // Without this the switch-on command would still head the log and the comparison with
        // offCommands would fail.
        clearLogs();
        panel->key(Qt::Key_F3);   // the switch-off commands run in the background
        QCOMPARE(wparam("wifien"), 0);
        QCOMPARE(visibleRows(panel), QStringList{"WiFi Switch"});
        // Polls until no command sequence below the application object is unfinished. One that has
        // already been deleted is no longer found and so counts as ended. Reading the log earlier
        // could catch the disconnect without the rfswitch call after it.
        QVERIFY2(krtest::waitFor(
                     [] {
                         for (VCommandSequence* s : qApp->findChildren<VCommandSequence*>())
                             if (!s->isFinished())
                                 return false;
                         return true;
                     },
                     60000),
                 qPrintable(QStringLiteral("waited 60 s for the switch-off commands to end, ran: ")
                            + commands().join(QStringLiteral("; "))));
        QCOMPARE(commands(), offCommands);
    }

    void dhcpHidesTheAddressRows()
    {
        openPanel(1);
        panel->dhcpButton->setChecked(true);
        panel->updateParam();
        QCOMPARE(visibleRows(panel), kDhcpRows);
        QCOMPARE(visibleLabels(panel), kDhcpRows);
        panel->dhcpButton->setChecked(false);
        panel->updateParam();
        QCOMPARE(visibleRows(panel), kAllRows);
        QCOMPARE(visibleLabels(panel), kAllRows);
    }

    // The text fields take the room their row leaves (at least their label's
    // width): a network name in "Config SSID" must not be cut to its last
    // letters by the spacer beside it.
    void textFieldsAreNotSqueezed()
    {
        openPanel(1);
        panel->dhcpButton->setChecked(false);
        panel->updateParam();
        // Layout changes are carried out by posted events; widths read before they are delivered
        // could be those of the old arrangement.
        QCoreApplication::processEvents();
        int fields = 0;
        for (QWidget* w : panel->settingWidgets) {
            auto* field = qobject_cast<QLineEdit*>(w);
            if (!field)
                continue;
            ++fields;
            // A field and its label share both parent and object name, so the type given to
            // findChild() is what tells them apart.
            auto* label = field->parentWidget()->findChild<QLabel*>(field->objectName());
            QVERIFY(label);
            QVERIFY2(field->width() >= label->width(), qPrintable(field->objectName()));
        }
        // Config SSID, Password, IP Address, Gateway and DNS Server. The count keeps the test from
        // passing when the loop finds no fields at all.
        QCOMPARE(fields, 5);
    }

    // With Wi-Fi on and DHCP off every row and its label lie whole above
    // the function keys, whatever the fonts' heights.
    void everyRowAboveTheFunctionKeys()
    {
        openPanel(1);
        panel->dhcpButton->setChecked(false);
        panel->updateParam();
        QCoreApplication::processEvents();
        // Rows and keys have different parents, so every position is mapped to the panel's
        // coordinates before it is compared.
        const int keysTop = panel->functionButton(0)->mapTo(panel, QPoint(0, 0)).y();
        for (QWidget* w : panel->settingWidgets) {
            QVERIFY(w->isVisible());
            auto* label = w->parentWidget()->findChild<QLabel*>(w->objectName());
            QVERIFY(label);
            for (QWidget* part : {w, static_cast<QWidget*>(label)}) {
                const QRect r(part->mapTo(panel, QPoint(0, 0)), part->size());
                // QRect::bottom() is the last pixel line inside the rectangle, top + height - 1. A
                // part at y 400 with height 40 ends at 439 and passes with the keys at 440.
                QVERIFY2(r.bottom() < keysTop,
                         qPrintable(QStringLiteral("%1 ends at %2, keys at %3").arg(w->objectName()).arg(r.bottom()).arg(keysTop)));
                // Keeps the rows from fitting only because the layout squeezed them below their
                // minimum height.
                QVERIFY(r.height() >= part->minimumHeight());
            }
        }
    }

    // Each list holds the focus after each press, starting from DHCP. With DHCP on, Down gives
    // Password, Auto Connect, DHCP and then Password again, so the fourth press proves the wrap.
    // With it off, the three address rows come between Password and Auto Connect.
    void focusCycles_data()
    {
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("dhcp, down") << true << int(Qt::Key_Down)
                                    << QStringList{"Password", "Auto Connect", "DHCP", "Password"};
        QTest::newRow("dhcp, up") << true << int(Qt::Key_Up)
                                  << QStringList{"Auto Connect", "Password", "DHCP", "Auto Connect"};
        QTest::newRow("static, down")
            << false << int(Qt::Key_Down)
            << QStringList{"Password", "IP Address", "Gateway", "DNS Server", "Auto Connect", "DHCP"};
    }
    void focusCycles()
    {
        QFETCH(bool, dhcp);
        QFETCH(int, key);
        QFETCH(QStringList, order);
        openPanel(1);
        // Qt gives keyboard focus only within the active window, so activation has to come before
        // focusOn().
        QVERIFY(QTest::qWaitForWindowActive(panel));
        panel->dhcpButton->setChecked(dhcp);
        panel->updateParam();
        focusOn(QStringLiteral("DHCP"));
        QStringList seen;
        for (int i = 0; i < order.size(); ++i) {
            panel->key(key);
            seen << focused();
        }
        QCOMPARE(seen, order);
    }

    // Wherever the knob puts the focus, the row shows it, also while the
    // panel is not the active window (after a command box or the keyboard):
    // the focused widget looks different from the same widget unfocused.
    void knobFocusIsVisible_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("active window") << true;
        QTest::newRow("inactive window") << false;
    }
    // Takes a picture of each row without the focus, then steps the knob through the rows and
    // compares. Both pictures of a row are taken with the window in the same state, active or not,
    // so the difference has to come from the focus.
    void knobFocusIsVisible()
    {
        QFETCH(bool, active);
        openPanel(1);
        QVERIFY(QTest::qWaitForWindowActive(panel));
        panel->dhcpButton->setChecked(false);
        panel->updateParam();
        // Declared outside the branch so that it lives to the end of the test; destroying it
        // earlier could make the panel active again.
        QWidget other;
        if (!active) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QVERIFY(!panel->isActiveWindow());
        }
        const QStringList order{"Password", "IP Address", "Gateway", "DNS Server", "Auto Connect", "DHCP"};
        const auto focusAndShow = [this](const QString& name) {
            focusOn(name);
            panel->updateParam();
        };
        QMap<QString, QImage> plain;
        // With the focus on DHCP every other row can be pictured unfocused. DHCP's own picture has
        // to wait until the focus is on Password.
        focusAndShow(QStringLiteral("DHCP"));
        for (QWidget* w : panel->settingWidgets) {
            if (w->objectName() != QLatin1String("DHCP"))
                plain.insert(w->objectName(), w->grab().toImage());
        }
        focusAndShow(QStringLiteral("Password"));
        plain.insert(QStringLiteral("DHCP"), panel->dhcpButton->grab().toImage());
        // Back to DHCP, so that the first knob step lands on Password, the first entry of the
        // order.
        focusAndShow(QStringLiteral("DHCP"));
        for (const QString& name : order) {
            panel->wheel(-120, Qt::ShiftModifier);   // another knob: the next row
            QCOMPARE(focused(), name);
            // QWidget::focusWidget() remembers the focused child even while the window is
            // inactive; the application-wide focus widget would not be in this panel then.
            QWidget* w = panel->focusWidget();
            QVERIFY2(w->grab().toImage() != plain.value(name), qPrintable(name));
        }
    }

    void f4LabelFollowsTheFocus()
    {
        openPanel(1);
        QVERIFY(QTest::qWaitForWindowActive(panel));
        focusOn(QStringLiteral("DHCP"));
        panel->updateParam();
        // The function buttons count from 0, so index 3 is F4. Its label changes with the kind of
        // row: a switch is toggled, a text field opens the keyboard.
        QCOMPARE(panel->functionButton(3)->text(), QStringLiteral("TOGGLE"));
        panel->key(Qt::Key_Down);
        QCOMPARE(panel->functionButton(3)->text(), QStringLiteral("KEYBOARD"));
    }

    // "toggles" says whether the row's own button changes state, "typed" what its text field holds
    // afterwards. For a button row "typed" is not looked at, since it has no field.
    void keysOnTheFocusedRow_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("toggles");
        QTest::addColumn<QString>("typed");
        QTest::newRow("enter in password") << "Password" << int(Qt::Key_Enter) << "" << false << "";
        QTest::newRow("letter in password") << "Password" << int(Qt::Key_Q) << "q" << false << "q";
        QTest::newRow("digit in address") << "IP Address" << int(Qt::Key_1) << "1" << false << "1";
        QTest::newRow("enter in gateway") << "Gateway" << int(Qt::Key_Enter) << "" << false << "";
        QTest::newRow("backspace on dhcp") << "DHCP" << int(Qt::Key_Backspace) << "" << true << "";
        QTest::newRow("enter on auto connect") << "Auto Connect" << int(Qt::Key_Enter) << "" << true << "";
        QTest::newRow("letter on dhcp") << "DHCP" << int(Qt::Key_A) << "a" << false << "";
    }
    void keysOnTheFocusedRow()
    {
        QFETCH(QString, row);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(bool, toggles);
        QFETCH(QString, typed);
        openPanel(1);
        QVERIFY(QTest::qWaitForWindowActive(panel));
        focusOn(row);
        const bool dhcp = panel->dhcpButton->isChecked();
        const bool autoConnect = panel->autoConnectButton->isChecked();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        // The event goes to the panel, not to the focused widget, so the panel itself has to pass
        // the key on to the right row.
        QApplication::sendEvent(panel, &press);
        QCoreApplication::processEvents();
        // The != works as an exclusive or: a button that was on must be off after a toggling key
        // on its own row, true != true, and still on after any other, true != false.
        QCOMPARE(panel->dhcpButton->isChecked(), dhcp != (toggles && row == QLatin1String("DHCP")));
        QCOMPARE(panel->autoConnectButton->isChecked(), autoConnect != (toggles && row == QLatin1String("Auto Connect")));
        if (QLineEdit* field = panel->field(row))
            QCOMPARE(field->text(), typed);
        QVERIFY(panel->isVisible());
    }

    void knobs()
    {
        openPanel(1);
        QVERIFY(QTest::qWaitForWindowActive(panel));
        listNetworks({accessPoint("one"), accessPoint("two"), accessPoint("three")}, QStringLiteral("one"));
        focusOn(QStringLiteral("DHCP"));

        // The multi-function knob moves the list, never the focus.
        panel->wheel(-120, Qt::NoModifier);
        QCoreApplication::processEvents();
        QCOMPARE(panel->selectedSsid, QStringLiteral("two"));
        panel->wheel(-120, Qt::NoModifier);
        QCoreApplication::processEvents();
        QCOMPARE(panel->selectedSsid, QStringLiteral("three"));
        panel->wheel(120, Qt::NoModifier);
        QCoreApplication::processEvents();
        QCOMPARE(panel->selectedSsid, QStringLiteral("two"));
        QCOMPARE(focused(), QStringLiteral("DHCP"));

        // Another knob moves the focus: turning up goes to the row before.
        panel->wheel(120, Qt::ShiftModifier);
        QCOMPARE(focused(), QStringLiteral("Auto Connect"));
        panel->wheel(-120, Qt::ShiftModifier);
        QCOMPARE(focused(), QStringLiteral("DHCP"));
        QCOMPARE(panel->selectedSsid, QStringLiteral("two"));
    }

    void firstConfigWritesTheDefaults()
    {
        openPanel(1);
        listNetworks({accessPoint("Home Net")}, QStringLiteral("Home Net"));
        // The blank in the network name becomes an underscore in the file name.
        const QString file = panel->configDir + QStringLiteral("/Home_Net");
        QVERIFY(!QFile::exists(file));
        panel->key(Qt::Key_F1);
        // Nothing was saved under the empty name; the new network's file has the two defaults.
        QCOMPARE(QDir(panel->configDir).entryList(QDir::Files | QDir::Hidden), QStringList{"Home_Net"});
        QSettings s(file, QSettings::IniFormat);
        // Just the two switches are stored; the empty password and address fields leave no keys in
        // the file.
        QCOMPARE(s.allKeys(), (QStringList{"WIFI_CONFIG/Auto Connect", "WIFI_CONFIG/DHCP"}));
        QCOMPARE(s.value("WIFI_CONFIG/DHCP").toBool(), true);
        QCOMPARE(panel->field("Config SSID")->text(), QStringLiteral("Home Net"));
        QVERIFY(panel->dhcpButton->isChecked());
        QVERIFY(panel->autoConnectButton->isChecked());
        QCOMPARE(visibleRows(panel), kDhcpRows);
    }

    // F1 first stores the form under the network it holds and then loads the selected one. Values
    // typed between two presses therefore belong to the earlier network.
    void configMovesBetweenNetworks()
    {
        openPanel(1);
        listNetworks({accessPoint("A"), accessPoint("B")}, QStringLiteral("A"));
        panel->key(Qt::Key_F1);   // form holds A
        panel->field("Password")->setText(QStringLiteral("secret"));
        panel->dhcpButton->setChecked(false);
        panel->field("IP Address")->setText(QStringLiteral("10.0.0.2"));
        panel->selectedSsid = QStringLiteral("B");
        panel->key(Qt::Key_F1);   // stores A, loads B (no password stored: the field keeps its text)
        QSettings a(panel->configDir + QStringLiteral("/A"), QSettings::IniFormat);
        QCOMPARE(a.value("WIFI_CONFIG/Password").toString(), QStringLiteral("secret"));
        QCOMPARE(a.value("WIFI_CONFIG/DHCP").toBool(), false);
        QCOMPARE(a.value("WIFI_CONFIG/IP Address").toString(), QStringLiteral("10.0.0.2"));
        QCOMPARE(panel->field("Config SSID")->text(), QStringLiteral("B"));
        QCOMPARE(panel->field("Password")->text(), QStringLiteral("secret"));
        // B has no file yet, so DHCP goes to its default, on, although the form had it off for A.
        QVERIFY(panel->dhcpButton->isChecked());

        panel->selectedSsid = QStringLiteral("A");
        panel->key(Qt::Key_F1);   // stores B with the kept password, loads A
        QSettings b(panel->configDir + QStringLiteral("/B"), QSettings::IniFormat);
        QCOMPARE(b.value("WIFI_CONFIG/Password").toString(), QStringLiteral("secret"));
        QVERIFY(!panel->dhcpButton->isChecked());
        QCOMPARE(panel->field("IP Address")->text(), QStringLiteral("10.0.0.2"));

        // No network selected: the form goes to A's file, then the form is emptied.
        panel->autoConnectButton->setChecked(false);
        panel->selectedSsid.clear();
        panel->key(Qt::Key_F1);
        QSettings a2(panel->configDir + QStringLiteral("/A"), QSettings::IniFormat);
        QCOMPARE(a2.value("WIFI_CONFIG/Auto Connect").toBool(), false);
        QCOMPARE(panel->field("Config SSID")->text(), QString());
        // An emptied form has both switches off, unlike a new network's defaults, which are both
        // on.
        QVERIFY(!panel->dhcpButton->isChecked());
        QVERIFY(!panel->autoConnectButton->isChecked());
    }

    // Names with blanks, quotes, shell syntax, path parts and non-ASCII letters. Each must lead to
    // one file in the settings directory and load back from it.
    void hostileNamesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* n : {"a b", "x'y", "a;b", "$(touch p)", "../../etc/x", ".", "..", "中文"})
            QTest::newRow(n) << QString::fromUtf8(n);
    }
    void hostileNamesRoundTrip()
    {
        QFETCH(QString, name);
        openPanel(1);
        // Taken before the save, so that the files it adds can be found as the difference between
        // two listings.
        const QStringList before = filesUnder(krtest::sysroot());
        panel->dhcpButton->setChecked(false);
        panel->autoConnectButton->setChecked(true);
        panel->field("Password")->setText(QStringLiteral("p'w\"$x"));
        panel->field("IP Address")->setText(QStringLiteral("192.168.1.20"));
        panel->saveSettings(name);

        // Every value is set to its opposite or emptied, so what the checks find after loading can
        // only have come from the file.
        panel->dhcpButton->setChecked(true);
        panel->autoConnectButton->setChecked(false);
        panel->field("Password")->clear();
        panel->field("IP Address")->clear();
        panel->loadSettings(name);
        QVERIFY(!panel->dhcpButton->isChecked());
        QVERIFY(panel->autoConnectButton->isChecked());
        QCOMPARE(panel->field("Password")->text(), QStringLiteral("p'w\"$x"));
        QCOMPARE(panel->field("IP Address")->text(), QStringLiteral("192.168.1.20"));

        // One new file, directly inside .config.
        QStringList added = filesUnder(krtest::sysroot());
        for (const QString& f : before)
            added.removeOne(f);
        // Log files do not count as settings. The loop runs backwards because removeAt() moves
        // later entries down: going forwards, removing entry 0 would make the next step miss the
        // old entry 1.
        for (int i = added.size() - 1; i >= 0; --i) {
            if (added.at(i).endsWith(QLatin1String(".log")))
                added.removeAt(i);
        }
        QCOMPARE(added.size(), 1);
        // The parent directory is compared exactly, so a file in a subdirectory or above .config
        // fails the test as well.
        QCOMPARE(QFileInfo(added.first()).absolutePath(), QDir(panel->configDir).absolutePath());
        // These paths go with the names "../../etc/x" and "$(touch p)": neither file may turn up,
        // as it might if the name were used as a path or run by a shell.
        QVERIFY(!QFile::exists(krtest::sysroot() + QStringLiteral("/etc/x")));
        QVERIFY(!QFile::exists(krtest::sysroot() + QStringLiteral("/p")));
    }
};

KR_TEST_MAIN_GUI(TestDialogWLanSetting)
#include "tst_dialogwlansetting.moc"
