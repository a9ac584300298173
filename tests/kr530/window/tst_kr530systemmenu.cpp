/*
 * Takes one MainWidget and one simulated board through all the tests, so what a test changes in
 * them is still there for the next. Menus and dialogs are modal and block their opener, so timers
 * are queued before opening; they run inside the nested event loop, where they find the modal
 * widget, click and close it. What they see is carried out in captured locals and compared once
 * the menu is gone. Effects on the system are read from files and a command log under a temporary
 * sysroot, effects on the board from the simulator.
 */
#include "../../audio/audiotestutil.h"
#include "../../sim/simharness.h"
#include "dialogfactoryreset.h"
#include "dialogsysteminfo.h"
#include "dialogwfserversetting.h"
#include "krtest.h"
#include "mainwidget.h"
#include "menupanels.h"
#include "systemmenu.h"
#include "uifwupgrade.h"
#include "vlook.h"
#include "vparamadmin.h"
#include "vpaths.h"
#include "vradio.h"

#include <QApplication>
#include <QScopeGuard>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <memory>

using namespace kr530;

namespace {

// In button order. The blanks at 6 to 9 are real buttons with a single space as label, which puts
// FACTORY RESET at 10.
const QStringList kEntries = {"TIME\nSETTING", "SYSTEM\nINFO", "FIRMWARE\nUPGRADE", "WLAN", "BLUETOOTH",
                              "WFSERVER", " ", " ", " ", " ", "FACTORY\nRESET"};
// Indexes into the menu's buttons, so they have to move together with kEntries. Wfserver is 5
// because BLUETOOTH takes 4.
enum Entry { Time = 0, Info = 1, Upgrade = 2, Wlan = 3, Wfserver = 5, Reset = 10 };

bool touch(const QString& path)
{
    // Opening a file for writing creates the file but not its folders, so these are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // The file is closed again when f goes out of scope, which leaves it empty.
    return f.open(QIODevice::WriteOnly);
}

void turn(QWidget* w, int delta)
{
    // The delta travels as the vertical angle delta. sendEvent() delivers at once, so the
    // selection can be read right after the call.
    QWheelEvent e(QPointF(0, 0), QPointF(0, 0), QPoint(0, 0), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

// The older window's system menu on the simulated older board: its entries,
// the information read from the board, the remote server's rig name, the
// upgrade dialog's place and the factory reset's erase.
class TestKr530SystemMenu : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        VLook::setCurrent(VLook::older());
        {
            // The block ends the QSettings object, which writes the file before the window is
            // built. The "(J)" in the information dialog's first line depends on this value.
            QSettings cfg(VPaths::map("/etc/vavided/vavided.conf"), QSettings::IniFormat);
            cfg.setValue("mods/bands-cfg", 1);
        }
        QVERIFY(m_sim.start({QStringLiteral("--model"), QStringLiteral("kr530")}));
        m_window = std::make_unique<MainWidget>();
    }
    void cleanupTestCase()
    {
        // The window goes first, while the board it talks to is still running.
        m_window.reset();
        m_sim.stop();
    }

    void entriesAndWords();
    void upgradeOpensAtTheMenusPlace();
    void informationFromTheBoard_data();
    void informationFromTheBoard();
    void remoteServerNamesTheRig();
    void resetAndUpgradeRefusedWhileKept_data();
    void resetAndUpgradeRefusedWhileKept();
    // Last: the erase keeps the window's store from writing back.
    void resetErasesThenReboots_data();
    void resetErasesThenReboots();

private:
    // Opens the menu, clicks `entry`, runs `inside` once the modal dialog T
    // is up and closes it (unless `inside` did), then leaves the menu.
    template <typename T>
    bool throughMenu(int entry, const std::function<void(T*)>& inside)
    {
        // Stays false when the menu or the dialog doesn't come up within its 20 seconds, so
        // callers have to check it.
        bool ran = false;
        // Queued before openSystemMenu(), which returns only when the menu is closed. The timer
        // fires inside the menu's own event loop.
        QTimer::singleShot(0, this, [&] {
            VRadioSystemSetting* menu = nullptr;
            krtest::waitFor([&] {
                return (menu = qobject_cast<VRadioSystemSetting*>(QApplication::activeModalWidget())) != nullptr;
            }, 20000);
            if (!menu)
                return;
            // Queued before the click for the same reason: the click blocks while the dialog is
            // open.
            QTimer::singleShot(0, this, [&, menu] {
                T* dialog = nullptr;
                krtest::waitFor([&] { return (dialog = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; },
                                20000);
                if (dialog) {
                    inside(dialog);
                    ran = true;
                    if (dialog->isVisible())
                        dialog->close();
                }
            });
            // Returns once the dialog is closed. Closing the menu then lets openSystemMenu()
            // return.
            menu->buttons().at(entry)->click();
            menu->close();
        });
        openSystemMenu(m_window.get());
        // Destroys widgets that are waiting for a deferred delete, so the next test starts without
        // them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ran;
    }
    QString sim(const char* what) { return m_sim.value(QString::fromLatin1(what)); }

    SimHarness m_sim;
    std::unique_ptr<MainWidget> m_window;
};

void TestKr530SystemMenu::entriesAndWords()
{
    // Built without being run modally, so the test can click and turn it directly.
    std::unique_ptr<VRadioSystemSetting> menu(newSystemMenu(m_window.get(), m_window->paramAdmin()));
    QCOMPARE(menu->objectName(), QStringLiteral(" SYSTEM SETTING"));
    QCOMPARE(menu->geometry(), QRect(0, 0, m_window->width(), m_window->height()));
    QStringList labels;
    for (QPushButton* b : menu->buttons())
        labels << b->text();
    QCOMPARE(labels, kEntries);
    QCOMPARE(menu->functionButton(4)->text(), QStringLiteral("EXIT"));
    // The keys come sorted by name, not in the order of the menu.
    QCOMPARE(systemMenuOpeners().keys(), QStringList({"BLUETOOTH", "INFO", "RESET", "TIME", "UPGRADE", "WFSERVER", "WLAN"}));

    // Every entry by its word; the blanks open nothing.
    QStringList opened;
    QMap<QString, VRadioSystemSetting::Opener> recording;
    // LANGUAGE gets an opener but has no entry, so it must not turn up in `opened`. Each lambda
    // holds its own copy of the word.
    for (const QString w : {"TIME", "INFO", "UPGRADE", "WLAN", "BLUETOOTH", "WFSERVER", "RESET", "LANGUAGE"})
        recording.insert(w, [&opened, w](VRadioSystemSetting*) { opened << w; });
    // Replaces the real openers, so the clicks below only record words and no dialog opens.
    menu->setOpeners(recording);
    for (QPushButton* b : menu->buttons())
        b->click();
    QCOMPARE(opened, QStringList({"TIME", "INFO", "UPGRADE", "WLAN", "BLUETOOTH", "WFSERVER", "RESET"}));

    // The knob wraps from the first entry to the last and back.
    turn(menu.get(), 1);
    QCOMPARE(menu->selectedIndex(), 10);
    turn(menu.get(), -1);
    QCOMPARE(menu->selectedIndex(), 0);
    // One wheel event moves one entry however large its delta is. Thirty steps back from 0 in a
    // ring of 11 would end on 3, not on 10.
    turn(menu.get(), 30);
    QCOMPARE(menu->selectedIndex(), 10);
}

void TestKr530SystemMenu::upgradeOpensAtTheMenusPlace()
{
    QRect place;
    QRect menuPlace;
    QVERIFY(throughMenu<UiFwUpgrade>(Upgrade, [&](UiFwUpgrade* d) {
        place = d->geometry();
        // The dialog's parent is the menu. Both places are read here because both widgets are gone
        // when throughMenu() returns.
        menuPlace = qobject_cast<QWidget*>(d->parent())->geometry();
    }));
    QCOMPARE(place, menuPlace);
    QCOMPARE(menuPlace.size(), m_window->size());
}

void TestKr530SystemMenu::informationFromTheBoard_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("failed");
    // 120 letters plus the 8 of "KR530-BB" make exactly 128 bytes, which leaves no room for a
    // terminating NUL.
    const QString full = QString(120, QLatin1Char('T')) + QStringLiteral("KR530-BB");
    QTest::newRow("text") << "info KR530-BB V2.3 2024" << "KR530-BB V2.3 2024" << false;
    QTest::newRow("128 bytes without a NUL") << "info " + full << full << false;
    QTest::newRow("empty") << "info" << "" << false;
    QTest::newRow("UTF-8") << "info Büro µ" << "Büro µ" << false;
    // 41 and 42 are A and B. ff can't occur in UTF-8, and c3 starts a sequence that never
    // continues, so each becomes one replacement character.
    QTest::newRow("invalid UTF-8") << "info hex 41ff42c3" << QStringLiteral("A\uFFFDB\uFFFD") << false;
    // 41 42 is "AB"; the 43 44 after the 00 is dropped.
    QTest::newRow("up to the first NUL") << "info hex 4142004344" << "AB" << false;
    // Shows the same empty BASE line as the "empty" row; only the logged message tells the two
    // apart.
    QTest::newRow("failed read") << "link drop" << "" << true;
}

void TestKr530SystemMenu::informationFromTheBoard()
{
    QFETCH(QString, command);
    QFETCH(QString, base);
    QFETCH(bool, failed);
    QVERIFY(m_sim.command(command).startsWith(QLatin1String("OK")));
    QString text;
    int points = 0;
    QStringList lines;
    audiotest::LogCapture log;
    const bool ran = throughMenu<DialogSystemInfo>(Info, [&](DialogSystemInfo* d) {
        lines = d->headingLines();
        text = d->browser()->toPlainText();
        points = d->browser()->font().pointSize();
    });
    // Sent before the first check on the result, since a failing check returns at once and would
    // leave the shared board without its link.
    m_sim.command(QStringLiteral("link restore"));
    QVERIFY(ran);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith(QLatin1String("APP     : V1.1.7 ")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(0).endsWith(QLatin1String("(J)")), qPrintable(lines.at(0)));   // bands-cfg 1
    QCOMPARE(lines.at(1), QStringLiteral("BASE    : ") + base);
    QCOMPARE(text, lines.join(QLatin1Char('\n')));
    QCOMPARE(points, 18);
    // Compared in both directions: the message has to appear after a failed read and must be
    // absent otherwise, also for an empty text.
    QCOMPARE(log.contains(QStringLiteral("the board's text could not be read")), failed);
    QVERIFY(!krtest::commandLog().join('\n').contains(QLatin1String("ip\taddr")));
}

void TestKr530SystemMenu::remoteServerNamesTheRig()
{
    // Without the file the dialog has to fall back on its built-in rig name.
    QFile::remove(DialogWfserverSetting::iniPath());
    QString rig;
    QString afterDefault;
    QVERIFY(throughMenu<DialogWfserverSetting>(Wfserver, [&](DialogWfserverSetting* d) {
        rig = d->edits().at(0)->text();
        // Changes the field first, so that DEFAULT has something to put back.
        d->edits().at(0)->setText(QStringLiteral("OTHER"));
        for (int i = 0; i < 5; ++i)
            if (d->functionButton(i)->text() == QLatin1String("DEFAULT"))
                d->functionButton(i)->click();
        afterDefault = d->edits().at(0)->text();
    }));
    QCOMPARE(rig, QStringLiteral("KR530"));
    QCOMPARE(afterDefault, QStringLiteral("KR530"));
    // DEFAULT writes the new file off the window's thread.
    const auto rigNamed = [] {
        // Reads through a new QSettings object at each poll, so the file is looked at again until
        // the name is there.
        QSettings ini(DialogWfserverSetting::iniPath(), QSettings::IniFormat);
        return ini.value(QStringLiteral("Radios/1/RigName")).toString() == QLatin1String("KR530");
    };
    QVERIFY(krtest::waitFor(rigNamed, 30000));
}

// FACTORY RESET and FIRMWARE UPGRADE put the board down: while the PTT
// keeps a transmission the menu refuses to open them, and the erase asked
// for under a transmission begun since the reset opened is refused too;
// each time the title says why and nothing reaches the board.
void TestKr530SystemMenu::resetAndUpgradeRefusedWhileKept_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("atOpening");
    QTest::newRow("FACTORY RESET opened while kept") << int(Reset) << true;
    QTest::newRow("FIRMWARE UPGRADE opened while kept") << int(Upgrade) << true;
    // Here the reset dialog opens normally and the PTT is pressed only between its two OK clicks.
    QTest::newRow("FACTORY RESET's erase while kept") << int(Reset) << false;
}

