/*
 * Tests the memory channel list, a four-row window onto 200 stored channels, by sending wheel and
 * key events straight to it. A channel's zero-based index is firstChannel plus selectedRow, and
 * the labels show that plus one. Each test empties the store, saves the records it needs, builds a
 * Panel and compares rows, title and buttons with what the store holds afterwards. The parent is
 * an EventRecorder, so keys the panel passes on, or must not pass on, can be counted there. Some
 * tests make the store's airGuard report a kept transmission, to check what is refused meanwhile.
 */
#include "dialogtest.h"
#include "eventrecorder.h"
#include "vradiochsetting.h"
#include "vtransmitkeyrule.h"
#include "vvirtualkeyboard.h"

#include <QImage>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QWheelEvent>

#include <atomic>

using namespace dlgtest;

namespace {

// Opens the protected state to the tests. The panel starts at y 126 and is 354 high, so it ends at
// 480, the bottom of its parent.
class Panel : public VRadioChSetting
{
public:
    Panel(QWidget* parent, VParamAdmin* store) : VRadioChSetting(parent, store, 0, 126, 800, 354) {}
    using VRadioChSetting::currentRecord;
    using VRadioChSetting::firstChannel;
    using VRadioChSetting::lastFocusedRow;
    using VRadioChSetting::pagingDirection;
    using VRadioChSetting::rowLabels;
    using VRadioChSetting::selectedRow;
    using VRadioChSetting::titleLabel;
    // Finds the button by object name, F1 to F5, and gives null for any name not present.
    QPushButton* button(int f) const { return findChild<QPushButton*>(QStringLiteral("Button_F%1").arg(f)); }
    void wheel(int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWheelEvent e(QPointF(0, 0), QPointF(0, 0), QPoint(0, 0), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(this, &e);
    }
    // Sent to the panel itself, so the test does not depend on which widget has the focus. It is
    // delivered before the call returns.
    void key(QEvent::Type type, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
    {
        QKeyEvent e(type, k, mods, text, false, 1);
        QApplication::sendEvent(this, &e);
    }
    // Press and release together: a press alone leaves a function button down without acting, and
    // Enter pages on its release.
    void tap(int k)
    {
        key(QEvent::KeyPress, k);
        key(QEvent::KeyRelease, k);
    }
    void enter() { tap(Qt::Key_Enter); }
    // Shows the screen starting at channel index `first` with `row` selected.
    void place(int first, int row)
    {
        firstChannel = first;
        selectedRow = row;
        updateChList();
    }
};

// AGC is 1 for one VFO and 2 for the other, so a mix-up of the two shows even when both have the
// same frequency. ATT and PRE are left to the caller.
vparam_memo_t record(int freqA, int modeA, int freqB, int modeB, const QString& name = QString(),
                     const QString& flags = QString())
{
    vparam_memo_t m;
    m.vfoa.freq = freqA;
    m.vfoa.mode = modeA;
    m.vfoa.agc = 1;
    m.vfob.freq = freqB;
    m.vfob.mode = modeB;
    m.vfob.agc = 2;
    m.chtag = name;
    m.flags = flags;
    m.valid = 1;
    return m;
}

} // namespace

class TestVRadioChSetting : public QObject
{
    Q_OBJECT
    VParamAdmin* store = nullptr;
    EventRecorder* parent = nullptr;

    // The list is refreshed first so that no stored channel is missed. Keys look like M0001:
    // dropping the letter leaves 0001, which is channel index 1.
    void eraseAll()
    {
        store->updateChList();
        for (const QString& key : store->chList())
            store->eraseChItem(key.mid(1).toInt());
        QVERIFY(store->chList().isEmpty());
    }
    // Events handed to the parent may still be queued, so this is called before counting what the
    // parent has seen.
    void drain()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

private slots:
    void initTestCase()
    {
        store = new VParamAdmin;
        parent = new EventRecorder;
        parent->resize(800, 480);
        parent->show();
    }
    void cleanupTestCase()
    {
        // The parent goes before the store, so no child panel can be left with a store that is
        // gone.
        delete parent;
        delete store;
    }
    void init()
    {
        // Store and parent are shared by all tests, so parameters, channels and recorded events
        // are cleared each time.
        resetStore(store);
        eraseAll();
        parent->seen.clear();
    }

