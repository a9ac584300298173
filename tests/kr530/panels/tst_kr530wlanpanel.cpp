#include "childprocess.h"
#include "wlanpanel.h"

#include "krtest.h"
#include "messagecapture.h"
#include "mockbus.h"
#include "nmclistandin.h"
#include "vparamadmin.h"
#include "vwifistrength.h"

#include <NetworkManagerQt/Manager>
#include <NetworkManagerQt/WirelessDevice>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QWheelEvent>

namespace {

const QString kNm = QString::fromLatin1(krtest::MockBus::NetworkManagerName);
constexpr uint kPsk = 0x100;   // the key management the mock knows

// The panel with its state reachable, ticked by hand; the radio-module
// script's box closes at once.
class TestPanel : public kr530::DialogWLanSetting
{
public:
    TestPanel(QWidget* parent, VParamAdmin* store)
        : DialogWLanSetting(parent, store, 0, 0, 800, 480)
    {
        // With the timer stopped, the scan state moves on only through tick(), so a case can count
        // ticks exactly.
        monitorTimer->stop();
        switchBoxTicks = 0;
    }
    using DialogWLanSetting::apListView;
    using DialogWLanSetting::apModel;
    using DialogWLanSetting::editFields;
    using DialogWLanSetting::focusIndex;
    using DialogWLanSetting::scanState;
    using DialogWLanSetting::switchButtons;
    using DialogWLanSetting::titleLabel;
    using DialogWLanSetting::devicePath;

    void open()
    {
        buildPanel();
        show();
        // Qt gives keyboard focus only to widgets of the active window, so the cases about focus
        // and keys need this after show().
        QApplication::setActiveWindow(this);
    }
    // One monitor tick and the NetworkManager read it started, answered.
    void tick()
    {
        // A tick may start no read at all, so a missing reader counts as finished, like an idle
        // one. A timeout is recorded as a failure of the running case but returns just from
        // tick(); the caller's loop goes on.
        slot_wifiMonitor();
        QVERIFY2(krtest::waitFor([this] { return !networkReader || !networkReader->isBusy(); }, 30000),
                 "NetworkManager's read did not end");
    }
    QString active() const { return deviceActiveSsid(); }
    QString key(int i) const { return functionButton(i)->text(); }
    // True only when no function key is disabled. Its negation therefore says that at least one is
    // disabled, not that all are.
    bool keysEnabled() const
    {
        for (QPushButton* b : functionButtons) {
            if (!b->isEnabled())
                return false;
        }
        return true;
    }
    // The rows as a user reads them: each item holds HTML, and QTextDocument turns it into text.
    // An image becomes one object replacement character and a line break becomes "\n". A name such
    // as "<b>x</b>" comes back whole only if the panel escaped it; taken as markup it would read
    // "x".
    QStringList plainRows() const
    {
        QStringList rows;
        for (int i = 0; i < apModel->rowCount(); ++i) {
            QTextDocument doc;
            doc.setHtml(apModel->item(i)->text());
            rows << doc.toPlainText();
        }
        return rows;
    }
    // Finds the row through listedSsids, so it relies on that list having the same order as the
    // model's rows. Changing the current index is what makes the panel reload the form and relabel
    // its second key.
    void select(const QString& ssid)
    {
        const int row = listedSsids.indexOf(ssid);
        QVERIFY2(row >= 0, qPrintable(ssid));
        apListView->setCurrentIndex(apModel->index(row, 0));
    }
};

// Key events the window behind the panel receives.
class KeyRecorder : public QWidget
{
public:
    QList<int> keys;

protected:
    bool event(QEvent* e) override
    {
        // Presses alone are recorded, so a press and release pair sent to the panel adds at most
        // one entry. The base class still handles the event afterwards.
        if (e->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent*>(e)->key();
        return QWidget::event(e);
    }
};

// One access point for seed(). `obj` names its object on the mocked bus, `strength` runs from 0 to
// 100, and `security` is kPsk for a network with a password or 0 for an open one. An empty `ssid`
// stands for a network that hides its name.
struct AccessPoint
{
    const char* obj;
    QString ssid;
    uchar strength;
    uint security;
};

// The calls of the command log that ran `program` (its path's last part).
QStringList commandsOf(const QString& program)
{
    // A log line is split at tabs: the third field must be "run", the fourth is the program's path
    // and the rest are its arguments. The size test comes first because shorter lines have no
    // fourth field. Fields "run", "/usr/share/support/rfswitch", "on" give
    // "/usr/share/support/rfswitch on".
    QStringList out;
    for (const QString& line : krtest::commandLog()) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() > 3 && f.at(2) == QLatin1String("run") && f.at(3).endsWith(program))
            out << f.mid(3).join(QLatin1Char(' '));
    }
    return out;
}