void TestKr530SystemMenu::resetAndUpgradeRefusedWhileKept()
{
    QFETCH(int, entry);
    QFETCH(bool, atOpening);
    const QString refused = QStringLiteral("TRANSMITTING: KEY IGNORED");
    // Runs on every way out, including a failed check, so a kept transmission doesn't reach the
    // next test.
    auto letGo = qScopeGuard([] { kr530::vradio_set_builtin_ptt(0); });
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.path();
    QVERIFY(krtest::laySysroot(root));
    QVERIFY(touch(root + "/app/vparam.db"));
    VPaths::setSysrootOverride(root);
    // Declared after base, so the override is cleared before the temporary folder is removed.
    auto sysroot = qScopeGuard([] { VPaths::clearSysrootOverride(); });
    QString title;
    bool otherOpened = false;
    if (atOpening) {
        // throughMenu() doesn't fit here, as it waits for a dialog and a refusal opens none.
        QTimer::singleShot(0, this, [&] {
            VRadioSystemSetting* menu = nullptr;
            krtest::waitFor([&] {
                return (menu = qobject_cast<VRadioSystemSetting*>(QApplication::activeModalWidget())) != nullptr;
            }, 20000);
            if (!menu)
                return;
            kr530::vradio_set_builtin_ptt(1);
            QVERIFY(m_window->paramAdmin()->airGuard.kept());
            // Refused at once: the click returns with the menu still on top.
            menu->buttons().at(entry)->click();
            otherOpened = QApplication::activeModalWidget() != menu;
            title = menu->panelTitle();
            menu->close();
        });
        openSystemMenu(m_window.get());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } else {
        QVERIFY(throughMenu<DialogFactoryReset>(Reset, [&](DialogFactoryReset* d) {
            // The first OK erases nothing; the second one, sent after the PTT is pressed, would
            // start the erase.
            d->functionButton(0)->click();
            kr530::vradio_set_builtin_ptt(1);
            d->functionButton(0)->click();
            title = d->warning();
        }));
    }
    QVERIFY(!otherOpened);
    QVERIFY2(title.contains(refused), qPrintable(title));
    QVERIFY(QFile::exists(root + "/app/vparam.db"));
    QVERIFY(!m_window->paramAdmin()->writeBackBlocked());
    QCOMPARE(sim("get poweroff"), QStringLiteral("0"));
}

