// The older program's setting panels on the older store and look: the four
// one-page menus, how a panel key opens and closes them, the channel panel
// with MARK and the filter panel's CW span.
#include "../../widgets/keyrecorder.h"
#include "../../widgets/lookscope.h"
#include "olderstore.h"
#include "panelopeners.h"
#include "settingmenus.h"
#include "vrichtextpushbutton.h"
#include "vtwinfilterwidget.h"

#include <QLabel>
#include <QPushButton>
#include <QWheelEvent>

#include <memory>

using namespace kr530test;
using records::memo;
using records::vfo;

namespace {

// The panels are driven as the window drives them: events, and their
// children found by name or kind.
using uitest::clickKey;

// The multi-function knob.
void knob(QWidget* w, int delta)
{
    uitest::turnKnob(w, delta);
}

// Looks through all descendants for the object name, so f = 2 asks for "Button_F2". The result is
// null when the panel has no such key, and the callers use it without a check.
QPushButton* fkey(QWidget* w, int f)
{
    return w->findChild<QPushButton*>(QStringLiteral("Button_F%1").arg(f));
}

// The channel panel's four rows: its labels after the title, in the order built.
QList<QLabel*> rows(QWidget* panel)
{
    // Only direct children count, so labels inside nested widgets can't shift the rows. mid(1, 4)
    // drops the first label, the title, and leaves index 0 as the top row.
    return panel->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).mid(1, 4);
}

VTwinFilterWidget* drawing(QWidget* panel)
{
    return panel->findChild<VTwinFilterWidget*>();
}

// Returns how many cells are enabled and writes to *cells how many exist. The loop ends at the
// first null from itemButton(), so cells have to be numbered from 0 without a gap. RADIO SETTING2
// has 5 keys in 15 cells: the result is 5 and *cells is 15.
int enabledCells(const VSinglePageFrame* menu, int* cells)
{
    int enabled = 0;
    *cells = 0;
    while (QPushButton* b = menu->itemButton(*cells)) {
        enabled += b->isEnabled() ? 1 : 0;
        ++*cells;
    }
    return enabled;
}

// A row's text holds this character exactly when its channel is home, so the tests search the
// label text for it.
const QChar kHouse(0xF015);

} // namespace

// The look and the parent window are shared by all tests, while each test opens an OlderStore of
// its own, so parameters and channels set in one test don't reach the next.
class TestKr530SettingPanels : public QObject
{
    Q_OBJECT
    std::unique_ptr<LookScope> look;
    // Declared after look, so that it would also be destroyed first, in the same order as in
    // cleanupTestCase().
    std::unique_ptr<QWidget> window;

private slots:
    void initTestCase()
    {
        // The look has to be set before any widget is built under it.
        look.reset(new LookScope(true));
        window.reset(new QWidget);
        window->resize(800, 480);
        window->show();
    }
    void cleanupTestCase()
    {
        // Reverse of the setup: the widgets go while the look they were built with still stands.
        window.reset();
        look.reset();
    }

    // ----- The one-page menus ------------------------------------------------

