#include "dialogtest.h"
#include "knobevent.h"
#include "vradiocwsetting.h"
#include "vradiodfn.h"
#include "vradiosetting.h"
#include "vrichtextpushbutton.h"
#include "vvfosetting.h"

#include <QLabel>
#include <QScopeGuard>
#include <QLineEdit>
#include <QScrollArea>

using namespace dlgtest;

namespace {

const QStringList kGeneral = {"vfo:pre", "vfo:att", "vfo:agc", "txpwr", "micsel", "imicg", "hmicg", "ling",
                              "loutg", "monilevel", "cmpe", "mfkstep_ssb", "mfkstep_cw", "mfkstep_am",
                              "mfkstep_wfm"};
const QStringList kEq = {"rxeq_p1", "rxeq_p2", "rxeq_p3", "rxeq_p4", "rxeq_p5", "rxeqwfm_p1", "rxeqwfm_p2",
                         "rxeqwfm_p3", "rxeqwfm_p4", "rxeqwfm_p5", "miceq_p1", "miceq_p2", "miceq_p3",
                         "miceq_p4", "miceq_p5", "rxeq_en", "rxeqwfm_en", "miceq_en"};
const QStringList kMiscs = {"rit", "xit", "handle_f1", "handle_f2", "handle_f3", "sple",
                            "pttmode", "bsmode", "spmode", "chge", "inter_wifi_bt"};

class SettingMenu : public VRadioSetting
{
public:
    using VRadioSetting::VRadioSetting;
    using VFrame::currentPage;
    using VFrame::titleLabel;
    VRichTextPushButton* cell(int i) const { return qobject_cast<VRichTextPushButton*>(itemButton(i)); }
    QPushButton* fkey(int f) const { return findChild<QPushButton*>(QStringLiteral("Button_F%1").arg(f)); }
    void click(int f) { functionButtonClickEvent(fkey(f)); }
};

// SETTING1 (set 0) or SETTING2 (set 1) as the main window fills it.
SettingMenu* newSettingMenu(QWidget* parent, VParamAdmin* store, int set, QRect rect = QRect(0, 0, 800, 480))
{
    radiosetting_params_t params;
    params.index = set;
    params.admin = store;
    params.rect = rect;
    auto* menu = new SettingMenu(parent, &params);
    if (set == 0) {
        menu->appendParamList({"SETTING1(1/2) GENERAL", kGeneral, "RS1_GENERAL", 0});
        menu->appendParamList({"SETTING1(2/2) AUDIO EQULIZER", kEq, "RS1_EQ", 0});
        menu->setObjectName("RADIOSETTING1");
    } else {
        menu->appendParamList({"SETTING2(1/1) MISCS", kMiscs, "RS2_MISCS", 0});
        menu->setObjectName("RADIOSETTING2");
    }
    return menu;
}

QStringList functionTexts(QWidget* w)
{
    QStringList out;
    for (int f = 1; f <= 5; ++f) {
        auto* b = w->findChild<QPushButton*>(QStringLiteral("Button_F%1").arg(f));
        out << (b ? b->text() : QString());
    }
    return out;
}

} // namespace

class TestVRadioSetting : public QObject
{
    Q_OBJECT
    VParamAdmin* store = nullptr;
    QWidget* parent = nullptr;

private slots:
    void initTestCase()
    {
        store = new VParamAdmin;
        parent = new QWidget;
        parent->resize(800, 480);
        parent->show();
    }
    void cleanupTestCase()
    {
        delete parent;
        delete store;
    }
    void init()
    {
        QFile::remove(menuContextFile());
        resetStore(store);
    }

    void geometryFromInclusiveCorners_data()
    {
        QTest::addColumn<QRect>("corners");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("whole screen") << QRect(QPoint(0, 0), QPoint(799, 479)) << QRect(0, 0, 800, 480);
        QTest::newRow("offset") << QRect(QPoint(10, 20), QPoint(409, 319)) << QRect(10, 20, 400, 300);
        QTest::newRow("one pixel") << QRect(QPoint(5, 5), QPoint(5, 5)) << QRect(5, 5, 1, 1);
    }
    void geometryFromInclusiveCorners()
    {
        QFETCH(QRect, corners);
        QFETCH(QRect, geometry);
        std::unique_ptr<SettingMenu> menu(newSettingMenu(nullptr, store, 0, corners));
        QCOMPARE(menu->geometry(), geometry);
        QCOMPARE(menu->titleLabel.alignment(), Qt::AlignCenter);
    }