void TestKr530SystemMenu::resetErasesThenReboots_data()
{
    // Clicks: 0 OK, 4 CANCEL.
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<bool>("erases");
    QTest::newRow("CANCEL") << QList<int>{4} << false;
    QTest::newRow("OK, CANCEL") << QList<int>{0, 4} << false;
    // Two OKs are needed for the erase. This row comes last because the window is shared and its
    // write-back is blocked afterwards.
    QTest::newRow("OK, OK") << QList<int>{0, 0} << true;
}

// Under a sysroot whose path holds a blank and a ";": the database and its
// WAL files go, the rest stays, and the board is told to power off before
// the reboot.
void TestKr530SystemMenu::resetErasesThenReboots()
{
    QFETCH(QList<int>, clicks);
    QFETCH(bool, erases);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // Unquoted in a shell line, the blank would split the path and the ";" would end the command.
    const QString root = base.path() + "/odd root;x";
    QVERIFY(krtest::laySysroot(root));
    const QStringList gone = {"/app/vparam.db", "/app/vparam.db-wal", "/app/vparam.db-shm"};
    const QStringList kept = {"/app/voice/voice_msg01", "/app/.config/x.ini", "/etc/vavided/mcontext.conf",
                              "/etc/NetworkManager/system-connections/HOME.nmconnection"};
    for (const QString& f : gone + kept)
        QVERIFY2(touch(root + f), qPrintable(f));
    VPaths::setSysrootOverride(root);
    QString powerOff;
    const bool ran = throughMenu<DialogFactoryReset>(Reset, [&](DialogFactoryReset* d) {
        // A click may close the dialog, so the next button is pressed only while it is still
        // visible.
        for (int i : clicks)
            if (d->isVisible())
                d->functionButton(i)->click();
        // The erase runs off the window's thread; the reboot is its last line.
        if (erases)
            krtest::waitFor([&root] {
                QFile log(root + "/var/log/commands.log");
                return log.open(QIODevice::ReadOnly) && log.readAll().trimmed().endsWith("\treboot");
            }, 60000);
        powerOff = sim("get poweroff");
    });
    QFile log(root + "/var/log/commands.log");
    const QStringList lines =
        log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts) : QStringList();
    // Done before the checks, as any of them can return early and leave the override set.
    VPaths::clearSysrootOverride();
    QVERIFY(ran);
    // Works for both outcomes: after an erase each file has to be missing, after a CANCEL each has
    // to be still there.
    for (const QString& f : gone)
        QVERIFY2(QFile::exists(root + f) != erases, qPrintable(f));
    for (const QString& f : kept)
        QVERIFY2(QFile::exists(root + f), qPrintable(f));
    if (!erases) {
        QVERIFY2(lines.filter(QLatin1String("reboot")).isEmpty(), qPrintable(lines.join('\n')));
        return;
    }
    QVERIFY(m_window->paramAdmin()->writeBackBlocked());
    QCOMPARE(powerOff, QStringLiteral("1"));
    // rm with the path as one argument, then sync, then reboot.
    QList<int> order;
    // Gathers log positions in the expected order of the commands, not in the order found.
    // endsWith() keeps the line for "vparam.db" apart from those for "-wal" and "-shm".
    for (const QString& f : gone)
        for (int i = 0; i < lines.size(); ++i)
            if (lines.at(i).endsWith(QStringLiteral("\tasync-args\trun\trm\t") + root + f))
                order << i;
    for (const char* word : {"\tasync-line\trun\tsync", "\tasync-line\trun\treboot"})
        for (int i = 0; i < lines.size(); ++i)
            if (lines.at(i).endsWith(QLatin1String(word)))
                order << i;
    // Three rm lines, one sync and one reboot. A missing or repeated command changes the count.
    QVERIFY2(order.size() == 5, qPrintable(lines.join('\n')));
    // Ascending positions mean that the log has the commands in the expected order, with other
    // lines allowed between them.
    QVERIFY2(std::is_sorted(order.begin(), order.end()), qPrintable(lines.join('\n')));
}

KR_TEST_MAIN_GUI(TestKr530SystemMenu)
#include "tst_kr530systemmenu.moc"
