/*
 * Drives one MainWidget through its filter-and-span stage and its scope layout, and compares the
 * display fields and posted values with fixed numbers. The widget is built once on a seeded
 * parameter store and then shared, so settings and cached values carry over from test to test in
 * declaration order. The stage tests write parameters, run the stage through a helper that records
 * its posts and redraw signals, then read the display state. Tests that change the active filter,
 * the tone or the layout put them back, because later tests build on the seeded SSB passbands.
 */
#include "mainwidgettest.h"

#include "mainwidgetform.h"
#include "spectrogramwidget.h"
#include "vbandscope.h"
#include "vdrawscope.h"
#include "vtwinfilterwidget.h"
#include "xyplot.h"

#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace mwtest;

// The filter and span stage of the display tick (twin-filter display, span,
// ticks, band-plan strips, passband marker, the passband word posted to the
// board) and the scope layout.
class TestMainWidgetScope : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWidget> w;

    // Runs the stage once with the given flags; returns the posts it made.
    QList<Post> runStage(bool filterDirty, bool spanDirty, bool* labelDirty = nullptr, int* filterRedraws = nullptr)
    {
        // Both spies must exist before the stage runs, since a signal emitted earlier is not
        // recorded. They are new on each call, so the counts cover this run alone.
        auto spy = postSpy(w.get());
        QSignalSpy redraw(w.get(), &MainWidget::sig_updateFilter);
        // Starts false so that a true result can only come from the stage.
        bool label = false;
        w->updateFilterAndSpan(filterDirty, spanDirty, label);
        if (labelDirty)
            *labelDirty = label;
        if (filterRedraws)
            *filterRedraws = redraw.count();
        return posts(*spy);
    }

    // The frequency is in Hz and the mode is the number used in the span rows: 0 LSB, 1 LSB-DIG, 2
    // USB, 3 USB-DIG, 4 CW, 5 CWR, 6 AM, 7 SAM, 8 NFM, 9 WFM.
    void setFront(int freq, int mode)
    {
        w->paramAdmin->setVfoFront("freq", freq);
        w->paramAdmin->setVfoFront("mode", mode);
    }

