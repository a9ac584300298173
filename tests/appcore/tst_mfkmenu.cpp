/*
 * Checks the function key menu's model without any window: how items are split into pages, which
 * parameter a key stands for, what text a message key shows, and how repeated menu presses move
 * the page and the selection. The tests build a group from a list of items and a page size, then
 * set its page or selection directly to reach the state they need. An item's key is either a
 * "table,name" pair, a plain message or empty, and the lookups must tell these apart.
 */
#include "krtest.h"
#include "mfkmenu.h"

namespace {
// Numbers both label and key from 0, so a returned key such as "wparam,k7" tells which position in
// the whole list was read.
QList<mfkitem_t> makeItems(int n)
{
    QList<mfkitem_t> items;
    for (int i = 0; i < n; ++i)
        items << mfkitem_t(QString("L%1").arg(i), QString("wparam,k%1").arg(i));
    return items;
}
}

class TestMfkMenu : public QObject
{
    Q_OBJECT
private slots:
    // A message on a key: its start only.
    void messageText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "" << "<EMPTY>";
        QTest::newRow("7 characters") << "CQ DE K" << "CQ DE K";
        // The limit is already reached at 8: such a text gets the dots although nothing is cut
        // off, while 7 characters are shown as they are.
        QTest::newRow("exactly 8") << "CQ DE KR" << "CQ DE KR...";
        QTest::newRow("9") << "CQ DE KR5" << "CQ DE KR...";
        QTest::newRow("a word") << "VOICE" << "VOICE";
    }
    void messageText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(functionKeyMessageText(text), shown);
    }

    // What a key gives the knob: a parameter's two parts, nothing else.
    void knobParameter()
    {
        QList<mfkitem_t> list{mfkitem_t("KEYER", "wparam,km"), mfkitem_t("MODEM", ""), mfkitem_t("MSG1", "VOICE")};
        mfkgroup_t g(list, 5);
        // Filled beforehand, so that a refusal which leaves the old values standing would be
        // noticed.
        QString table = "x", name = "y";
        QVERIFY(functionKeyParam(g, 0, &table, &name));
        QCOMPARE(table + "/" + name, QString("wparam/km"));
        // An empty key, a message without a comma, an index just past the end and a negative one:
        // each is refused and both outputs are emptied.
        for (int i : {1, 2, 3, -1}) {
            table = "x";
            name = "y";
            QVERIFY(!functionKeyParam(g, i, &table, &name));
            QVERIFY(table.isEmpty() && name.isEmpty());
        }
    }

    // Pages are rounded up: 11 items by 5 fill two pages and leave one item for a third. A page
    // size of zero or less gives no pages, even with items there.
    void pageCount_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("pages");
        QTest::newRow("ten by five") << 10 << 5 << 2;
        QTest::newRow("eleven by five") << 11 << 5 << 3;
        QTest::newRow("none") << 0 << 5 << 0;
        QTest::newRow("one") << 1 << 5 << 1;
        QTest::newRow("zero per page") << 10 << 0 << 0;
        QTest::newRow("negative per page") << 10 << -1 << 0;
    }
    void pageCount()
    {
        QFETCH(int, items);
        QFETCH(int, perPage);
        QFETCH(int, pages);
        QList<mfkitem_t> list = makeItems(items);
        mfkgroup_t g(list, perPage);
        QCOMPARE(g.pageCount, pages);
        QCOMPARE(g.page, 0);
        QCOMPARE(g.selected, 0);
        QCOMPARE(g.items.size(), items);
    }

    // The position is page * 5 + index, and only that sum has to lie within the list. Page 1 with
    // index -1 gives 4, hence k4, while page 0 with -1 and page 1 with 5 fall outside and give an
    // empty text.
    void keysByPageAndIndex_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        QTest::newRow("first") << 0 << 0 << "wparam,k0";
        QTest::newRow("last of page 1") << 1 << 4 << "wparam,k9";
        QTest::newRow("past end") << 1 << 5 << "";
        QTest::newRow("negative on page 0") << 0 << -1 << "";
        QTest::newRow("negative on page 1 reaches page 0") << 1 << -1 << "wparam,k4";
        QTest::newRow("page beyond") << 2 << 0 << "";
    }
    void keysByPageAndIndex()
    {
        QFETCH(int, page);
        QFETCH(int, index);
        QFETCH(QString, key);
        QList<mfkitem_t> list = makeItems(10);
        mfkgroup_t g(list, 5);
        g.page = page;
        QCOMPARE(g.keyParamString(index), key);
    }

    // Empty parts are kept, so "a,,b" gives three. An empty key and an index outside the list both
    // give one empty part, so the first element can be read in either case.
    void splitsParameterKeys()
    {
        QList<mfkitem_t> list{mfkitem_t("KEYER", "wparam,km"), mfkitem_t("MODEM", ""),
                              mfkitem_t("MSG1", "VOICE"), mfkitem_t("X", "a,,b")};
        mfkgroup_t g(list, 5);
        QCOMPARE(g.dbTableParamNames(0), QStringList({"wparam", "km"}));
        QCOMPARE(g.dbTableParamNames(1), QStringList({""}));
        QCOMPARE(g.dbTableParamNames(2), QStringList({"VOICE"}));
        QCOMPARE(g.dbTableParamNames(3), QStringList({"a", "", "b"}));
        QCOMPARE(g.dbTableParamNames(7), QStringList({""}));
    }

    // A menu key pressed once, then again: the page and the selection. The
    // keyer group: 8 items, 5 a page.
    void menuKeyPages_data()
    {
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("selected");      // before the first press
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("first press keeps the page") << 1 << 4 << 0 << 4;
        // The second page holds items 5 to 7, so its last index is 2 and a selection of 4 is
        // pulled back to it.
        QTest::newRow("second press: page 2, onto its last item") << 2 << 4 << 1 << 2;
        QTest::newRow("second press, selection on the short page") << 2 << 1 << 1 << 1;
        // The page wraps round to the first, but the selection stays at the 2 it was pulled back
        // to; the earlier 4 is not remembered.
        QTest::newRow("third press: page 1 again") << 3 << 4 << 0 << 2;
    }
    void menuKeyPages()
    {
        QFETCH(int, presses);
        QFETCH(int, selected);
        QFETCH(int, page);
        QFETCH(int, selectedAfter);
        QList<mfkitem_t> one = makeItems(5);
        QList<mfkitem_t> keyer = makeItems(8);
        QList<mfkgroup_t> groups{mfkgroup_t(one, 5), mfkgroup_t(keyer, 5)};
        groups[1].selected = selected;
        // Group 0 counts as the menu shown before, so the first press only switches to group 1.
        // From then on the same group is passed as the last one, which makes each further press
        // turn the page.
        int last = 0;
        for (int i = 0; i < presses; ++i) {
            QVERIFY(selectFunctionMenu(groups, 1, last));
            last = 1;
        }
        QCOMPARE(groups[1].page, page);
        QCOMPARE(groups[1].selected, selectedAfter);
        // A one-page group stays on its page; a group outside the list is refused.
        QVERIFY(selectFunctionMenu(groups, 0, 0));
        QCOMPARE(groups[0].page, 0);
        // With two groups, 2 is the first index past the end.
        QVERIFY(!selectFunctionMenu(groups, 2, 2));
        QVERIFY(!selectFunctionMenu(groups, -1, 0));
    }

    void copiesTheItems()
    {
        QList<mfkitem_t> list = makeItems(3);
        mfkgroup_t g(list, 5);
        // Changes the caller's list after the group was built; the group must still answer with
        // the key it was given.
        list[0].key = "changed";
        QCOMPARE(g.keyParamString(0), QString("wparam,k0"));
    }
};

KR_TEST_MAIN_CORE(TestMfkMenu)
#include "tst_mfkmenu.moc"
