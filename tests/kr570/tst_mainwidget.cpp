/*
 * Builds real main windows and compares their members with the values, positions and posts
 * expected of them. The constructor reads the stored settings and starts three worker threads, and
 * the destructor stops and joins them, so settings are seeded before a window is made, and a block
 * or a reset() ends it at a chosen point. The worker trace, the codec queue, the store and the
 * files under the test's system root outlive a window. cleanup() resets the first two, and the
 * cases that change the language or vavided.conf put them back.
 */
#include "mainwidgettest.h"

#include "basecomm.h"
#include "basecommiic.h"
#include "mainwidgetform.h"
#include "spectrogramwidget.h"
#include "vbandscope.h"
#include "vdrawscope.h"
#include "vmeter.h"
#include "vradioinputdev.h"
#include "vtwinfilterwidget.h"
#include "vvfofreqwidget.h"
#include "vvfofrequencywidget.h"
#include "xyplot.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>

using namespace mwtest;

// Construction and wiring of the main window: the widgets it lays out, the
// start values it leaves, the order in which it starts and stops the three
// workers, the parameter set the board gets first, the manufacturing file
// and the language.
class TestMainWidget : public QObject
{
    Q_OBJECT

    struct Geometry
    {
        const char* name;
        QRect rect;        // empty: position only (size from the form)
        // Compared with isHidden(), which speaks of the widget itself: a child of a window not
        // shown yet is not visible, but it is not hidden either.
        bool hidden;
        const char* styleHas;
    };

private slots:
    void cleanup()
    {
        // The trace is static, and the cases' lambdas write to their own local lists by reference.
        // Left set, it would make the next window write to a list that is gone.
        MainWidget::setWorkerTrace(nullptr);
        // The case's windows' mixer lines not run yet: nobody waits for them.
        VCommandQueue::codec()->cancel();
    }

