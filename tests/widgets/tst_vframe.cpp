/*
 * Runs a menu frame in its own event loop against a parameter store and a parent that records the
 * events reaching it, and checks what knob turns, keys and outside changes do to cells, pages and
 * stored values. A typical test creates a menu with newMenu(), appends its pages and gives run() a
 * function that acts on the menu while exec() is running. The store and the parent live as long as
 * the test class, so init() puts parameters, recorded keys and the context file back before a
 * test. Page and cell are remembered from one menu to the next through that context file, which
 * the memory tests also read and write directly.
 */
#include "keyrecorder.h"
#include "krtest.h"
#include "vframe.h"
#include "vparamadmin.h"
#include "vradioevent.h"
#include "vtransmitkeyrule.h"
#include "vpaths.h"
#include "vrichtextpushbutton.h"

#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>

#include <atomic>
#include <functional>

using namespace uitest;

namespace {

// Makes members of the frame reachable for the tests by using-declarations and logs the
// paramChanged() calls as "table:name" in the order they come.
class TestMenu : public VFrame
{
public:
    TestMenu(QWidget* parent, VParamAdmin* admin)
        : VFrame(parent, admin, 0, 0, 800, 480)
    {
        // The labels belong to the function keys in order: F1 is DEFAULT, F2 PREV, F3 NEXT, F4
        // SELECT and F5 EXIT. The same order gives the index into functionButtons, so F3 is index
        // 2.
        functionLabels = QStringList({"DEFAULT", "PREV", "NEXT", "SELECT", "EXIT"});
    }
    int exec() override
    {
        // The grid has to be fixed before the base class builds it. It gives 4 * 5 = 20 cells,
        // however few keys a page has.
        rows = 4;
        columns = 5;
        return VFrame::exec();
    }
    using VFrame::buttonCount;
    using VFrame::currentButton;
    using VFrame::currentPage;
    using VFrame::functionButtons;
    using VFrame::lastValues;
    using VFrame::pages;
    using VFrame::paramButtons;
    using VFrame::titleLabel;
    using VFrame::valueColor;

    // Gives a null pointer for an index without a cell. The tests use the result unchecked, so
    // they must stay within 0 to 19 and call this while the menu is running.
    VRichTextPushButton* cell(int i) const { return paramButtons.value(i); }
    // Whether the periodic refresh has seen the values of the page shown.
    bool refreshed() const
    {
        // An invalid value stands for a parameter the refresh has not read yet. An empty list
        // counts as not refreshed, so that waiting for this does not end before the refresh has
        // started.
        for (const QVariant& v : lastValues)
            if (!v.isValid())
                return false;
        return !lastValues.isEmpty();
    }
    QStringList changes;

protected:
    void paramChanged(const QString& table, const QString& name) override
    {
        changes << table + QLatin1Char(':') + name;
    }
};

// Gives the first `count` keys of a fixed list. Tests depend on its order: index 1 is "xit", 4 is
// "vfo:agc" and 5 is "vfo:mode". There are 21 entries, and a larger count yields no more than
// these.
QStringList keys(int count)
{
    static const QStringList all = {"rit", "xit", "kr", "txpwr", "vfo:agc", "vfo:mode", "km", "ks",
                                    "cwtone", "rxvol", "nbw", "nbthr", "nrthr", "qsktime", "rfg",
                                    "sqlthr", "micsel", "pttmode", "bsmode", "spmode", "wfmove"};
    return all.mid(0, count);
}

QString contextFile() { return VPaths::map(QStringLiteral("/etc/vavided/mcontext.conf")); }

} // namespace

class TestVFrame : public QObject
{
    Q_OBJECT

private:
    VParamAdmin* store = nullptr;
    KeyRecorder* parent = nullptr;

    // The menu must be on the heap, because it deletes itself when it is left. Its object name is
    // the group under which the page index is remembered; tests that are not about this memory
    // leave it empty.
    TestMenu* newMenu(const QString& name = QString())
    {
        auto* menu = new TestMenu(parent, store);
        menu->setObjectName(name);
        return menu;
    }