    void startsAtChannelOneGoingForward()
    {
        Panel p(parent, store);
        QCOMPARE(p.firstChannel, 0);
        QCOMPARE(p.selectedRow, 0);
        QCOMPARE(p.pagingDirection, 1);
        QCOMPARE(p.rowLabels.size(), 4);
        QCOMPARE(p.objectName(), QString("MEMORY CHANNEL"));
        QCOMPARE(p.rowLabels.at(0)->text(), QString(" CH1 --Empty--"));
        QCOMPARE(p.rowLabels.at(3)->text(), QString(" CH4 --Empty--"));
    }

    // The backlight key and the like work over the list; a key that changes
    // the air (here V/M and memory to VFO) stays with it.
    void radioKeysThatChangeNothingReachTheParent()
    {
        // The rule is global to the process. It is saved here and put back before the first
        // comparison, because a failing comparison leaves the function at once.
        const VTransmitKeyRule before = VTransmitKeyRule::current();
        VTransmitKeyRule::setCurrent(VTransmitKeyRule({{VRadioEvent::Clicked, 221}, {VRadioEvent::LongPressed, 221}}));
        {
            Panel p(parent, store);
            // 221 is in the rule for both event types and must stop at the panel. 216 is in
            // neither and must arrive twice, in order and with its type kept.
            for (const auto& s : QList<QPair<int, quint32>>{{VRadioEvent::Clicked, 221u},
                                                            {VRadioEvent::Clicked, 216u},
                                                            {VRadioEvent::LongPressed, 221u},
                                                            {VRadioEvent::LongPressed, 216u}}) {
                VRadioEvent e(QEvent::Type(s.first), s.second);
                QCoreApplication::sendEvent(&p, &e);
            }
            drain();
        }
        VTransmitKeyRule::setCurrent(before);
        QCOMPARE(parent->seen.size(), 2);
        QCOMPARE(int(parent->seen.at(0).type), int(VRadioEvent::Clicked));
        QCOMPARE(parent->seen.at(0).code, 216u);
        QCOMPARE(int(parent->seen.at(1).type), int(VRadioEvent::LongPressed));
        QCOMPARE(parent->seen.at(1).code, 216u);
    }

    void wheelMovesSelectionScrollsAndWraps_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("newFirst");
        QTest::addColumn<int>("newRow");
        QTest::addColumn<int>("direction");
        // Index 0 with row 1 is channel 2, and one step down selects row 2. The direction recorded
        // is the delta with its sign turned.
        QTest::newRow("down within the screen") << 0 << 1 << -1 << 0 << 2 << 1;
        QTest::newRow("down scrolls one channel") << 10 << 3 << -1 << 11 << 3 << 1;
        // 196 plus row 3 is index 199, channel 200. The next step starts over at channel 1 in the
        // top row.
        QTest::newRow("down from 200 wraps to 1") << 196 << 3 << -1 << 0 << 0 << 1;
        // A delta of -3 still moves a single row, but the direction becomes 3.
        QTest::newRow("several steps move one row") << 0 << 0 << -3 << 0 << 1 << 3;
        QTest::newRow("up within the screen") << 40 << 2 << 1 << 40 << 1 << -1;
        QTest::newRow("up scrolls one channel") << 40 << 0 << 1 << 39 << 0 << -1;
        QTest::newRow("up from 1 wraps to 200") << 0 << 0 << 1 << 196 << 3 << -1;
        // A zero delta leaves the direction at the 1 set by the constructor, where negating the
        // delta would have given 0.
        QTest::newRow("no turn changes nothing") << 20 << 2 << 0 << 20 << 2 << 1;
    }
    void wheelMovesSelectionScrollsAndWraps()
    {
        QFETCH(int, first);
        QFETCH(int, row);
        QFETCH(int, delta);
        Panel p(parent, store);
        p.place(first, row);
        p.wheel(delta);
        QTEST(p.firstChannel, "newFirst");
        QTEST(p.selectedRow, "newRow");
        QTEST(p.pagingDirection, "direction");
        // The constructor's value of lastFocusedRow is not at issue, so it is compared only after
        // a real turn.
        if (delta != 0)
            QCOMPARE(p.lastFocusedRow, p.selectedRow);
        // The rows must be redrawn after a scroll: with firstChannel 11 the top row reads CH12.
        QCOMPARE(p.rowLabels.at(0)->text(), QString(" CH%1 --Empty--").arg(p.firstChannel + 1));
        QVERIFY(parent->seen.isEmpty());
    }

    void anyKnobMovesTheSelection()
    {
        // The tuning knob (modifier value 1) moves the list too.
        Panel p(parent, store);
        // Two turns under two different modifiers both count, taking the row from 0 to 2.
        p.wheel(-1, Qt::KeyboardModifiers(0x1));
        p.wheel(-1, Qt::AltModifier);
        QCOMPARE(p.selectedRow, 2);
        QVERIFY(parent->seen.isEmpty());
    }

