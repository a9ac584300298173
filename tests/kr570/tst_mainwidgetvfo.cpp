/*
 * Drives one real MainWidget through its own methods and checks what its labels, buttons and
 * displays then hold, along with the items it posts for the board. The drawing tests copy the
 * window's dispItem, change a few fields and hand the copy to showVfoMemoItems; others set up the
 * parameter store first and let the window read from it. A postSpy records the posts wherever the
 * outgoing traffic matters. The window and its store are shared by the test functions, which Qt
 * Test runs in the order they are declared, so a state changed in one carries over to the next
 * unless it is put back.
 */
#include "mainwidgettest.h"

#include "mainwidgetform.h"
#include "vaudio.h"
#include "vdrawscope.h"
#include "vinfopopup.h"
#include "vqrc.h"
#include "vvfofreqwidget.h"
#include "vvfofrequencywidget.h"
#include "vwbreceiver.h"
#include "xyplot.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

using namespace mwtest;

// The VFO and memory area drawn from the display cache, the frequency sent
// to the board, the RIT/XIT label and the pop-up label.
class TestMainWidgetVfo : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWidget> w;

    // Builds one VFO record for the display cache. A caller that gives only frequency and mode
    // gets AGC 1 with attenuator and preamplifier off; tests that check those buttons must pass
    // the values themselves.
    static vparam_vfo_t vfo(int freq, int mode, int agc = 1, int att = 0, int pre = 0)
    {
        vparam_vfo_t v;
        v.freq = freq;
        v.mode = mode;
        v.agc = agc;
        v.att = att;
        v.pre = pre;
        return v;
    }