    // Runs the menu modally, drives it with `steps` from inside its event
    // loop and leaves it (if the steps did not); returns exec()'s result.
    int run(TestMenu* menu, const std::function<void(TestMenu*)>& steps)
    {
        // The steps may already have closed and deleted the menu, so a guarded pointer decides
        // whether there is still something to delete. A failed check inside the steps returns from
        // the steps alone, so the menu is closed in that case too.
        QPointer<TestMenu> guard(menu);
        QTimer::singleShot(0, menu, [guard, steps] {
            steps(guard.data());
            if (guard)
                guard->deleteLater();
        });
        const int result = menu->exec();
        // Carries out deletions that are still pending, so that a guarded pointer to the menu is
        // null once run() has returned. The caller must not use its plain menu pointer after that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return result;
    }

    QVariant value(const QString& table, const QString& name) const
    {
        return store->paramItem(table, name).value;
    }

private slots:
    void initTestCase()
    {
        store = new VParamAdmin;
        parent = new KeyRecorder;
        parent->resize(800, 480);
        parent->show();
    }
    void cleanupTestCase()
    {
        // The parent goes first, so that a menu it still owns is destroyed while the store it was
        // given exists.
        delete parent;
        delete store;
    }
    // Runs before every test and every data row. Without the context file a menu opens at its
    // first page and cell. The mfkKey of the store and the radio events of the parent are not
    // reset here, so tests that depend on their earlier content set or clear them.
    void init()
    {
        QFile::remove(contextFile());
        parent->keys.clear();
        for (const QString& table : QStringList{"vfoa", "vfob", "wparam"})
            for (const auto& item : store->items(table))
                store->resetParamItem(table, item.name);
    }

    // A key starting with "vfo:" has no fixed table. The parameter "vi" decides at the time of
    // use: 1 leads to vfob and 0 to vfoa. Changing it while the menu is open must redirect the
    // next knob step.
    void vfoKeyFollowsFrontVfo()
    {
        TestMenu* menu = newMenu();
        menu->appendParamList({"RADIO", {"vfo:agc", "rit"}, QString(), 0});
        run(menu, [this](TestMenu* m) {
            store->setParamItem("wparam", "vi", 1);
            const v_dbkey_t b = m->pharseParamString(0);
            QCOMPARE(b.table, QStringLiteral("vfob"));
            QCOMPARE(b.name, QStringLiteral("agc"));
            store->setParamItem("vfoa", "agc", 1);
            store->setParamItem("vfob", "agc", 1);
            // A negative delta steps up, so agc in vfob goes from 1 to 2, while the equal value in
            // vfoa stays 1.
            turnKnob(m, -1, 1);
            QCOMPARE(value("vfob", "agc").toInt(), 2);
            QCOMPARE(value("vfoa", "agc").toInt(), 1);

            store->setParamItem("wparam", "vi", 0);
            QCOMPARE(m->pharseParamString(0).table, QStringLiteral("vfoa"));
            turnKnob(m, 1, 1);
            QCOMPARE(value("vfoa", "agc").toInt(), 0);
            QCOMPARE(value("vfob", "agc").toInt(), 2);
            // Just the two knob steps are logged. The direct setParamItem() calls above must not
            // appear as changes made by the menu.
            QCOMPARE(m->changes, QStringList({"vfob:agc", "vfoa:agc"}));
        });
    }

