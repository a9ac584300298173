/*
 * Checks how the window sets up its five function-key menus from the stored menu and page, what
 * tag and value text each key gets, and which parameter the knob is bound to after a redraw. Each
 * test builds its own MainWidget and reads its members directly, without showing the window or
 * sending key events. The store is seeded before construction where the starting position matters,
 * because the window picks up its menu and page while it is being built. After that the tests
 * change a group's page or selection by hand and ask for the texts or a redraw.
 */
#include "mainwidgettest.h"

#include "mainwidgetform.h"

#include <QLabel>
#include <QPushButton>

using namespace mwtest;

// The knob menus on F1 to F5 as the window builds and restores them.
class TestMainWidgetMenus : public QObject
{
    Q_OBJECT

    static QStringList tags(const MainWidget& w, int group)
    {
        // Collects the tags of the group's current page, so a caller chooses the page first
        // through the group's page field. Slots without an item come back as empty strings, which
        // keeps the list at five entries.
        QStringList out;
        for (int i = 0; i < 5; ++i) {
            QString tag, value;
            w.functionKeyTexts(w.mfkGroups.at(group), i, &tag, &value);
            out << tag;
        }
        return out;
    }

private slots:
    void menusAndStoredPosition_data()
    {
        QTest::addColumn<int>("storedMenu");
        QTest::addColumn<int>("storedPage");
        QTest::addColumn<int>("menu");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("menuReset");
        QTest::addColumn<bool>("pageReset");
        QTest::newRow("first menu") << 0 << 0 << 0 << 0 << false << false;
        QTest::newRow("noise menu, second page") << 4 << 1 << 4 << 1 << false << false;
        // A bad menu drops the page as well: stored 7 and 1 must open menu 0 on page 0, although 1
        // is a valid page in some menus.
        QTest::newRow("menu out of range") << 7 << 1 << 0 << 0 << true << true;
        // Menu 2 has two pages, 0 and 1, so page 2 is the first value past the end. The menu
        // itself is kept.
        QTest::newRow("page out of range") << 2 << 2 << 2 << 0 << false << true;
        QTest::newRow("negative page") << 3 << -1 << 3 << 0 << false << true;
    }
    void menusAndStoredPosition()
    {
        QFETCH(int, storedMenu);
        QFETCH(int, storedPage);
        QFETCH(int, menu);
        QFETCH(int, page);
        QFETCH(bool, menuReset);
        QFETCH(bool, pageReset);
        seedStore([&](VParamAdmin& s) {
            s.setParamItem("wparam", "mfk_menu_index", storedMenu);
            s.setParamItem("wparam", "mfk_page_index", storedPage);
        });
        MainWidget w;
        QCOMPARE(w.mfkGroups.size(), 5);
        const int pages[] = {1, 1, 2, 2, 2};
        for (int g = 0; g < 5; ++g) {
            QCOMPARE(w.mfkGroups.at(g).pageCount, pages[g]);
            QCOMPARE(w.mfkGroups.at(g).itemsPerPage, 5);
        }
        QCOMPARE(w.mfkMenuIndex, menu);
        QCOMPARE(w.mfkLastMenuIndex, menu);
        QCOMPARE(w.mfkGroups.at(menu).page, page);
        // The correction must reach the store too, not just the window: stored 2 and 2 read back
        // as 2 and 0, while a valid pair such as 4 and 1 reads back unchanged.
        const int m = w.paramAdmin->paramItem("wparam", "mfk_menu_index").value.toInt();
        const int p = w.paramAdmin->paramItem("wparam", "mfk_page_index").value.toInt();
        QCOMPARE(m, menuReset ? 0 : storedMenu);
        QCOMPARE(p, pageReset ? 0 : storedPage);
    }