    void pagesWrap_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("startPage");
        QTest::addColumn<int>("endPage");
        QTest::addColumn<QString>("title");
        QTest::newRow("SETTING1 NEXT on the last page") << 0 << 3 << 1 << 0 << "SETTING1(1/2) GENERAL";
        QTest::newRow("SETTING1 PREV on the first page") << 0 << 2 << 0 << 1 << "SETTING1(2/2) AUDIO EQULIZER";
        QTest::newRow("SETTING1 NEXT") << 0 << 3 << 0 << 1 << "SETTING1(2/2) AUDIO EQULIZER";
        QTest::newRow("SETTING2 NEXT stays") << 1 << 3 << 0 << 0 << "SETTING2(1/1) MISCS";
        QTest::newRow("SETTING2 PREV stays") << 1 << 2 << 0 << 0 << "SETTING2(1/1) MISCS";
    }
    void pagesWrap()
    {
        QFETCH(int, set);
        QFETCH(int, key);
        QFETCH(int, startPage);
        QFETCH(int, endPage);
        QFETCH(QString, title);
        rememberPage(set == 0 ? "RADIOSETTING1" : "RADIOSETTING2", startPage);
        auto* menu = newSettingMenu(parent, store, set);
        run<SettingMenu>(menu, [=](SettingMenu* m) {
            QCOMPARE(m->currentPage, startPage);
            QCOMPARE(functionTexts(m), QStringList({"DEFAULT", "PREV", "NEXT", "SELECT", "EXIT"}));
            tapKey(m, Qt::Key_F1 + key - 1);
            QCOMPARE(m->currentPage, endPage);
            QCOMPARE(m->titleLabel.text(), title);
            const QStringList shown = endPage == 0 ? (set == 0 ? kGeneral : kMiscs) : kEq;
            QCOMPARE(m->pharseParamString(0).name, shown.first().section(':', -1));
        });
    }

    void shortPageLeavesTheRestBlankAndDisabled()
    {
        auto* menu = newSettingMenu(parent, store, 1);
        run<SettingMenu>(menu, [](SettingMenu* m) {
            for (int i = 0; i < 20; ++i) {
                QVERIFY2(m->cell(i), qPrintable(QString::number(i)));
                QCOMPARE(m->cell(i)->isEnabled(), i < kMiscs.size());
                if (i >= kMiscs.size()) {
                    QVERIFY(m->cell(i)->tag().isEmpty());
                    QVERIFY(m->cell(i)->value().isEmpty());
                } else {
                    QVERIFY(!m->cell(i)->tag().isEmpty());
                }
            }
            QVERIFY(!m->itemButton(20));
        });
    }

    void vfoKeysEditTheFrontVfo_data()
    {
        QTest::addColumn<int>("front");
        QTest::newRow("VFO A in front") << 0;
        QTest::newRow("VFO B in front") << 1;
    }
    void vfoKeysEditTheFrontVfo()
    {
        QFETCH(int, front);
        store->setParamItem("wparam", "vi", front);
        const QString frontTable = front == 0 ? "vfoa" : "vfob";
        const QString backTable = front == 0 ? "vfob" : "vfoa";
        const QVariant backBefore = store->paramItem(backTable, "agc").value;
        const QVariant frontBefore = store->paramItem(frontTable, "agc").value;
        auto* menu = newSettingMenu(parent, store, 0);
        run<SettingMenu>(menu, [&](SettingMenu* m) {
            m->setButtonIndex(2);   // "vfo:agc"
            m->changeParam(frontBefore.toInt() > 0 ? -1 : 1);
            QVERIFY(store->paramItem(frontTable, "agc").value != frontBefore);
            QCOMPARE(store->paramItem(backTable, "agc").value, backBefore);
            QCOMPARE(m->cell(2)->value(), store->paramItem(frontTable, "agc").valueForDisp());
        });
    }

    // SETTING2's SPLE cell turned with the knob: split follows with nothing
    // kept; while a transmission is kept the store keeps it, and the cell
    // shows what is stored.
    void splitCellWhileKept_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::newRow("nothing kept") << false;
        QTest::newRow("a transmission kept") << true;
    }
    void splitCellWhileKept()
    {
        QFETCH(bool, kept);
        store->setParamItem("wparam", "sple", 0);
        if (kept)
            store->airGuard.setKeptTest([] { return true; });
        auto guardOff = qScopeGuard([this] { store->airGuard.setKeptTest(nullptr); });
        auto* menu = newSettingMenu(parent, store, 1);
        run<SettingMenu>(menu, [&](SettingMenu* m) {
            m->setButtonIndex(kMiscs.indexOf("sple"));
            QWheelEvent e = krtest::knobEvent(-120, int(Qt::AltModifier));
            QCoreApplication::sendEvent(m, &e);
            QCOMPARE(store->paramItem("wparam", "sple").value.toInt(), kept ? 0 : 1);
            m->slot_redrawButtons();
            QCOMPARE(m->cell(kMiscs.indexOf("sple"))->value(), store->paramItem("wparam", "sple").valueForDisp());
        });
    }

    // A redraw repaints the cells at once, without waiting for the periodic
    // refresh.
    void redrawShowsValuesChangedElsewhere()
    {
        auto* menu = newSettingMenu(parent, store, 0);
        run<SettingMenu>(menu, [this](SettingMenu* m) {
            const int pre = store->vfoFront("pre").value.toInt();
            store->setVfoFront("pre", pre == 0 ? 1 : 0);
            const QString shown = store->vfoFront("pre").valueForDisp();
            QVERIFY(m->cell(0)->value() != shown);
            m->slot_redrawButtons();
            QCOMPARE(m->cell(0)->value(), shown);
        });
    }

    void instanceCountFollowsLiveMenus()
    {
        QCOMPARE(VRadioSetting::instanceCount, 0);
        {
            std::unique_ptr<SettingMenu> a(newSettingMenu(nullptr, store, 0));
            std::unique_ptr<SettingMenu> b(newSettingMenu(nullptr, store, 1));
            QCOMPARE(VRadioSetting::instanceCount, 2);
        }
        QCOMPARE(VRadioSetting::instanceCount, 0);
    }

    // ----- The fixed one-page menus and the VFO form ---------------------

    void onePageMenus_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("menuIndex");
        QTest::newRow("CW/keyer") << 0 << "CW/KEYER SETTING"
                                  << QStringList({"km", "kimb", "ks", "qsktime", "kr", "cwtrain", "cwvol", "cwtone",
                                                  "rphscmp", "rmagcmp"})
                                  << "menuidx_key";
        QTest::newRow("DSP functions") << 1 << "DSP FUNCTIONS"
                                       << QStringList({"nre", "nrthr", "nbe", "nbw", "nbthr", "dnfe", "dnfcnt",
                                                       "dnfwidth"})
                                       << "menuidx_dspfunctions";
    }
    void onePageMenus()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QStringList, keys);
        QFETCH(QString, menuIndex);
        QPointer<VSinglePageFrame> menu = kind == 0
            ? static_cast<VSinglePageFrame*>(new VRadioCWSetting(parent, store, 0, 0, 800, 480))
            : static_cast<VSinglePageFrame*>(new VRadioDFN(parent, store, 0, 0, 800, 480));
        QCOMPARE(kind == 0 ? VRadioCWSetting::instanceCount : VRadioDFN::instanceCount, 1);
        QCOMPARE(menu->objectName(), title);
        QCOMPARE(menu->keys(), keys);
        QCOMPARE(menu->menuIndexParam(), menuIndex);
        // 2 x 5 cells, laid out at once, with the single-page function keys.
        for (int i = 0; i < 10; ++i) {
            QVERIFY(menu->itemButton(i));
            QCOMPARE(menu->itemButton(i)->isEnabled(), i < keys.size());
        }
        QVERIFY(!menu->itemButton(10));
        QCOMPARE(functionTexts(menu), QStringList({"DEFAULT", "DEC", "INC", "SELECT", "EXIT"}));

        // The other menu's digit goes on to the parent; its own closes it.
        tapKey(menu, kind == 0 ? Qt::Key_5 : Qt::Key_3, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(menu);
        tapKey(menu, kind == 0 ? Qt::Key_3 : Qt::Key_5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(menu);
        tapKey(menu, kind == 0 ? Qt::Key_3 : Qt::Key_5, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!menu);
        QCOMPARE(kind == 0 ? VRadioCWSetting::instanceCount : VRadioDFN::instanceCount, 0);
    }

    void cwMenuKeepsItsSelectedCell()
    {
        store->setParamItem("wparam", "menuidx_key", 4);
        {
            VRadioCWSetting menu(parent, store, 0, 0, 800, 480);
            QCOMPARE(menu.selectedIndex(), 4);
            menu.changeIndex(1);
        }
        QCOMPARE(store->paramItem("wparam", "menuidx_key").value.toInt(), 5);
    }

    void vfoFormStartsHiddenWithTenRows()
    {
        VVFOSetting form(parent);
        QVERIFY(form.isHidden());
        QVERIFY(form.tableWidget && form.lineEdit && form.label && form.pushButton && form.pushButton2);
        QCOMPARE(form.labels.size(), 10);
        QCOMPARE(form.edits.size(), 10);
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(form.labels.at(i)->text(), QStringLiteral("Label%1").arg(i));
            QCOMPARE(form.edits.at(i)->text(), QStringLiteral("LineEdit"));
            QVERIFY(form.labels.at(i)->minimumWidth() >= 150 && form.labels.at(i)->minimumHeight() >= 24);
            QVERIFY(form.edits.at(i)->minimumWidth() >= 150 && form.edits.at(i)->minimumHeight() >= 28);
        }
        QCOMPARE(form.scrollArea->widget()->width(), 719);
        form.resize(400, 300);
        form.show();
        QCOMPARE(form.scrollArea->geometry(), QRect(0, 0, 400, 300));
    }
};

KR_TEST_MAIN_GUI(TestVRadioSetting)
#include "tst_vradiosetting.moc"