private slots:
    // Built once for the whole run, so parameters stored by one test are still there in the next.
    void initTestCase() { w = std::make_unique<MainWidget>(); }
    // Destroys the window while the test run is still going, rather than leaving it to the
    // destructor of the test object.
    void cleanupTestCase() { w.reset(); }

    // Both VFO rows name every mode of the newer radio by its own list.
    void modeNamesOnBothVfoRows_data()
    {
        // The position in the list is the mode number, so the order here is part of what is
        // checked: mode 2 must read USB and mode 5 CWR. The numbers just outside the list, 10 and
        // -1, must give ERR on both rows.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        const char* const names[] = {"LSB", "L-DIG", "USB", "U-DIG", "CW", "CWR", "AM", "SAM", "NFM", "WFM"};
        for (int m = 0; m < 10; ++m)
            QTest::addRow("%d %s", m, names[m]) << m << QString::fromLatin1(names[m]);
        QTest::newRow("10 none") << 10 << "ERR";
        QTest::newRow("-1 none") << -1 << "ERR";
    }
    void modeNamesOnBothVfoRows()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        // Starting from a copy of the window's own cache keeps the fields that a test does not set
        // at the values the window gave them.
        disp_item_t d = w->dispItem;
        d.vm = 0;
        d.vi = 0;
        d.tx = 0;
        // Both rows get the same mode but different frequencies, so one expected name serves for
        // the front and the back button.
        d.front = vfo(14070000, mode);
        d.back = vfo(7074000, mode);
        w->showVfoMemoItems(d);
        QCOMPARE(w->ui->pushButton_frontMode->text(), name);
        QCOMPARE(w->ui->pushButton_backMode->text(), name);
    }

    // The first columns fill the cache as the front and back VFO; the rest say what must be on
    // screen. The two differ only when tx and sple are both 1 and no tuning runs: then the back
    // VFO moves to the front place. With vi 0, front 14070000 and back 14075000, the big display
    // shows 14075000 under the letter B, and 14.070.000 moves to the back label under A.
    void vfoArea_data()
    {
        QTest::addColumn<int>("vi");
        QTest::addColumn<int>("tx");
        QTest::addColumn<int>("sple");
        QTest::addColumn<int>("tuning");
        QTest::addColumn<int>("frontFreq");
        QTest::addColumn<int>("frontMode");
        QTest::addColumn<int>("frontAgc");
        QTest::addColumn<int>("frontPre");
        QTest::addColumn<int>("backFreq");
        QTest::addColumn<int>("backMode");
        // Expected
        QTest::addColumn<unsigned>("shownFreq");
        QTest::addColumn<QString>("frontLetter");
        QTest::addColumn<QString>("backLetter");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("agc");
        QTest::addColumn<QString>("backText");
        QTest::addColumn<QString>("backMode_");
        QTest::addColumn<bool>("preOn");   // the back VFO has both on, the front only PRE as given

        QTest::newRow("A in front") << 0 << 0 << 0 << 0 << 14070000 << 2 << 1 << 1 << 7074000 << 0
                                    << 14070000u << "A" << "B" << "USB" << "AGC-S" << "07.074.000" << "LSB" << true;
        QTest::newRow("B in front") << 1 << 0 << 0 << 0 << 14070000 << 3 << 2 << 0 << 7074000 << 4
                                    << 14070000u << "B" << "A" << "U-DIG" << "AGC-F" << "07.074.000" << "CW" << false;
        // From 100 MHz up the back label drops the last digit: 145500000 reads 145.500.00, while
        // 7074000 is padded to 07.074.000.
        QTest::newRow("back above 100 MHz") << 0 << 0 << 0 << 0 << 50313000 << 2 << 3 << 0 << 145500000 << 8
                                            << 50313000u << "A" << "B" << "USB" << "AGC-A" << "145.500.00" << "NFM"
                                            << false;
        QTest::newRow("agc user") << 0 << 0 << 0 << 0 << 7000000 << 4 << 4 << 0 << 7000000 << 0
                                  << 7000000u << "A" << "B" << "CW" << "AGC-U" << "07.000.000" << "LSB" << false;
        QTest::newRow("agc off") << 0 << 0 << 0 << 0 << 7000000 << 4 << 0 << 0 << 7000000 << 0
                                 << 7000000u << "A" << "B" << "CW" << "AGC--" << "07.000.000" << "LSB" << false;
        QTest::newRow("split transmit swaps") << 0 << 1 << 1 << 0 << 14070000 << 2 << 1 << 1 << 14075000 << 4
                                              << 14075000u << "B" << "A" << "CW" << "AGC-S" << "14.070.000" << "USB"
                                              << true;
        // The front has its preamplifier off here, yet the button must be on: after the swap it
        // follows the back VFO, which the test gives preamplifier 1.
        QTest::newRow("split transmit from B") << 1 << 1 << 1 << 0 << 14070000 << 2 << 1 << 0 << 14075000 << 4
                                               << 14075000u << "A" << "B" << "CW" << "AGC-S" << "14.070.000"
                                               << "USB" << true;
        // Same split transmission as above, but with the tuner running, which keeps the front VFO
        // in place.
        QTest::newRow("split while tuning") << 0 << 1 << 1 << 1 << 14070000 << 2 << 1 << 0 << 14075000 << 4
                                            << 14070000u << "A" << "B" << "USB" << "AGC-S" << "14.075.000" << "CW"
                                            << false;
        QTest::newRow("split receive") << 0 << 0 << 1 << 0 << 14070000 << 2 << 1 << 0 << 14075000 << 4
                                       << 14070000u << "A" << "B" << "USB" << "AGC-S" << "14.075.000" << "CW"
                                       << false;
        QTest::newRow("transmit without split") << 0 << 1 << 0 << 0 << 14070000 << 2 << 1 << 0 << 14075000 << 4
                                                << 14070000u << "A" << "B" << "USB" << "AGC-S" << "14.075.000"
                                                << "CW" << false;
        // Four digits before the first point still follow the rule of the dropped last digit:
        // 1004999990 reads 1004.999.99.
        QTest::newRow("back at 1 GHz") << 0 << 0 << 0 << 0 << 7000000 << 0 << 1 << 0 << 1004999990 << 9
                                       << 7000000u << "A" << "B" << "LSB" << "AGC-S" << "1004.999.99" << "WFM"
                                       << false;
    }
    void vfoArea()
    {
        QFETCH(int, vi);
        QFETCH(int, tx);
        QFETCH(int, sple);
        QFETCH(int, tuning);
        QFETCH(int, frontFreq);
        QFETCH(int, frontMode);
        QFETCH(int, frontAgc);
        QFETCH(int, frontPre);
        QFETCH(int, backFreq);
        QFETCH(int, backMode);
        QFETCH(unsigned, shownFreq);
        QFETCH(QString, frontLetter);
        QFETCH(QString, backLetter);
        QFETCH(QString, mode);
        QFETCH(QString, agc);
        QFETCH(QString, backText);
        QFETCH(QString, backMode_);
        QFETCH(bool, preOn);

        disp_item_t d = w->dispItem;
        d.vm = 0;
        d.vi = vi;
        d.tx = tx;
        d.sple = sple;
        d.atuTuning = tuning;
        // One step value must reach both displays, as tuneStep of the small one and selectedDigit
        // of the big one.
        d.ts = 3;
        d.front = vfo(frontFreq, frontMode, frontAgc, 0, frontPre);
        // The back VFO has AGC, attenuator and preamplifier all at 1 in each row, so the rows that
        // swap expect AGC-S and both buttons on, whatever the front was given.
        d.back = vfo(backFreq, backMode, 1, 1, 1);
        w->showVfoMemoItems(d);

        QVERIFY(!w->frontFreqDisplay->hidden);
        // isHidden() tells whether the widget itself was hidden. isVisible() would not do, since
        // it is also false as long as the window has not been shown.
        QVERIFY(!w->bigFreqDisplay->isHidden());
        QVERIFY(w->memoLabel->isHidden());
        QCOMPARE(w->frontFreqDisplay->frequency, shownFreq);
        QCOMPARE(w->frontFreqDisplay->tuneStep, 3);
        // The cast is needed because QCOMPARE wants the same type on both sides, and the big
        // display holds its frequency as qint64 while the small one compares with unsigned.
        QCOMPARE(w->bigFreqDisplay->frequency, qint64(shownFreq));
        QCOMPARE(w->bigFreqDisplay->selectedDigit, 3);
        QCOMPARE(w->ui->pushButton_frontVI->text(), frontLetter);
        QCOMPARE(w->ui->pushButton_backVI->text(), backLetter);
        QCOMPARE(w->ui->pushButton_frontMode->text(), mode);
        QCOMPARE(w->ui->pushButton_frontAGC->text(), agc);
        QCOMPARE(w->backFreqLabel->text(), backText);
        QCOMPARE(w->ui->pushButton_backMode->text(), backMode_);
        // The group index counts from 0 and the button from 1. The expected text comes from the
        // store, as the cache copy is not given a filter here.
        QCOMPARE(w->ui->pushButton_frontFilter->text(),
                 QStringLiteral("FIL%1").arg(w->paramAdmin->twinFilterGroupIndex() + 1));
        const QString on = VQRC::getQssFromQrcFile(":/vfotagbutton_enable.qss");
        const QString off = VQRC::getQssFromQrcFile(":/vfotagbutton_disable.qss");
        QCOMPARE(w->ui->pushButton_PRE->styleSheet(), preOn ? on : off);
        // The back VFO (shown while split-transmitting) has its attenuator on.
        const bool swapped = shownFreq == unsigned(backFreq) && shownFreq != unsigned(frontFreq);
        // In the AGC rows both VFOs are on 7000000, so a match with the back frequency alone would
        // look like a swap. The second condition in swapped excludes that, and the button is
        // expected to be off.
        QCOMPARE(w->ui->pushButton_ATT->styleSheet(), swapped ? on : off);
        // The front letter is square in VFO mode.
        QCOMPARE(w->ui->pushButton_frontVI->minimumWidth(), w->ui->pushButton_frontVI->minimumHeight());
        const int size = w->backFreqLabel->font().pointSize();
        QVERIFY(size == 17 || size == 18);
    }

    // Goes through a named channel, the same channel without a name, and the return to VFO mode,
    // redrawing after each change of the store. The last step also leaves the shared store in VFO
    // mode for the tests that follow.
    void memoryMode()
    {
        vparam_memo_t memo;
        memo.vfoa = vfo(7074000, 3);
        memo.vfob = vfo(7074000, 3);
        memo.chtag = QStringLiteral("FT8 40m");
        VParamAdmin* store = w->paramAdmin;
        store->saveChItem(4, memo);
        // chnum takes a position in the channel list, not the item number, so the position is
        // looked up by key. Item 4 has the key M0004 and is shown to the user as M-5, counted from
        // 1.
        store->setParamItem("wparam", "chnum", store->chList().indexOf("M0004"));
        QVERIFY(store->setVfoMemoMode(1));
        QCOMPARE(store->chSlotName(), QStringLiteral("M-5"));

        disp_item_t d = w->dispItem;
        // The store is already in memory mode, but the drawing is given its mode through the
        // cache, so vm has to be set here as well.
        d.vm = 1;
        d.vi = 0;
        d.tx = 0;
        d.front = memo.vfoa;
        d.back = vfo(145500000, 8);
        w->showVfoMemoItems(d);

        QVERIFY(w->frontFreqDisplay->hidden);
        QVERIFY(w->bigFreqDisplay->isHidden());
        QVERIFY(!w->memoLabel->isHidden());
        const QString text = w->memoLabel->text();
        // The label holds rich text, so each part is looked for together with the tags around it:
        // the channel name, a symbol and the frequency in their own spans.
        QVERIFY2(text.contains(">FT8 40m</span>"), qPrintable(text));
        // This code point lies in Unicode's private use area, so what is drawn for it depends on
        // the font; the test checks only the character.
        QVERIFY2(text.contains(QString(" ") + QChar(0xF0DA) + "</span>"), qPrintable(text));
        QVERIFY2(text.contains(">07.074.000</span>"), qPrintable(text));
        QCOMPARE(w->ui->pushButton_frontVI->text(), QStringLiteral("M-5"));
        QVERIFY(w->ui->pushButton_frontVI->minimumWidth() > w->ui->pushButton_frontVI->minimumHeight());
        QCOMPARE(w->backFreqLabel->text(), QStringLiteral("145.500.00"));

        // A channel without a name shows its slot name.
        store->saveChItem(4, QString());
        // The cache copy is not given a name, so the changed one reaches the label by way of the
        // store. Memory mode is set again after the change and before the redraw.
        store->setVfoMemoMode(1);
        w->showVfoMemoItems(d);
        QVERIFY2(w->memoLabel->text().contains(">M-5</span>"), qPrintable(w->memoLabel->text()));

        // Back to VFO mode: the displays return and the letter is square again.
        store->setVfoMemoMode(0);
        // Store and cache have to agree again, so vm goes back to 0 along with the store's mode.
        d.vm = 0;
        d.front = vfo(7074000, 3);
        w->showVfoMemoItems(d);
        QVERIFY(w->memoLabel->isHidden());
        QVERIFY(!w->frontFreqDisplay->hidden);
        QCOMPARE(w->ui->pushButton_frontVI->text(), QStringLiteral("A"));
        QCOMPARE(w->ui->pushButton_frontVI->minimumWidth(), w->ui->pushButton_frontVI->minimumHeight());
    }

    // showVfoMemoItems writes the slot it worked out back into the atuStep of the structure it is
    // given, which is how the next call can tell that the slot is unchanged. The expected numbers
    // fit slots of 50 kHz: 7049999 / 50000 gives 140 and 7050000 / 50000 gives 141. The same d
    // must therefore be passed to all three calls.
    void tunerNetworkOncePerSlot()
    {
        const vnnamespace::vatu_network_t net{0x12, 0x34, 0x03};
        w->paramAdmin->saveAtuNetworkInfo(7050000, &net);
        disp_item_t d = w->dispItem;
        d.vm = 0;
        d.tx = 0;
        // -1 matches neither slot used here, so the first drawing counts as a change and posts.
        d.atuStep = -1;
        d.back = vfo(7000000, 0);
        auto spy = postSpy(w.get());

        d.front = vfo(7049999, 0);
        w->showVfoMemoItems(d);
        QCOMPARE(d.atuStep, 140);
        d.front = vfo(7050000, 0);
        w->showVfoMemoItems(d);
        QCOMPARE(d.atuStep, 141);
        d.front = vfo(7050010, 0);
        w->showVfoMemoItems(d);   // same slot: nothing posted

        // Drawing may post other items too, so only the atuparam posts are counted.
        QList<Post> atu;
        for (const Post& p : posts(*spy))
            if (p.first == "atuparam")
                atu << p;
        QCOMPARE(atu.size(), 2);
        QCOMPARE(atu.at(0).second, QVariant(0u));   // nothing stored for slot 140
        // c, l and the side bit of the stored network.
        QCOMPARE(atu.at(1).second, QVariant(quint32(0x12 | (0x34 << 8) | (1 << 16))));
    }

    // Without the module the frequency goes to the board under the key of the selected VFO, even
    // at 144.3 MHz. With it, 54000000 still goes to the board, and the rows above that expect no
    // frequency post and iqswap 1 instead. lastBefore and lastAfter are the receiver's remembered
    // frequency around the call.
    void frequencyToTheBoard_data()
    {
        QTest::addColumn<int>("wideband");
        QTest::addColumn<int>("vi");
        QTest::addColumn<int>("freq");
        QTest::addColumn<bool>("force");
        QTest::addColumn<qint64>("lastBefore");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("iqswap");
        QTest::addColumn<qint64>("lastAfter");
        QTest::newRow("VFO A") << 0 << 0 << 7074000 << false << qint64(0) << QStringList({"vi", "iqswap", "vfoa:freq"})
                               << 0 << qint64(0);
        QTest::newRow("VFO B") << 0 << 1 << 14074000 << false << qint64(0)
                               << QStringList({"vi", "iqswap", "vfob:freq"}) << 0 << qint64(0);
        QTest::newRow("no module above 54 MHz") << 0 << 0 << 144300000 << false << qint64(0)
                                                << QStringList({"vi", "iqswap", "vfoa:freq"}) << 0 << qint64(0);
        QTest::newRow("module, 6 m band") << 1 << 0 << 50313000 << false << qint64(0)
                                          << QStringList({"vi", "iqswap", "vfoa:freq"}) << 0 << qint64(0);
        QTest::newRow("module, at 54 MHz") << 1 << 0 << 54000000 << false << qint64(0)
                                           << QStringList({"vi", "iqswap", "vfoa:freq"}) << 0 << qint64(0);
        QTest::newRow("module tunes") << 1 << 0 << 144300000 << false << qint64(0) << QStringList({"vi", "iqswap"})
                                      << 1 << qint64(144300000);
        QTest::newRow("module, same frequency") << 1 << 0 << 144300000 << false << qint64(144300000)
                                                << QStringList({"vi", "iqswap"}) << 1 << qint64(144300000);
        // Above the module's range the remembered frequency stays at 144300000, even though the
        // update is forced, and the board still gets no frequency.
        QTest::newRow("module, above its range") << 1 << 0 << 1004000000 << true << qint64(144300000)
                                                 << QStringList({"vi", "iqswap"}) << 1 << qint64(144300000);
    }
    void frequencyToTheBoard()
    {
        QFETCH(int, wideband);
        QFETCH(int, vi);
        QFETCH(int, freq);
        QFETCH(bool, force);
        QFETCH(qint64, lastBefore);
        QFETCH(QStringList, keys);
        QFETCH(int, iqswap);
        QFETCH(qint64, lastAfter);

        VParamAdmin* store = w->paramAdmin;
        // updateVfoFrequency is given only the force flag, so the VFO, its frequency and the
        // module's state must be in place before the call.
        store->setParamItem("wparam", "vi", vi);
        store->setParamItem(vi ? "vfob" : "vfoa", "freq", freq);
        store->widebandReceiverState = wideband;
        w->wbReceiver->lastFrequency = lastBefore;
        // Created after the store is set up, so that only posts from here on are recorded.
        auto spy = postSpy(w.get());
        w->updateVfoFrequency(force);
        // Put back before the checks, because a failing QCOMPARE leaves the function at once and
        // the next row would otherwise start with the module present.
        store->widebandReceiverState = 0;

        // Comparing the whole list fixes both the number and the order of the posts. It also
        // guarantees the two entries read by index below, as each row expects at least vi and
        // iqswap.
        QCOMPARE(postKeys(*spy), keys);
        const QList<Post> p = posts(*spy);
        QCOMPARE(p.at(0).second.toInt(), vi);
        QCOMPARE(p.at(1).second.toInt(), iqswap);
        // A third post exists only in the rows where the board is tuned.
        if (p.size() > 2)
            QCOMPARE(p.at(2).second, QVariant(unsigned(freq)));
        QCOMPARE(w->wbReceiver->lastFrequency, lastAfter);
        store->setParamItem("wparam", "vi", 0);
    }

    // Both offsets are passed in and tx picks the one shown: 0 takes the RIT value, 1 the XIT
    // value. Zero also carries a plus sign.
    void ritXitLabel_data()
    {
        QTest::addColumn<int>("tx");
        QTest::addColumn<int>("rit");
        QTest::addColumn<int>("xit");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("receive") << 0 << 50 << -20 << "RIT" << "+50 Hz";
        QTest::newRow("transmit") << 1 << 50 << -20 << "XIT" << "-20 Hz";
        QTest::newRow("zero") << 0 << 0 << 0 << "RIT" << "+0 Hz";
    }
    void ritXitLabel()
    {
        QFETCH(int, tx);
        QFETCH(int, rit);
        QFETCH(int, xit);
        QFETCH(QString, name);
        QFETCH(QString, value);
        w->dispRitXitLabel(tx, rit, xit);
        // The markup is compared as a whole, so a change of font, size, colour or even spacing in
        // the label's HTML has to be made here too.
        QCOMPARE(w->ui->labelRitXit->text(),
                 "<span style= \"font-family:Ubuntu;font-size:16pt;font-weight:bold;color:#ffffff;\">" + name
                     + "<span style= \"font-family:Ubuntu;font-size:16pt;font-weight:normal;color:#ffffff;\"><br>"
                     + value);
    }

    void infoLabel()
    {
        // A minute is far longer than the test takes, so the label cannot vanish before the second
        // call replaces it.
        w->dispInfoLabel("FIRST", 60000);
        QVERIFY(!w->infoLabel->isHidden());
        QCOMPARE(w->infoLabel->text(), QStringLiteral("FIRST"));
        QVERIFY(w->infoPopup->timer() && w->infoPopup->timer()->isActive());
        QCOMPARE(w->infoPopup->timer()->interval(), 60000);
        // Centred on the window.
        const QRect r = w->infoLabel->geometry();
        // With a label 200 wide in the 800 wide window this gives (800 - 200) / 2 - 1 = 299. The
        // height follows the same rule with 480.
        QCOMPARE(r.x(), (800 - r.width()) / 2 - 1);
        QCOMPARE(r.y(), (480 - r.height()) / 2 - 1);

        // A second call within the time replaces text and time.
        w->dispInfoLabel("A LONGER SECOND TEXT", 50);
        QCOMPARE(w->infoLabel->text(), QStringLiteral("A LONGER SECOND TEXT"));
        QCOMPARE(w->infoPopup->timer()->interval(), 50);
        // The label must be resized to the new text and not keep the width of the first one.
        QVERIFY(w->infoLabel->width() > r.width());
        // QTRY_VERIFY runs the event loop while it waits, which lets the 50 ms timer fire and hide
        // the label.
        QTRY_VERIFY(w->infoLabel->isHidden());
        QVERIFY(!w->infoPopup->timer()->isActive());
    }

    // Asking for an event also removes it, one entry at a time from the front. From {1, 2, 1} the
    // first question for 1 leaves {2, 1}, the second leaves {2}, and the third finds none. Asking
    // for 3 changes nothing.
    void pendingUpdates()
    {
        w->pendingUpdates = {1, 2, 1};
        QVERIFY(!w->hasUpdateEvent(3));
        QVERIFY(w->hasUpdateEvent(1));
        QCOMPARE(w->pendingUpdates, QVector<int>({2, 1}));
        QVERIFY(w->hasUpdateEvent(1));
        QVERIFY(!w->hasUpdateEvent(1));
    }

    // The slots get a raw pointer and a length, so they must copy the data before they return. The
    // test overwrites its buffer right after each call and then looks for the old values in the
    // plots.
    void audioSlotsCopyTheirBuffers()
    {
        // The audio displays are laid out (and sized) with the split scope.
        w->paramAdmin->setParamItem("wparam", "scope_style", 1);
        w->updateScopeLayout(false);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The line gets its size from the layout, which may still be pending once the window is
        // exposed, so the test waits until there is something to write into.
        QTRY_VERIFY(!w->audioScope->inputLine.isEmpty());
        // The window's own capture (started by its delayed start-up at any
        // time while events run) adds its buffers to the plot too: it is
        // held off, and the plot starts empty, so what is checked is what
        // the slots copied.
        const QSignalBlocker captureHeld(w->audioCapture);
        // Cleared only after the capture's signals are blocked; otherwise a buffer could arrive in
        // between and spoil the count of 800 below.
        w->xyPlot->samples.clear();
        std::vector<float> spectrum(512, -60.0f);
        w->slot_audioFFTReady(spectrum.data(), int32_t(spectrum.size()));
        spectrum.assign(512, 0.0f);   // the capture reuses its buffer
        QVERIFY(!w->audioScope->inputLine.isEmpty());
        QCOMPARE(w->audioScope->inputLine.first(), -60.0f);

        std::vector<float> samples(800, 0.25f);
        w->slot_audioSamReady(samples.data(), int32_t(samples.size()));
        samples.assign(800, 0.0f);
        // The exact count shows that the block was added once, and the value 0.25 that it was
        // taken before the buffer was set to zero.
        QCOMPARE(w->xyPlot->samples.size(), 800);
        QCOMPARE(w->xyPlot->samples.last(), 0.25f);

        // Nothing to copy: nothing changes.
        w->slot_audioSamReady(nullptr, 800);
        // The buffer is valid here but the length is 0, the counterpart of the null pointer with a
        // length of 800 above.
        w->slot_audioFFTReady(spectrum.data(), 0);
        QCOMPARE(w->xyPlot->samples.size(), 800);
        w->paramAdmin->setParamItem("wparam", "scope_style", 0);
        w->updateScopeLayout(false);
    }
};

// The class with Q_OBJECT is defined in a source file, so the code moc generates for it has to be
// included after the class, at the end.
KR_TEST_MAIN_GUI(TestMainWidgetVfo)
#include "tst_mainwidgetvfo.moc"
