/*
 * Builds one MainWidget without a running timer and calls its display slot by hand, so a case can
 * say what a given pass must do. Cases write settings into the store or hand the window a made-up
 * report, run one or more passes, then check the posts caught by a signal spy, the widgets and the
 * cached display state. Qt Test runs the slots in the order they are declared, and they share the
 * same window and store. The first case therefore has to stay first, and later ones settle the
 * window with extra passes or put modes and indices back before they end.
 */
#include "mainwidgettest.h"

#include "basecommiic.h"
#include "basecommtypes.h"
#include "mainwidgetform.h"
#include "vbandscope.h"
#include "vdrawscope.h"
#include "vmeter.h"
#include "vparammirror.h"
#include "vtwinfilterwidget.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cstring>

using namespace mwtest;

// The window's display tick driven pass by pass (its timer held still):
// report use, first passes, posts to the board, the baseband's link state,
// knob labels and display settings.
class TestMainWidgetTick : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWidget> w;

    // Calls the timer's slot directly, so each pass is finished when the call returns and no event
    // loop is needed.
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            w->slot_timerUpdate();
    }

    // Posts of one pass.
    QList<Post> tickPosts()
    {
        // The spy lives for this call alone, so posts made earlier, by a slot called directly for
        // instance, are not counted.
        auto spy = postSpy(w.get());
        tick();
        return posts(*spy);
    }

    // Levels are given as positive numbers: an rxlevel of 73 is read back as -73 dBm. The swr
    // argument is in tenths, so the default 10 stands for 1.0 and 15 for 1.5.
    static basecomm_pack report(quint32 status, quint8 rxlevel, quint8 power = 0, quint8 swr = 10)
    {
        basecomm_pack r;
        std::memset(&r, 0, sizeof r);
        // The floor repeats 40 to 46, so a bin's value can be worked out from its index. The
        // display side subtracts 150, which puts the floor between -110 and -104.
        for (int i = 0; i < 512; ++i)
            r.spectrum[i] = quint8(40 + (i % 7));
        // One strong bin in the middle of the 512, at 120 - 150 = -30, gives the scope checks a
        // carrier to find.
        r.spectrum[256] = 120;
        r.status = status;
        r.rxlevel = rxlevel;
        r.fwdpower = power;
        r.swr = swr;
        r.voltage1 = 138;
        r.voltage2 = 80;
        r.battery = 90;
        return r;
    }

    // Runs passes until the warning step has shown its text phase.
    void tickUntilWarningShown()
    {
        // Blinking has five passes with text and five without, so ten passes reach the text from
        // either phase. If no text comes the loop just ends, and the caller's comparison reports
        // it.
        for (int i = 0; i < 10 && w->infoLine->text().isEmpty(); ++i)
            tick();
    }

    // The reference is good only while the window exists, as the store is reached through it.
    VParamAdmin& store() { return *w->paramAdmin; }