    void layoutOfNamedWidgets()
    {
        MainWidget w;
        const VVFOFrequencyWidget* fd = w.frontFreqDisplay;
        // The rows beside and below the front display are placed by its size, so the expected
        // rectangles are worked out from the live widget; an empty size would make them
        // meaningless.
        QVERIFY(fd->totalWidth > 0 && fd->totalHeight > 0);
        const int x = 121;   // right edge of the volume label + 21
        const int rowTop = 35 + fd->totalHeight + 5;
        // x + totalWidth - 1 is the last pixel column of the display, and the status row starts 2
        // further on. With a width of 374 that is 121 + 374 - 1 + 2 = 496, which leaves 800 - 496
        // = 304 for the row.
        const int statusLeft = x + fd->totalWidth - 1 + 2;

        const Geometry table[] = {
            {"horizontalLayoutWidget", QRect(4, 428, 791, 51), false, ""},
            {"labelVolum", QRect(0, 35, 101, 55), false, "rgb(100,100,80)"},
            {"labelMFK", QRect(0, 105, 101, 55), false, "border-left:3px solid white"},
            {"horizontalLayoutWidget_3", QRect(x, rowTop, fd->totalWidth, 25), false, ""},
            {"frameBackVFO", QRect(525, 35, 145, 64), false, "border-radius:5px"},
            {"pushButton_backVI", QRect(530, 72, 23, 23), false, "2px solid black"},
            {"pushButton_backMode", QRect(563, 72, 91, 21), false, "color:white"},
            {"labelTime", QRect(675, 35, 123, 64), false, "1px solid white"},
            {"labelRitXit", QRect(675, 103, 123, 64), false, "1px solid white"},
            {"horizontalLayoutWidget_2", QRect(x, 2, fd->totalWidth, 30), false, ""},
            {"horizontalLayoutWidget_4", QRect(statusLeft, 2, 800 - statusLeft, 25), false, ""},
            {"labelRxMuteFlag", QRect(3, 5, 55, 23), true, "rgb(0,255,0)"},
            {"labelFullbandTxe", QRect(63, 5, 47, 23), true, "2px solid red"},
            {"pushButton_WfServer", QRect(), true, "rgb(0,100,255)"},
            {"pushButton_WBR", QRect(), true, "rgb(0,100,255)"},
            {"pushButton_WiFi", QRect(), true, "transparent"},
            {"pushButton_USB", QRect(), true, "transparent"},
            {"pushButton_Bluetooth", QRect(), true, "rgb(0,100,255)"},
            {"pushButton_Battery", QRect(), true, "transparent"},
            {"pushButton_SP", QRect(), true, "transparent"},
            {"pushButton_Lock", QRect(), true, "transparent"},
            {"pushButton_Charge", QRect(), false, "transparent"},
            {"pushButton_F1", QRect(), false, "rgb(30,30,30)"},
            {"pushButton_F2", QRect(), false, "rgb(30,30,30)"},
            {"pushButton_F3", QRect(), false, "rgb(30,30,30)"},
            {"pushButton_F4", QRect(), false, "rgb(30,30,30)"},
            {"pushButton_F5", QRect(), false, "rgb(30,30,30)"},
            {"pushButton_SPL", QRect(), false, "background-color:white"},
            {"pushButton_ATU", QRect(), false, "background-color:white"},
            {"pushButton_SQL", QRect(), false, "dotted"},
            {"pushButton_NB", QRect(), false, "color:black"},
            {"pushButton_NR", QRect(), false, "color:black"},
            {"pushButton_DNF", QRect(), false, "color:black"},
            {"pushButton_frontVI", QRect(), false, "rgb(0,200,255)"},
            {"pushButton_PRE", QRect(), false, "transparent"},
            {"pushButton_ATT", QRect(), false, "transparent"},
            {"pushButton_frontMode", QRect(), false, "transparent"},
            {"pushButton_frontFilter", QRect(), false, "transparent"},
            {"pushButton_frontAGC", QRect(), false, "#ffff00"},
        };
        for (const Geometry& g : table) {
            QWidget* widget = w.findChild<QWidget*>(QString::fromLatin1(g.name));
            QVERIFY2(widget, g.name);
            if (!g.rect.isNull())
                QVERIFY2(widget->geometry() == g.rect,
                         qPrintable(QStringLiteral("%1: %2,%3 %4x%5").arg(g.name).arg(widget->x()).arg(widget->y())
                                        .arg(widget->width()).arg(widget->height())));
            QVERIFY2(widget->isHidden() == g.hidden, g.name);
            QVERIFY2(widget->styleSheet().contains(QLatin1String(g.styleHas)), g.name);
        }

        // Icon glyphs of the status row.
        QCOMPARE(w.ui->pushButton_WiFi->text(), QString(QChar(0xF1EB)));
        QCOMPARE(w.ui->pushButton_USB->text(), QString(QChar(0xF287)));
        QCOMPARE(w.ui->pushButton_Bluetooth->text(), QString(QChar(0xF293)));
        QCOMPARE(w.ui->pushButton_SP->text(), QString(QChar(0xF028)));
        QCOMPARE(w.ui->pushButton_Lock->text(), QStringLiteral(" "));
        QCOMPARE(w.ui->pushButton_Charge->text(), QString());
        QCOMPARE(w.ui->labelMFK->alignment(), Qt::AlignCenter);
        QCOMPARE(w.ui->labelVolum->alignment(), Qt::AlignCenter);

        // Shown, the rows lay their buttons out inside themselves. (The
        // language change that follows construction puts the form's texts
        // back; the ticks redraw what is shown.)
        w.show();
        // Layouts place their children when the window is shown, so the button positions are read
        // after the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // geometry() is relative to the parent, so each button is compared with row->rect(), which
        // starts at 0,0, and not with the row's place in the window.
        for (QWidget* row : {w.ui->horizontalLayoutWidget, w.ui->horizontalLayoutWidget_2, w.ui->horizontalLayoutWidget_3})
            for (QPushButton* b : row->findChildren<QPushButton*>())
                QVERIFY2(row->rect().contains(b->geometry()), qPrintable(b->objectName()));
    }

