#include "dialogtest.h"
#include "systemmenuopeners.h"
#include "vradiosystemsetting.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QTimer>
#include <QGridLayout>
#include <QWheelEvent>

using namespace dlgtest;

namespace {

const QStringList kEnglish = {"TIME\nSETTING", "SYSTEM\nINFO", "FIRMWARE\nUPGRADE", "WLAN", "BLUETOOTH",
                              "WFSERVER", "LANGUAGE", " ", " ", " ", "FACTORY\nRESET"};
const QStringList kWords = {"TIME", "INFO", "UPGRADE", "WLAN", "BLUETOOTH", "WFSERVER", "LANGUAGE", "RESET"};

void turn(QWidget* w, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWheelEvent e(QPointF(0, 0), QPointF(0, 0), QPoint(0, 0), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestVRadioSystemSetting : public QObject
{
    Q_OBJECT
    QWidget* parent = nullptr;
    QStringList opened;

    VRadioSystemSetting* newMenu(const QStringList& entries = kEnglish)
    {
        auto* menu = new VRadioSystemSetting(parent, nullptr, 0, 0, 800, 480);
        QMap<QString, VRadioSystemSetting::Opener> openers;
        for (const QString& w : kWords)
            openers.insert(w, [this, w](VRadioSystemSetting*) { opened << w; });
        menu->setOpeners(openers);
        menu->createMenu(entries);
        return menu;
    }

private slots:
    void initTestCase()
    {
        parent = new QWidget;
        parent->resize(800, 480);
    }
    void cleanupTestCase() { delete parent; }
    void init() { opened.clear(); }

    void entryWords_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("word");
        QTest::newRow("time") << "TIME\nSETTING" << "TIME";
        QTest::newRow("time zh") << "时间设置" << "TIME";
        QTest::newRow("info") << "SYSTEM\nINFO" << "INFO";
        QTest::newRow("info zh") << "系统信息" << "INFO";
        QTest::newRow("upgrade") << "FIRMWARE\nUPGRADE" << "UPGRADE";
        QTest::newRow("upgrade zh") << "固件升级" << "UPGRADE";
        QTest::newRow("wlan") << "WLAN" << "WLAN";
        QTest::newRow("wlan zh") << "无线网络" << "WLAN";
        QTest::newRow("bluetooth") << "BLUETOOTH" << "BLUETOOTH";
        QTest::newRow("bluetooth zh") << "蓝牙" << "BLUETOOTH";
        QTest::newRow("wfserver") << "WFSERVER" << "WFSERVER";
        QTest::newRow("wfserver zh") << "远程控制\n(WFSERVER)" << "WFSERVER";
        QTest::newRow("language") << "LANGUAGE" << "LANGUAGE";
        QTest::newRow("language zh") << "语言设置" << "LANGUAGE";
        QTest::newRow("reset") << "FACTORY\nRESET" << "RESET";
        QTest::newRow("reset zh") << "工厂复位" << "RESET";
        QTest::newRow("any case") << "Factory reset" << "RESET";
        QTest::newRow("blank") << " " << "";
        QTest::newRow("old Chinese label") << "恢复\n出厂" << "";
    }
    void entryWords()
    {
        QFETCH(QString, label);
        QFETCH(QString, word);
        QCOMPARE(VRadioSystemSetting::matchEntry(label), word);
    }

    void buttonsInFiveColumnsOpenTheirEntry()
    {
        std::unique_ptr<VRadioSystemSetting> menu(newMenu());
        QCOMPARE(menu->objectName(), QStringLiteral(" SYSTEM SETTING"));
        QCOMPARE(menu->buttons().size(), kEnglish.size());
        auto* grid = qobject_cast<QGridLayout*>(menu->area()->layout());
        for (int i = 0; i < kEnglish.size(); ++i) {
            QPushButton* b = menu->buttons().at(i);
            QCOMPARE(b->objectName(), QString::asprintf("PushButton_%02d", i));
            int row, column, rs, cs;
            grid->getItemPosition(grid->indexOf(b), &row, &column, &rs, &cs);
            QCOMPARE(row, i / 5);
            QCOMPARE(column, i % 5);
            b->click();
        }
        // The three blanks open nothing.
        QCOMPARE(opened, QStringList({"TIME", "INFO", "UPGRADE", "WLAN", "BLUETOOTH", "WFSERVER", "LANGUAGE",
                                      "RESET"}));
    }

    // Labels of the other language (kept after a switch) still open their entries.
    void chineseLabelsOpenTheSameEntries()
    {
        std::unique_ptr<VRadioSystemSetting> menu(newMenu({"时间设置", "系统信息", "固件升级", "无线网络", "蓝牙",
                                                           "远程控制\n(WFSERVER)", "LANGUAGE", " ", " ", " ",
                                                           "工厂复位"}));
        for (QPushButton* b : menu->buttons())
            b->click();
        QCOMPARE(opened, QStringList({"TIME", "INFO", "UPGRADE", "WLAN", "BLUETOOTH", "WFSERVER", "LANGUAGE",
                                      "RESET"}));
    }

    void knobSelectsAndJumpsToTheEnds_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("expected");
        QTest::newRow("first, +1 to the last") << 0 << 1 << 10;
        QTest::newRow("last, -1 to the first") << 10 << -1 << 0;
        QTest::newRow("down one") << 3 << -1 << 4;
        QTest::newRow("large up jumps to the last") << 3 << 20 << 10;
        QTest::newRow("large down jumps to the first") << 3 << -20 << 0;
    }
    void knobSelectsAndJumpsToTheEnds()
    {
        QFETCH(int, start);
        QFETCH(int, delta);
        QFETCH(int, expected);
        std::unique_ptr<VRadioSystemSetting> menu(newMenu());
        menu->show();
        QCOMPARE(menu->selectedIndex(), 0);
        if (start != 0)
            turn(menu.get(), -start);
        QCOMPARE(menu->selectedIndex(), start);
        turn(menu.get(), delta, Qt::AltModifier);   // whichever knob
        QCOMPARE(menu->selectedIndex(), expected);
        QVERIFY(QTest::qWaitFor([&] { return menu->buttons().at(expected)->hasFocus(); }));
    }

    void enterOpensTheSelectedEntry()
    {
        std::unique_ptr<VRadioSystemSetting> menu(newMenu());
        turn(menu.get(), -6);   // LANGUAGE
        tapKey(menu.get(), Qt::Key_Enter);
        QCOMPARE(opened, QStringList({"LANGUAGE"}));
        tapKey(menu.get(), Qt::Key_Return);
        QCOMPARE(opened.size(), 1);
    }

    // After an entry's own dialog closes, the menu is the active window
    // again and its selected entry has the focus (its frame shows).
    void selectionShowsAfterAnEntrysDialog()
    {
        std::unique_ptr<VRadioSystemSetting> menu(newMenu());
        menu->setOpener("LANGUAGE", [](VRadioSystemSetting* m) {
            QDialog box(m);
            box.setGeometry(0, 0, 200, 100);
            QTimer::singleShot(0, &box, [&box] {
                if (QTest::qWaitForWindowExposed(&box))
                    box.activateWindow();
                box.accept();
            });
            box.exec();
        });
        menu->show();
        QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
        turn(menu.get(), -6);   // LANGUAGE
        QVERIFY(QTest::qWaitFor([&] { return menu->buttons().at(6)->hasFocus(); }));
        tapKey(menu.get(), Qt::Key_Enter);
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == menu.get(); }));
        QVERIFY(menu->buttons().at(6)->hasFocus());
        QCOMPARE(menu->selectedIndex(), 6);
    }

    void emptyListHidesTheArea()
    {
        std::unique_ptr<VRadioSystemSetting> menu(newMenu());
        menu->createMenu({});
        QVERIFY(menu->area()->isHidden());
        QCOMPARE(menu->buttons().size(), kEnglish.size());
        turn(menu.get(), 1);
        std::unique_ptr<VRadioSystemSetting> empty(newMenu({}));
        turn(empty.get(), 1);
        QCOMPARE(empty->selectedIndex(), 0);
    }

    void programsOwnDialogsBehindTheirEntries()
    {
        QCOMPARE(systemMenuOpeners().keys(),
                 QStringList({"BLUETOOTH", "INFO", "LANGUAGE", "RESET", "TIME", "UPGRADE", "WFSERVER", "WLAN"}));
    }

    void entryWithoutOpenerDoesNothing()
    {
        std::unique_ptr<VRadioSystemSetting> menu(new VRadioSystemSetting(parent, nullptr, 0, 0, 800, 480));
        menu->createMenu(kEnglish);
        menu->buttons().at(3)->click();
        QVERIFY(opened.isEmpty());
    }
};

KR_TEST_MAIN_GUI(TestVRadioSystemSetting)
#include "tst_vradiosystemsetting.moc"