private slots:
    void initTestCase()
    {
        w = std::make_unique<MainWidget>();
        // With the timer stopped, a pass cannot slip in between a change and its check.
        w->displayTimer->stop();
        w->resize(800, 480);
    }
    void cleanupTestCase() { w.reset(); }

    // Runs first: the window's first two passes.
    void firstPassZeroesMetersSecondPostsEveryMirroredItem()
    {
        // Values other than zero are planted first; otherwise the zero checks below could hold
        // without the pass having touched the meters.
        w->mainMeter->value = 40;
        w->swrMeter->value = 30;
        QList<Post> first = tickPosts();
        QCOMPARE(w->mainMeter->value, 0);
        QCOMPARE(w->swrMeter->value, 0);
        QVERIFY(first.isEmpty());
        QVERIFY(w->paramMirror.remoteForce);

        // The first pass leaves remoteForce set; this one does the forced mirroring and clears it.
        const QList<Post> second = tickPosts();
        QVERIFY(!w->paramMirror.remoteForce);
        // The mirroring step is the pass's last: 77 items and a "vi" before
        // each of the ten VFO items.
        QVERIFY(second.size() >= 87);
        // Counted from the end because earlier steps of the same pass post too: 77 items plus 10
        // "vi" make 87.
        const QList<Post> mirrored = second.mid(second.size() - 87);
        QStringList expected;
        for (const QString& key : VParamMirror::mirroredKeys()) {
            if (key.startsWith(QLatin1String("vfo")))
                expected << QStringLiteral("vi");
            expected << key;
        }
        QStringList keys;
        for (const Post& p : mirrored)
            keys << p.first;
        QCOMPARE(keys, expected);
        // The list opens with the "vi" that belongs to the first VFO item, so index 0 holds the
        // front VFO index and index 1 the frequency of vfoa.
        QCOMPARE(mirrored.first().second.toInt(), store().paramItem("wparam", "vi").value.toInt());
        QCOMPARE(mirrored.at(1).second.toInt(), store().paramItem("vfoa", "freq").value.toInt());
        // The front VFO's display and the scope span were drawn on the way.
        QCOMPARE(w->dispItem.front.freq, store().vfoFront("freq").value.toInt());
        // More than 87 posts in all shows that steps ahead of the mirroring posted as well.
        QVERIFY(keys.size() == 87 && second.size() > 87);

        // Settled: an unchanged pass posts nothing.
        QVERIFY(tickPosts().isEmpty());
    }

    void changesPostOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("tail");   // the pass's last posts
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<bool>("exact");         // nothing else was posted
        // The unchanged VFO items at the head of the mirror list leave "vi"
        // pending for whichever item is posted next. The volume label
        // redraws and posts the squelch switch first.
        QTest::newRow("rxvol") << "wparam" << "rxvol" << QVariant(17) << QStringList{"sql_enable", "vi", "rxvol"}
                               << QVariantList{QVariant(), 0, 17} << true;
        // Tenths to the nearest, not truncated.
        QTest::newRow("kr 3.2") << "wparam" << "kr" << QVariant(3.2) << QStringList{"vi", "kr"}
                                << QVariantList{0, 32} << true;
        QTest::newRow("txpwr 4.7") << "wparam" << "txpwr" << QVariant(4.7) << QStringList{"vi", "txpwr"}
                                   << QVariantList{0, 47} << true;
        // The row stores 3.0; the 3.04 of its name comes from the 0.04 added at the end of the
        // test, which still rounds to 30 tenths. The preceding row leaves 3.24 behind, so 3.0 is a
        // real change and gets posted.
        QTest::newRow("kr 3.04 is still 30") << "wparam" << "kr" << QVariant(3.0) << QStringList{"vi", "kr"}
                                             << QVariantList{0, 30} << true;
        // A back-VFO frequency redraws the VFO area (and with it the span
        // stage's posts) before the mirror sends it after its "vi".
        QTest::newRow("back vfo freq") << "vfob" << "freq" << QVariant(7030000) << QStringList{"vi", "vfob:freq"}
                                       << QVariantList{0, 7030000} << false;
        // Equaliser points go out signed and unscaled, unlike "kr" and "txpwr", which are sent as
        // tenths.
        QTest::newRow("equaliser point") << "wparam" << "miceq_p3" << QVariant(-4) << QStringList{"vi", "miceq_p3"}
                                         << QVariantList{0, -4} << true;
    }
    void changesPostOnlyWhatChanged()
    {
        QFETCH(QString, group);
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QStringList, tail);
        QFETCH(QVariantList, values);
        QFETCH(bool, exact);
        // The front index is fixed at 0 because the expected "vi" values depend on it, and two
        // passes flush whatever the previous row left to be posted.
        store().setParamItem("wparam", "vi", 0);
        tick(2);
        store().setParamItem(group, name, value);
        const QList<Post> p = tickPosts();
        QStringList got;
        for (const Post& x : p)
            got << x.first;
        QVERIFY2(got.size() >= tail.size(), qPrintable(got.join(',')));
        if (exact)
            QCOMPARE(got, tail);
        // The expected posts are the end of the list: with five posts and a tail of two, base is 3
        // and the values are compared at indices 3 and 4.
        const int base = got.size() - tail.size();
        QCOMPARE(got.mid(base), tail);
        for (int i = 0; i < values.size(); ++i) {
            // An invalid QVariant marks a post whose value is not checked, as with the squelch
            // switch in the "rxvol" row, which depends on other settings.
            if (values.at(i).isValid())
                QCOMPARE(p.at(base + i).second.toInt(), values.at(i).toInt());
        }
        // A value that moves by less than a tenth posts nothing.
        if (name == QLatin1String("kr")) {
            // For 3.2 this stores 3.24, that is 32.4 tenths, which rounds to the 32 already sent.
            store().setParamItem(group, name, value.toDouble() + 0.04);
            QVERIFY(tickPosts().isEmpty());
        }
        QVERIFY(tickPosts().isEmpty());
    }

    void frontVfoIndexChangePostsBothSetsThenMirrors()
    {
        store().setParamItem("wparam", "vi", 0);
        tick(2);
        store().setParamItem("wparam", "vi", 1);
        const QList<Post> p = tickPosts();
        // The order inside each set is agc, pre, att, freq, mode here, while the "ready" handler
        // sends freq and mode first. The mirroring step posts after these twelve, so just the head
        // of the list is compared.
        const QStringList head = {"vi", "vfoa:agc", "vfoa:pre", "vfoa:att", "vfoa:freq", "vfoa:mode",
                                  "vi", "vfob:agc", "vfob:pre", "vfob:att", "vfob:freq", "vfob:mode"};
        QStringList got;
        for (const Post& x : p)
            got << x.first;
        QCOMPARE(got.mid(0, 12), head);
        QCOMPARE(p.at(0).second.toInt(), 1);
        // Both "vi" posts carry the new front index 1; the one ahead of the vfob set does not
        // differ from the one ahead of vfoa.
        QCOMPARE(p.at(6).second.toInt(), 1);
        store().setParamItem("wparam", "vi", 0);
        tick(2);
    }

    void receiveReportDrivesMeterLabelScopeAndCatLine()
    {
        store().setParamItem("wparam", "show_rx_dbm", 1);
        store().setParamItem("wparam", "wf_speed", 0);
        tick(2);
        const int feedsBefore = w->bandScope->samples.size();
        QVERIFY(feedsBefore > 0);
        w->slot_slaveReportMessage(report(0, 73));
        // A second report before the tick used the first is dropped.
        w->slot_slaveReportMessage(report(0, 20));
        // Still -73 and not -20: the first report is held until a pass has used it.
        QCOMPARE(w->baseband->rptLevel, -73.0f);
        tick();
        QCOMPARE(w->infoLine->text(), QStringLiteral("-073dBm"));
        // A level of -73 stands at 50/110 of full scale, cut down to a whole number.
        QCOMPARE(w->mainMeter->value, int(w->mainMeter->maximum * 50 / 110.0f));
        QCOMPARE(w->swrMeter->value, 0);
        QCOMPARE(float(store().smeterDbm), -73.0f);
        const auto mm = std::minmax_element(w->bandScope->samples.begin(), w->bandScope->samples.end());
        // The carrier stands out of the floor, whatever the scope's width.
        QVERIFY(*mm.second - *mm.first > 10.0f && *mm.first < -100.0f);
        QCOMPARE(w->catScopeLine().size(), 475);
        // The last of the 475 points comes from bin 510: 510 % 7 is 6, so the bin holds 46 and the
        // point is 46 - 150 = -104.
        QCOMPARE(w->catScopeLine().at(474), float(40 + 510 % 7) - 150.0f);

        // Without "show_rx_dbm" the line stays empty.
        store().setParamItem("wparam", "show_rx_dbm", 0);
        // The earlier report was used up by the pass, so this one is accepted, and its arrival
        // makes the next pass set the line again.
        w->slot_slaveReportMessage(report(0, 73));
        tick();
        QCOMPARE(w->infoLine->text(), QString());
    }

    void transmitReportDrivesPowerAndSwr()
    {
        QSignalSpy swr(w.get(), &MainWidget::sig_postSwrValue);
        w->slot_slaveReportMessage(report(BasebandStatus::Transmitting, 0, 50, 15));
        tick();
        QCOMPARE(w->dispItem.tx, 1);
        // One report used by one pass gives exactly one SWR signal, carrying 15 tenths as 1.5.
        QCOMPARE(swr.count(), 1);
        QCOMPARE(swr.at(0).at(0).toFloat(), 1.5f);
        // 0.6 x 5 W = 3 W, over 2 W: x 12.5.
        QCOMPARE(w->mainMeter->value, 37);
        QCOMPARE(float(store().txPower), 3.0f);
        QVERIFY(w->ui->labelRxMuteFlag->isHidden());

        // A report without the transmit bit is what returns the window to receive and sets the
        // stored power back to zero.
        w->slot_slaveReportMessage(report(0, 100));
        tick();
        QCOMPARE(w->dispItem.tx, 0);
        QCOMPARE(float(store().txPower), 0.0f);
    }

    void receiveMuteFlagFollowsTheModeFamily_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<quint32>("status");
        QTest::addColumn<bool>("shown");
        // The rows pair each mode family with its own bit and with the other's: mode 2 answers to
        // Muted and ignores MutedFm, while mode 8 answers to MutedFm and mode 9 ignores Muted.
        QTest::newRow("usb, muted") << 2 << quint32(BasebandStatus::Muted) << true;
        QTest::newRow("usb, fm bit") << 2 << quint32(BasebandStatus::MutedFm) << false;
        QTest::newRow("nfm, fm bit") << 8 << quint32(BasebandStatus::MutedFm) << true;
        QTest::newRow("wfm, other bit") << 9 << quint32(BasebandStatus::Muted) << false;
    }
    void receiveMuteFlagFollowsTheModeFamily()
    {
        QFETCH(int, mode);
        QFETCH(quint32, status);
        QFETCH(bool, shown);
        const int old = store().vfoFront("mode").value.toInt();
        // Mode is kept per VFO, so it must be written to the group of whichever VFO is in front.
        store().setParamItem(store().vfoFrontGroup(), "mode", mode);
        w->slot_slaveReportMessage(report(status, 90));
        tick();
        // isHidden() tells the label's own state, whereas isVisible() would also depend on the
        // window being on screen.
        QCOMPARE(!w->ui->labelRxMuteFlag->isHidden(), shown);
        store().setParamItem(store().vfoFrontGroup(), "mode", old);
        // A report with no status bits clears the mute state, so it does not carry over into the
        // next row.
        w->slot_slaveReportMessage(report(0, 90));
        tick();
    }

    void warningLineBlinksInRed()
    {
        // Two bits at once show that the warnings are joined, each ending with its own line break.
        w->slot_slaveReportMessage(report(BasebandStatus::DcInLow | BasebandStatus::PaHighTemp, 90));
        tick();   // the report is taken; the flags stay until the next one
        tickUntilWarningShown();
        QCOMPARE(w->infoLine->text(), QStringLiteral("DCIN TOO LOW!\nPA HIGH TEMP!\n"));
        QCOMPARE(w->infoLine->styleSheet(), VBasebandState::kWarnStyleActive);
        // The text was seen on the first pass of its phase, so five passes later the line is empty
        // and after another five the text is back.
        tick(5);
        QCOMPARE(w->infoLine->text(), QString());
        tick(5);
        QCOMPARE(w->infoLine->text(), QStringLiteral("DCIN TOO LOW!\nPA HIGH TEMP!\n"));

        w->slot_slaveReportMessage(report(0, 90));
        // Six passes are one more than a blink phase, so the style is cleared wherever in the
        // cycle the report arrives.
        tick(6);
        QCOMPARE(w->infoLine->styleSheet(), VBasebandState::kWarnStyleClear);
    }

    void readyPostsVfoSetFiltersAndHostCommandsThenEverything()
    {
        tick(2);
        auto spy = postSpy(w.get());
        // The slot posts during the call itself; no pass is run before the posts are read.
        w->slot_basebandStateChanged(1);
        QStringList keys = postKeys(*spy);
        // Indices 0 to 5 are the vfoa set, 6 to 11 the vfob set, 12 to 14 the lone "vi" posts, 15
        // to 19 the filters, and 20 and 21 the host commands. The checks below use these
        // positions, so an added post shifts them.
        const QStringList expected = {"vi", "vfoa:freq", "vfoa:mode", "vfoa:agc", "vfoa:pre", "vfoa:att",
                                      "vi", "vfob:freq", "vfob:mode", "vfob:agc", "vfob:pre", "vfob:att",
                                      "vi", "vi", "vi",
                                      "filter_ssb", "filter_cw", "filter_am", "filter_nfm", "filter_wfm",
                                      "host_cmd", "host_cmd"};
        QCOMPARE(keys, expected);
        const QList<Post> p = posts(*spy);
        QCOMPARE(p.at(20).second.toUInt(), 0x8003u);
        QCOMPARE(p.at(21).second.toUInt(), 0x8002u);
        QCOMPARE(p.at(12).second.toUInt(), 0u);
        QCOMPARE(p.at(13).second.toUInt(), 1u);
        // The handler just raises the flag; the full list follows on the next pass.
        QVERIFY(w->paramMirror.remoteForce);
        QVERIFY(!w->baseband->basebandLost);

        // The band plan's edges went into the link's calibration block.
        const TRX_CALIBRATE cal = w->baseCommIic->calibrateData();
        // The calibration block counts bands from 0 while this item of the plan has index 1, so
        // band[0] is compared with item 1.
        const VBandMapItem& band160 = store().bandPlan.bandItem(1);
        QCOMPARE(qint64(cal.band[0].low), band160.edge.low);
        QCOMPARE(qint64(cal.band[0].high), band160.edge.high);
        QCOMPARE(qint32(cal.band[0].txen), band160.txEnable ? 1 : 0);

        spy->clear();
        tick();
        // "miceq_en" closes the mirrored list, so finding it once shows that the forced pass ran
        // to its end and was not repeated.
        QVERIFY(postKeys(*spy).count("miceq_en") == 1);
        QVERIFY(postKeys(*spy).size() >= 87);

        // Any other state changes nothing.
        spy->clear();
        w->slot_basebandStateChanged(2);
        QVERIFY(spy->isEmpty());
        // The pass above has already cleared the flag, so a false value here means that state 2
        // did not raise it again.
        QVERIFY(!w->paramMirror.remoteForce);
    }

    void lostBoardShowsDisconnected()
    {
        w->slot_basebandStateChanged(0);
        QVERIFY(w->baseband->basebandLost);
        tickUntilWarningShown();
        QCOMPARE(w->infoLine->text(), QStringLiteral("BASEBAND\nDISCONNECTED"));
        w->slot_basebandStateChanged(1);
        // Besides clearing the warning, these passes use up the forced mirroring that the "ready"
        // state asked for, leaving later cases a settled window.
        tick(6);
        QCOMPARE(w->infoLine->styleSheet(), VBasebandState::kWarnStyleClear);
    }

    void knobCaption_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("caption");
        QTest::newRow("plain") << "VOLUME" << "VOLUME";
        QTest::newRow("eq rx") << "<html>EQ RX<br>700Hz</html>" << "EQ RX 700Hz";
        QTest::newRow("eq wfm") << "<html>EQ WFM<br>12000Hz</html>" << "EQ WFM 12000Hz";
        QTest::newRow("group alone") << "<html>HANDLE MIC<br>GAIN</html>" << "HANDLE MIC GAIN";
        // "AUDIO FFT" contains "AUDIO", so the longer keyword has to be tried first; otherwise
        // this tag would be handled like the "AUDIO SCOPE" one.
        QTest::newRow("audio fft before audio") << "<html>AUDIO FFT<br>REF LEVEL</html>" << "AFFT LEVEL";
        QTest::newRow("audio scope") << "<html>AUDIO<br>SCOPE</html>" << "AUDIO SCOPE";
        QTest::newRow("rf fft span") << "<html>RF FFT<br>SPAN</html>" << "RFFT SPAN";
        // A known group with an unknown second part gives an empty caption, while a tag with no
        // known group comes back unchanged, markup included.
        QTest::newRow("no sub-keyword") << "<html>SCOPE LINE<br>SHADE</html>" << "";
        QTest::newRow("no keyword") << "<html>OTHER</html>" << "<html>OTHER</html>";
        QTest::newRow("case matters") << "<html>eq rx 700Hz</html>" << "<html>eq rx 700Hz</html>";
    }
    void knobCaption()
    {
        QFETCH(QString, tag);
        QFETCH(QString, caption);
        QCOMPARE(MainWidget::knobLabelCaption(tag), caption);
    }

    void knobMenuLabelFollowsKeyAndSteps()
    {
        store().setParamItem("wparam", "rxvol", 12);
        store().mfkKey = QStringLiteral("rxvol");
        tick();
        // The label writes the colour as eight lower-case hex digits, so a packed 0xC80A141E would
        // appear as #c80a141e.
        const QString color = QString::asprintf("#%08x", quint32(store().paramStringColor()));
        auto shown = [this](const char* key) {
            // The angle brackets around the value tie the match to a whole text element: 12 is not
            // found inside 112 or in the colour code.
            return ">" + store().paramItem("wparam", key).valueForDisp() + "<";
        };
        QString text = w->ui->labelMFK->text();
        QVERIFY2(text.contains(color) && text.contains(shown("rxvol")), qPrintable(text));

        // A step elsewhere sets the one-shot flag; the next pass redraws.
        store().setParamItem("wparam", "rxvol", 13);
        // The key stays the same here, so the flag is raised by hand to ask for the redraw, and
        // the pass has to lower it again.
        store().paramChanged = true;
        tick();
        QVERIFY(!store().paramChanged);
        QVERIFY(w->ui->labelMFK->text().contains(shown("rxvol")));

        // "fftdec" in WFM shows the fixed span.
        const int mode = store().vfoFront("mode").value.toInt();
        store().setParamItem(store().vfoFrontGroup(), "mode", 9);
        store().mfkKey = QStringLiteral("fftdec");
        tick();
        QVERIFY(w->ui->labelMFK->text().contains(">384k<"));
        store().setParamItem(store().vfoFrontGroup(), "mode", mode);

        // "vfo:" names the front VFO's item.
        store().mfkKey = QStringLiteral("vfo:mode");
        tick();
        QVERIFY(w->ui->labelMFK->text().contains(">" + store().vfoFront("mode").valueForDisp() + "<"));

        // A key naming no item leaves the label as it was.
        text = w->ui->labelMFK->text();
        store().mfkKey = QStringLiteral("no_such_item");
        tick();
        QCOMPARE(w->ui->labelMFK->text(), text);

        // The label comes back in place of the filter display.
        w->ui->labelMFK->hide();
        w->twinFilterDisplay->show();
        // A delay of 1 costs one pass: the first counts it down with the label still hidden, and
        // the second swaps the label in and hides the filter display.
        w->mfkLabelDelay = 1;
        tick();
        QVERIFY(w->ui->labelMFK->isHidden());
        tick();
        QVERIFY(!w->ui->labelMFK->isHidden());
        QVERIFY(w->twinFilterDisplay->isHidden());
        // Leaves a key that names a real item, in place of the unknown one, for the cases that
        // follow.
        store().mfkKey = QStringLiteral("txpwr");
        tick();
    }

    void volumeLabelAndSquelchSwitch()
    {
        const int mode = store().vfoFront("mode").value.toInt();
        // Mode 2 uses "sqlthr", here 0, so the switch is off. The FM threshold is already 3 and
        // must have no effect until the mode becomes 8.
        store().setParamItem(store().vfoFrontGroup(), "mode", 2);
        store().setParamItem("wparam", "sqlthr", 0);
        store().setParamItem("wparam", "sqlthr_fm", 3);
        store().setParamItem("wparam", "rxvol", 21);
        auto spy = postSpy(w.get());
        tick();
        QList<Post> p = posts(*spy);
        auto sqlEnable = [](const QList<Post>& list) {
            for (const Post& x : list) {
                if (x.first == QLatin1String("sql_enable"))
                    return x.second.toInt();
            }
            // -1 differs from both switch values, so a pass that posts no "sql_enable" fails
            // either comparison.
            return -1;
        };
        QCOMPARE(sqlEnable(p), 0);
        QCOMPARE(w->ui->pushButton_SQL->styleSheet(), w->tagStyle.off);
        QVERIFY(w->ui->labelVolum->text().contains(">21<"));

        // NFM takes the FM threshold: the mode change redraws the label.
        spy->clear();
        store().setParamItem(store().vfoFrontGroup(), "mode", 8);
        tick();
        QCOMPARE(sqlEnable(posts(*spy)), 1);
        QCOMPARE(w->ui->pushButton_SQL->styleSheet(), w->tagStyle.on);
        store().setParamItem(store().vfoFrontGroup(), "mode", mode);
        tick();
    }

    void displaySettingsReachTheScopes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("what");
        QTest::addColumn<double>("expected");
        // The setting is a percentage and the scope takes a fraction, so 0 and 100 must land
        // exactly on the ends 0.0 and 1.0.
        QTest::newRow("ratio at the top") << "scope_ratio" << 100 << "ratio" << 1.0;
        QTest::newRow("ratio at the foot") << "scope_ratio" << 0 << "ratio" << 0.0;
        QTest::newRow("fft ref") << "fftref" << 10 << "curveRef" << 10.0;
        QTest::newRow("wf ref") << "wfref" << -7 << "wfRef" << -7.0;
        QTest::newRow("audio average") << "affftave" << 4 << "audioSmoothing" << 0.65;
        QTest::newRow("audio ref") << "affftref" << -12 << "audioRef" << -12.0;
        QTest::newRow("centre line off") << "bs_cntlnen" << 0 << "centreLine" << 0.0;
        QTest::newRow("centre line on") << "bs_cntlnen" << 1 << "centreLine" << 1.0;
        QTest::newRow("grid") << "scope_ygrid_style" << 1 << "grid" << 1.0;
        QTest::newRow("colour map") << "wf_map" << 3 << "colorMap" << 3.0;
    }
    void displaySettingsReachTheScopes()
    {
        QFETCH(QString, key);
        QFETCH(int, value);
        QFETCH(QString, what);
        QFETCH(double, expected);
        QVERIFY(store().setParamItem("wparam", key, value));
        tick();
        VBandScope* s = w->bandScope;
        // Flags and styles are turned into doubles so that one column of expected values serves
        // them all. A new row needs its "what" spelled like a key here, because value() returns
        // 0.0 for a name it does not find.
        const QMap<QString, double> got = {
            {"ratio", s->spectrumRatio},
            {"curveRef", s->curveRefOffset},
            {"wfRef", s->wfRefOffset},
            {"audioSmoothing", w->audioScope->smoothing},
            {"audioRef", w->audioScope->refOffset},
            {"centreLine", s->showCenterLine ? 1.0 : 0.0},
            {"grid", s->gridStyle},
            {"colorMap", double(s->requestedColorMapName)},
        };
        // The tolerance allows for fractions such as 0.65, which have no exact binary form.
        QVERIFY(qAbs(got.value(what) - expected) < 1e-5);
    }

    void coloursAndLockAndLanguage()
    {
        store().setParamItem("wparam", "bwmarker_color_a", 200);
        store().setParamItem("wparam", "bwmarker_color_r", 10);
        store().setParamItem("wparam", "bwmarker_color_g", 20);
        store().setParamItem("wparam", "bwmarker_color_b", 30);
        tick();
        QCOMPARE(w->bandScope->bandwidthMarker.color, QColor(10, 20, 30, 200));
        // The channels are packed as alpha, red, green, blue: 200 is C8, 10 is 0A, 20 is 14 and 30
        // is 1E. QColor above takes the same numbers with alpha last.
        QCOMPARE(w->dispItem.markerColor, 0xC80A141Eu);

        // A language refresh redraws the lock icon on the same pass.
        w->languageChanged = true;
        // Hidden beforehand, so that the icon showing again proves that the pass redrew it.
        w->ui->pushButton_Lock->hide();
        tick();
        QVERIFY(!w->languageChanged);
        QVERIFY(!w->ui->pushButton_Lock->isHidden());
        QCOMPARE(w->dispItem.lock, store().paramItem("wparam", "lock").value.toInt());
    }

    void factoryHoldHintOnce()
    {
        w->infoLabel->hide();
        w->enterHeld = true;
        w->enterHoldTicks = 0;
        // The hint is due on the 30th pass with the key held: 29 passes show nothing and the next
        // one does.
        tick(29);
        QVERIFY(w->infoLabel->isHidden());
        tick();
        QVERIFY(!w->infoLabel->isHidden());
        QCOMPARE(w->infoLabel->text(), QString::fromUtf8("释放按键进入工厂模式"));
        // The key still counts as held, so the ten further passes show that the hint appears when
        // the count is reached and not on each pass after it.
        w->infoLabel->hide();
        tick(10);
        QVERIFY(w->infoLabel->isHidden());
        w->enterHeld = false;
        w->enterHoldTicks = 0;
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetTick)
#include "tst_mainwidgettick.moc"