    void displayWidgetsAndMeters()
    {
        MainWidget w;
        QCOMPARE(w.size(), QSize(800, 480));
        QCOMPARE(w.scopeRect, QRect(0, 176, 800, 250));   // stored scope style 0: whole width
        // The band scope and the lower of the two plots end on the same line: 176 + 250 = 426 and
        // 302 + 124 = 426. The plots lie over the scope's right part and stay hidden while it has
        // the whole width.
        QCOMPARE(w.audioScopeRect, QRect(600, 176, 199, 124));
        QCOMPARE(w.bigFreqRect, QRect(121, 35, 374, 53));
        QCOMPARE(w.backVfoRect, QRect(525, 35, 145, 64));

        QCOMPARE(w.bandScope->geometry(), QRect(0, 176, 800, 250));
        QVERIFY(!w.bandScope->isHidden());
        QVERIFY(w.spectrogram->isHidden());
        QCOMPARE(w.audioScope->geometry(), QRect(600, 176, 199, 124));
        QVERIFY(w.audioScope->isHidden());
        QCOMPARE(w.audioScope->divisions, 8.0f);
        QCOMPARE(w.audioScope->dbPerDiv, 5.0f);
        QCOMPARE(w.audioScope->refLevel, -20.0f);
        QCOMPARE(w.audioScope->sampleRate, 16000.0f);
        QCOMPARE(w.xyPlot->geometry(), QRect(600, 302, 199, 124));
        QVERIFY(w.xyPlot->isHidden());

        // The two scope labels belong to the band scope.
        for (QLabel* l : {w.infoLine, w.decodeLine}) {
            // As children of the band scope the labels hide and move with it, and their rectangles
            // count from its corner.
            QCOMPARE(l->parentWidget(), static_cast<QWidget*>(w.bandScope));
            QCOMPARE(l->alignment(), Qt::AlignLeft | Qt::AlignTop);
            QCOMPARE(l->font().family(), QStringLiteral("Ununtu"));
            QCOMPARE(l->text(), QString());
        }
        QCOMPARE(w.infoLine->objectName(), QStringLiteral("bandScopeLabel_1"));
        // In window coordinates this is y 176 + 25 = 201 down to 261, just above the text box that
        // starts at 263.
        QCOMPARE(w.infoLine->geometry(), QRect(10, 25, 200, 60));
        QVERIFY(w.infoLine->styleSheet().contains("rgb(0,255,0)"));
        QCOMPARE(w.decodeLine->objectName(), QStringLiteral("decodeText"));
        QCOMPARE(w.decodeLine->geometry(), QRect(10, 205, 640, 60));

        // Front display hidden at first, memory label over it.
        QVERIFY(w.frontFreqDisplay->hidden);
        QCOMPARE(w.frontFreqDisplay->posX, 121);
        QCOMPARE(w.frontFreqDisplay->posY, 35);
        QCOMPARE(w.frontFreqDisplay->spacing, 5);
        QVERIFY(w.memoLabel->isHidden());
        QCOMPARE(w.memoLabel->geometry(),
                 QRect(121, 35, w.frontFreqDisplay->totalWidth, w.frontFreqDisplay->totalHeight));
        QCOMPARE(w.bigFreqDisplay->geometry(), w.bigFreqRect);
        QCOMPARE(w.backFreqLabel->geometry(), QRect(530, 40, 140, 22));

        // Meters: the level bar stays hidden, the needles are shown.
        const QRect row = w.ui->horizontalLayoutWidget_3->geometry();
        // QRect::bottom() is the last pixel row inside the rectangle, so + 1 puts the meter
        // directly under the row widget. It starts 5 pixels further left.
        QCOMPARE(w.meterRect, QRect(row.x() - 5, row.bottom() + 1, 250, 58));
        QCOMPARE(w.mainMeter->geometry(), w.meterRect);
        QVERIFY(!w.mainMeter->isHidden());
        QCOMPARE(w.mainMeter->topTicks.size(), 8);
        QCOMPARE(w.mainMeter->bottomTicks.size(), 5);
        QCOMPARE(w.mainMeter->topTicks.last().text, QStringLiteral("+60dB"));
        QCOMPARE(w.mainMeter->topTicks.first().text, QString(QChar(0x00B7)) + QStringLiteral(" 1"));
        QCOMPARE(w.mainMeter->bottomTicks.last().text, QStringLiteral("8W"));
        QCOMPARE(w.mainMeter->title, QStringLiteral("S\nPo"));
        QCOMPARE(w.mainMeter->onColor, 0x0064FFu);
        QCOMPARE(w.mainMeter->offColor, 0x3F3F3Fu);
        QCOMPARE(w.mainMeter->maximum, 100);
        // right() is the last column of the main meter, so + 11 leaves a gap of 10 pixels.
        QCOMPARE(w.swrMeter->geometry(), QRect(w.meterRect.right() + 11, w.meterRect.top(), 120, 58));
        QCOMPARE(w.swrMeter->topTicks.size(), 5);
        QCOMPARE(w.swrMeter->bottomTicks.size(), 5);
        QCOMPARE(w.swrMeter->bottomTicks.last().text, QStringLiteral(">5"));
        QCOMPARE(w.swrMeter->bottomTicks.last().color, QColor(Qt::red));
        QCOMPARE(w.barTicksS.size(), 11);
        QCOMPARE(w.barLabelsS.at(10), QStringLiteral("+60"));
        QCOMPARE(w.barLabelsPower.at(10), QStringLiteral("10"));

        // Twin-filter display under the back-VFO frame.
        QCOMPARE(w.twinFilterDisplay->geometry(), QRect(525, 103, 145, 64));
        QVERIFY(!w.twinFilterDisplay->showIndex && !w.twinFilterDisplay->showEdges && !w.twinFilterDisplay->showTitle);
        const vnnamespace::vtwinfilter_t f = w.paramAdmin->twinFilter();
        // The display reaches 600 beyond the filter's limits on both sides: limits of 0 and 4000
        // would give -600 to 4600.
        QCOMPARE(w.twinFilterDisplay->minFreq, f.limits.lo - 600.0f);
        QCOMPARE(w.twinFilterDisplay->maxFreq, f.limits.hi + 600.0f);
        QCOMPARE(w.twinFilterDisplay->title, f.name);

        QVERIFY(w.infoLabel->isHidden());
        QVERIFY(w.infoLabel->styleSheet().contains("rgba(0,190,255,180)"));
        // Under the scope's info line, so neither covers the other.
        QCOMPARE(w.ft8TextBox->geometry(), QRect(80, 263, 510, 158));
        QVERIFY(w.ft8TextBox->isHidden() && w.ft8TextBox->isReadOnly());
        QCOMPARE(w.ft8TextBox->document()->maximumBlockCount(), 50);
        QCOMPARE(w.ft8TextBox->lineWrapMode(), QTextEdit::NoWrap);
    }