    void enterPagesByScreens_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("newFirst");
        QTest::newRow("forward") << 0 << 1 << 4;
        // Forward adds 4 and takes off 196 once that is reached: 188 gives 192, 192 gives 0, and
        // 194 gives 198 and so 2.
        QTest::newRow("forward to the last full screen") << 188 << 1 << 192;
        QTest::newRow("forward from 193 to 1") << 192 << 1 << 0;
        QTest::newRow("forward past the end keeps the remainder") << 194 << 1 << 2;
        QTest::newRow("backward") << 8 << -1 << 4;
        // The two backward rows that pass the start land on 196 less the old index: 0 gives 196
        // and 2 gives 194.
        QTest::newRow("backward from 1 to 197") << 0 << -1 << 196;
        QTest::newRow("backward from 3 to 195") << 2 << -1 << 194;
    }
    void enterPagesByScreens()
    {
        QFETCH(int, first);
        QFETCH(int, direction);
        Panel p(parent, store);
        p.place(first, 2);
        // Set by hand after place(), which leaves the direction alone. This tests paging without a
        // wheel turn.
        p.pagingDirection = direction;
        p.enter();
        QTEST(p.firstChannel, "newFirst");
        QCOMPARE(p.selectedRow, 2);
        // The press went on, as every unused press does, and its release
        // after it, though the release paged here.
        drain();
        QCOMPARE(parent->seen.size(), 2);
        QCOMPARE(parent->seen[0].type, QEvent::KeyPress);
        QCOMPARE(parent->seen[1].type, QEvent::KeyRelease);
    }

    void enterFollowsTheLastWheelTurn()
    {
        Panel p(parent, store);
        // After construction: forward, through every screen and back to 1.
        QList<int> firsts;
        // Press number k shows index 4k up to 192 at the 48th press, list position 47. The 49th
        // reaches 196 and so returns to 0.
        for (int i = 0; i < 49; ++i) {
            p.enter();
            firsts << p.firstChannel;
        }
        QCOMPARE(firsts.first(), 4);
        QCOMPARE(firsts.at(47), 192);
        QCOMPARE(firsts.last(), 0);
        // A turn up makes Enter page backward, to channels 197-200.
        p.place(0, 1);
        // Starting from row 1, the turn moves to row 0 without wrapping, so only the direction
        // affects the Enter that follows.
        p.wheel(1);
        QCOMPARE(p.selectedRow, 0);
        p.enter();
        QCOMPARE(p.firstChannel, 196);
        QCOMPARE(p.rowLabels.at(3)->text(), QString(" CH200 --Empty--"));
        // A turn down makes it page forward again, past the end by the remainder.
        p.wheel(-1);
        // From 196, four more is 200, and 196 taken off leaves 4.
        p.enter();
        QCOMPARE(p.firstChannel, 4);
    }

    void buttonsFollowTheSelectedChannel()
    {
        store->saveChItem(1, record(7074000, 2, 14074000, 2, "FT8"));
        Panel p(parent, store);
        // One digit per button, F1 to F5. TAG, MEM TO VFO and erase need a stored channel, SAVE
        // VFO needs an empty one, and F5 is on in both cases.
        auto enabled = [&p] {
            QString s;
            for (int f = 1; f <= 5; ++f)
                s += p.button(f)->isEnabled() ? '1' : '0';
            return s;
        };
        QCOMPARE(enabled(), QString("00011"));   // channel 1 is empty
        p.wheel(-1);
        QCOMPARE(p.currentRecord.chtag, QString("FT8"));
        QCOMPARE(enabled(), QString("11101"));   // channel 2 is stored
        p.wheel(-1);
        QCOMPARE(enabled(), QString("00011"));
    }