    // Eleven keys fill cells 0 to 10 of the 20. The rest stay in the grid, disabled and blank, and
    // the selection must skip them in both directions.
    void shortPageLeavesEmptyCellsAndWraps()
    {
        TestMenu* menu = newMenu();
        menu->appendParamList({"GENERAL", keys(11), QString(), 0});
        run(menu, [](TestMenu* m) {
            QCOMPARE(m->paramButtons.size(), 20);
            QCOMPARE(m->buttonCount, 11);
            for (int i = 11; i < 20; ++i) {
                QVERIFY(!m->cell(i)->isEnabled());
                QCOMPARE(m->cell(i)->value(), QString());
            }
            // An empty cell is named by row and column: index 11 is 2 * 5 + 1, so row 2, column 1.
            // A used cell carries the name of its parameter without the table part, so "vfo:agc"
            // becomes "agc".
            QCOMPARE(m->cell(11)->objectName(), QStringLiteral("PushButton_02_01"));
            QCOMPARE(m->cell(4)->objectName(), QStringLiteral("agc"));
            QCOMPARE(m->titleLabel.text(), QStringLiteral("GENERAL"));
            m->setButtonIndex(10);
            // Cell 10 is the last one used, so one step forward wraps to 0 and one step back
            // returns to 10.
            turnKnob(m, -1);
            QCOMPARE(m->currentButton, 0);
            turnKnob(m, 2);
            QCOMPARE(m->currentButton, 10);
            m->setButtonIndex(15);   // no such selectable cell
            QCOMPARE(m->currentButton, 10);
        });
    }

    // A wheel event counts as one step whatever its size; just the sign of the delta matters. The
    // third argument of turnKnob() selects the knob: without it the selection moves, and with 1 or
    // the Alt modifier the value of the selected cell changes.
    void knobMovesOneCellOrOneStep()
    {
        TestMenu* menu = newMenu();
        menu->appendParamList({"P", keys(5), QString(), 0});
        run(menu, [this](TestMenu* m) {
            turnKnob(m, -3);   // multi-function knob: one cell forward
            QCOMPARE(m->currentButton, 1);
            QCOMPARE(value("wparam", "xit").toInt(), 0);
            // A delta of -3 raises XIT by a single step of 10, from 0 to 10, not by three steps.
            turnKnob(m, -3, 1);   // main tuning knob: one step up
            QCOMPARE(value("wparam", "xit").toInt(), 10);
            turnKnob(m, 5, int(Qt::AltModifier));   // second tuning control: one step down
            QCOMPARE(value("wparam", "xit").toInt(), 0);
            turnKnob(m, -1, int(Qt::ControlModifier));   // no knob of the menu
            QCOMPARE(m->currentButton, 1);
            QCOMPARE(value("wparam", "xit").toInt(), 0);
            // The event with the Control modifier is neither used by the menu nor passed on to the
            // parent.
            QCOMPARE(parent->wheels, 0);
        });
    }