    // The event loop does not run between construction and these checks, so the timers are active
    // but no tick has changed the values yet.
    void startValues()
    {
        MainWidget w;
        // Caches that no stored value takes, so the first full tick redraws.
        QCOMPARE(w.dispItem.fftdec, 2147483647);
        QCOMPARE(w.dispItem.cwtone, 2147483647);
        QCOMPARE(w.dispItem.wf_map, -1);
        QCOMPARE(w.dispItem.atuStep, -1);
        QCOMPARE(w.dispItem.atuTuning, 0);
        QCOMPARE(w.dispItem.front.freq, -1);
        QCOMPARE(w.dispItem.vi, -1);
        QCOMPARE(w.dispItem.filter1, vnnamespace::vtwinfilter_fp_t(300.0f, 3000.0f));
        QCOMPARE(w.cachedEditIndex, -1);
        QVERIFY(w.cachedFilterName.isEmpty());
        // The span is the stored "fftdec" one (192 kHz), never 0.
        QCOMPARE(w.scopeSpan, 192000);
        QCOMPARE(w.scopeZoom, 1);
        QVERIFY(w.baseband->reportFree && w.meterReset && w.paramMirror.remoteForce);
        QCOMPARE(w.baseband->rptSwr, 1.0f);
        QCOMPARE(w.baseband->rptVolt1, 13.8f);
        QCOMPARE(w.baseband->rptBattery, 100);
        QCOMPARE(w.clockTick->backlightWritten, 2147483647);
        QCOMPARE(w.pendingUpdates, QVector<int>{1});
        QCOMPARE(w.enterHoldLimit, 30);
        QCOMPARE(w.receiverSwitch->lastState(), -1);

        QCOMPARE(w.buttonMaps.size(), 5);
        // Keys and buttons are matched by index with each other and with buttonMaps, so a new tag
        // needs an entry in both lists at the same place, a new count and a new loop limit.
        const QStringList tagKeys = {"nre", "nbe", "atue", "sple", "dnfe"};
        const QList<QPushButton*> tagButtons = {w.ui->pushButton_NR, w.ui->pushButton_NB, w.ui->pushButton_ATU,
                                                w.ui->pushButton_SPL, w.ui->pushButton_DNF};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(w.buttonMaps.at(i).key, tagKeys.at(i));
            QCOMPARE(w.buttonMaps.at(i).button, tagButtons.at(i));
            QCOMPARE(w.buttonMaps.at(i).last, -1);
        }
        QVERIFY(!w.tagStyle.on.isEmpty() && !w.tagStyle.off.isEmpty() && w.tagStyle.on != w.tagStyle.off);