    void keyTexts()
    {
        seedStore([](VParamAdmin& s) {
            s.setParamItem("wparam", "mfk_menu_index", 0);
            s.setParamItem("wparam", "mfk_page_index", 0);
        });
        MainWidget w;
        QCOMPARE(tags(w, 0), QStringList({"SETTING1", "SETTING2", "DISPLAY", "SYSTEM", "MEMORY"}));
        QCOMPARE(tags(w, 1), QStringList({"MODEM", "SWR SCAN", "VOICE CALL", "FT8 DECODER", ""}));
        QCOMPARE(tags(w, 2), QStringList({"<1>KEY TYPE", "KEY SPEED", "IAMBIC", "TONE", "TONE LEVEL"}));

        // The second page of the noise menu holds two items.
        w.mfkGroups[4].page = 1;
        QCOMPARE(tags(w, 4), QStringList({"<2> NOTCH", "NOTCH FC", "", "", ""}));
        QString tag, value;
        // Slot 3 lies past the two items of this page and must give an empty value.
        w.functionKeyTexts(w.mfkGroups.at(4), 3, &tag, &value);
        QVERIFY(value.isEmpty());
        w.functionKeyTexts(w.mfkGroups.at(4), 0, &tag, &value);
        QCOMPARE(value, w.paramAdmin->paramItem("wparam", "dnfe").valueForDisp());

        // Text messages show their start; voice items their key.
        w.paramAdmin->setParamItem("wparam", "msg01", QStringLiteral("CQ CQ DE BH1ABC"));
        w.paramAdmin->setParamItem("wparam", "msg02", QString());
        w.paramAdmin->setParamItem("wparam", "msg03", QStringLiteral("5NN TU"));
        w.paramAdmin->setParamItem("wparam", "msg04", QStringLiteral("12345678"));
        // The cut is at eight characters: "CQ CQ DE BH1ABC" keeps "CQ CQ DE" plus dots and the six
        // characters of "5NN TU" stay whole. A text of exactly eight, "12345678", gets the dots as
        // well.
        const QStringList expected = {"CQ CQ DE...", "<EMPTY>", "5NN TU", "12345678..."};
        for (int i = 0; i < 4; ++i) {
            w.functionKeyTexts(w.mfkGroups.at(3), i, &tag, &value);
            QCOMPARE(value, expected.at(i));
        }
        w.mfkGroups[3].page = 1;
        w.functionKeyTexts(w.mfkGroups.at(3), 0, &tag, &value);
        QCOMPARE(tag, QStringLiteral("<2> MSG 1"));
        QCOMPARE(value, QStringLiteral("VOICE"));
        // A tool shows no value.
        w.functionKeyTexts(w.mfkGroups.at(1), 0, &tag, &value);
        QVERIFY(value.isEmpty());
    }

    void knobBindingAndFocus()
    {
        MainWidget w;
        // A parameter on the selected key binds the knob and takes the focus.
        w.mfkGroups[2].selected = 1;
        w.redrawFunctionKeys(2);
        QCOMPARE(w.mfkParamGroup, QStringLiteral("wparam"));
        QCOMPARE(w.mfkParamName, QStringLiteral("ks"));
        // focusWidget() gives the child that last took the focus inside this window, so the check
        // works without the window being shown or active.
        QCOMPARE(w.focusWidget(), static_cast<QWidget*>(w.ui->pushButton_F2));
        // Painted keys carry their texts as an icon, not as button text.
        QVERIFY(w.ui->pushButton_F2->text().isEmpty());
        QVERIFY(!w.ui->pushButton_F2->icon().isNull());
        QCOMPARE(w.ui->pushButton_F2->iconSize(), w.ui->pushButton_F2->size());

        // A tool menu binds nothing: the knob label takes the focus.
        w.redrawFunctionKeys(1);
        QVERIFY(w.mfkParamGroup.isEmpty() && w.mfkParamName.isEmpty());
        QCOMPARE(w.focusWidget(), static_cast<QWidget*>(w.ui->labelMFK));

        // A selection past the end of a short page binds nothing either.
        w.mfkGroups[4].page = 1;
        w.mfkGroups[4].selected = 3;
        w.redrawFunctionKeys(4);
        QVERIFY(w.mfkParamName.isEmpty());

        // Out of range: nothing changes.
        w.mfkGroups[2].selected = 0;
        // Binds a known parameter first, so that the calls with 5 and -1, just outside the valid
        // groups 0 to 4, have a binding and a focus they could disturb.
        w.redrawFunctionKeys(2);
        w.redrawFunctionKeys(5);
        w.redrawFunctionKeys(-1);
        QCOMPARE(w.mfkParamName, QStringLiteral("km"));
        QCOMPARE(w.focusWidget(), static_cast<QWidget*>(w.ui->pushButton_F1));
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetMenus)
#include "tst_mainwidgetmenus.moc"