    // The list names each mode of a channel by the newer radio's list.
    void modeNamesInTheList_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        // The position in this array is the mode number, from 0 to 9, so its order matters.
        const char* const names[] = {"LSB", "L-DIG", "USB", "U-DIG", "CW", "CWR", "AM", "SAM", "NFM", "WFM"};
        for (int m = 0; m < 10; ++m)
            QTest::addRow("%d %s", m, names[m]) << m << QString::fromLatin1(names[m]);
    }
    void modeNamesInTheList()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        store->saveChItem(0, record(29600000, mode, 145500000, mode, "FM"));
        Panel p(parent, store);
        const QString text = p.rowLabels.at(0)->text();
        // The closing < ends the second name, so an expected CW cannot be satisfied by CWR. Both
        // VFOs carry the same mode, so both places are checked.
        QVERIFY2(text.contains(QStringLiteral("VFOA: 29600000 %1  VFOB: 145500000 %1<").arg(name)), qPrintable(text));
    }

    void rowTexts_data()
    {
        // The six-argument arg() fills all places in one pass. A %3 inside a channel name
        // therefore stays as text, which the last data row relies on.
        const QString row = "<span style= \"font:\"Ubuntu Mono\";\"> CH%1: %2<br>  VFOA: %3 %4  VFOB: %5 %6</span>";
        const QString house = "<span style= \"font:FontAwesome;color:#ffff00;\">" + QString(QChar(0xF015)) + "</span>";
        const QString star = "<span style= \"font:FontAwesome;color:#ffff00;\">" + QString(QChar(0xF005)) + "</span>";
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("text");
        // Blanks kept as they stand (rich text would collapse them).
        const auto pre = [](const QString& t) { return "<div style=\"white-space:pre\">" + t + "</div>"; };
        QTest::newRow("plain") << "DX" << ""
                               << pre(row.arg("3", "DX", "7074000", "USB", "14074000", "CW"));
        QTest::newRow("home") << "HOME" << "home" << pre(house + row.arg("3", "HOME", "7074000", "USB", "14074000", "CW"));
        QTest::newRow("star") << "" << "star" << pre(star + row.arg("3", "", "7074000", "USB", "14074000", "CW"));
        // The flags name star first, yet the house is expected: home wins whatever the order.
        QTest::newRow("both: house") << "B" << "star home"
                                     << pre(house + row.arg("3", "B", "7074000", "USB", "14074000", "CW"));
        QTest::newRow("markup in the name shown as typed")
            << "<b>a&b %3" << "" << pre(row.arg("3", "&lt;b&gt;a&amp;b %3", "7074000", "USB", "14074000", "CW"));
    }
    void rowTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, flags);
        store->saveChItem(2, record(7074000, 2, 14074000, 4, name, flags));
        Panel p(parent, store);
        // The neighbour row stays plain text, with no markup around it.
        QCOMPARE(p.rowLabels.at(1)->text(), " CH2 " + QString("--Empty--"));
        QTEST(p.rowLabels.at(2)->text(), "text");
    }

    // A stored channel's row starts where the empty rows start, and the
    // first and last rows show their whole selection frame.
    void rowsLineUpAndShowTheirFrame()
    {
        store->saveChItem(0, record(7074000, 2, 14074000, 4, "DX"));
        Panel p(parent, store);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        // Scans column by column from the left, so the first pixel brighter than 128 gives the
        // leftmost ink. A row with none gives -1.
        const auto firstInk = [](QLabel* l) {
            const QImage img = l->grab().toImage();
            for (int x = 0; x < img.width(); ++x)
                for (int y = 0; y < img.height(); ++y)
                    if (qGray(img.pixel(x, y)) > 128)
                        return x;
            return -1;
        };
        const int stored = firstInk(p.rowLabels.at(0));
        const int empty = firstInk(p.rowLabels.at(1));
        // Above 0 excludes both a blank row and ink in the very first column.
        QVERIFY(stored > 0 && empty > 0);
        // One row is rich text and the other plain, so two pixels of difference are allowed.
        QVERIFY2(qAbs(stored - empty) <= 2, qPrintable(QStringLiteral("%1 %2").arg(stored).arg(empty)));
        // Every row lies whole within the panel, below the title and above
        // the function keys, so its frame is not cut.
        for (QLabel* row : p.rowLabels) {
            // The label's corner is translated into panel coordinates, since its own geometry is
            // relative to its direct parent.
            const QRect r(row->mapTo(&p, QPoint(0, 0)), row->size());
            QVERIFY2(p.rect().contains(r), qPrintable(row->text()));
            QVERIFY(r.top() >= p.titleLabel->geometry().bottom());
            QVERIFY(r.bottom() < p.button(1)->geometry().top());
            QVERIFY(row->height() >= row->minimumHeight());
        }
    }

    void modeNamesOfEveryMode()
    {
        // Two different modes, 9 and 7, show that each VFO's name is looked up from its own value.
        store->saveChItem(0, record(1000000, 9, 2000000, 7));
        Panel p(parent, store);
        QVERIFY(p.rowLabels.at(0)->text().contains("VFOA: 1000000 WFM  VFOB: 2000000 SAM"));
    }

    void titleCountsStoredChannels_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("none") << 0;
        QTest::newRow("twelve") << 12;
    }
    void titleCountsStoredChannels()
    {
        QFETCH(int, stored);
        for (int i = 0; i < stored; ++i)
            store->saveChItem(20 + 7 * i, record(7000000 + i, 0, 7000000, 0));
        Panel p(parent, store);
        QCOMPARE(p.titleLabel->text(), QString("MEMORY CHANNEL %1/200").arg(stored));
        if (stored) {
            // Selects index 20, the first one stored, so the erase takes the count from 12 to 11.
            p.place(20, 0);
            p.tap(Qt::Key_F3);
            QCOMPARE(p.titleLabel->text(), QString("MEMORY CHANNEL %1/200").arg(stored - 1));
        }
    }

    void typingThePresentNameStoresNothing()
    {
        store->saveChItem(0, record(7074000, 2, 7074000, 2, "DX"));
        Panel p(parent, store);
        // Changed behind the panel's back: a write of "DX" would show.
        store->saveChItem(0, QString("OTHER"));
        // The typed name is compared with the panel's own copy, still DX, so nothing is written
        // and OTHER survives. NEW differs and is stored.
        p.slot_textReceiver("DX");
        QCOMPARE(store->chItem(0, 1).chtag, QString("OTHER"));
        p.slot_textReceiver("NEW");
        QCOMPARE(store->chItem(0, 1).chtag, QString("NEW"));
        QCOMPARE(p.currentRecord.chtag, QString("NEW"));
        QVERIFY(p.rowLabels.at(0)->text().contains(" CH1: NEW<br>"));
    }

    void tagOpensTheKeyboardAndNamesTheChannel()
    {
        store->saveChItem(0, record(7074000, 2, 7074000, 2, "DX"));
        Panel p(parent, store);
        p.show();
        p.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&p));
        QRect where;
        // A value that no keyboard would start with, to tell an edit line never read from one that
        // was empty.
        QString initial = "unset";
        QTimer::singleShot(0, [&] {
            auto* kb = qobject_cast<VVirtualKeyboard*>(QApplication::activeModalWidget());
            if (!kb)
                return;
            where = kb->geometry();
            if (auto* line = kb->findChild<QLineEdit*>())
                initial = line->text();
            // The text travels by this signal, which is sent before the keyboard closes.
            emit kb->sig_textChanged("40M NET");
            kb->accept();
        });
        // Blocks while the modal keyboard is open. The timer therefore has to be set beforehand,
        // and fires inside the keyboard's event loop.
        p.tap(Qt::Key_F1);
        // Five pixels are left free on either side of the 800 wide screen, and the bottom edge is
        // at 239 + 240 = 479. Had no keyboard opened, the rectangle would be empty and fail here.
        QCOMPARE(where, QRect(5, 239, 790, 240));
        // The keyboard starts blank even though the channel is already named DX.
        QCOMPARE(initial, QString());
        QCOMPARE(store->chItem(0, 1).chtag, QString("40M NET"));
        QVERIFY(!p.button(1)->isDown());
        // The front-panel input comes back to the list.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&p));
    }

    void quotedNameSurvivesWriteBackAndRestart()
    {
        // Double quotes, an apostrophe and a backslash are the characters most easily damaged when
        // text is quoted for storage.
        const QString name = QStringLiteral("Say \"CQ\" it's a\\b");
        store->saveChItem(5, record(3573000, 3, 3573000, 3, "x"));
        {
            Panel p(parent, store);
            p.place(4, 1);
            p.slot_textReceiver(name);
            // The row is rich text, so the name appears there in its escaped form, while the store
            // keeps it as typed.
            QVERIFY(p.rowLabels.at(1)->text().contains(name.toHtmlEscaped()));
        }
        // Written out before the store is deleted. The new store then has to read the channel back
        // from disk. The panel's scope has ended by now, as it holds the old pointer.
        QVERIFY(store->syncDatabase());
        delete store;
        store = new VParamAdmin;
        const vparam_memo_t back = store->chItem(5, 1);
        QCOMPARE(back.valid, 1);
        QCOMPARE(back.chtag, name);
        QCOMPARE(back.vfoa.freq, 3573000);
    }

    void saveVfoStoresBothVfos_data()
    {
        QTest::addColumn<int>("vi");
        QTest::newRow("A in front") << 0;
        QTest::newRow("B in front") << 1;
    }
    void saveVfoStoresBothVfos()
    {
        QFETCH(int, vi);
        // Values follow the order of fields below. All five differ between the two arrays, so a
        // swap of any one field is caught.
        const int a[5] = {7074000, 2, 1, 1, 0};
        const int b[5] = {14074000, 4, 2, 0, 1};
        const char* const fields[5] = {"freq", "mode", "agc", "att", "pre"};
        for (int i = 0; i < 5; ++i) {
            store->setParamItem("vfoa", fields[i], a[i]);
            store->setParamItem("vfob", fields[i], b[i]);
        }
        store->setParamItem("wparam", "vi", vi);
        Panel p(parent, store);
        p.place(8, 2);
        p.tap(Qt::Key_F4);
        const vparam_memo_t m = store->chItem(10, 1);
        QCOMPARE(m.valid, 1);
        // The record's vfoa holds the VFO in front, not always VFO A. With vi at 1 it must hold
        // the values of b.
        const vparam_vfo_t& front = m.vfoa;
        const vparam_vfo_t& back = m.vfob;
        const int* f = vi == 0 ? a : b;
        const int* k = vi == 0 ? b : a;
        QCOMPARE(front.freq, f[0]);
        QCOMPARE(front.mode, f[1]);
        QCOMPARE(front.agc, f[2]);
        QCOMPARE(front.att, f[3]);
        QCOMPARE(front.pre, f[4]);
        QCOMPARE(back.freq, k[0]);
        QCOMPARE(back.mode, k[1]);
        QCOMPARE(back.agc, k[2]);
        QCOMPARE(back.att, k[3]);
        QCOMPARE(back.pre, k[4]);
        QCOMPARE(m.chtag, QString());
        QCOMPARE(m.flags, QString());
        // Now occupied: SAVE VFO is off, the others on.
        QVERIFY(!p.button(4)->isEnabled());
        QVERIFY(p.button(2)->isEnabled());
        // A stored channel without a name shows an empty name after its number, not --Empty--.
        QVERIFY(p.rowLabels.at(2)->text().contains(" CH11: <br>"));
    }

    void memToVfoSetsFrontAndBack()
    {
        vparam_memo_t m = record(21074000, 3, 28074000, 5);
        m.vfoa.att = 1;
        m.vfob.pre = 1;
        store->saveChItem(0, m);
        // With B in front, the record's vfoa goes to vfob and its vfob to vfoa. ATT is set on one
        // side and PRE on the other, to tell them apart.
        store->setParamItem("wparam", "vi", 1);   // B in front
        Panel p(parent, store);
        p.tap(Qt::Key_F2);
        QCOMPARE(store->paramItem("vfob", "freq").value.toInt(), 21074000);
        QCOMPARE(store->paramItem("vfob", "mode").value.toInt(), 3);
        QCOMPARE(store->paramItem("vfob", "agc").value.toInt(), 1);
        QCOMPARE(store->paramItem("vfob", "att").value.toInt(), 1);
        QCOMPARE(store->paramItem("vfoa", "freq").value.toInt(), 28074000);
        QCOMPARE(store->paramItem("vfoa", "mode").value.toInt(), 5);
        QCOMPARE(store->paramItem("vfoa", "agc").value.toInt(), 2);
        QCOMPARE(store->paramItem("vfoa", "pre").value.toInt(), 1);
        QCOMPARE(VRadioChSetting::instanceCounter, 1);   // stays open
    }

    // MEM TO VFO while a transmission is kept writes nothing, whether the
    // channel would move the air or only its receive settings (AGC, PRE,
    // ATT): the title says why until the transmission ends; then the whole
    // channel goes into the VFOs.
    void memToVfoWhileKeptWritesNothing_data()
    {
        QTest::addColumn<int>("freq");
        QTest::addColumn<int>("mode");
        QTest::newRow("another frequency and mode") << 21074000 << 3;
        QTest::newRow("the VFOs' own frequency and mode") << 14200000 << 2;
    }
    void memToVfoWhileKeptWritesNothing()
    {
        QFETCH(int, freq);
        QFETCH(int, mode);
        const char* const fields[] = {"freq", "mode", "agc", "att", "pre"};
        // The VFOs start with AGC 3, ATT 0 and PRE 0. The record brings AGC 1 and 2 and sets ATT
        // and PRE, so a partial write shows even in the row where frequency and mode are equal.
        const int a[] = {14200000, 2, 3, 0, 0};
        const int b[] = {3700000, 0, 3, 0, 0};
        for (int i = 0; i < 5; ++i) {
            QVERIFY(store->setParamItem("vfoa", fields[i], a[i]));
            QVERIFY(store->setParamItem("vfob", fields[i], b[i]));
        }
        QVERIFY(store->setParamItem("wparam", "vi", 0));
        vparam_memo_t m = record(freq, mode, 3700000, 0);
        m.vfoa.att = 1;
        m.vfoa.pre = 1;
        m.vfob.pre = 1;
        QVERIFY(store->saveChItem(0, m));
        // Puts all ten VFO values in one string, so a single comparison shows that nothing was
        // written.
        auto vfos = [this, &fields] {
            QStringList out;
            for (const char* g : {"vfoa", "vfob"})
                for (const char* f : fields)
                    out << QString("%1:%2=%3").arg(g, f, store->paramItem(g, f).value.toString());
            return out.join(' ');
        };
        const QString before = vfos();
        std::atomic<bool> kept{true};
        store->airGuard.setKeptTest([&kept] { return kept.load(); });
        // The test set above refers to a local variable while the store lives on. The guard drops
        // it even when a comparison fails and leaves early.
        const auto guardOff = qScopeGuard([this] { store->airGuard.setKeptTest(nullptr); });
        Panel p(parent, store);
        const QString title = p.titleLabel->text();
        p.tap(Qt::Key_F2);
        QCOMPARE(vfos(), before);
        QCOMPARE(p.titleLabel->text(), p.objectName() + ": " + VTransmitKeyRule::refusalText());
        kept = false;
        // No key is pressed: the panel has to notice the end of the transmission by itself and
        // bring the old title back.
        QTRY_COMPARE_WITH_TIMEOUT(p.titleLabel->text(), title, 30000);
        p.tap(Qt::Key_F2);
        QCOMPARE(store->paramItem("vfoa", "freq").value.toInt(), freq);
        QCOMPARE(store->paramItem("vfoa", "mode").value.toInt(), mode);
        QCOMPARE(store->paramItem("vfoa", "agc").value.toInt(), 1);
        QCOMPARE(store->paramItem("vfoa", "att").value.toInt(), 1);
        QCOMPARE(store->paramItem("vfoa", "pre").value.toInt(), 1);
        // The back VFO is checked too, because the second attempt must write the whole channel.
        QCOMPARE(store->paramItem("vfob", "agc").value.toInt(), 2);
        QCOMPARE(store->paramItem("vfob", "pre").value.toInt(), 1);
    }

    void eraseEmptiesTheChannel()
    {
        store->saveChItem(0, record(7074000, 2, 7074000, 2, "DX"));
        Panel p(parent, store);
        p.tap(Qt::Key_F3);
        QCOMPARE(store->chItem(0, 1).valid, 0);
        QCOMPARE(p.rowLabels.at(0)->text(), QString(" CH1 --Empty--"));
        QVERIFY(p.button(4)->isEnabled());
    }

    // While a transmission is kept the channel on the air is neither erased
    // nor overwritten: the title says why, through the list's own moves and
    // for as long as the transmission stays kept, until it ends, then counts
    // the channels again.
    void refusalToldUntilTheTransmissionEnds()
    {
        store->saveChItem(0, record(7074000, 2, 7074000, 2, "DX"));
        store->saveChItem(1, record(14074000, 2, 14074000, 2));
        store->updateChList();
        // Channel index 0 together with memory mode puts the first channel on the air, which makes
        // it the protected one.
        QVERIFY(store->setParamItem("wparam", "chnum", 0));
        QVERIFY(store->setVfoMemoMode(VParamAdmin::MemoMode));
        // Also runs when a comparison fails, so later tests do not inherit memory mode.
        const auto vfoMode = qScopeGuard([this] {
            store->airGuard.setKeptTest(nullptr);
            store->setVfoMemoMode(VParamAdmin::VfoMode);
        });
        std::atomic<bool> kept{true};
        // Counts how often the guard is asked, so the wait below can be measured in questions
        // rather than in time.
        std::atomic<int> asked{0};
        store->airGuard.setKeptTest([&kept, &asked] {
            ++asked;
            return kept.load();
        });
        Panel p(parent, store);
        p.place(0, 0);
        const QString title = p.titleLabel->text();
        const QString refusal = p.objectName() + ": " + VTransmitKeyRule::refusalText();
        p.tap(Qt::Key_F3);
        QCOMPARE(store->chItem(0, 1).valid, 1);
        QCOMPARE(p.titleLabel->text(), refusal);
        p.wheel(-1);   // the next row: the list is redrawn
        QCOMPARE(p.selectedRow, 1);
        QCOMPARE(p.titleLabel->text(), refusal);
        // Still kept: the title goes on telling why, however often the
        // refusal's cause is asked meanwhile.
        const int asks = asked.load();
        // Ends after ten more questions or at the first change of title. The result is not used,
        // since the comparison after it decides.
        krtest::waitFor([&] { return asked.load() >= asks + 10 || p.titleLabel->text() != refusal; }, 30000);
        QCOMPARE(p.titleLabel->text(), refusal);
        kept = false;
        QTRY_COMPARE_WITH_TIMEOUT(p.titleLabel->text(), title, 30000);
        // Back to the first channel. With the air free its erase succeeds and leaves one of the
        // two stored.
        p.wheel(1);
        p.tap(Qt::Key_F3);
        QCOMPARE(store->chItem(0, 1).valid, 0);
        QCOMPARE(p.titleLabel->text(), QString("MEMORY CHANNEL 1/200"));
    }

    // The presses the panel does not use go to the parent, and so does the
    // release of each of them: the window that acted on a press (keyed the
    // transmitter, drew its button down) sees it end. The releases of keys
    // the panel used stay here.
    void unusedKeysGoToTheParentWithTheirReleases()
    {
        store->saveChItem(1, record(7074000, 2, 7074000, 2, "DX"));
        Panel p(parent, store);
        p.key(QEvent::KeyPress, Qt::Key_F1);                  // TAG is off on the empty channel 1
        p.key(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier, "^1");
        p.key(QEvent::KeyPress, Qt::Key_F4);                  // SAVE VFO is on: kept
        QVERIFY(p.button(4)->isDown());
        p.key(QEvent::KeyRelease, Qt::Key_1, Qt::ControlModifier, "^1");
        p.key(QEvent::KeyRelease, Qt::Key_F1);
        p.key(QEvent::KeyRelease, Qt::Key_A);                 // pressed elsewhere: not handed on
        p.wheel(-1);                                          // to channel 2, stored
        p.key(QEvent::KeyPress, Qt::Key_F1);                  // TAG down: kept
        QVERIFY(p.button(1)->isDown());
        // F1 is already held by the panel's button, so this second press goes to the parent. It is
        // the fifth entry in the expected list.
        p.key(QEvent::KeyPress, Qt::Key_F1);                  // again while down: goes on
        p.key(QEvent::KeyPress, Qt::Key_F4);                  // SAVE VFO now off: goes on
        p.key(QEvent::KeyPress, Qt::Key_Play, Qt::NoModifier, "BIULT-IN");
        // F4 was pressed twice, first kept and then handed on. The release follows the press that
        // was handed on.
        p.key(QEvent::KeyRelease, Qt::Key_F4);
        p.key(QEvent::KeyRelease, Qt::Key_Play, Qt::NoModifier, "BIULT-IN");
        p.key(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, "ENTER");
        p.key(QEvent::KeyRelease, Qt::Key_Enter, Qt::NoModifier, "ENTER");   // pages, and goes on
        drain();
        QStringList got;
        // Written as sign, key, modifiers and text, with numbers in hex: 1000030 is F1, 1000033 is
        // F4 and 4000000 is the Control modifier.
        for (const auto& e : parent->seen)
            got << QStringLiteral("%1%2 %3 %4")
                       .arg(e.type == QEvent::KeyPress ? '+' : '-')
                       .arg(e.key, 0, 16)
                       .arg(int(e.mods), 0, 16)
                       .arg(e.text);
        QCOMPARE(got, QStringList({"+1000030 0 ", "+31 4000000 ^1", "-31 4000000 ^1", "-1000030 0 ",
                                   "+1000030 0 ", "+1000033 0 ", "+1020005 0 BIULT-IN", "-1000033 0 ",
                                   "-1020005 0 BIULT-IN", "+1000005 0 ENTER", "-1000005 0 ENTER"}));
        QCOMPARE(p.firstChannel, 4);
        // The F4 presses on the empty channel never became a click.
        QCOMPARE(store->chList(), QStringList({"M0001"}));
    }

    void exitClosesAndCountsDown()
    {
        // Zero here also shows that the panels of the earlier tests have counted themselves down.
        QCOMPARE(VRadioChSetting::instanceCounter, 0);
        // A QPointer turns null when its object is deleted, which is how the two checks below tell
        // closed from gone.
        QPointer<Panel> p = new Panel(parent, store);
        QCOMPARE(VRadioChSetting::instanceCounter, 1);
        p->tap(Qt::Key_F5);
        QVERIFY(p);   // deleted later, not at once
        // No event loop is running here, so the deferred deletion has to be delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!p);
        QCOMPARE(VRadioChSetting::instanceCounter, 0);
        QVERIFY(parent->seen.isEmpty());
    }
};

// The test class is declared in a .cpp file, so the moc output is included after it to supply its
// meta-object code.
KR_TEST_MAIN_GUI(TestVRadioChSetting)
#include "tst_vradiochsetting.moc"