        const QVector<remote_item_t>& remoteItems = w.paramMirror.remoteItems;
        QCOMPARE(remoteItems.size(), 77);
        QCOMPARE(remoteItems.first().key, QStringLiteral("vfoa:freq"));
        QCOMPARE(remoteItems.at(10).key, QStringLiteral("sple"));
        QCOMPARE(remoteItems.last().key, QStringLiteral("miceq_en"));
        int equaliser = 0;
        for (const remote_item_t& r : remoteItems) {
            // Anchored at the end but not at the start, so a prefix before eq matches too: a key
            // ending in eq_p1 or eqwfm_p5 is counted, miceq_en is not. These fifteen start from
            // -99, the others from -1.
            if (r.key.contains(QRegularExpression("eq(wfm)?_p[1-5]$"))) {
                ++equaliser;
                QCOMPARE(r.last, -99);
            } else {
                QCOMPARE(r.last, -1);
            }
        }
        QCOMPARE(equaliser, 15);

        QVERIFY(w.displayTimer->isActive());
        QCOMPARE(w.displayTimer->interval(), 30);
        QVERIFY(w.clockTimer->isActive());
        QCOMPARE(w.clockTimer->interval(), 1000);
        QVERIFY(w.delayInitTimer && w.delayInitTimer->isActive());
        QCOMPARE(w.delayInitTimer->interval(), 5000);
        QVERIFY(!w.spareThread.isRunning());
        QVERIFY(w.wbReceiver != nullptr);
    }

    void workersStartAndStopInOrder()
    {
        QStringList steps;
        MainWidget::setWorkerTrace([&](const MainWidget&, const QString& step) { steps << step; });
        auto w = std::make_unique<MainWidget>();
        // Each worker is created, moved and started in full before the next is begun. The
        // parameter link gets its initial set between the move and the thread start, so the set is
        // queued before the worker can run.
        QCOMPARE(steps, QStringList({
                            "report: created", "report: moved", "report: thread started", "report: start emitted",
                            "param: created", "param: moved", "param: initial set posted", "param: thread started",
                            "param: start emitted", "input: created", "input: moved", "input: thread started",
                            "input: start emitted"}));

        // Each worker lives in its own thread, without a parent.
        QPointer<BaseComm> report = w->baseComm;
        // A QPointer turns null when its object is deleted, which lets the last check see that the
        // workers are gone. A plain pointer would keep the old address.
        QPointer<BaseCommIIC> param = w->baseCommIic;
        QPointer<VRadioInputDev> input = w->inputDevice;
        QVERIFY(report && param && input);
        QCOMPARE(report->thread(), &w->reportThread);
        QCOMPARE(param->thread(), &w->paramThread);
        QCOMPARE(input->thread(), &w->inputThread);
        // An object with a parent cannot be moved to another thread, so a parent at that point
        // would have left the worker in the GUI thread.
        QVERIFY(!report->parent() && !param->parent() && !input->parent());
        QVERIFY(w->reportThread.isRunning() && w->paramThread.isRunning() && w->inputThread.isRunning());

        steps.clear();
        // Runs the destructor, which has joined all three threads when it returns, so the pointers
        // can be checked at once.
        w.reset();
        QCOMPARE(steps, QStringList({"report: stopped", "report: joined", "param: stopped", "param: joined",
                                     "input: stopped", "input: joined"}));
        // Each worker was deleted when its thread finished.
        QVERIFY(!report && !param && !input);
    }

    void threadsStartAndJoinOneAfterTheOther()
    {
        // Which worker threads run at each start and join: upper case running.
        QStringList states;
        // The trace is called while the constructor or destructor is still at work, so it gets the
        // window as an argument; w in the block below cannot be named here.
        MainWidget::setWorkerTrace([&](const MainWidget& w, const QString& step) {
            if (step.endsWith(": thread started") || step.endsWith(": joined"))
                states << QStringLiteral("%1 %2%3%4")
                              .arg(step)
                              .arg(w.reportThread.isRunning() ? "R" : "r")
                              .arg(w.paramThread.isRunning() ? "P" : "p")
                              .arg(w.inputThread.isRunning() ? "I" : "i");
        });
        { MainWidget w; }
        // The letters stand for reports, parameters and input: Rpi, RPi, RPI going up, then rPI,
        // rpI, rpi going down. One letter changes at a time, so each join is over while the later
        // threads still run.
        QCOMPARE(states, QStringList({"report: thread started Rpi", "param: thread started RPi",
                                      "input: thread started RPI", "report: joined rPI", "param: joined rpI",
                                      "input: joined rpi"}));
    }

    void initialParameterSet()
    {
        // The window reads the store while it is built, so the values come first. The two VFOs get
        // different ones, so a swap would show.
        seedStore([](VParamAdmin& s) {
            s.setParamItem("wparam", "vi", 1);
            s.setParamItem("vfoa", "freq", 7074000);
            s.setParamItem("vfoa", "mode", 2);
            s.setParamItem("vfob", "freq", 14074000);
            s.setParamItem("vfob", "mode", 3);
        });
        MainWidget w;
        // Without a board the worker never gets past connecting, so its queue
        // holds just the set the constructor posted (the link drops "cmd").
        QCOMPARE(w.baseCommIic->queuedCount(), 27);
        // The spy is attached to a finished window and so has missed the constructor's posts; the
        // set is posted a second time for it. It has 28 entries, one more than the queue held,
        // because cmd is not queued.
        auto spy = postSpy(&w);
        w.postInitialParameters();
        const QList<Post> p = posts(*spy);
        const QStringList keys = postKeys(*spy);
        QCOMPARE(keys, QStringList({"vi", "vfoa:freq", "vfoa:mode", "vfoa:agc", "vfoa:pre", "vfoa:att",
                                    "vi", "vfob:freq", "vfob:mode", "vfob:agc", "vfob:pre", "vfob:att",
                                    "vi", "vi", "vi", "rece", "mtx", "swrt", "cal", "iptt", "civptt", "iqswap",
                                    "filter_ssb", "filter_cw", "filter_am", "filter_nfm", "filter_wfm", "cmd"}));
        QCOMPARE(p.at(0).second.toInt(), 1);
        QCOMPARE(p.at(1).second.toInt(), 7074000);
        QCOMPARE(p.at(2).second.toInt(), 2);
        QCOMPARE(p.at(7).second.toInt(), 14074000);
        QCOMPARE(p.at(8).second.toInt(), 3);
        // After both VFO groups vi goes out as 0 and as 1, and then with the value seeded above,
        // which is the one that stays.
        QCOMPARE(p.at(12).second, QVariant(0u));
        QCOMPARE(p.at(13).second, QVariant(1u));
        QCOMPARE(p.at(14).second.toInt(), 1);
        for (int i = 15; i <= 21; ++i)
            QCOMPARE(p.at(i).second, QVariant(0));
        // The common passband of each family's selected pair.
        const int modes[] = {0, 4, 6, 8, 9};
        // modes holds one mode number for each family, in the order of the filter keys, so entry
        // 22 + i belongs to modes[i]: i = 1 is mode 4 and filter_cw at 23.
        for (int i = 0; i < 5; ++i) {
            const vnnamespace::vtwinfilter_t f = w.paramAdmin->filterGroup(modes[i]);
            // The part both filters pass runs from the higher low edge to the lower high edge: 200
            // to 2700 with 300 to 3000 gives 300 to 2700.
            const int lo = int(std::max(f.passband[0].lo, f.passband[1].lo));
            const int hi = int(std::min(f.passband[0].hi, f.passband[1].hi));
            QCOMPARE(p.at(22 + i).second, QVariant(MainWidget::passbandWord(lo, hi)));
        }
        QCOMPARE(p.at(23).second, QVariant(MainWidget::passbandWord(-250, 250)));   // CW pair 1
        QCOMPARE(p.at(27).second, QVariant(QStringLiteral("paramInited")));
        // The low edge goes in the upper 16 bits and the high edge in the lower: 300 * 65536 +
        // 2700 = 19663500.
        QCOMPARE(MainWidget::passbandWord(300, 2700), 19663500u);
        // A negative edge is kept as 16-bit two's complement: -250 becomes 65536 - 250 = 65286 =
        // 0xFF06, and 250 is 0x00FA.
        QCOMPARE(MainWidget::passbandWord(-250, 250), 0xFF0600FAu);
    }

    void closingTheWindowEndsTheEventLoop()
    {
        auto w = std::make_unique<MainWidget>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // close() has to happen inside exec(), so it is put on a timer first; the window as
        // context cancels the call if the window is gone.
        QTimer::singleShot(100, w.get(), [&] { w->close(); });
        QCOMPARE(QApplication::exec(), 0);
        // Closing hides the window and does not delete it, so w can still be read and is destroyed
        // by the reset() below.
        QVERIFY(w->isHidden());
        w.reset();   // the workers stop as at the end of the program
    }

    void manufacturingFile_data()
    {
        QTest::addColumn<QByteArray>("before");   // empty: no file
        QTest::addColumn<bool>("fullband");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("factory");
        QTest::newRow("missing") << QByteArray() << false << "1" << false;
        // 41 becomes 42; a missing file or counter counts as 0 and gives 1, and so does text that
        // is no number.
        QTest::newRow("counting") << QByteArray("[manufacture]\nexec-counter=41\n") << false << "42" << false;
        QTest::newRow("not a number") << QByteArray("[manufacture]\nexec-counter=abc\n") << false << "1" << false;
        QTest::newRow("factory enabled") << QByteArray("[manufacture]\nfactory-mode=Enabled\n") << false << "1"
                                         << true;
        // Only a whole "on" word switches it on.
        QTest::newRow("factory in a word") << QByteArray("[manufacture]\nfactory-mode=xxENABLExx\n") << false << "1"
                                           << false;
        // The word enabled stands here on its own, yet the row expects false: the whole value has
        // to match, not a word in it.
        QTest::newRow("factory not enabled") << QByteArray("[manufacture]\nfactory-mode=not enabled\n") << false
                                             << "1" << false;
        QTest::newRow("factory disabled") << QByteArray("[manufacture]\nfactory-mode=disable\n") << false << "1"
                                          << false;
        QTest::newRow("full-band transmit") << QByteArray() << true << "1" << false;
    }
    void manufacturingFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, fullband);
        QFETCH(QString, counter);
        QFETCH(bool, factory);
        // Removed first, as a file left by the row before would change the counter and, for the
        // missing row, the case itself.
        QFile::remove(krtest::sysroot() + "/etc/vavided/man.conf");
        if (!before.isEmpty())
            QVERIFY(writeSysrootFile("/etc/vavided/man.conf", before));
        // Kept to be written back once the window is gone, since later windows start from the same
        // file.
        const QByteArray plan = readSysrootFile("/etc/vavided/vavided.conf");
        QVERIFY(writeSysrootFile("/etc/vavided/vavided.conf",
                                 fullband ? "[mods]\nfullband-tx=enable\n" : "[mods]\nfullband-tx=disable\n"));
        {
            MainWidget w;
            QCOMPARE(w.factoryEnabled, factory);
            QCOMPARE(w.ui->labelFullbandTxe->isHidden(), !fullband);
        }
        QVERIFY(writeSysrootFile("/etc/vavided/vavided.conf", plan));

        QSettings after(krtest::sysroot() + "/etc/vavided/man.conf", QSettings::IniFormat);
        after.beginGroup("manufacture");
        QCOMPARE(after.value("exec-counter").toString(), counter);
        QCOMPARE(after.contains("fullband-tx"), fullband);
        QCOMPARE(after.contains("fbtx-open-time"), fullband);
        if (fullband) {
            QCOMPARE(after.value("fullband-tx").toInt(), 1);
            // The time is that of the run, so the check is that it parses in the expected form.
            QVERIFY(QDateTime::fromString(after.value("fbtx-open-time").toString(), "yyyy-MM-dd hh:mm:ss").isValid());
        }
    }

    // An opening time already in the file stays, although the option is on again. The counter
    // going from 3 to 4 shows that the window did handle and write this file.
    void fullBandOpenTimeKeepsTheFirstSighting()
    {
        QVERIFY(writeSysrootFile("/etc/vavided/man.conf",
                                 "[manufacture]\nexec-counter=3\nfbtx-open-time=2020-01-02 03:04:05\n"));
        const QByteArray plan = readSysrootFile("/etc/vavided/vavided.conf");
        QVERIFY(writeSysrootFile("/etc/vavided/vavided.conf", "[mods]\nfullband-tx=enable\n"));
        { MainWidget w; }
        QVERIFY(writeSysrootFile("/etc/vavided/vavided.conf", plan));
        QSettings after(krtest::sysroot() + "/etc/vavided/man.conf", QSettings::IniFormat);
        QCOMPARE(after.value("manufacture/fbtx-open-time").toString(), QStringLiteral("2020-01-02 03:04:05"));
        QCOMPARE(after.value("manufacture/exec-counter").toString(), QStringLiteral("4"));
    }

    void codecCommandsGoThroughTheRunner()
    {
        // An earlier window's lines have run.
        VCommandQueue::codec()->waitForIdle(krtest::scaledMs(60000));
        // Marks the end of the log, so lines from earlier windows are not counted.
        const int before = krtest::commandLog().size();
        { MainWidget w; }
        // On the codec's queue: they run after the window is built.
        QStringList amixer;
        // The window may be gone before its commands have run; they wait in a queue that outlives
        // it.
        const auto ran = [&] {
            // Rebuilt from the log at each poll, otherwise the same lines would be added twice.
            amixer.clear();
            for (const QString& line : krtest::commandLog().mid(before))
                if (line.contains("\tamixer\t"))
                    amixer << line.section('\t', 1);
            return amixer.size() >= 13;
        };
        QVERIFY(krtest::waitFor(ran, 60000));
        // The wait ends at 13 or more, so this also fails if further commands had come by then.
        QCOMPARE(amixer.size(), 13);
        QVERIFY2(amixer.first().contains("run\tamixer\tcset\tnumid=10,iface=MIXER,name=AIF1 Data Digital ADC Capture "
                                         "Switch\ton\t\\>/dev/null"),
                 qPrintable(amixer.first()));
        QVERIFY2(amixer.last().contains("sset\tHeadphone,0\tunmute"), qPrintable(amixer.last()));
    }

    void language_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("modemLabel");
        QTest::newRow("english") << 0 << "en_US" << "MODEM";
        QTest::newRow("chinese") << 1 << "zh_CN" << QString::fromUtf8("调制解调");
    }
    void language()
    {
        QFETCH(int, language);
        QFETCH(QString, property);
        QFETCH(QString, modemLabel);
        seedStore([&](VParamAdmin& s) { s.setParamItem("wparam", "language", language); });
        {
            MainWidget w;
            QCOMPARE(qApp->property("language").toString(), property);
            // The menus are built before the language is loaded; their keys
            // pass the labels through the label translator when painted.
            QCOMPARE(w.mfkGroups.at(1).items.at(0).label, QStringLiteral("MODEM"));
            // The item above keeps the plain key while tr() gives the word of the loaded language,
            // so the key must reach the translator unchanged.
            QCOMPARE(w.tr("MODEM"), modemLabel);
            // A language change re-runs the form's translation and flags the tick
            // (held still here, or its next pass would consume the flag).
            w.displayTimer->stop();
            // Cleared by hand, so that a flag left from the construction cannot pass for the new
            // one.
            w.languageChanged = false;
            // A marker the form would not set: F1 coming back proves that the texts were written
            // again.
            w.ui->pushButton_F1->setText("x");
            w.slot_languageChanged(property);
            // Polls with the event loop running, since the flag may be set by an event and not by
            // the call itself.
            QTRY_VERIFY(w.languageChanged);
            QCOMPARE(w.ui->pushButton_F1->text(), QStringLiteral("F1"));
        }
        // The store is shared, so English is set again for whatever runs next.
        seedStore([](VParamAdmin& s) { s.setParamItem("wparam", "language", 0); });
    }
};

KR_TEST_MAIN_GUI(TestMainWidget)
#include "tst_mainwidget.moc"