private slots:
    void initTestCase()
    {
        // SSB pair 2 with filter 1 at 300..2700 Hz and filter 2 at 200..3000 Hz.
        seedStore([](VParamAdmin& s) {
            s.setParamItem("wparam", "vi", 0);
            s.setParamItem("wparam", "cwtone", 800);
            s.setParamItem("vfoa", "mode", 2);
            s.setTwinFilterGroupIndex(1);   // the selection is written back from the filters
        });
        {
            // The connection has a name of its own, so the default connection is left alone. The
            // enclosing block ends the life of db and q before removeDatabase, as Qt requires; a
            // connection still held by either would be reported as in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "seed");
            db.setDatabaseName(krtest::sysroot() + "/app/vparam.db");
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("UPDATE wparam SET pv='300|2700' WHERE pname='text_ssbflt_2_1'"));
            QVERIFY(q.exec("UPDATE wparam SET pv='200|3000' WHERE pname='text_ssbflt_2_2'"));
            db.close();
        }
        QSqlDatabase::removeDatabase("seed");
        // Built only after both writes, so that it starts from the seeded values. The checks below
        // confirm the two passbands before a test relies on them.
        w = std::make_unique<MainWidget>();
        const vnnamespace::vtwinfilter_t f = w->paramAdmin->filterGroup(2);
        QVERIFY2(f.passband[0] == vnnamespace::vtwinfilter_fp_t(300.0f, 2700.0f)
                     && f.passband[1] == vnnamespace::vtwinfilter_fp_t(200.0f, 3000.0f),
                 qPrintable(f.passBand1() + " " + f.passBand2()));
        QCOMPARE(f.passband[0], vnnamespace::vtwinfilter_fp_t(300.0f, 2700.0f));
        QCOMPARE(f.passband[1], vnnamespace::vtwinfilter_fp_t(200.0f, 3000.0f));
    }
    void cleanupTestCase() { w.reset(); }

    void stripsStayOutsideEveryBand()
    {
        // First run, far below the band plan: the plan has nothing to give
        // and the scope keeps the strips it has.
        const QList<VBandRegionMap> sentinel = {VBandRegionMap(VBandEdge(1, 2), 6)};
        // An empty map would not do here: it could not tell strips that were kept from strips that
        // were cleared.
        w->bandScope->regionMap0 = sentinel;
        w->bandScope->regionMap3 = sentinel;
        setFront(100000, 2);
        runStage(false, true);
        QCOMPARE(w->bandScope->regionMap0, sentinel);
        QCOMPARE(w->bandScope->regionMap3, sentinel);

        // In the 20 m band each strip the plan has replaces the scope's; a
        // strip the band lacks stays as it was.
        const QList<VBandRegionMap> before1 = w->bandScope->regionMap1;
        // Taken before the retune. Maps 1 and 2 hold whatever the scope has by now, while maps 0
        // and 3 still hold the sentinel, so each map has a known fallback.
        const QList<VBandRegionMap> before2 = w->bandScope->regionMap2;
        setFront(14200000, 2);
        runStage(false, true);
        VBandPlan& plan = w->paramAdmin->bandPlan;
        // Gives the result due for one strip. The values come from the plan itself, so the
        // comparisons check the hand-over to the scope and not the band edges.
        auto expect = [&](VBandPlan::RegionProp prop, const QList<VBandRegionMap>& before) {
            const QList<VBandRegionMap> m = plan.regionMap(14200000, prop);
            return m.isEmpty() ? before : m;
        };
        // Without this check the comparisons below could all pass on their fallbacks, with no
        // strip ever replaced.
        QVERIFY(!plan.regionMap(14200000, VBandPlan::Region0).isEmpty());
        QCOMPARE(w->bandScope->regionMap0, expect(VBandPlan::Region0, sentinel));
        QCOMPARE(w->bandScope->regionMap1, expect(VBandPlan::Region1, before1));
        QCOMPARE(w->bandScope->regionMap2, expect(VBandPlan::Region2, before2));
        QCOMPARE(w->bandScope->regionMap3, expect(VBandPlan::Region3, sentinel));
        QCOMPARE(w->bandScope->freqTicks->center, qint64(14200000));
    }

    void twinFilterDisplayAndPassband()
    {
        setFront(14200000, 2);
        // The stage runs below with both flags false, so the redraw and the posts must come from
        // its own comparison with cached values. An emptied name cannot equal the current one.
        w->cachedFilterName.clear();   // as before the first tick
        bool label = false;
        int redraws = 0;
        // The common passband runs from the higher low limit, max(300, 200), to the lower high
        // limit, min(2700, 3000). Both posts carry it as one packed word: 300 * 65536 + 2700 =
        // 19663500.
        const QList<Post> p = runStage(false, false, &label, &redraws);

        QCOMPARE(redraws, 1);
        QVERIFY(label);
        // B2400 is a width in Hz, 2700 - 300. The second filter alone would give 3000 - 200 =
        // 2800.
        QCOMPARE(w->twinFilterDisplay->title, QStringLiteral("FIL2 B2400"));
        QCOMPARE(w->twinFilterDisplay->subtitle, QStringLiteral("FIL2 B2400"));
        QCOMPARE(w->twinFilterDisplay->activeFilter, 0);
        QCOMPARE(w->twinFilterDisplay->minFreq, -1200.0f);   // SSB: the limits as they are
        QCOMPARE(w->twinFilterDisplay->maxFreq, 4200.0f);
        QCOMPARE(w->twinFilterDisplay->filter1, vnnamespace::vtwinfilter_fp_t(300.0f, 2700.0f));
        QCOMPARE(w->twinFilterDisplay->filter2, vnnamespace::vtwinfilter_fp_t(200.0f, 3000.0f));
        QCOMPARE(w->ui->pushButton_frontFilter->text(), QStringLiteral("FIL2"));
        QCOMPARE(w->dispItem.filter1, vnnamespace::vtwinfilter_fp_t(300.0f, 2700.0f));
        QCOMPARE(w->dispItem.filter2, vnnamespace::vtwinfilter_fp_t(200.0f, 3000.0f));

        // The board gets the common passband, 300..2700 Hz.
        QCOMPARE(p, QList<Post>({Post("rx_filter", QVariant(19663500u)), Post("filter_ssb", QVariant(19663500u))}));
        QCOMPARE(w->bandScope->bandwidthMarker.low, qint64(300));
        QCOMPARE(w->bandScope->bandwidthMarker.high, qint64(2700));

        // Nothing changed: nothing is redrawn or posted.
        label = false;
        // The count needs no reset, because runStage overwrites it with that of its own new spy.
        QVERIFY(runStage(false, false, &label, &redraws).isEmpty());
        QVERIFY(!label);
        QCOMPARE(redraws, 0);

        // Editing the second passband is a change of its own.
        w->paramAdmin->setTwinFilterIndex(1);
        // The active index going from 0 to 1 is the only change before this run, and it has to
        // bring exactly one redraw.
        runStage(false, false, &label, &redraws);
        QCOMPARE(redraws, 1);
        QCOMPARE(w->twinFilterDisplay->activeFilter, 1);
        // Makes the first filter active again and lets the stage take note of it, so that the next
        // test does not start with this change pending.
        w->paramAdmin->setTwinFilterIndex(0);
        runStage(false, false);
    }

    // The undivided span is 384000 halved fftdec times. In the CW modes zoom items 2 and 3 divide
    // it by 4 and 8, and the divisor stays at 8 for an item out of range: item 9 gives 384000 / 8
    // = 48000. The other modes keep zoom 1 whatever the item.
    void span_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("fftdec");
        QTest::addColumn<int>("zoomItem");
        QTest::addColumn<int>("span");        // undivided
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("tickSpan");
        // The step is divided by the zoom along with the span: 192000 has a step of 25000, so zoom
        // 4 gives 48000 with a step of 6250.
        QTest::addColumn<int>("tickStep");
        QTest::addColumn<int>("markerLow");
        QTest::addColumn<int>("markerHigh");
        QTest::addColumn<QString>("key");    // empty: only "rx_filter"
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");

        QTest::newRow("USB 192k") << 2 << 1 << 0 << 192000 << 1 << 192000 << 25000 << 300 << 2700 << "filter_ssb"
                                  << 300 << 2700;
        // The marker limits are negated but not swapped, so low (-300) lies above high (-2700).
        // The posted word keeps the positive limits.
        QTest::newRow("LSB mirrors the marker") << 0 << 1 << 0 << 192000 << 1 << 192000 << 25000 << -300 << -2700
                                                << "filter_ssb" << 300 << 2700;
        QTest::newRow("USB-DIG 384k") << 3 << 0 << 0 << 384000 << 1 << 384000 << 50000 << 300 << 2700
                                      << "filter_ssb" << 300 << 2700;
        QTest::newRow("LSB-DIG 96k") << 1 << 2 << 0 << 96000 << 1 << 96000 << 10000 << -300 << -2700
                                     << "filter_ssb" << 300 << 2700;
        QTest::newRow("CW zoom 2") << 4 << 1 << 2 << 192000 << 4 << 48000 << 6250 << -250 << 250 << "filter_cw"
                                   << -250 << 250;
        QTest::newRow("CWR zoom 3") << 5 << 3 << 3 << 48000 << 8 << 6000 << 625 << -250 << 250 << "filter_cw"
                                    << -250 << 250;
        QTest::newRow("CW zoom out of range") << 4 << 0 << 9 << 384000 << 8 << 48000 << 6250 << -250 << 250
                                              << "filter_cw" << -250 << 250;
        QTest::newRow("USB ignores the CW zoom") << 2 << 1 << 3 << 192000 << 1 << 192000 << 25000 << 300 << 2700
                                                 << "filter_ssb" << 300 << 2700;
        QTest::newRow("AM") << 6 << 1 << 0 << 192000 << 1 << 192000 << 25000 << -7500 << 7500 << "filter_am"
                            << -7500 << 7500;
        QTest::newRow("SAM") << 7 << 1 << 0 << 192000 << 1 << 192000 << 25000 << -7500 << 7500 << "filter_am"
                             << -7500 << 7500;
        QTest::newRow("NFM") << 8 << 1 << 0 << 192000 << 1 << 192000 << 25000 << -7500 << 7500 << "filter_nfm"
                             << -7500 << 7500;
        // The stored span still follows fftdec, 384000 / 8 = 48000, while the ticks stay at
        // 384000. The marker is also far wider than the posted passband, 180000 Hz against 16000
        // Hz.
        QTest::newRow("WFM always 384k") << 9 << 3 << 0 << 48000 << 1 << 384000 << 50000 << -90000 << 90000
                                         << "filter_wfm" << -8000 << 8000;
    }
    void span()
    {
        QFETCH(int, mode);
        QFETCH(int, fftdec);
        QFETCH(int, zoomItem);
        QFETCH(int, span);
        QFETCH(int, zoom);
        QFETCH(int, tickSpan);
        QFETCH(int, tickStep);
        QFETCH(int, markerLow);
        QFETCH(int, markerHigh);
        QFETCH(QString, key);
        QFETCH(int, low);
        QFETCH(int, high);

        // The rows share one widget, so each writes its mode, fftdec and zoom item afresh and
        // needs nothing from the row before.
        setFront(7100000, mode);
        w->paramAdmin->setParamItem("wparam", "fftdec", fftdec);
        w->paramAdmin->setParamItem("wparam", "fft_zoom_cw", zoomItem);
        // As the tick does on a change of mode.
        const QList<Post> p = runStage(true, true);

        QCOMPARE(w->scopeSpan, span);
        QCOMPARE(w->scopeZoom, zoom);
        QCOMPARE(w->bandScope->freqTicks->span, qint64(tickSpan));
        QCOMPARE(w->bandScope->freqTicks->step, qint64(tickStep));
        QCOMPARE(w->bandScope->freqTicks->center, qint64(7100000));
        QCOMPARE(w->bandScope->bandwidthMarker.low, qint64(markerLow));
        QCOMPARE(w->bandScope->bandwidthMarker.high, qint64(markerHigh));
        const QVariant word(MainWidget::passbandWord(low, high));
        // The order counts in the comparison: rx_filter comes first, then the key of the mode's
        // family. Both carry the same word, and both are due even if the previous row posted that
        // word too, as with LSB after USB.
        QList<Post> expected = {Post("rx_filter", word)};
        if (!key.isEmpty())
            expected << Post(key, word);
        QCOMPARE(p, expected);
    }

    void changesThatRunTheSpanStage()
    {
        setFront(7100000, 2);
        w->paramAdmin->setParamItem("wparam", "fftdec", 1);
        w->paramAdmin->setParamItem("wparam", "fft_zoom_cw", 0);
        // Brings the stage level with the store. The empty run that follows proves it, so each
        // later pair of posts is due to the one parameter changed just before it.
        runStage(true, true);
        QVERIFY(runStage(false, false).isEmpty());

        w->paramAdmin->setParamItem("wparam", "fftdec", 2);
        QCOMPARE(runStage(false, false).size(), 2);
        QCOMPARE(w->scopeSpan, 96000);

        // USB does not use the CW zoom, yet a change of the stored item still runs the stage and
        // posts again.
        w->paramAdmin->setParamItem("wparam", "fft_zoom_cw", 1);
        QCOMPARE(runStage(false, false).size(), 2);

        // The setting is inverted from its present state, so the write is a change whatever the
        // store began with.
        const bool peak = w->bandScope->fillPeak;
        w->paramAdmin->setParamItem("wparam", "fftpke", peak ? 0 : 1);
        QCOMPARE(runStage(false, false).size(), 2);
        QCOMPARE(w->bandScope->fillPeak, !peak);
    }

    void cwToneShiftsTheCwFilters()
    {
        setFront(7030000, 4);
        runStage(true, true);
        // The filter offset is the tone minus 800: 600 gives -200, and the return to 800 below
        // gives 0.
        w->paramAdmin->setParamItem("wparam", "cwtone", 600);
        int redraws = 0;
        const QList<Post> p = runStage(false, false, nullptr, &redraws);
        QCOMPARE(w->paramAdmin->filterGroup(4).offset, -200.0f);
        QCOMPARE(redraws, 1);
        QCOMPARE(p.size(), 2);
        // CW: the display runs 600 Hz beyond the limits.
        const vnnamespace::vtwinfilter_t f = w->paramAdmin->twinFilter();
        // The margin on each side equals the tone, unlike SSB, where the limits are shown without
        // one.
        QCOMPARE(w->twinFilterDisplay->minFreq, f.limits.lo - 600.0f);
        QCOMPARE(w->twinFilterDisplay->maxFreq, f.limits.hi + 600.0f);
        w->paramAdmin->setParamItem("wparam", "cwtone", 800);
        runStage(false, false);
        QCOMPARE(w->paramAdmin->filterGroup(4).offset, 0.0f);
        // Returns to USB with the tone already back at 800, so later tests do not start from
        // shifted CW filters.
        setFront(7100000, 2);
        runStage(true, true);
    }

    void filterGroupPostsEveryFamily()
    {
        auto spy = postSpy(w.get());
        // This call posts no rx_filter, and it covers the five families rather than only that of
        // the front mode.
        w->updateFilterGroup();
        QCOMPARE(postKeys(*spy), QStringList({"filter_ssb", "filter_cw", "filter_am", "filter_nfm", "filter_wfm"}));
        // The SSB family's selected pair is pair 2, 300..2700 and 200..3000 Hz.
        QCOMPARE(spy->at(0).at(1), QVariant(19663500u));
        // Index 4 is filter_wfm by the order checked above, and argument 1 of the signal is the
        // value.
        QCOMPARE(spy->at(4).at(1), QVariant(MainWidget::passbandWord(-8000, 8000)));
    }

    // The order of the rows matters: they share the widget, so the rows named after 3-D check that
    // the previous layout is fully undone. A row run alone does not test that change.
    void layout_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("view3d");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("scope");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("view3dShown");
        QTest::addColumn<bool>("curve");

        QTest::newRow("band scope") << 0 << 0 << false << QRect(0, 176, 800, 250) << QRect(0, 176, 800, 250)
                                    << false << false << true;
        QTest::newRow("band and audio") << 1 << 0 << false << QRect(0, 176, 600, 250) << QRect(0, 176, 600, 250)
                                        << true << false << true;
        // The 3-D view takes 220 of the 250 pixels in height, and the band scope keeps the 30
        // below it: 176 + 220 = 396, and 396 + 30 = 426, the same bottom edge as 176 + 250.
        QTest::newRow("3-D") << 0 << 1 << false << QRect(0, 176, 800, 220) << QRect(0, 396, 800, 30) << false
                             << true << false;
        QTest::newRow("after 3-D, band and audio") << 1 << 0 << false << QRect(0, 176, 600, 250)
                                                   << QRect(0, 176, 600, 250) << true << false << true;
        QTest::newRow("3-D again") << 0 << 1 << false << QRect(0, 176, 800, 220) << QRect(0, 396, 800, 30) << false
                                   << true << false;
        QTest::newRow("after 3-D, band scope") << 0 << 0 << false << QRect(0, 176, 800, 250)
                                               << QRect(0, 176, 800, 250) << false << false << true;
        QTest::newRow("audio wins over 3-D") << 1 << 1 << false << QRect(0, 176, 600, 250)
                                             << QRect(0, 176, 600, 250) << true << false << true;
        // Compact overrides both settings: audio and 3-D are asked for but neither is shown. The
        // area keeps its full 250 pixels while the band scope takes only the top 87.
        QTest::newRow("compact") << 1 << 1 << true << QRect(0, 176, 800, 250) << QRect(0, 176, 800, 87) << false
                                 << false << true;
    }
    void layout()
    {
        QFETCH(int, style);
        QFETCH(int, view3d);
        QFETCH(bool, compact);
        QFETCH(QRect, area);
        QFETCH(QRect, scope);
        QFETCH(bool, audio);
        QFETCH(bool, view3dShown);
        QFETCH(bool, curve);

        w->paramAdmin->setParamItem("wparam", "scope_style", style);
        w->paramAdmin->setParamItem("wparam", "bandscope_3d", view3d);
        w->paramAdmin->setParamItem("wparam", "fftave", 4);
        w->updateScopeLayout(compact);

        QCOMPARE(w->scopeRect, area);
        QCOMPARE(w->bandScope->geometry(), scope);
        // isHidden reads the widget's own hidden state. isVisible would also need its parent
        // window to be on screen.
        QVERIFY(!w->bandScope->isHidden());
        QCOMPARE(!w->audioScope->isHidden(), audio);
        QCOMPARE(!w->xyPlot->isHidden(), audio);
        QCOMPARE(!w->spectrogram->isHidden(), view3dShown);
        if (view3dShown) {
            QCOMPARE(w->spectrogram->geometry(), area);
            // Under the 3-D view the band scope is only a narrow strip, so grid and waterfall are
            // off, as is the curve checked below.
            QVERIFY(!w->bandScope->showGrid && !w->bandScope->showWaterfall);
        }
        QCOMPARE(w->bandScope->showCurve, curve);
        // With fftave at 4 this is about 0.308 + 0.167 = 0.474, the same in every layout. QCOMPARE
        // compares floats with a tolerance.
        QCOMPARE(w->bandScope->averaging, 4.0f / 13.0f + 0.16666669f);
    }

    // Qt Test gives this name no special role. It runs as an ordinary test because it is a private
    // slot, and it comes last by its place in the class.
    void cleanupLayout()
    {
        w->paramAdmin->setParamItem("wparam", "scope_style", 0);
        w->paramAdmin->setParamItem("wparam", "bandscope_3d", 0);
        w->updateScopeLayout(false);
        QCOMPARE(w->scopeRect, QRect(0, 176, 800, 250));
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetScope)
#include "tst_mainwidgetscope.moc"