// Lies under the test's system root, so the profiles of the machine running the tests are neither
// read nor removed when init() deletes this folder.
QString folder()
{
    return krtest::sysroot() + QStringLiteral("/etc/NetworkManager/system-connections");
}

void writeProfile(const QString& name, const QByteArray& text)
{
    // init() removes the folder before each case, so it has to be made again here. The file is
    // closed, and so flushed, when `f` goes out of scope; the panel can read it once this returns.
    QVERIFY(QDir().mkpath(folder()));
    QFile f(folder() + QLatin1Char('/') + name + QStringLiteral(".nmconnection"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

// The older WLAN panel against a mocked NetworkManager (one bus for the
// process, reset between cases: NetworkManagerQt keeps its objects per
// process) and the nmcli stand-in.
class TestKr530WlanPanel : public QObject
{
    Q_OBJECT

    krtest::MockBus bus;
    // One store for all cases; panels keep using it, so it is deleted only after the last one is
    // gone. Values such as "wifien" carry over from case to case until openPanel() sets them.
    VParamAdmin* store = nullptr;
    KeyRecorder* window = nullptr;
    // A child of `window`, which deletes it in cleanup(). A case that deletes the panel earlier
    // must also set this to null.
    TestPanel* panel = nullptr;
    // The bus object path of wlan0 as returned by the mock, set by seed(). It identifies the
    // device both in NetworkManagerQt's list and in the mock's record of calls.
    QString device;

    void setWifi(int on) { store->setParamItem(QStringLiteral("wparam"), QStringLiteral("wifien"), on); }

    // A fresh world: wlan0 with the access points given.
    void seed(const QList<AccessPoint>& aps)
    {
        // The order matters: the reset drops what the previous case left on the bus, then the
        // device is made, and only then can access points be added to its path.
        QVERIFY(bus.reset(kNm));
        device = bus.addWiFiDevice(QStringLiteral("wlan0"), QStringLiteral("wlan0"), 30);
        QVERIFY(!device.isEmpty());
        QVERIFY2(bus.addActiveAccessPoint(device), qPrintable(bus.errorString()));
        // NetworkManagerQt learns of the device from a signal.
        QVERIFY(krtest::waitFor([this] {
            // Waits until NetworkManagerQt lists the new device under its path. Without this a
            // panel opened right away could still find no device.
            for (const NetworkManager::Device::Ptr& d : NetworkManager::networkInterfaces()) {
                if (d->uni() == device)
                    return true;
            }
            return false;
        }));
        int n = 0;
        for (const AccessPoint& ap : aps) {
            // The counter gives each access point its own hardware address, two decimal digits
            // padded with zero: the first gets 02:00:00:00:01:01, the ninth 02:00:00:00:01:09.
            const QString hw = QStringLiteral("02:00:00:00:01:%1").arg(++n, 2, 10, QLatin1Char('0'));
            QVERIFY(!bus.addAccessPoint(device, QLatin1String(ap.obj), ap.ssid, hw, 2, 2437, 54000, ap.strength,
                                        ap.security)
                         .isEmpty());
        }
    }

    // The network the mock's device is joined to, as the nmcli stand-in makes it.
    void setActive(const QString& ssid)
    {
        // The script gets the name as one element of the argument list, with no shell between, so
        // names with quotes, blanks or semicolons arrive whole. Waiting for its exit means the
        // network is joined before the panel is opened.
        krtest::ChildProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {krtest::sysroot() + QStringLiteral("/usr/lib/sim/nmmock.py"), QStringLiteral("connect"), ssid});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
    }

    // The switch is stored before the panel exists, so the panel's first tick already sees it.
    // Call this after seed() and setActive(), which prepare what that tick reads.
    TestPanel* openPanel(int wifi)
    {
        setWifi(wifi);
        panel = new TestPanel(window, store);
        panel->open();
        return panel;
    }

    // Ticks from the first (switch, scan request) to the rebuilt list.
    void scanToList()
    {
        // The first tick always runs, because the scan state may be 0 before a scan has begun as
        // well as after it. From then on 0 means the list is built. A scan takes eight ticks (one
        // to start, six showing progress, one for the list), so ten leave two to spare.
        for (int i = 0; i < 10 && !(i > 0 && panel->scanState == 0); ++i)
            panel->tick();
        QCOMPARE(panel->scanState, 0);
    }

    void fillForm(const QStringList& fields, bool dhcp, bool autoConnect)
    {
        // `fields` follows the order of the panel's edit fields: password, address, gateway, first
        // and second DNS server, prefix. Selecting a network overwrites the form, so this has to
        // come after select().
        for (int i = 0; i < fields.size(); ++i)
            panel->editFields.at(i)->setText(fields.at(i));
        // The second switch is automatic connection and the third DHCP; the first turns Wi-Fi
        // itself on and off and is left alone here.
        panel->switchButtons.at(1)->setChecked(autoConnect);
        panel->switchButtons.at(2)->setChecked(dhcp);
    }

private slots:
    void initTestCase()
    {
        // Started once for the process; later cases only reset the bus, since NetworkManagerQt
        // cannot be made to forget its objects between them.
        QVERIFY2(bus.start(krtest::MockBus::NetworkManager), qPrintable(bus.errorString()));
        store = new VParamAdmin;
    }
    void cleanupTestCase()
    {
        delete store;
        bus.stop();
    }
    void init()
    {
        window = new KeyRecorder;
        window->resize(800, 480);
        // Clears what an earlier case may have set or logged: a forced nmcli failure, known
        // connections, both command logs and the profile files. Counts of commands then start at
        // zero, and a network without a profile shows the form's defaults. Hidden networks are not
        // cleared here, so the case that sets them has to empty them itself.
        krtest::setNmcliFailure(QString());
        krtest::setNmcliConnections({});
        krtest::clearNmcliLog();
        QFile::remove(krtest::sysroot() + QStringLiteral("/var/log/commands.log"));
        QDir(folder()).removeRecursively();
    }
    void cleanup()
    {
        delete window;   // and the panel with it
        window = nullptr;
        panel = nullptr;
        // A "con down" the panel left running ends before the next case.
        QTest::qWait(0);
    }

    // First, while NetworkManager has no device at all.
    void noDevice()
    {
        // Resets the bus without seed(), so no device is added. After any seeded case
        // NetworkManagerQt could still hold wlan0 and the title would differ.
        QVERIFY(bus.reset(kNm));
        openPanel(1);
        panel->tick();
        QCOMPARE(panel->titleLabel->text(), QStringLiteral(" WLAN SETTING: NO WIFI DEVICE"));
        // The scan has to come to its end without a device too; otherwise the keys would stay
        // disabled and the panel could not be used.
        scanToList();
        QCOMPARE(panel->apModel->rowCount(), 0);
        QVERIFY(panel->keysEnabled());
    }

    void switchedOnScansOnce()
    {
        seed({{"ap1", "ShackNet", 82, kPsk}});
        openPanel(1);
        // Drops the calls made while seeding and opening, so the single RequestScan counted below
        // comes from the first tick.
        bus.clearCalls(kNm, device);
        panel->tick();
        QCOMPARE(commandsOf(QStringLiteral("rfswitch")), QStringList{"/usr/share/support/rfswitch on"});
        QCOMPARE(bus.getCalls(kNm, device, QStringLiteral("RequestScan")).size(), 1);
        QCOMPARE(panel->titleLabel->text(), QStringLiteral(" WLAN SETTING: MAC 11:22:33:44:55:66"));
        QVERIFY(!panel->keysEnabled());
        QStringList phases;
        // Ticks two to seven. The dots repeat after four ticks, so the fifth and sixth labels
        // equal the first two. Each label is padded to eleven characters, which keeps the key's
        // text at one length.
        for (int i = 0; i < 6; ++i) {
            panel->tick();
            QVERIFY(!panel->keysEnabled());
            QCOMPARE(panel->apModel->rowCount(), 0);
            phases << panel->key(0);
        }
        QCOMPARE(phases, (QStringList{"SCANNING.  ", "SCANNING.. ", "SCANNING...", "SCANNING   ", "SCANNING.  ",
                                      "SCANNING.. "}));
        panel->tick();   // the list
        QVERIFY(panel->keysEnabled());
        QCOMPARE(panel->key(0), QStringLiteral("SCAN"));
        QCOMPARE(panel->plainRows().size(), 1);
        // The ninth tick finds Wi-Fi still on and the list built. The counts stay at one, so
        // neither the radio switch nor the scan request is repeated on every tick.
        panel->tick();
        QCOMPARE(commandsOf(QStringLiteral("rfswitch")).size(), 1);
        QCOMPARE(bus.getCalls(kNm, device, QStringLiteral("RequestScan")).size(), 1);
    }

    void switchedOffEmptiesAndRunsNothing()
    {
        seed({{"ap1", "ShackNet", 82, kPsk}});
        openPanel(1);
        scanToList();
        QCOMPARE(panel->apModel->rowCount(), 1);
        // The scan above logged the command that switched the radio on; removing the log lets the
        // last check cover just the switching off.
        QFile::remove(krtest::sysroot() + QStringLiteral("/var/log/commands.log"));
        // The click changes the stored value, and the following tick acts on it by emptying the
        // list. The connection is taken down only when the panel closes, as a later case checks.
        panel->switchButtons.at(0)->click();   // steps "wifien" to 0
        panel->tick();
        QCOMPARE(panel->apModel->rowCount(), 0);
        QCOMPARE(panel->switchButtons.at(0)->text(), QString(QChar(0xF204)));
        QVERIFY(krtest::commandLog().isEmpty());
    }

    void rows()
    {
        // Strength 0 .. 100 across the glyph steps; the name as plain text.
        const QList<AccessPoint> aps = {
            {"s0", "zero", 0, kPsk},       {"s25", "twentyfive", 25, 0},  {"s26", "<b>x</b>", 26, kPsk},
            {"s50", "fifty", 50, kPsk},    {"s51", "fiftyone", 51, kPsk}, {"s75", "seventyfive", 75, kPsk},
            {"s76", "seventysix", 76, 0}, {"s100", "hundred", 100, kPsk}, {"hidden", "", 90, kPsk},
        };
        seed(aps);
        setActive(QStringLiteral("fifty"));
        openPanel(1);
        scanToList();
        // NetworkManagerQt gives the access points in its own order: rows are
        // matched by name. name -> glyph index, secured
        const QMap<QString, QPair<int, bool>> expected = {
            {"zero", {0, true}},      {"twentyfive", {0, false}},  {"<b>x</b>", {1, true}},
            {"fifty", {1, true}},     {"fiftyone", {2, true}},     {"seventyfive", {2, true}},
            {"seventysix", {3, false}}, {"hundred", {3, true}},
        };
        const QStringList rows = panel->plainRows();
        QCOMPARE(rows.size(), expected.size());
        QStringList seen;
        for (int i = 0; i < rows.size(); ++i) {
            // The strength drawing reads as one object character, then the
            // lock or a blank, the name and the mark of the joined network.
            QString row = rows.at(i);
            QVERIFY(row.startsWith(QChar(QChar::ObjectReplacementCharacter)));
            const bool connected = row.endsWith(QLatin1String("\nconnected"));
            // Removes "\nconnected", one line break and nine letters, so that only the name is
            // left at the end.
            if (connected)
                row.chop(10);
            // A secured row reads image, lock, blank, name, so the name starts at index 3; an open
            // one reads image, blank, name and starts at 2.
            const bool locked = row.at(1) == QChar(0xF023);
            const QString name = row.mid(locked ? 3 : 2);
            QVERIFY2(expected.contains(name), qPrintable(row));
            seen << name;
            QCOMPARE(row.at(locked ? 2 : 1), QLatin1Char(' '));
            QCOMPARE(locked, expected.value(name).second);
            QCOMPARE(connected, name == QLatin1String("fifty"));
            const QString html = panel->apModel->item(i)->text();
            QVERIFY2(html.startsWith(QStringLiteral("<img src=\"%1\"").arg(VWifiStrength::iconPath(expected.value(name).first))),
                     qPrintable(name + QLatin1Char(' ') + html));
        }
        // Comparing the sorted names catches a network listed twice in place of another, which the
        // row count alone would let through.
        seen.sort();
        QStringList names = expected.keys();
        names.sort();
        QCOMPARE(seen, names);
        // The active network's key leaves it.
        panel->select(QStringLiteral("fifty"));
        QCOMPARE(panel->key(1), QStringLiteral("DISCONNECT"));
        panel->select(QStringLiteral("zero"));
        QCOMPARE(panel->key(1), QStringLiteral("CONNECT"));
    }

    void formFromProfile()
    {
        seed({{"ap1", "ShackNet", 82, kPsk}, {"ap2", "Field", 40, kPsk}});
        writeProfile(QStringLiteral("ShackNet"), "[connection]\nuuid=u-1\n[ipv4]\naddress1=10.0.0.7/16,10.0.0.1\n"
                                                 "dns=9.9.9.9;1.1.1.1;\nmethod=auto\n[wifi-security]\npsk=s3cr3t pw\n");
        // Captures from before the panel opens, because the password's length is logged when the
        // list selects its first row. The messages stay readable after uninstall().
        krtest::MessageCapture::clear();
        krtest::MessageCapture::install();
        openPanel(1);
        scanToList();   // selects row 0
        krtest::MessageCapture::uninstall();
        auto text = [this] {
            QStringList t;
            for (QLineEdit* f : panel->editFields)
                t << f->text();
            return t;
        };
        QCOMPARE(text(), (QStringList{"s3cr3t pw", "10.0.0.7", "10.0.0.1", "9.9.9.9", "1.1.1.1", "16"}));
        QVERIFY(panel->switchButtons.at(2)->isChecked());
        QVERIFY(panel->switchButtons.at(1)->isChecked());
        QCOMPARE(panel->switchButtons.at(2)->text(), QString(QChar(0xF205)));
        // The log has the password's length, never the password.
        QVERIFY(krtest::MessageCapture::messages().join('\n').contains(QLatin1String("Password: 9")));
        QVERIFY(!krtest::MessageCapture::messages().join('\n').contains(QLatin1String("s3cr3t")));

        // Every field must change, the password included; one kept from the network selected
        // before would be offered for this one.
        panel->select(QStringLiteral("Field"));   // no profile: the defaults
        QCOMPARE(text(), (QStringList{"", "192.168.3.21", "192.168.3.1", "8.8.8.8", "8.2.2.2", "24"}));
        QVERIFY(!panel->switchButtons.at(2)->isChecked());
        QCOMPARE(panel->switchButtons.at(2)->text(), QString(QChar(0xF204)));
    }

    void addressValidator_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("address") << "192.168.3.21" << true;
        // Leading zeros are accepted as long as an octet has no more than three digits.
        QTest::newRow("zeros") << "0.00.000.0" << true;
        QTest::newRow("top") << "255.255.255.255" << true;
        QTest::newRow("octet too big") << "256.1.1.1" << false;
        QTest::newRow("three octets") << "10.0.0" << false;
        QTest::newRow("five octets") << "10.0.0.1.2" << false;
        QTest::newRow("letters") << "a.b.c.d" << false;
        QTest::newRow("blank") << "10.0.0.1 " << false;
    }
    void addressValidator()
    {
        QFETCH(QString, text);
        QFETCH(bool, acceptable);
        seed({});
        // With Wi-Fi off and no access points the form is still built, so its validators can be
        // tried without a scan.
        openPanel(0);
        for (int i = 0; i < panel->editFields.size(); ++i) {
            const QValidator* v = panel->editFields.at(i)->validator();
            // Password and prefix take any text.
            QCOMPARE(v != nullptr, i >= 1 && i <= 4);
            if (!v)
                continue;
            // validate() takes the text by reference and may alter it, so each field gets a fresh
            // copy. Only Acceptable counts: an unfinished address that a validator rates
            // Intermediate compares as false.
            QString t = text;
            int pos = 0;
            QCOMPARE(v->validate(t, pos) == QValidator::Acceptable, acceptable);
        }
    }

    void nextCyclesAndHidesThePassword()
    {
        seed({});
        openPanel(0);
        QList<int> order;
        QList<QLineEdit::EchoMode> echo;
        // Index and echo mode are noted before each press. There are nine stops, 0 to 8, so the
        // ninth press wraps to 0 and the tenth leaves the index at 1. The password is readable
        // only while the index is 3.
        for (int i = 0; i < 10; ++i) {
            order << panel->focusIndex;
            echo << panel->editFields.at(0)->echoMode();
            QTest::keyClick(panel, Qt::Key_F4);
        }
        QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 0}));
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(echo.at(i), order.at(i) == 3 ? QLineEdit::Normal : QLineEdit::PasswordEchoOnEdit);
        QCOMPARE(panel->focusIndex, 1);
        QCOMPARE(panel->focusWidget(), panel->switchButtons.at(1));
        // From the list, NEXT first returns to the form.
        panel->apListView->setFocus();
        QTest::keyClick(panel, Qt::Key_F4);
        QCOMPARE(panel->focusIndex, 1);
        QCOMPARE(panel->focusWidget(), panel->switchButtons.at(1));
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scanState");
        QTest::addColumn<int>("focusIndex");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("passedOn");
        QTest::newRow("F1 scans") << int(Qt::Key_F1) << 0 << "" << 1 << 0 << true << false;
        QTest::newRow("F4 next") << int(Qt::Key_F4) << 0 << "" << 0 << 1 << true << false;
        QTest::newRow("F5 closes") << int(Qt::Key_F5) << 0 << "" << 0 << 0 << false << false;
        // The LOCK key is told apart by its event text alone: the next row sends the same key and
        // modifier with the text "L", and the window behind must not receive it.
        QTest::newRow("LOCK goes on") << int(Qt::Key_L) << int(Qt::KeypadModifier) << "HMIC-LOCK" << 0 << 0 << true
                                      << true;
        QTest::newRow("other L ignored") << int(Qt::Key_L) << int(Qt::KeypadModifier) << "L" << 0 << 0 << true
                                         << false;
        QTest::newRow("Up ignored") << int(Qt::Key_Up) << 0 << "" << 0 << 0 << true << false;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(int, scanState);
        QFETCH(int, focusIndex);
        QFETCH(bool, open);
        QFETCH(bool, passedOn);
        seed({});
        openPanel(0);
        // Sets a known start whatever opening left behind, so a scan state of 1 afterwards can
        // come only from F1.
        panel->scanState = 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(panel, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(panel, &release);
        QCoreApplication::processEvents();
        QCOMPARE(panel->scanState, scanState);
        QCOMPARE(panel->focusIndex, focusIndex);
        QCOMPARE(panel->isVisible(), open);
        QCOMPARE(window->keys.contains(key), passedOn);
    }

    void knob_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("row");
        // The knob starts on row 1, the middle of three: a positive delta goes up to row 0, a
        // negative one down to row 2. A zero delta, or a turn with the Alt modifier, leaves the
        // row as it is.
        QTest::newRow("up") << 120 << 0 << 0;
        QTest::newRow("down") << -120 << 0 << 2;
        QTest::newRow("still") << 0 << 0 << 1;
        QTest::newRow("other knob") << 120 << int(Qt::AltModifier) << 1;
    }
    void knob()
    {
        QFETCH(int, delta);
        QFETCH(int, modifiers);
        QFETCH(int, row);
        seed({{"a", "A", 50, kPsk}, {"b", "B", 50, kPsk}, {"c", "C", 50, kPsk}});
        openPanel(1);
        scanToList();
        panel->select(QStringLiteral("B"));
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
        QApplication::sendEvent(panel, &e);
        QCoreApplication::processEvents();
        QCOMPARE(panel->apListView->currentIndex().row(), row);
    }

    // One table of what CONNECT gives nmcli: each value one argument.
    void connect_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("active");      // joined before, empty: none
        QTest::addColumn<bool>("known");          // NetworkManager has its profile
        QTest::addColumn<QStringList>("fields");  // password address gateway dns1 dns2 prefix
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QString>("failing");     // nmcli.fail, empty: none
        QTest::addColumn<QList<QStringList>>("calls");

        // The password holds blanks and both kinds of quote, so it would fall apart or change if
        // the command went through a shell or were split at blanks.
        const QStringList full{"pa ss \"q\" 'x'", "10.0.0.7", "10.0.0.1", "9.9.9.9", "1.1.1.1", "16"};
        // Only the prefix is filled in besides the password. A prefix without an address must lead
        // to no ipv4 command.
        const QStringList empty{"pw", "", "", "", "", "24"};
        auto add = [](const QString& n) {
            return QStringList{"con", "add", "type", "wifi", "con-name", n, "ifname", "wlan0", "ssid", n};
        };
        auto mod = [](const QString& n, const QStringList& rest) { return QStringList{"con", "mod", n} + rest; };
        auto psk = [&](const QString& n, const QString& pw) {
            return mod(n, {"wifi-sec.key-mgmt", "wpa-psk", "wifi-sec.psk", pw});
        };
        auto ipv4 = [&](const QString& n, const QString& method) {
            // Address and method go in one call, since NetworkManager refuses the manual method
            // for a profile without an address. The first DNS server replaces the stored list and
            // the second, with the plus sign, is appended to it.
            return QList<QStringList>{mod(n, {"ipv4.address", "10.0.0.7/16", "ipv4.method", method}),
                                      mod(n, {"ipv4.gateway", "10.0.0.1"}), mod(n, {"ipv4.dns", "9.9.9.9"}),
                                      mod(n, {"+ipv4.dns", "1.1.1.1"})};
        };
        auto autoOn = [&](const QString& n) { return mod(n, {"connection.autoconnect", "yes"}); };
        auto join = [](const QString& n) { return QStringList{"dev", "wifi", "connect", n}; };
        auto down = [](const QString& n) { return QStringList{"con", "down", n}; };
        // The full sequence for a secured network: a profile is added only if NetworkManager has
        // none, then come password, addresses and automatic connection, and the join is last so
        // that it uses the finished profile.
        auto whole = [&](const QString& n, bool known) {
            QList<QStringList> c;
            if (!known)
                c << add(n);
            c << psk(n, full.at(0)) << ipv4(n, "manual") << autoOn(n) << join(n);
            return c;
        };

        QTest::newRow("new") << "a b" << "" << false << full << false << "" << whole("a b", false);
        QTest::newRow("known") << "a b" << "" << true << full << false << "" << whole("a b", true);
        QTest::newRow("empty address, gateway, dns") << "a b" << "" << true << empty << false << ""
            << QList<QStringList>{psk("a b", "pw"), autoOn("a b"), join("a b")};
        // With DHCP the address, gateway and DNS values are still sent; only the method changes to
        // "auto". The outer parentheses build one list first; without them each << would add
        // another column to the row.
        QTest::newRow("dhcp") << "a b" << "" << true << full << true << ""
            << (QList<QStringList>{psk("a b", full.at(0))} + ipv4("a b", "auto") << autoOn("a b") << join("a b"));
        // The form holds a password here too, but an open network gets no wifi-sec command.
        QTest::newRow("open network") << "Open" << "" << true << full << false << ""
            << (ipv4("Open", "manual") << autoOn("Open") << join("Open"));
        QTest::newRow("the active one") << "a b" << "a b" << true << full << false << ""
                                        << QList<QStringList>{down("a b")};
        QTest::newRow("another active") << "a;b" << "a b" << true << full << false << ""
                                        << (QList<QStringList>{down("a b")} + whole("a;b", true));
        // The third call fails. It is in the log itself, but neither DNS, automatic connection nor
        // the join follows it.
        QTest::newRow("a failing step") << "a b" << "" << true << full << false << "con mod a b ipv4.gateway"
            << QList<QStringList>{psk("a b", full.at(0)), ipv4("a b", "manual").at(0), ipv4("a b", "manual").at(1)};
        QTest::newRow("quote") << "x'y" << "" << true << full << false << "" << whole("x'y", true);
        QTest::newRow("semicolon") << "a;b" << "" << false << full << false << "" << whole("a;b", false);
        QTest::newRow("command") << "$(touch p)" << "" << false << full << false << "" << whole("$(touch p)", false);
        QTest::newRow("quotes and blanks") << "Club \"Net\"; 5G" << "" << true << full << false << ""
                                           << whole("Club \"Net\"; 5G", true);
    }
    void connect()
    {
        QFETCH(QString, target);
        QFETCH(QString, active);
        QFETCH(bool, known);
        QFETCH(QStringList, fields);
        QFETCH(bool, dhcp);
        QFETCH(QString, failing);
        QFETCH(QList<QStringList>, calls);
        seed({{"ab", "a b", 70, kPsk}, {"semi", "a;b", 60, kPsk}, {"quote", "x'y", 50, kPsk},
              {"cmd", "$(touch p)", 40, kPsk}, {"club", "Club \"Net\"; 5G", 55, kPsk}, {"open", "Open", 64, 0}});
        if (known) {
            krtest::setNmcliConnections({target});
            writeProfile(target, "[connection]\nuuid=u-1\n");
        }
        if (!active.isEmpty())
            setActive(active);
        openPanel(1);
        scanToList();
        QCOMPARE(panel->active(), active);
        panel->select(target);
        fillForm(fields, dhcp, true);
        // The failure is set and the log cleared only after the panel has scanned and the form is
        // filled, so both concern just the calls of connectToAccessPoint().
        krtest::setNmcliFailure(failing);
        krtest::clearNmcliLog();

        panel->connectToAccessPoint();
        QCOMPARE(krtest::nmcliCalls(), calls);
        // Had a shell expanded the name "$(touch p)", a file called p would now exist, in the
        // system root or in the working directory.
        QVERIFY(!QFile::exists(krtest::sysroot() + QStringLiteral("/p")));
        QVERIFY(!QFile::exists(QStringLiteral("p")));
        // A new scan is under way after every outcome, a failed step and a plain disconnect
        // included, so the list will show the new state.
        QCOMPARE(panel->scanState, 1);
        QVERIFY(panel->keysEnabled());
        if (target == active)
            QCOMPARE(panel->key(1), QStringLiteral("CONNECT"));
    }

    // A network whose profile says it hides its name: the profile keeps the
    // mark and the join probes for it, without which NetworkManager (here the
    // stand-in) finds no such network.
    void joinsAHiddenNetworkByItsProfile()
    {
        const QString name = QStringLiteral("Back Office");
        seed({{"office", "Back Office", 70, kPsk}});
        krtest::setNmcliConnections({name});
        krtest::setHiddenNetworks({name});
        writeProfile(name, "[connection]\nuuid=u-7\n[wifi]\nhidden=true\n");
        openPanel(1);
        scanToList();
        panel->select(name);
        fillForm({"pw", "", "", "", "", "24"}, false, true);
        krtest::clearNmcliLog();

        panel->connectToAccessPoint();
        // init() does not reset the hidden networks, so they are emptied here before later cases
        // run.
        krtest::setHiddenNetworks({});
        const QStringList mod{"con", "mod", name};
        // The address fields are empty, so no ipv4 command appears. The hidden mark is written to
        // the profile before the join, which carries "hidden yes" as well.
        QCOMPARE(krtest::nmcliCalls(),
                 (QList<QStringList>{mod + QStringList{"wifi-sec.key-mgmt", "wpa-psk", "wifi-sec.psk", "pw"},
                                     mod + QStringList{"802-11-wireless.hidden", "yes"},
                                     mod + QStringList{"connection.autoconnect", "yes"},
                                     {"dev", "wifi", "connect", name, "hidden", "yes"}}));
        // Joined: the mocked NetworkManager has it active.
        QVERIFY(krtest::waitFor(
            [this, name] {
                // The panel learns the joined network only from a monitor tick, so the wait has to
                // tick it on every try.
                panel->tick();
                return panel->active() == name;
            },
            30000));
    }

    void closedWithWifiOffTakesTheConnectionDown_data()
    {
        QTest::addColumn<int>("wifi");
        QTest::addColumn<QList<QStringList>>("calls");
        QTest::newRow("off") << 0 << QList<QStringList>{{"con", "down", "Club \"Net\"; 5G"}};
        QTest::newRow("on") << 1 << QList<QStringList>{};
    }
    void closedWithWifiOffTakesTheConnectionDown()
    {
        QFETCH(int, wifi);
        QFETCH(QList<QStringList>, calls);
        seed({{"club", "Club \"Net\"; 5G", 55, kPsk}});
        setActive(QStringLiteral("Club \"Net\"; 5G"));
        // Wi-Fi is on at first in both rows, so that the panel gets to know the active connection;
        // only then is the value under test stored and picked up by a tick.
        openPanel(1);
        scanToList();
        setWifi(wifi);
        panel->tick();
        krtest::clearNmcliLog();
        QFile::remove(krtest::sysroot() + QStringLiteral("/var/log/commands.log"));
        // Deleting the panel also takes it out of the window's children, so cleanup() does not
        // delete it a second time.
        delete panel;
        panel = nullptr;
        // The command starts as the panel goes; it ends on its own.
        QCOMPARE(commandsOf(QStringLiteral("nmcli")).size(), calls.size());
        // For the "on" row this wait ends at once, as zero calls are expected; that nothing was
        // started is shown by the command log compared above.
        QVERIFY(krtest::waitFor([&] { return krtest::nmcliCalls().size() == calls.size(); }, 60000));
        QCOMPARE(krtest::nmcliCalls(), calls);
    }

    // Last: NetworkManagerQt keeps the second device for the process.
    void ofTwoDevicesTheLast()
    {
        seed({});
        QVERIFY(!bus.addWiFiDevice(QStringLiteral("wlan1"), QStringLiteral("wlan1"), 30).isEmpty());
        // Both devices must be known before the panel opens, or it could settle on wlan0 while
        // wlan1 is still being announced. Each comparison adds 1 for a Wi-Fi device and 0 for any
        // other.
        QVERIFY(krtest::waitFor([] {
            int wifi = 0;
            for (const auto& d : NetworkManager::networkInterfaces())
                wifi += d->type() == NetworkManager::Device::Wifi;
            return wifi == 2;
        }));
        openPanel(1);
        panel->tick();
        QCOMPARE(panel->devicePath, QStringLiteral("/org/freedesktop/NetworkManager/Devices/wlan1"));
    }
};

KR_TEST_MAIN_GUI(TestKr530WlanPanel)
#include "tst_kr530wlanpanel.moc"
