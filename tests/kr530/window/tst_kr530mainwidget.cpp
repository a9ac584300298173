/*
 * Drives the KR530 main window offscreen and checks its form, its computed layout, its status
 * display, its key handling and what it does with a failing settings file. A first group of tests
 * builds only the generated form on a plain QWidget, while the others construct a whole
 * MainWidget, which opens the parameter database under the application directory. That file is the
 * state the tests share, so it is deleted before each run, and a test that needs particular
 * contents writes them before it constructs the window. The closing tests follow the window's
 * life: users of the store are destroyed before the store, the CI-V server answers from it, and a
 * fatal error ends the event loop with a non-zero code.
 */
#include "krtest.h"

#include "civdevice.h"
#include "civdeviceadmin.h"
#include "civpeer.h"
#include "glwidgets.h"
#include "kr530params.h"
#include "kr530storeprofile.h"
#include "mainwidget.h"
#include "mainwidgetform.h"
#include "storefault.h"
#include "vbarmeter.h"
#include "vinfopopup.h"
#include "vlook.h"
#include "vparamadmin.h"
#include "vpaths.h"
#include "vradio.h"
#include "vvfofrequencywidget.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTimer>

#include <memory>

using kr530::MainWidget;

namespace {

// 1 when a store user went while the store was still there, 2 when after.
int g_storeUserSeen = 0;

// Stands in for an object that reads the store until its own end. Its destructor records which of
// the two went first; the recorder stays at 0 if the destructor has not run at all.
struct StoreUser : QObject
{
    // A QPointer turns null when its object is destroyed, which a raw pointer would not, and the
    // destructor relies on that to tell the two orders apart.
    QPointer<VParamAdmin> store;
    ~StoreUser() override { g_storeUserSeen = store.isNull() ? 2 : 1; }
};

} // namespace

// The older main window offscreen: its form, the layout steps, the status
// helpers and the order of its shut-down.
class TestKr530MainWidget : public QObject
{
    Q_OBJECT

    static QString dbPath() { return VPaths::appDir() + QStringLiteral("/vparam.db"); }

    // The window's database with "vi" (the front VFO) stored, as a previous
    // run would have left it.
    static void storeFrontVfo(int vi)
    {
        // Starting without a file means that "vi" is the only value set here and the rest of the
        // store keeps its defaults. The store is a local unique_ptr, so it is gone again before
        // the caller constructs its window on the same file. A failed QVERIFY leaves only this
        // helper and not the calling test.
        QFile::remove(dbPath());
        std::unique_ptr<VParamAdmin> store(kr530::createParamStore());
        store->setParamItem("wparam", "vi", vi);
        QVERIFY(store->syncDatabase());
    }

    static QWidget* child(QWidget* w, const char* name)
    {
        return w->findChild<QWidget*>(QString::fromLatin1(name));
    }

private slots:
    // As the program's main() does.
    void initTestCase() { VLook::setCurrent(VLook::older()); }

    // Qt Test calls this before each test function and again before each data row, so no row sees
    // settings that an earlier one stored. A test that needs the file to survive between two
    // windows must therefore build both inside one function.
    void init()
    {
        QFile::remove(dbPath());
    }