    // A cell the store holds while a transmission is kept (PTT MODE, XIT)
    // does not move, by the knob or by DEFAULT, and the menu says why in its
    // title line until the transmission ends; another cell moves as always
    // and says nothing.
    void heldCellTellsItsRefusal_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("held");
        QTest::newRow("PTT MODE") << "pttmode" << 1 << true;
        QTest::newRow("XIT") << "xit" << 10 << true;
        QTest::newRow("RIT") << "rit" << 10 << false;
    }
    void heldCellTellsItsRefusal()
    {
        QFETCH(QString, key);
        QFETCH(int, start);
        QFETCH(bool, held);
        store->setParamItem("wparam", key, start);
        TestMenu* menu = newMenu();
        menu->appendParamList({"MISCS", {key}, QString(), 0});
        std::atomic<bool> kept{true};
        store->airGuard.setKeptTest([&kept] { return kept.load(); });
        // The test function refers to the local `kept`, so it has to be removed from the store
        // before `kept` goes out of scope. This guard is declared later and therefore runs first,
        // also when a check returns early.
        const auto unkept = qScopeGuard([this] { store->airGuard.setKeptTest(nullptr); });
        run(menu, [&](TestMenu* m) {
            // The normal title is saved first, because the refusal text takes its place in the
            // same line.
            const QString title = m->titleLabel.text();
            const QString refusal = VTransmitKeyRule::refusalText();
            turnKnob(m, 1, 1);   // main tuning knob: one step down
            // Comparing with `held` covers both outcomes: a held value must still equal its start,
            // while the free RIT must have gone from 10 to 0.
            QCOMPARE(value("wparam", key).toInt() == start, held);
            QCOMPARE(m->titleLabel.text(), held ? refusal : title);
            // It stays while the transmission lasts.
            QTest::qWait(3 * VRefusalTitle::kCheckMs);
            // Three check periods have passed by now, so a check that cleared the refusal too
            // early would show here.
            QCOMPARE(m->titleLabel.text(), held ? refusal : title);
            kept = false;
            QTRY_COMPARE_WITH_TIMEOUT(m->titleLabel.text(), title, 30000);
            // Starts the second round, this time with the DEFAULT action. Writing the start value
            // brings RIT back to 10; a held cell still has it.
            kept = true;
            store->setParamItem("wparam", key, start);
            m->resetParam();
            // A reset also leaves the value at `start` when the default happens to be the same, so
            // that case is allowed for a cell that is not held.
            QCOMPARE(value("wparam", key).toInt() == start, held || store->paramItem("wparam", key).defaultValue.toInt() == start);
            QCOMPARE(m->titleLabel.text() == refusal, held);
            kept = false;
            QTRY_COMPARE_WITH_TIMEOUT(m->titleLabel.text(), title, 30000);
        });
    }

    // The key is written as on a menu page, while table and name say where the store keeps it, so
    // "vfo:agc" goes with vfoa and agc. Numbers stop at their limits, as 1500 does for RIT. Lists
    // wrap around: agc goes from 3 up to 0, and km from 0 down to 2.
    void knobEditsWithinLimits_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<int>("delta");   // wheel delta of the main tuning knob
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("shown");   // part of the value line; empty: not checked

        QTest::newRow("int up") << "rit" << "wparam" << "rit" << QVariant(0) << -1 << QVariant(10) << "10";
        QTest::newRow("int clamps at max") << "rit" << "wparam" << "rit" << QVariant(1500) << -2 << QVariant(1500)
                                           << "1500";
        QTest::newRow("int clamps at min") << "ks" << "wparam" << "ks" << QVariant(5) << 1 << QVariant(5) << "5";
        QTest::newRow("float up") << "kr" << "wparam" << "kr" << QVariant(3.0f) << -1 << QVariant(3.1f) << "3.1";
        QTest::newRow("float clamps") << "kr" << "wparam" << "kr" << QVariant(4.5f) << -1 << QVariant(4.5f)
                                      << "4.5";
        QTest::newRow("power by half watts") << "txpwr" << "wparam" << "txpwr" << QVariant(5.0f) << -1
                                             << QVariant(5.5f) << "5.5";
        QTest::newRow("list wraps up") << "vfo:agc" << "vfoa" << "agc" << QVariant(3) << -1 << QVariant(0)
                                       << "OFF";
        QTest::newRow("list wraps down") << "km" << "wparam" << "km" << QVariant(0) << 1 << QVariant(2)
                                         << "SQUZ KEY(R)";
        QTest::newRow("mode wraps") << "vfo:mode" << "vfoa" << "mode" << QVariant(9) << -1 << QVariant(0)
                                    << "LSB";
        QTest::newRow("list down") << "micsel" << "wparam" << "micsel" << QVariant(2) << 1 << QVariant(1)
                                   << "HANDLE";
    }
    void knobEditsWithinLimits()
    {
        QFETCH(QString, key);
        QFETCH(QString, table);
        QFETCH(QString, name);
        QFETCH(QVariant, start);
        QFETCH(int, delta);
        QFETCH(QVariant, expected);
        QFETCH(QString, shown);
        store->setParamItem(table, name, start);
        TestMenu* menu = newMenu();
        menu->appendParamList({"P", {"lock", key}, QString(), 0});
        run(menu, [&](TestMenu* m) {
            // "lock" occupies cell 0, so the selection has to move to cell 1 before the main
            // tuning knob can act on the key under test.
            turnKnob(m, -1);
            QCOMPARE(m->currentButton, 1);
            turnKnob(m, delta, 1);
            QVERIFY(vnnamespace::vEqual(value(table, name), expected));
            const QString line = m->cell(1)->value();
            // The cell must show the same text that the store builds for display, which catches a
            // cell not redrawn after the edit.
            QCOMPARE(line, store->paramItem(table, name).valueForDisp());
            QVERIFY2(line.contains(shown), qPrintable(line));
            clickKey(m, Qt::Key_F1);   // DEFAULT
            QVERIFY(vnnamespace::vEqual(value(table, name), store->paramItem(table, name).defaultValue));
            QCOMPARE(m->cell(1)->value(), store->paramItem(table, name).valueForDisp());
        });
    }

    void pagesTurnAndWrap_data()
    {
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("F2 on first shows last") << 3 << int(Qt::Key_F2) << 2;
        QTest::newRow("F3 on first") << 3 << int(Qt::Key_F3) << 1;
        QTest::newRow("one page F2") << 1 << int(Qt::Key_F2) << 0;
        QTest::newRow("one page F3") << 1 << int(Qt::Key_F3) << 0;
    }
    void pagesTurnAndWrap()
    {
        QFETCH(int, pageCount);
        QFETCH(int, key);
        QFETCH(int, expected);
        TestMenu* menu = newMenu();
        // Page p gets 3 + 6 * p keys, that is 3, 9 or 15, so the number of used cells shows which
        // page was really laid out.
        for (int p = 0; p < pageCount; ++p)
            menu->appendParamList({QStringLiteral("PAGE %1").arg(p), keys(3 + 6 * p), QString(), 0});
        run(menu, [&](TestMenu* m) {
            clickKey(m, key);
            QCOMPARE(m->currentPage, expected);
            QCOMPARE(m->titleLabel.text(), QStringLiteral("PAGE %1").arg(expected));
            QCOMPARE(m->buttonCount, 3 + 6 * expected);
            // Checks the border between used and empty cells: on page 2 with 15 keys, cell 14 is
            // enabled and cell 15 is not.
            QVERIFY(m->cell(3 + 6 * expected - 1)->isEnabled());
            QVERIFY(!m->cell(3 + 6 * expected)->isEnabled());
            if (pageCount > 1) {
                clickKey(m, Qt::Key_F3);
                clickKey(m, Qt::Key_F3);
                // Two more turns forward wrap at the end: from page 2 of three they lead over 0 to
                // 1, which is (2 + 2) % 3.
                QCOMPARE(m->currentPage, (expected + 2) % pageCount);
            }
        });
    }

    // Auto-repeat sends release and press pairs marked as repeats. The button has to stay down
    // through these and click once, at the real release.
    void heldFunctionKeyClicksOnce()
    {
        TestMenu* menu = newMenu();
        // With four pages, counting the three repeats as clicks as well would end on page 0 after
        // four turns, not on page 1.
        for (int p = 0; p < 4; ++p)
            menu->appendParamList({QStringLiteral("PAGE %1").arg(p), keys(4), QString(), 0});
        run(menu, [](TestMenu* m) {
            QSignalSpy spy(m->functionButtons.at(2), &QPushButton::clicked);
            sendKey(m, QEvent::KeyPress, Qt::Key_F3);
            for (int i = 0; i < 3; ++i) {
                sendKey(m, QEvent::KeyRelease, Qt::Key_F3, QString(), true);
                sendKey(m, QEvent::KeyPress, Qt::Key_F3, QString(), true);
            }
            QVERIFY(m->functionButtons.at(2)->isDown());
            QCOMPARE(spy.count(), 0);
            sendKey(m, QEvent::KeyRelease, Qt::Key_F3);
            QCOMPARE(spy.count(), 1);
            QCOMPARE(m->currentPage, 1);
            QVERIFY(!m->functionButtons.at(2)->isDown());
        });
    }

    // Enter is split in two: the press goes on to the parent, while the release acts as SELECT,
    // stores the key of the current cell in mfkKey and closes the menu.
    void enterSelectsKeyForTheKnob()
    {
        TestMenu* menu = newMenu();
        menu->appendParamList({"P", keys(8), QString(), 0});
        QPointer<TestMenu> guard(menu);
        run(menu, [this](TestMenu* m) {
            for (int i = 0; i < 5; ++i)
                turnKnob(m, -4);   // one cell per event: the sixth key, "vfo:mode"
            sendKey(m, QEvent::KeyPress, Qt::Key_Enter, QStringLiteral("ENTER"));
            // The press may reach the parent later than sendKey() returns, so the test waits for
            // it before sending the release that ends the menu.
            QVERIFY(krtest::waitFor([this] { return parent->keys.size() == 1; }));
            QCOMPARE(parent->keys.at(0).type, QEvent::KeyPress);
            QCOMPARE(parent->keys.at(0).text, QStringLiteral("ENTER"));
            QVERIFY(m->isVisible());
            sendKey(m, QEvent::KeyRelease, Qt::Key_Enter, QStringLiteral("ENTER"));
        });
        QVERIFY(guard.isNull());   // the menu deleted itself
        // The key is stored as written on the page, with its "vfo:" prefix and not resolved to one
        // of the two tables.
        QCOMPARE(store->mfkKey.load(), QStringLiteral("vfo:mode"));
        QCOMPARE(parent->keys.size(), 1);   // the release acted as SELECT
    }

    void leavingKeysAndOthers_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("EXIT") << int(Qt::Key_F5) << true;
        QTest::newRow("built-in PTT") << int(Qt::Key_Play) << true;
        QTest::newRow("band up") << int(Qt::Key_PageUp) << false;
    }
    void leavingKeysAndOthers()
    {
        QFETCH(int, key);
        QFETCH(bool, leaves);
        // Set to a value other than the key of the selected cell, "rit", so that a leaving key
        // which also selected it would be noticed.
        store->mfkKey = QStringLiteral("txpwr");
        TestMenu* menu = newMenu();
        menu->appendParamList({"P", keys(3), QString(), 0});
        bool stillThere = false;
        run(menu, [&](TestMenu* m) {
            QPointer<TestMenu> g(m);
            clickKey(m, key, QStringLiteral("X"));
            // A menu that was left is waiting for its deletion. Carrying it out here, before run()
            // closes the menu in any case, lets the guarded pointer tell whether the key itself
            // closed it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            stillThere = !g.isNull();
        });
        QCOMPARE(stillThere, !leaves);
        QCOMPARE(store->mfkKey.load(), QStringLiteral("txpwr"));
        // Keys passed on may still be queued for the parent and have to be delivered before they
        // are counted.
        QCoreApplication::processEvents();
        // Keys the menu does not use reach the parent, press and release; the
        // PTT key's release too, so a keyed transmitter is released.
        QCOMPARE(parent->keys.size(), key == Qt::Key_F5 ? 0 : 2);
        if (key == Qt::Key_Play)
            QCOMPARE(parent->keys.at(1).type, QEvent::KeyRelease);
    }

    // The backlight key and the like work over the menu; a key that changes
    // the air (here A/B) stays with the menu, as do other events.
    void radioKeysThatChangeNothingReachTheParent()
    {
        // The rule is shared by the whole program, so the current one is kept and put back after
        // the events have been handled.
        const VTransmitKeyRule before = VTransmitKeyRule::current();
        VTransmitKeyRule::setCurrent(VTransmitKeyRule({{VRadioEvent::Clicked, 207}, {VRadioEvent::LongPressed, 207}}));
        parent->radio.clear();
        TestMenu* menu = newMenu();
        menu->appendParamList({"P", keys(3), QString(), 0});
        // Of these five events just two may pass: Clicked and LongPressed with 216. Both events
        // with 207 are named by the rule, and UserDefined is not a kind the menu hands on.
        for (const auto& s : QList<QPair<int, quint32>>{{VRadioEvent::Clicked, 207u},
                                                        {VRadioEvent::Clicked, 216u},
                                                        {VRadioEvent::LongPressed, 207u},
                                                        {VRadioEvent::UserDefined, 216u},
                                                        {VRadioEvent::LongPressed, 216u}}) {
            // The menu is not run here: events are sent straight to it, and it is deleted by hand
            // below.
            VRadioEvent e(QEvent::Type(s.first), s.second);
            QCoreApplication::sendEvent(menu, &e);
        }
        QVERIFY(krtest::waitFor([this] { return parent->radio.size() >= 2; }, 30000));
        // The wait above ends as soon as two events have arrived. This delivers whatever else is
        // queued, so an event passed on wrongly would show up in the comparison.
        QCoreApplication::processEvents();
        delete menu;
        VTransmitKeyRule::setCurrent(before);
        QCOMPARE(parent->radio, (QList<QPair<int, quint32>>{{VRadioEvent::Clicked, 216u},
                                                            {VRadioEvent::LongPressed, 216u}}));
    }

    // Leaves one menu on page 2, cell 7, and opens a second one with the same names, which must
    // start there.
    void remembersPageAndCell()
    {
        // The third field of a page is the group that holds its cell index. The page index is kept
        // under the object name of the menu instead, so both names have to match between the two
        // runs.
        const QStringList names = {"RS1_GENERAL", "RS1_CW", "RS1_MISCS"};
        auto fill = [&](TestMenu* menu) {
            for (int p = 0; p < 3; ++p)
                menu->appendParamList({QStringLiteral("TITLE %1").arg(p), keys(10), names.at(p), 0});
        };
        TestMenu* menu = newMenu(QStringLiteral("RADIOSETTING1"));
        fill(menu);
        run(menu, [](TestMenu* m) {
            clickKey(m, Qt::Key_F3);
            clickKey(m, Qt::Key_F3);
            QCOMPARE(m->currentPage, 2);
            for (int i = 0; i < 7; ++i)
                turnKnob(m, -1);
            QCOMPARE(m->currentButton, 7);
            clickKey(m, Qt::Key_F5);
        });
        {
            QSettings s(contextFile(), QSettings::IniFormat);
            QCOMPARE(s.value("RADIOSETTING1/pageIndex").toUInt(), 2u);
            QCOMPARE(s.value("RS1_MISCS/buttonIndex").toInt(), 7);
            // Reads 0 whether the group holds a 0 or is absent, so this checks that the cell of
            // page 2 was not stored for the first page.
            QCOMPARE(s.value("RS1_GENERAL/buttonIndex").toInt(), 0);
        }

        menu = newMenu(QStringLiteral("RADIOSETTING1"));
        fill(menu);
        int page = -1, cell = -1;
        QString title;
        run(menu, [&](TestMenu* m) {
            page = m->currentPage;
            cell = m->currentButton;
            title = m->titleLabel.text();
        });
        QCOMPARE(page, 2);
        QCOMPARE(cell, 7);
        QCOMPARE(title, QStringLiteral("TITLE 2"));
    }

    // Remembered numbers may not fit the menu now opened. Page 9 of two opens page 1, the last,
    // and cell 42 on a page of four keys opens cell 0.
    void rememberedValuesOutOfRange()
    {
        {
            // The block ends the settings object, and so writes the file, before the menu reads
            // it.
            QSettings s(contextFile(), QSettings::IniFormat);
            s.setValue("DISPLAY/pageIndex", 9);
            s.setValue("DISP_2/buttonIndex", 42);
        }
        TestMenu* menu = newMenu(QStringLiteral("DISPLAY"));
        menu->appendParamList({"D1", keys(4), "DISP_1", 0});
        menu->appendParamList({"D2", keys(4), "DISP_2", 0});
        int page = -1, cell = -1;
        run(menu, [&](TestMenu* m) {
            page = m->currentPage;
            cell = m->currentButton;
        });
        QCOMPARE(page, 1);
        QCOMPARE(cell, 0);
    }

    // A menu deleted without exec() has not loaded its remembered place. It must not write its
    // initial page and cell over the stored 1 and 6.
    void menuThatNeverRanKeepsTheMemory()
    {
        {
            QSettings s(contextFile(), QSettings::IniFormat);
            s.setValue("RADIOSETTING2/pageIndex", 1);
            s.setValue("RS2_MISCS/buttonIndex", 6);
        }
        TestMenu* menu = newMenu(QStringLiteral("RADIOSETTING2"));
        menu->appendParamList({"A", keys(8), "RS2_GENERAL", 0});
        menu->appendParamList({"B", keys(8), "RS2_MISCS", 0});
        delete menu;
        QSettings s(contextFile(), QSettings::IniFormat);
        QCOMPARE(s.value("RADIOSETTING2/pageIndex").toInt(), 1);
        QCOMPARE(s.value("RS2_MISCS/buttonIndex").toInt(), 6);
    }

    // One step on the colour parameter must recolour the values of all cells at once, including
    // those not selected, while the tag text stays white. The numbers are alpha, red, green and
    // blue, one byte each.
    void parameterColourRecoloursEveryValue()
    {
        TestMenu* menu = newMenu();
        menu->appendParamList({"DISPLAY", {"rit", "param_color", "ks"}, QString(), 0});
        run(menu, [](TestMenu* m) {
            QCOMPARE(m->cell(0)->valueRgb(), 0xFFFFFFFFu);
            turnKnob(m, -1);
            turnKnob(m, -1, 1);   // WHITE -> GREEN
            for (int i = 0; i < 3; ++i)
                QCOMPARE(m->cell(i)->valueRgb(), 0xFF00FF00u);
            QCOMPARE(m->cell(0)->tagRgb(), 0xFFFFFFFFu);
            QCOMPARE(m->valueColor, 0xFF00FF00u);
        });
    }

    void valuesChangedElsewhereShow()
    {
        TestMenu* menu = newMenu();
        menu->appendParamList({"P1", keys(4), QString(), 0});
        menu->appendParamList({"P2", {"rxvol", "txpwr"}, QString(), 0});
        run(menu, [this](TestMenu* m) {
            // Waiting until the refresh has read every value makes the following change a real
            // difference. Otherwise the new value could appear as a first reading, and detection
            // of changes would go untested.
            QVERIFY(krtest::waitFor([m] { return m->refreshed(); }));
            store->setParamItem("wparam", "rit", 500);
            QVERIFY(krtest::waitFor([m] { return m->cell(0)->value().contains(QLatin1String("500")); }));
            clickKey(m, Qt::Key_F3);
            // After a page turn the refresh has other parameters to read, so the wait is needed
            // again.
            QVERIFY(krtest::waitFor([m] { return m->refreshed(); }));
            store->setParamItem("wparam", "txpwr", 5.5f);   // less than one whole unit
            QVERIFY(krtest::waitFor([m] { return m->cell(1)->value().contains(QLatin1String("5.5")); }));
            store->setParamItem("wparam", "rxvol", 7);
            QVERIFY(krtest::waitFor([m] { return m->cell(0)->value().startsWith(QLatin1String("7")); }));
        });
    }

    // An empty key gives a cell that can be selected but has no parameter. The knob step, DEFAULT
    // and SELECT must then do nothing: the menu stays open and mfkKey keeps its value.
    void selectWithoutKeyStaysOpen()
    {
        store->mfkKey = QStringLiteral("txpwr");
        TestMenu* menu = newMenu();
        menu->appendParamList({"P", {"rit", "", "xit"}, QString(), 0});
        bool open = false;
        run(menu, [&](TestMenu* m) {
            turnKnob(m, -1);
            QCOMPARE(m->currentButton, 1);
            turnKnob(m, -1, 1);   // nothing to step
            clickKey(m, Qt::Key_F1);
            clickKey(m, Qt::Key_F4);
            QPointer<TestMenu> g(m);
            // Without this a menu that had just been asked to delete itself would still exist and
            // count as open.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            open = !g.isNull();
        });
        QVERIFY(open);
        QCOMPARE(store->mfkKey.load(), QStringLiteral("txpwr"));
    }
};

KR_TEST_MAIN_GUI(TestVFrame)
#include "tst_vframe.moc"