    void menus_data()
    {
        QTest::addColumn<int>("kind");   // 0, 1 radio settings of that set, 2 display, 3 CW, 4 DSP
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("menuIndex");
        QTest::addColumn<int>("cells");
        QTest::newRow("RADIO SETTING1")
            << 0 << "RADIO SETTING1"
            << QStringList({"agcknee", "agcslope", "agchang", "txpwr", "micsel", "imicg", "hmicg", "ling", "loutg",
                            "monilevel", "pttmode", "bsmode", "spmode", "chge"})
            << "menuidx_radiosetting1" << 15;
        QTest::newRow("RADIO SETTING2") << 1 << "RADIO SETTING2"
                                        << QStringList({"rit", "xit", "sple", "handle_f1", "handle_f2"})
                                        << "menuidx_radiosetting2" << 15;
        QTest::newRow("DISPLAY SETTINGS") << 2 << "DISPLAY SETTINGS"
                                          << QStringList({"fftave", "fftref", "fftdec", "fftpke", "wfref",
                                                          "affftave", "affftref", "bllevel"})
                                          << "menuidx_dispsettings" << 10;
        QTest::newRow("CW/KEYER SETTING")
            << 3 << "CW/KEYER SETTING"
            << QStringList({"km", "kimb", "ks", "qsktime", "kr", "cwtrain", "cwvol", "cwtone", "rphscmp", "rmagcmp"})
            << "menuidx_key" << 10;
        QTest::newRow("DSP FUNCTIONS") << 4 << "DSP FUNCTIONS"
                                       << QStringList({"nre", "nrthr", "nbe", "nbw", "nbthr", "dnfe", "dnfcnt",
                                                       "dnfwidth"})
                                       << "menuidx_dspfunctions" << 10;
    }
    void menus()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QStringList, keys);
        QFETCH(QString, menuIndex);
        QFETCH(int, cells);
        OlderStore fx;
        VParamAdmin* s = fx.open();
        radiosetting_params_t params;
        // Only the cases 0 and 1 below use params. There the index picks the first or second set
        // of radio settings; the other menus take their rectangle as plain numbers.
        params.index = kind;
        params.admin = s;
        // A QRect made from two points includes both corners: 799 - 0 + 1 = 800 wide and 479 - 100
        // + 1 = 380 high, the same place the other menus get as 0, 100, 800, 380.
        params.rect = QRect(QPoint(0, 100), QPoint(799, 479));
        // Each menu class has its own static counter. The pointer lets the checks after the switch
        // treat all five menus alike.
        int* count = nullptr;
        QPointer<VSinglePageFrame> menu;
        switch (kind) {
        case 0:
        case 1:
            menu = new kr530::VRadioSetting(window.get(), &params);
            count = &kr530::VRadioSetting::instanceCount;
            break;
        case 2:
            menu = new kr530::VRadioDisplaySettings(window.get(), s, 0, 100, 800, 380);
            count = &kr530::VRadioDisplaySettings::instanceCount;
            break;
        case 3:
            menu = new kr530::VRadioCWSetting(window.get(), s, 0, 100, 800, 380);
            count = &kr530::VRadioCWSetting::instanceCount;
            break;
        default:
            menu = new kr530::VRadioDFN(window.get(), s, 0, 100, 800, 380);
            count = &kr530::VRadioDFN::instanceCount;
            break;
        }
        // Holds only if no earlier row left a menu of this class alive.
        QCOMPARE(*count, 1);
        QCOMPARE(menu->objectName(), title);
        QCOMPARE(menu->keys(), keys);
        QCOMPARE(menu->menuIndexParam(), menuIndex);
        QCOMPARE(menu->geometry(), QRect(0, 100, 800, 380));
        int built = 0;
        // One cell is enabled for each key and the rest are disabled fillers: RADIO SETTING1 has
        // 14 keys in 15 cells, so one filler is left. The call also fills `built`, which is why
        // that is compared afterwards.
        QCOMPARE(enabledCells(menu, &built), keys.size());
        QCOMPARE(built, cells);
        // Tags and values of the older table, untranslated.
        for (int i = 0; i < keys.size(); ++i) {
            auto* cell = qobject_cast<VRichTextPushButton*>(menu->itemButton(i));
            const auto item = s->paramItem(W, keys.at(i));
            // Checked before the tag and value, so a key missing from the store is reported by
            // name and not as a puzzling mismatch further down.
            QVERIFY2(!item.name.isEmpty(), qPrintable(keys.at(i)));
            QCOMPARE(cell->tag(), item.tag);
            QCOMPARE(cell->value(), item.valueForDisp());
        }
        QCOMPARE(fkey(menu, 1)->text(), QString(QChar(0xF021)));
        // Showing a widget can trigger a layout pass, so the width is checked once more
        // afterwards.
        menu->show();
        QCOMPARE(menu->width(), 800);
        // A direct delete runs the destructor at once, so the counter can be read on the next line
        // without handling events.
        delete menu;
        QCOMPARE(*count, 0);
    }

    // A panel's key opens it while none is open and closes the open one.
    void panelKeyOpensAndCloses()
    {
        OlderStore fx;
        VParamAdmin* s = fx.open();
        // Holds the open panel between the calls of togglePanel(). As a QPointer it turns null by
        // itself when the panel is destroyed.
        QPointer<kr530::VRadioDisplaySettings> open;
        auto make = [&] { return new kr530::VRadioDisplaySettings(window.get(), s, 0, 100, 800, 380); };
        auto* first = kr530::togglePanel(open, kr530::VRadioDisplaySettings::instanceCount, make);
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(kr530::VRadioDisplaySettings::instanceCount, 1);
        // The same call with a panel open closes it and returns null, which tells the caller that
        // nothing new was opened.
        QVERIFY(!kr530::togglePanel(open, kr530::VRadioDisplaySettings::instanceCount, make));
        // The closed panel is destroyed through a deferred delete, which normally waits for the
        // event loop. It is forced here, since the pointer and the counter change only when the
        // destructor has run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(open.isNull());
        QCOMPARE(kr530::VRadioDisplaySettings::instanceCount, 0);
        // A third call opens a fresh panel, so closing has left nothing behind that blocks the
        // key.
        QVERIFY(kr530::togglePanel(open, kr530::VRadioDisplaySettings::instanceCount, make));
        QCOMPARE(kr530::VRadioDisplaySettings::instanceCount, 1);
        delete open;
        QCOMPARE(kr530::VRadioDisplaySettings::instanceCount, 0);
    }

    // ----- Memory channels -----------------------------------------------------

    void markMovesTheHouse()
    {
        OlderStore fx;
        VParamAdmin* s = fx.open();
        // Store indexes start at 0 and the screen counts from 1: index 2 is shown as CH3 and index
        // 6 as CH7.
        s->saveChItem(2, memo(vfo(7074000, 2), vfo(14074000, 2), QStringLiteral("three")));
        s->saveChItem(6, memo(vfo(7100000, 0), vfo(3600000, 0), QStringLiteral("seven")));
        s->setHomeChItem(2);
        // Declared after fx, so the panel is destroyed before the store it works on.
        std::unique_ptr<VRadioChSetting> panel(kr530::newChannelPanel(window.get(), s, QRect(0, 100, 800, 380)));
        QCOMPARE(fkey(panel.get(), 2)->text(), QStringLiteral("MARK"));
        QCOMPARE(fkey(panel.get(), 2)->font().family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(fkey(panel.get(), 2)->font().pointSize(), 16);
        QVERIFY(fkey(panel.get(), 2)->font().bold());
        // The panel opens with channels 1 to 4 in its rows and channel 1 selected, so home channel
        // 3 is in row 2.
        QVERIFY(rows(panel.get()).at(2)->text().contains(kHouse));

        // An empty channel: MARK goes with TAG and ERASE MEMO, SAVE VFO the other way.
        knob(panel.get(), -1);   // channel 2
        // In the order F1 to F5. MARK is F2 and is off for the empty channel; F4, which saves the
        // VFOs, stays on.
        const QList<bool> empty = {false, false, false, true, true};
        for (int f = 1; f <= 5; ++f)
            QCOMPARE(fkey(panel.get(), f)->isEnabled(), empty.at(f - 1));
        // The key is sent although its button is disabled: home has to stay on channel 3, and the
        // empty channel must not become a stored one.
        clickKey(panel.get(), Qt::Key_F2);
        QVERIFY(s->chItem(2, 1).flags.contains(QLatin1String("home")));
        QVERIFY(!s->chItem(1, 1).valid);

        for (int i = 0; i < 5; ++i)
            knob(panel.get(), -1);   // down to the last row, then scrolled: channels 4..7, 7 selected
        // Index 1 plus five steps is index 6, the stored channel 7, so MARK is available again.
        QVERIFY(fkey(panel.get(), 2)->isEnabled());
        clickKey(panel.get(), Qt::Key_F2);
        // Only channel 7 is home now, in the store and on the screen.
        for (int c = 0; c < 200; ++c)
            QCOMPARE(s->chItem(c, 1).flags.contains(QLatin1String("home")), c == 6);
        // The rows now show channels 4 to 7. Channel 7 is in row 3, and the former home, channel
        // 3, has scrolled out of view.
        for (int r = 0; r < 4; ++r)
            QCOMPARE(rows(panel.get()).at(r)->text().contains(kHouse), r == 3);
        QVERIFY(rows(panel.get()).at(3)->text().contains(QLatin1String("CH7:")));
        // MARK recalls nothing into the VFOs.
        QVERIFY(s->vfoFront(QStringLiteral("freq")).value.toInt() != 7100000);
    }

    // The list names each mode of a channel by the older radio's list:
    // mode 7 is NFM.
    void modeNamesInTheList_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        // The position in this array is the mode number stored in the channel.
        const char* const names[] = {"LSB", "L-DIG", "USB", "U-DIG", "CW", "CWR", "AM", "NFM"};
        for (int m = 0; m < 8; ++m)
            QTest::addRow("%d %s", m, names[m]) << m << QString::fromLatin1(names[m]);
    }
    void modeNamesInTheList()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        OlderStore fx;
        VParamAdmin* s = fx.open();
        s->saveChItem(0, memo(vfo(29600000, mode), vfo(51000000, mode), QStringLiteral("FM")));
        std::unique_ptr<VRadioChSetting> panel(kr530::newChannelPanel(window.get(), s, QRect(0, 100, 800, 380)));
        const QString text = rows(panel.get()).at(0)->text();
        // arg() replaces both %1 marks with the name, which works because both VFOs were given the
        // same mode. The "<" that follows the second name marks its end; without it the expected
        // "CW" would also match a row showing "CWR".
        QVERIFY2(text.contains(QStringLiteral("VFOA: 29600000 %1  VFOB: 51000000 %1<").arg(name)), qPrintable(text));
    }

    void saveVfoStoresBothVfos()
    {
        OlderStore fx;
        VParamAdmin* s = fx.open();
        // The two sides differ in frequency and mode, so a save that swapped them would be
        // noticed.
        const vparam_vfo_t a = vfo(7074000, 3, 2, 1, 1);
        const vparam_vfo_t b = vfo(21074000, 4, 1, 0, 1);
        // The flag picks the target: a goes to the front VFO and is expected back as vfoa, b goes
        // to the back VFO and is expected as vfob.
        for (const auto& side : {std::make_pair(true, a), std::make_pair(false, b)}) {
            const vparam_vfo_t& v = side.second;
            const QList<QPair<QString, int>> fields = {
                {"freq", v.freq}, {"mode", v.mode}, {"agc", v.agc}, {"att", v.att}, {"pre", v.pre}};
            for (const auto& f : fields) {
                if (side.first)
                    s->setVfoFront(f.first, f.second);
                else
                    s->setVfoBack(f.first, f.second);
            }
        }
        std::unique_ptr<VRadioChSetting> panel(kr530::newChannelPanel(window.get(), s, QRect(0, 100, 800, 380)));
        knob(panel.get(), -1);
        knob(panel.get(), -1);   // channel 3
        clickKey(panel.get(), Qt::Key_F4);
        const vparam_memo_t m = s->chItem(2, 1);
        QVERIFY(m.valid);
        QCOMPARE(m.vfoa, a);
        QCOMPARE(m.vfob, b);
        // A channel saved for the first time has no name yet.
        QCOMPARE(m.chtag, QString());
        QVERIFY(rows(panel.get()).at(2)->text().contains(QLatin1String("CH3:")));
    }

    // Quotes, an apostrophe and a backslash reach the database as the text
    // they are, and come back after a restart.
    void channelNameSurvivesRestart()
    {
        const QString name = QStringLiteral("Bob's \"QRP\" \\net");
        OlderStore fx;
        VParamAdmin* s = fx.open();
        s->saveChItem(5, memo(vfo(3573000, 2), vfo(7074000, 2)));
        {
            // The inner block destroys the panel before the store is closed below.
            std::unique_ptr<VRadioChSetting> panel(
                kr530::newChannelPanel(window.get(), s, QRect(0, 100, 800, 380)));
            for (int i = 0; i < 5; ++i)
                knob(panel.get(), -1);   // down the rows, then two scrolls: channels 3..6, 6 selected
            // Hands the name over directly, without the text entry. It applies to the selected
            // channel, index 5.
            panel->slot_textReceiver(name);
            // The row is HTML, so the name appears in it escaped: each double quote is written as
            // &quot;.
            QVERIFY(rows(panel.get()).at(3)->text().contains(name.toHtmlEscaped()));
        }
        // Writes the pending changes before the store closes. After fx.close() the old pointer is
        // done with, so s is taken anew from open().
        QVERIFY(s->syncDatabase());
        fx.close();
        s = fx.open();
        QCOMPARE(s->chItem(5, 1).chtag, name);
        // A second round writes back the name that was just loaded. Escaping that added or lost a
        // character on each pass would show here.
        QVERIFY(s->syncDatabase());
        fx.close();
        s = fx.open();
        QCOMPARE(s->chItem(5, 1).chtag, name);
        QCOMPARE(s->chItem(5, 1).vfoa.freq, 3573000);
    }

    // ----- Twin filter -----------------------------------------------------------

    void cwDrawingSpan_data()
    {
        QTest::addColumn<bool>("older");
        QTest::addColumn<int>("cwtone");
        QTest::addColumn<float>("span");
        // Both older rows expect 1200 although the pitch differs, so the older span doesn't follow
        // cwtone.
        QTest::newRow("older, pitch 800") << true << 800 << 1200.0f;
        QTest::newRow("older, pitch 600") << true << 600 << 1200.0f;
        QTest::newRow("newer span, pitch 800") << false << 800 << 2400.0f;
    }
    void cwDrawingSpan()
    {
        QFETCH(bool, older);
        QFETCH(int, cwtone);
        QFETCH(float, span);
        OlderStore fx;
        VParamAdmin* s = fx.open();
        // Mode and pitch are set before the panel is built, so that its drawing starts out with
        // them.
        s->setMode(4);
        s->setParamItem(W, QStringLiteral("cwtone"), cwtone);
        const QRect r(0, 100, 800, 380);
        std::unique_ptr<VRadioFilterSetting> panel(older ? kr530::newFilterPanel(window.get(), s, r)
                                                         : new VRadioFilterSetting(window.get(), s, 0, 100, 800, 380));
        VTwinFilterWidget* g = drawing(panel.get());
        const vnnamespace::vtwinfilter_t f = s->twinFilter();
        QCOMPARE(f.name, QStringLiteral("CW"));
        // The drawing is centred here. With a span of 1200 it runs from middle - 600 to middle +
        // 600.
        const float middle = f.centre + f.offset;
        QCOMPARE(g->maxFreq - g->minFreq, span);
        QCOMPARE(g->minFreq, middle - span / 2);
        // Both passbands lie inside the drawing.
        for (const auto& pb : f.passband) {
            // The passband edges don't include the offset, while the drawing's range does, so it
            // is added before comparing.
            QVERIFY(pb.lo + f.offset >= g->minFreq);
            QVERIFY(pb.hi + f.offset <= g->maxFreq);
        }
        // The knob moves the passband and the range stays.
        const auto before = s->twinFilter().passband[s->twinFilter().editIndex];
        knob(panel.get(), -1);
        const auto after = s->twinFilter().passband[s->twinFilter().editIndex];
        // A turn of -1 raises the low edge by one shiftStep.
        QCOMPARE(after.lo, before.lo + f.shiftStep);
        QCOMPARE(g->maxFreq - g->minFreq, span);
    }

    void nfmMovesNothing()
    {
        OlderStore fx;
        VParamAdmin* s = fx.open();
        s->setMode(7);
        std::unique_ptr<VRadioFilterSetting> panel(kr530::newFilterPanel(window.get(), s, QRect(0, 100, 800, 380)));
        // Kept as a copy, so the turns below can't change what they are compared with.
        const vnnamespace::vtwinfilter_t before = s->twinFilter();
        QCOMPARE(before.name, QStringLiteral("NFM"));
        for (int d : {-1, -1, 1, 3})
            knob(panel.get(), d);
        const vnnamespace::vtwinfilter_t after = s->twinFilter();
        QCOMPARE(after.passband[0], before.passband[0]);
        QCOMPARE(after.passband[1], before.passband[1]);
    }
};

KR_TEST_MAIN_GUI(TestKr530SettingPanels)
#include "tst_kr530settingpanels.moc"