    void formNamesGeometryAndFonts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QRect>("geometry");   // null: placed by its row
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("style");     // a part of its style sheet
        QTest::newRow("F1") << "pushButton_F1" << "QPushButton" << QRect() << "DejaVu Sans Mono" << 16 << true
                            << "background-color:rgb(30,30,30)";
        QTest::newRow("F5") << "pushButton_F5" << "QPushButton" << QRect() << "DejaVu Sans Mono" << 16 << true
                            << "rgba(0,255,100,100)";
        QTest::newRow("SPL") << "pushButton_SPL" << "QPushButton" << QRect() << "Bahnschrift" << 14 << true
                             << "background-color:white";
        QTest::newRow("SQL") << "pushButton_SQL" << "QPushButton" << QRect() << "Bahnschrift" << 14 << true
                             << "1px dotted rgb(80,80,80)";
        QTest::newRow("DNF") << "pushButton_DNF" << "QPushButton" << QRect() << "Bahnschrift" << 14 << true
                             << "color:black";
        QTest::newRow("backVI") << "pushButton_backVI" << "QPushButton" << QRect() << "Ubuntu Mono" << 18 << true
                                << "2px solid black";
        QTest::newRow("frontVI") << "pushButton_frontVI" << "QPushButton" << QRect() << "Ubuntu Mono" << 18 << true
                                 << "rgb(0,200,255)";
        QTest::newRow("frontAGC") << "pushButton_frontAGC" << "QPushButton" << QRect() << "Ubuntu Mono" << 18
                                  << true << "#ffff00";
        QTest::newRow("WfServer") << "pushButton_WfServer" << "QPushButton" << QRect() << "Ubuntu" << 12 << false
                                  << "rgb(0,100,255)";
        QTest::newRow("Time") << "pushButton_Time" << "QPushButton" << QRect() << "DejaVu Sans Mono" << 14 << true
                              << "transparent";
        QTest::newRow("Charge") << "pushButton_Charge" << "QPushButton" << QRect() << "FontAwesome" << 14 << true
                                << "transparent";
        QTest::newRow("Bluetooth") << "pushButton_Bluetooth" << "QPushButton" << QRect() << "FontAwesome" << 18
                                   << false << "#0032ff";
        QTest::newRow("fullband") << "labelFullbandTxe" << "QLabel" << QRect(160, 50, 51, 23) << "DejaVu Sans" << 12
                                  << true << "2px solid red";
        QTest::newRow("time") << "labelTime" << "QLabel" << QRect(670, 40, 121, 41) << "Ubuntu Mono" << 14 << true
                              << "1px solid white";
        QTest::newRow("ritxit") << "labelRitXit" << "QLabel" << QRect(670, 90, 121, 41) << "Ubuntu Mono" << 14
                                << true << "1px solid white";
        QTest::newRow("volume") << "labelVolum" << "QLabel" << QRect(2, 37, 101, 55) << "Ubuntu Mono" << 16 << true
                                << "rgb(0,100,200)";
        QTest::newRow("frame") << "frameBackVFO" << "QFrame" << QRect(510, 40, 151, 71) << "Ubuntu Mono" << 16
                               << true << "rgb(100,100,80)";
        QTest::newRow("keys row") << "horizontalLayoutWidget" << "QWidget" << QRect(4, 428, 791, 51)
                                  << "Ubuntu Mono" << 16 << true << "";
        QTest::newRow("tags row") << "horizontalLayoutWidget_2" << "QWidget" << QRect(10, 2, 332, 31)
                                  << "Ubuntu Mono" << 16 << true << "";
        QTest::newRow("vfo row") << "horizontalLayoutWidget_3" << "QWidget" << QRect(10, 170, 451, 33)
                                 << "Ubuntu Mono" << 16 << true << "";
        QTest::newRow("status row") << "horizontalLayoutWidget_4" << "QWidget" << QRect(380, 2, 411, 31)
                                    << "Ubuntu Mono" << 16 << true << "";
    }
    // The bare form, as setupUi builds it.
    void formNamesGeometryAndFonts()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QRect, geometry);
        QFETCH(QString, family);
        QFETCH(int, points);
        QFETCH(bool, bold);
        QFETCH(QString, style);
        // A plain QWidget carries the form, so none of MainWidget's layout steps run. That is why
        // the frame is expected at x 510, y 40 here, while layoutSteps() finds it moved to 525,
        // 35.
        QWidget window;
        kr530::Ui_MainWidget form;
        form.setupUi(&window);
        QCOMPARE(window.objectName(), QStringLiteral("MainWidget"));
        QCOMPARE(window.size(), QSize(800, 480));
        QWidget* w = window.findChild<QWidget*>(name);
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
        // Widgets inside a row get their rectangle from the layout, so their data rows hold a
        // default QRect, which is null, and only their font and style are compared.
        if (!geometry.isNull())
            QCOMPARE(w->geometry(), geometry);
        // QFont::family() gives back the family that was asked for and not the substitute in use,
        // so this holds on a machine that lacks the font.
        QCOMPARE(w->font().family(), family);
        QCOMPARE(w->font().pointSize(), points);
        QCOMPARE(w->font().bold(), bold);
        QVERIFY2(w->styleSheet().contains(style), qPrintable(w->styleSheet()));
    }

    void formRowsTextsAndPalette()
    {
        QWidget window;
        kr530::Ui_MainWidget form;
        form.setupUi(&window);
        QCOMPARE(window.font().family(), QStringLiteral("Ubuntu Mono"));
        QCOMPARE(window.palette().color(QPalette::Active, QPalette::Window), QColor(32, 32, 32));
        QCOMPARE(window.palette().color(QPalette::Active, QPalette::Light), QColor(48, 48, 48));
        QCOMPARE(window.palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::white));
        // Lists a layout's items in order, with "~" for an item that has no widget, such as a
        // spacer. This makes a lost or moved spacer fail the comparison just as a misplaced button
        // does.
        auto names = [](QLayout* l) {
            QStringList out;
            for (int i = 0; i < l->count(); ++i)
                out << (l->itemAt(i)->widget() ? l->itemAt(i)->widget()->objectName() : QStringLiteral("~"));
            return out;
        };
        QCOMPARE(names(form.horizontalLayout), QStringList({"pushButton_F1", "pushButton_F2", "pushButton_F3",
                                                            "pushButton_F4", "pushButton_F5"}));
        QCOMPARE(names(form.horizontalLayout_2), QStringList({"pushButton_SPL", "pushButton_ATU", "pushButton_SQL",
                                                              "pushButton_NB", "pushButton_NR", "pushButton_DNF", "~"}));
        QCOMPARE(names(form.horizontalLayout_3),
                 QStringList({"pushButton_frontVI", "~", "pushButton_PRE", "pushButton_ATT", "~",
                              "pushButton_frontMode", "~", "pushButton_frontFilter", "~", "pushButton_frontAGC"}));
        QCOMPARE(names(form.horizontalLayout_4),
                 QStringList({"~", "pushButton_WfServer", "pushButton_Time", "pushButton_Battery", "pushButton_Charge",
                              "~", "pushButton_Lock", "pushButton_USB", "pushButton_Bluetooth", "pushButton_WiFi",
                              "pushButton_SP"}));
        QCOMPARE(form.horizontalLayout_2->spacing(), 10);
        QCOMPARE(form.horizontalLayout_3->spacing(), 1);
        QCOMPARE(form.pushButton_F3->minimumSize(), QSize(153, 49));
        QCOMPARE(form.pushButton_F3->focusPolicy(), Qt::ClickFocus);
        QCOMPARE(form.pushButton_NB->focusPolicy(), Qt::NoFocus);
        QCOMPARE(form.pushButton_frontMode->minimumSize(), QSize(81, 21));
        QCOMPARE(form.pushButton_WfServer->minimumSize(), QSize(35, 16));
        QCOMPARE(form.pushButton_SQL->text(), QStringLiteral("VSQL"));
        QCOMPARE(form.pushButton_frontAGC->text(), QStringLiteral("AGC-S"));
        QCOMPARE(form.labelFullbandTxe->text(), QStringLiteral("F-TX"));
        QCOMPARE(form.labelTime->text(), QStringLiteral("15:09:42\nUTC  7:09"));
        QCOMPARE(form.pushButton_SP->text(), QStringLiteral("M"));
        // The older form has no wide-band receiver button and no mute label.
        QVERIFY(!window.findChild<QWidget*>("pushButton_WBR"));
        QVERIFY(!window.findChild<QWidget*>("labelRxMuteFlag"));
    }

    // The window's layout steps with VFO A (14.270 MHz USB) or VFO B
    // (7.050 MHz LSB) in front.
    void layoutSteps_data()
    {
        QTest::addColumn<int>("vi");
        QTest::addColumn<int>("freq");
        QTest::addColumn<QString>("mode");
        QTest::newRow("14.270 MHz USB") << 0 << 14270000 << "USB";
        QTest::newRow("7.050 MHz LSB") << 1 << 7050000 << "LSB";
    }
    // The stored front VFO has to be in the file before the window is built, because the layout is
    // computed in the constructor and these checks read the result without showing the window.
    // Most positions are derived from a neighbour, so one wrong size tends to fail several later
    // comparisons.
    void layoutSteps()
    {
        QFETCH(int, vi);
        QFETCH(int, freq);
        QFETCH(QString, mode);
        storeFrontVfo(vi);
        MainWidget w;
        VParamAdmin* store = w.paramAdmin();
        QVERIFY(store);
        // Only "vi" was stored, so the frequency and the mode expected here are the defaults of
        // the VFO in front.
        QCOMPARE(store->vfoFront("freq").value.toInt(), freq);
        QCOMPARE(store->modeIndexToName(store->mode()), mode);

        // Step 9: side labels, main VFO display and the row under it.
        QCOMPARE(w.ui->labelVolum->pos(), QPoint(0, 35));
        QCOMPARE(w.ui->labelMFK->y(), 35 + w.ui->labelVolum->height() + 15);
        QCOMPARE(w.mainVfoDisplay->posX, w.ui->labelVolum->x() + w.ui->labelVolum->width() + 20);
        QCOMPARE(w.mainVfoDisplay->posY, 35);
        QCOMPARE(w.mainVfoDisplay->digitCount, 8);
        QCOMPARE(w.mainVfoDisplay->tuneStep, 0);
        // The display is described by separate position and size fields, so they are gathered in
        // one QRect that the following steps measure from. QRect::bottom() is y + height - 1: with
        // a height of 100 it is 134, and a row placed at bottom() + 6 starts at 140, leaving five
        // free pixel lines.
        const QRect vfo(w.mainVfoDisplay->posX, w.mainVfoDisplay->posY, w.mainVfoDisplay->totalWidth,
                        w.mainVfoDisplay->totalHeight);
        // A window that is not shown may still have its layout pending. Activating it places the
        // buttons now, so the geometries read below are the final ones.
        w.ui->horizontalLayout_3->activate();
        const QRect row = w.ui->horizontalLayoutWidget_3->geometry();
        QCOMPARE(row.topLeft(), QPoint(vfo.x(), vfo.bottom() + 6));
        QCOMPARE(row.height(), 25);
        // The row is as wide as the display unless its buttons need more; then their minimum wins,
        // so wide substitute fonts lengthen the row instead of squeezing the buttons.
        QCOMPARE(row.width(), qMax(vfo.width(), w.ui->horizontalLayoutWidget_3->minimumSizeHint().width()));
        // Nothing in the row is cut: every button fits inside it.
        for (QPushButton* b : w.ui->horizontalLayoutWidget_3->findChildren<QPushButton*>())
            QVERIFY2(b->geometry().right() < row.width() && b->width() >= b->minimumWidth(), qPrintable(b->objectName()));
        QCOMPARE(w.memoLabel->geometry(), vfo);
        // isHidden() tells whether the widget itself was hidden. isVisible() would be false for
        // each child here, because the window has not been shown.
        QVERIFY(w.memoLabel->isHidden());

        // Step 10: the meters.
        QCOMPARE(w.levelMeter->bar->geometry(),
                 QRect(vfo.x(), w.ui->horizontalLayoutWidget_3->geometry().bottom() + 11, 230, 22));
        QCOMPARE(w.levelMeter->bar->maximum(), 100);
        QCOMPARE(w.levelMeter->tickStrings.size(), 11);
        QCOMPARE(w.swrMeter->bar->y(), w.levelMeter->bar->y());
        QVERIFY(w.swrMeter->bar->x() > w.levelMeter->bar->geometry().right());
        QVERIFY(w.swrMeter->hidden);
        QCOMPARE(w.centreMeter->bar->minimum(), -50);
        // The centre meter and the SWR meter share one rectangle, so moving one of them means
        // moving the other too.
        QCOMPARE(w.centreMeter->bar->geometry(), w.swrMeter->bar->geometry());

        // Step 11: the right-hand area.
        const QRect frame = w.ui->frameBackVFO->geometry();
        // Both corners belong to the rectangle. The bottom is 35 + (176 - 40) / 2 - 5 = 98, which
        // makes the frame 145 wide and 64 high; the time label, the RIT label and the filter
        // display are all placed from these numbers.
        QCOMPARE(frame, QRect(QPoint(525, 35), QPoint(669, 35 + (176 - 40) / 2 - 5)));
        QCOMPARE(QPoint(w.backVfoDisplay->posX, w.backVfoDisplay->posY), frame.topLeft() + QPoint(5, 5));
        QCOMPARE(w.backVfoDisplay->tuneStep, -1);
        QCOMPARE(w.ui->pushButton_backVI->pos(),
                 QPoint(w.backVfoDisplay->posX, w.backVfoDisplay->posY + w.backVfoDisplay->totalHeight + 10));
        QCOMPARE(w.ui->pushButton_backMode->x(), w.ui->pushButton_backVI->geometry().right() + 11);
        // With the frame's right edge at 669, the label starts at 675, leaves five free columns,
        // and ends at 797 on the same top and bottom lines as the frame.
        QCOMPARE(w.ui->labelTime->geometry(), QRect(QPoint(frame.right() + 6, frame.top()), QPoint(797, frame.bottom())));
        QCOMPARE(w.ui->labelRitXit->geometry(), w.ui->labelTime->geometry().translated(0, frame.height() + 4));
        QVERIFY(w.ui->labelRitXit->text().contains("RIT"));
        QVERIFY(w.ui->labelRitXit->text().endsWith("+0 Hz"));

        // Step 13: side-label fonts, the tag row and the full-band badge.
        QCOMPARE(w.ui->labelMFK->font().family(), QStringLiteral("Bahnschrift"));
        QCOMPARE(w.ui->labelMFK->font().pointSize(), 16);
        QCOMPARE(w.ui->labelVolum->alignment(), Qt::AlignCenter);
        QCOMPARE(w.ui->horizontalLayoutWidget_2->geometry(), QRect(vfo.x(), 2, vfo.width(), 30));
        QCOMPARE(w.ui->labelFullbandTxe->pos(), QPoint(5, 5));
        QCOMPARE(w.ui->labelFullbandTxe->isHidden(), !store->bandPlan.fullbandTx());

        // Step 14: the filter display under the frame shows the front filter.
        const vnnamespace::vtwinfilter_t f = store->twinFilter();
        QCOMPARE(w.twinFilterDisplay->geometry(), frame.translated(0, frame.height() + 4));
        QVERIFY(!w.twinFilterDisplay->showIndex && !w.twinFilterDisplay->showEdges && !w.twinFilterDisplay->showTitle);
        // The expected limits and passbands are read from the store, not written as numbers, so
        // this checks that the display was given the front VFO's filter and stays valid if the
        // defaults change.
        QCOMPARE(w.twinFilterDisplay->minFreq, f.limits.lo);
        QCOMPARE(w.twinFilterDisplay->maxFreq, f.limits.hi);
        QCOMPARE(w.twinFilterDisplay->filter1, f.passband[0]);
        QCOMPARE(w.twinFilterDisplay->filter2, f.passband[1]);
        // Both data rows expect this title: USB and LSB are shown under one common name.
        QCOMPARE(w.twinFilterDisplay->title, QStringLiteral("SSB"));

        // Steps 7 and 18: status icons.
        QVERIFY(w.ui->pushButton_WfServer->isHidden());
        QVERIFY(w.ui->pushButton_Time->isHidden());
        QVERIFY(w.ui->pushButton_WiFi->isHidden());
        QVERIFY(!w.ui->pushButton_Charge->isHidden());
        // These characters lie in Unicode's private use area and have a shape only in an icon
        // font, so the test compares code points. The form's own text for the last button in the
        // status row is "M"; the window has replaced it by now.
        QCOMPARE(w.ui->pushButton_WiFi->text(), QString(QChar(0xF1EB)));
        QCOMPARE(w.ui->pushButton_SP->text(), QString(QChar(0xF028)));
        QCOMPARE(w.ui->pushButton_Lock->text(), QString(QChar(0xF09C)));
        QCOMPARE(w.buttonMaps.size(), 6);
        QCOMPARE(w.buttonMaps.last().key, QStringLiteral("sqlthr"));
        QCOMPARE(w.buttonMaps.last().button, w.ui->pushButton_SQL);
        QCOMPARE(w.backlightMax, 10);
    }

    // Every text the window's top rows show, whole inside its button, at
    // the window's size and with the fonts of this machine (substitutes
    // wider than the radio's cut "AGC-S" before).
    void rowTextsFitTheirButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        for (const char* mode : {"LSB", "L-DIG", "USB", "U-DIG", "CW", "CWR", "AM", "NFM"})
            QTest::addRow("mode %s", mode) << "pushButton_frontMode" << QString::fromLatin1(mode);
        for (int agc = 0; agc <= 4; ++agc)
            QTest::addRow("agc %d", agc) << "pushButton_frontAGC" << kr530::agcName(agc);
        for (int filter = 1; filter <= 3; ++filter)
            QTest::addRow("filter %d", filter) << "pushButton_frontFilter" << QStringLiteral("FIL%1").arg(filter);
        // An empty text keeps whatever the window itself wrote on the button, so these rows
        // measure the start-up texts. The rows above put in each mode, AGC and filter text in
        // turn, because the widest one need not be the one shown at start.
        for (const char* b : {"pushButton_frontVI", "pushButton_PRE", "pushButton_ATT", "pushButton_frontFilter",
                              "pushButton_SPL", "pushButton_ATU", "pushButton_SQL", "pushButton_NB", "pushButton_NR",
                              "pushButton_DNF"})
            QTest::addRow("%s", b) << b << QString();
    }
    void rowTextsFitTheirButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, text);
        MainWidget w;
        auto* b = w.findChild<QPushButton*>(button);
        QVERIFY(b);
        if (!text.isEmpty())
            b->setText(text);
        QWidget* row = b->parentWidget();
        // The new text may have changed the button's size hint, so the row is laid out again
        // before any width is read.
        row->layout()->activate();

        // Compares the advance of the text in the button's own font with the full button width.
        // The font metrics come from the font really in use, so a wide substitute is caught here.
        QVERIFY2(QFontMetrics(b->font()).horizontalAdvance(b->text()) <= b->width(),
                 qPrintable(QStringLiteral("\"%1\" in %2 px").arg(b->text()).arg(b->width())));
        // right() is x + width - 1, hence the strict comparison: a button at 300 that is 60 wide
        // ends at 359 and still fits a row of 360.
        QVERIFY(b->x() >= 0 && b->geometry().right() < row->width());
        // The row itself stays on the window, clear of the back VFO's frame
        // on its right.
        QVERIFY(row->geometry().right() < w.width());
        // The frame begins at the right of these two rows only, and the status row runs above it,
        // so a button from another row must not be measured against it.
        if (row == w.ui->horizontalLayoutWidget_3 || row == w.ui->horizontalLayoutWidget_2)
            QVERIFY(row->geometry().right() < w.ui->frameBackVFO->x());
    }

    // Ctrl+L: the front panel's takes a BMP of the whole window, the hand
    // microphone's ("HMIC-" text) steps the lock instead.
    void ctrlLShootsOrLocks()
    {
        MainWidget w;
        const QDir app(VPaths::appDir());
        // Screenshots left by an earlier run would spoil both the check for none and the count of
        // one further down.
        for (const QString& f : app.entryList({"sc_*"}, QDir::Files))
            QFile::remove(app.filePath(f));
        // The test only asks that the lock value changes, not which value it takes, so it holds
        // whatever number of lock steps there is.
        const QVariant lock = w.paramAdmin()->paramItem("wparam", "lock").value;
        QKeyEvent hmic(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier, QStringLiteral("HMIC-LOCK"));
        // sendEvent() delivers the key before it returns, so the results can be checked at once.
        // The two events have the same key and modifier and differ only in their text, which is
        // what the window has to decide by.
        QCoreApplication::sendEvent(&w, &hmic);
        QVERIFY(w.paramAdmin()->paramItem("wparam", "lock").value != lock);
        QVERIFY(app.entryList({"sc_*"}, QDir::Files).isEmpty());

        QKeyEvent panel(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier);
        QCoreApplication::sendEvent(&w, &panel);
        const QStringList shots = app.entryList({"sc_*.bmp"}, QDir::Files);
        QCOMPARE(shots.size(), 1);
        // Reading the file back as BMP proves that its content matches its extension and that the
        // whole 800 by 480 window was taken; an unreadable file would give an empty size.
        QCOMPARE(QImage(app.filePath(shots.first()), "BMP").size(), QSize(800, 480));
    }

    void statusHelpers()
    {
        MainWidget w;
        // The first argument chooses which offset is shown: with 1 the label shows the third
        // argument, -350, as XIT, and with 0 the second, +120. The two offsets differ in sign and
        // size, so a mix-up cannot pass.
        w.dispRitXitLabel(1, 120, -350);
        QVERIFY(w.ui->labelRitXit->text().contains("XIT"));
        QVERIFY(w.ui->labelRitXit->text().endsWith("-350 Hz"));
        w.dispRitXitLabel(0, 120, -350);
        QVERIFY(w.ui->labelRitXit->text().endsWith("+120 Hz"));
        w.showIconLock(1);
        QCOMPARE(w.ui->pushButton_Lock->text(), QString(QChar(0xF023)));
        w.showIconSpeakPhone(0);
        QCOMPARE(w.ui->pushButton_SP->text(), QString(QChar(0xF025)));
        // A tag's state is shown by replacing its whole style sheet, so the two sheets are
        // compared as complete strings; they must also differ from each other, or on and off would
        // look the same.
        w.showTagButton(w.ui->pushButton_NR, 1);
        QCOMPARE(w.ui->pushButton_NR->styleSheet(), w.tagStyle.on);
        w.showTagButton(w.ui->pushButton_NR, 0);
        QCOMPARE(w.ui->pushButton_NR->styleSheet(), w.tagStyle.off);
        QVERIFY(w.tagStyle.on != w.tagStyle.off);
        QCOMPARE(w.getFunctionKey(0), w.ui->pushButton_F1);
        QCOMPARE(w.getFunctionKey(4), w.ui->pushButton_F5);
        // Keys count from 0, so 5 is the first index past F5. An index outside 0 to 4 gives a null
        // pointer, which callers must check before use.
        QVERIFY(!w.getFunctionKey(5));
        QVERIFY(!w.getFunctionKey(-1));
        QCOMPARE(w.mfkIndex(), -1);
    }

    // The pop-up given a new text every 50 ms stays up; after the last one it
    // goes by itself.
    // The requests reach the record, and the running display tick packs
    // them into the flag word; a new window starts with none.
    void transmitRequestsReachTheRegisterBlock()
    {
        MainWidget w;
        QVERIFY(w.displayTimer->isActive());
        QCOMPARE(w.displayTimer->interval(), 50);
        kr530::vradio_t* r = w.radio;
        // No board here: every write fails, and the writer rightly drops a
        // key-on that failed, at once. It is stopped, so the packed word is
        // there to be read however late this thread looks.
        kr530::vradio_stop_writer(r);
        QCOMPARE(int(r->civTrx.load()), 0);
        // Reads the flag word afresh at each call. The slots only record a request and a later
        // tick packs it, so the tests below poll this instead of comparing right after the slot.
        auto flags = [r] { return r->regs.word[kr530::vradio_regs_t::Flags].load(); };
        w.slot_civTrxStatus(0x101);   // the low byte counts
        QCOMPARE(int(r->civTrx.load()), 1);
        QVERIFY(krtest::waitFor([&] { return flags() & kr530::vradio_regs_t::FlagPtt; }));
        w.slot_civTrxStatus(0);
        w.slot_modemTrxReceiver(1);
        w.slot_swrScanTrxReceiver(1);
        w.slot_calibrationTrxReceiver(1);
        const uint32_t wanted = kr530::vradio_regs_t::FlagModemTx | kr530::vradio_regs_t::FlagSwrScan
            | kr530::vradio_regs_t::FlagCalibrationTx;
        // All three bits have to be set in the same reading, and the key-on bit has to be gone.
        // This shows that each request keeps its own bit and that ending the CI-V transmission
        // leaves the other three alone.
        QVERIFY(krtest::waitFor([&] { return (flags() & wanted) == wanted && !(flags() & kr530::vradio_regs_t::FlagPtt); }));
    }

    // Each call has to restart the running timer and replace the text in the same label, so a
    // value that is being turned stays readable and does not pile up pop-ups.
    void infoLabelStaysWhileRepeated()
    {
        MainWidget w;
        // No board here: the display tick would rightly say so over the
        // messages.
        w.displayTimer->stop();
        w.show();
        QVERIFY(w.infoLabel->isHidden());
        // Twenty rounds of 50 ms last about as long as the timer's 1000 ms, so the label is
        // followed through nearly a full interval counted from its first text.
        for (int i = 0; i < 20; ++i) {
            w.dispInfoLabel(QStringLiteral("RX VOLUME %1").arg(i));
            QVERIFY(!w.infoLabel->isHidden());
            QCOMPARE(w.infoPopup->timer()->interval(), 1000);
            QVERIFY(w.infoPopup->timer()->isActive());
            QTest::qWait(50);
        }
        QCOMPARE(w.infoLabel->text(), QStringLiteral("RX VOLUME 19"));
        // The label is centred for its present width, with integer division: a width of 301 gives
        // (800 - 301) / 2 - 1 = 248. A longer text therefore moves the left edge.
        QCOMPARE(w.infoLabel->x(), (800 - w.infoLabel->width()) / 2 - 1);
        // The label should go after about one second; the long limit only allows for a slow
        // machine, and the wait ends as soon as the label is hidden.
        QTRY_VERIFY_WITH_TIMEOUT(w.infoLabel->isHidden(), 15000);
    }

    // A damaged store: the window starts on the defaults and says so once,
    // in the info label; the next start, on the rebuilt file, says nothing.
    void damagedStoreIsTold()
    {
        QFile f(dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray garbage = krtest::garbageBytes();
        QCOMPARE(f.write(garbage), qint64(garbage.size()));
        // The bytes must be in the file before the window opens it, and closing flushes them.
        f.close();
        {
            // The first window lives in its own block so that its store is closed before the
            // second window opens the rebuilt file.
            MainWidget w;
            w.show();
            VParamAdmin* store = w.paramAdmin();
            QVERIFY(store->rebuiltFromDefaults());
            QVERIFY(QFile::exists(store->damagedCopy()));
            const vnnamespace::vparam_item_t freq = store->vfoFront("freq");
            // A missing value and a missing default would both convert to 0 and compare equal, so
            // the frequency is first required to be positive.
            QVERIFY(freq.value.toInt() > 0);
            QCOMPARE(freq.value.toInt(), freq.defaultValue.toInt());
            QVERIFY(!w.infoLabel->isHidden());
            QCOMPARE(w.infoLabel->text(), QStringLiteral("SETTINGS FILE DAMAGED\nDEFAULT SETTINGS RESTORED"));
            // Once: the ticks that follow do not bring it back.
            w.slot_infoLabelHide();
            // The slots are called directly, so the test need not wait for their timers;
            // processEvents() then delivers anything they queued before the label is checked.
            w.slot_timerUpdate();
            w.slot_rtcUpdate();
            QCoreApplication::processEvents();
            QVERIFY(w.infoLabel->isHidden());
        }
        MainWidget w;
        QVERIFY(!w.paramAdmin()->rebuiltFromDefaults());
        QVERIFY(w.infoLabel->isHidden());
    }

    // A write-back that does not reach the file (here from the input
    // thread, as the power key's) is told in the info label; a retry that
    // fails again is not told twice.
    void failedWriteBackIsToldOnce()
    {
        MainWidget w;
        w.show();
        QVERIFY(w.infoLabel->isHidden());
        // Removing a table behind the open store makes the next write-back fail, while the window
        // keeps running on the values it has already loaded.
        QVERIFY(krtest::dropStoreTable(dbPath(), "vfob"));
        QVERIFY(!krtest::writeBackInThread(w.paramAdmin()));
        // The failure happens in another thread and the label belongs to this one, so the message
        // arrives only once events are processed. Checking the label right away would be too
        // early.
        QTRY_VERIFY_WITH_TIMEOUT(!w.infoLabel->isHidden(), 20000);
        QCOMPARE(w.infoLabel->text(), QStringLiteral("SETTINGS COULD NOT BE SAVED"));
        // Hiding the label by hand makes a second message visible to the test: if the retry below
        // reported again, the label would be back after processEvents().
        w.slot_infoLabelHide();
        QVERIFY(!w.paramAdmin()->syncDatabase());
        QCoreApplication::processEvents();
        QVERIFY(w.infoLabel->isHidden());
    }

    // A thread that uses the store is stopped before the store goes.
    void storeUsersGoFirst()
    {
        // The recorder is a global, so an old result is cleared before the window is built.
        g_storeUserSeen = 0;
        {
            MainWidget w;
            // The object has no parent and is not deleted here; addStoreUser() hands it to the
            // window, whose destruction must end it.
            auto* u = new StoreUser;
            u->store = w.paramAdmin();
            w.addStoreUser(u);
            QVERIFY(kr530::vradio_current());
        }
        // Only 1 passes: 2 would mean that the store went first, and 0 that the window did not
        // delete the object.
        QCOMPARE(g_storeUserSeen, 1);
        QVERIFY(!kr530::vradio_current());
        // The named database connection must be gone with the window, since a later window in the
        // same process opens its store under a name of its own accord only if the old one was
        // released.
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("conn_kr530")));
    }

    // The window's CI-V server on "/dev/ttyS2" answers as this radio: the
    // request echoed, then the answer from the window's store; it stops
    // before the store goes.
    void catServerAnswersAsThisRadio()
    {
        QDir().mkpath(krtest::sysroot() + QStringLiteral("/dev"));
        // Declared outside the window's block and opened before it, so that the device exists when
        // the server looks for it and the other end stays open until the server has stopped.
        CivPeer line;
        QVERIFY(line.openPty(krtest::sysroot() + QStringLiteral("/dev/ttyS2")));
        {
            MainWidget w;
            QVERIFY(w.civAdmin);
            // The echo setting is checked first because the expected bytes depend on it: with echo
            // on, the request comes back in front of the reply.
            QVERIFY(w.civAdmin->civDevice->profile().echo);
            w.paramAdmin()->setParamItem("wparam", "vi", 0);
            w.paramAdmin()->setParamItem("vfoa", "freq", 7074000);
            const QByteArray request = civRequest("03");
            // The frequency travels as two decimal digits per byte, lowest pair first. 7074000 is
            // 00 07 07 40 00 in ten digits, which reversed gives 00 40 07 07 00 after the command
            // 03.
            const QByteArray expected = request + civReply("03 00 40 07 07 00");
            QByteArray answer;
            // The first try may reach the line before the server has opened it.
            for (int i = 0; i < 20 && answer != expected; ++i) {
                // Throws away what an earlier try left on the line, so a late or partial answer is
                // not joined to the new one.
                line.drain();
                line.write(request);
                answer = line.readBytes(expected.size(), 1000);
            }
            QCOMPARE(answer.toHex(' '), expected.toHex(' '));
            // Read from the last byte back, the digits are 01 00 00 00 00, which asks for
            // 100000000 Hz.
            const QByteArray band = civRequest("05 00 00 00 00 01");
            QCOMPARE(line.readBytes(0).size(), 0);
            line.write(band);
            // The 6 bytes after the echo are the acknowledge frame: two preamble bytes, two
            // addresses, FB and the end byte.
            QCOMPARE(line.readBytes(band.size() + 6).toHex(' '), (band + civReply("FB")).toHex(' '));
            // The request is acknowledged with FB, and the front VFO then stands at kFrequencyMax,
            // so a controller has to read the frequency back to learn what was set.
            QCOMPARE(w.paramAdmin()->vfoFront("freq").value.toInt(), int(kr530::kFrequencyMax));
        }
        QVERIFY(!kr530::vradio_current());
    }

    void fatalErrorExitsNonZero()
    {
        MainWidget w;
        // The slot has to run inside the event loop, because an exit asked for before exec()
        // starts would have no effect. A zero timer fires on the loop's first pass.
        QTimer::singleShot(0, &w, [&w] { w.slot_appFatalErrorReset(-5); });
        const int rc = QApplication::exec();
        QVERIFY(rc != 0);
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// the class; without it the program does not link.
KR_TEST_MAIN_GUI(TestKr530MainWidget)
#include "tst_kr530mainwidget.moc"
