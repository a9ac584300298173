/*
 * Runs the store's memory channels and band stack against its database tables. A test opens the
 * store through the OlderStore fixture, changes it through VParamAdmin, and checks the result both
 * through the store and through fx.raw(), which reads and edits the rows directly. Closing and
 * reopening the fixture stands for a restart, which is how persistence and the repair of damaged
 * slots are tested. The application directory is wiped before each test, so the first open starts
 * from defaults.
 */
#include "olderstore.h"

#include <QDir>
#include <QRegularExpression>

using records::memo;
using records::StoreFixture;
using kr530test::OlderStore;
using kr530test::W;
using records::vfo;
using records::vfoOf;

namespace {


// Gives the first VFO's text of a slot, column 1 after the key, as "freq,mode,agc,att,pre", for
// example "7050000,0,3,0,0". A missing row gives an empty string, because value(1) does not fail
// on a short list.
QString slotText(StoreFixture& fx, int slot)
{
    return fx.raw().memoRow(QStringLiteral("bandstack"), VParamAdmin::chNumToString(slot)).value(1);
}

} // namespace

// Memory channels and band stacks of the older model's store.
class TestKr530Records : public QObject
{
    Q_OBJECT
private slots:
    void init() { QDir(VPaths::appDir()).removeRecursively(); }

    // ----- Channels ----------------------------------------------------------

    void emptyChannelTable()
    {
        OlderStore fx;
        VParamAdmin* s = fx.open();
        // Both items are set to nonzero values first, so the zeros checked below must come from
        // updateChList() and not from the defaults.
        s->setParamItem(W, QStringLiteral("vm"), 1);
        s->setParamItem(W, QStringLiteral("chnum"), 5);
        QVERIFY(!s->updateChList());
        QCOMPARE(s->vm(), 0);
        QCOMPARE(s->chNum(), 0);
        QVERIFY(s->currentChKey().isEmpty());
        QVERIFY(!s->currentChItem().valid);
    }

    // "chnum" is a position in the stored channels, limited to the last.
    void chnumBeyondTheStoredChannels()
    {
        OlderStore fx;
        VParamAdmin* s = fx.open();
        s->saveChItem(3, memo(vfo(7050000, 0), vfo(7060000, 0), "A"));
        s->saveChItem(10, memo(vfo(14200000, 2), vfo(14210000, 2), "B"));
        s->saveChItem(40, memo(vfo(21100000, 4), vfo(21110000, 5), "C"));
        // Channels 3, 10 and 40 hold positions 0, 1 and 2. Position 7 is past the end and is cut
        // to 2, which selects key M0040; it is not looked up as channel number 7.
        s->setParamItem(W, QStringLiteral("chnum"), 7);
        s->setParamItem(W, QStringLiteral("vm"), 1);
        QVERIFY(s->updateChList());
        QCOMPARE(s->chNum(), 2);
        QCOMPARE(s->currentChKey(), QStringLiteral("M0040"));
        QCOMPARE(s->currentChItem().chtag, QStringLiteral("C"));
        // Selecting the channel also loads both of its VFOs into the live items.
        QCOMPARE(vfoOf(s, "vfoa"), vfo(21100000, 4));
        QCOMPARE(vfoOf(s, "vfob"), vfo(21110000, 5));
    }

    void saveInsertsThenUpdates()
    {
        OlderStore fx;
        VParamAdmin* s = fx.open();
        // ignoreMessage() also makes the test fail if the message never arrives, so these two
        // lines prove that the first save inserts the row and the second updates it.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("M0003.* inserted,"));
        s->saveChItem(3, memo(vfo(7050000, 0), vfo(7050000, 0), "first"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("M0003.* updated,"));
        s->saveChItem(3, memo(vfo(7100000, 4, 1, 1, 1), vfo(7050000, 0), "second"));
        // The second save replaces the whole row, name included. The second VFO shows the helper's
        // defaults for the values left out: 3,0,0 for agc, att and pre.
        QCOMPARE(fx.raw().memoRow("memory", "M0003"),
                 QStringList({"M0003", "7100000,4,1,1,1", "7050000,0,3,0,0", "second", ""}));
        QCOMPARE(s->chList(), QStringList({"M0003"}));
    }

    // Rows written behind the store's back: five numbers per VFO or nothing.
    void rowTexts_data()
    {
        QTest::addColumn<QString>("vfoa");
        QTest::addColumn<bool>("valid");
        QTest::newRow("as written") << "7050000,0,3,0,0" << true;
        QTest::newRow("CW with att and pre") << "7010000,4,2,1,1" << true;
        QTest::newRow("four parts") << "7050000,0,3,0" << false;
        QTest::newRow("three parts") << "7050000,0,3" << false;
        QTest::newRow("letters") << "7050000,x,3,0,0" << false;
        QTest::newRow("empty") << "" << false;
    }
    void rowTexts()
    {
        QFETCH(QString, vfoa);
        QFETCH(bool, valid);
        OlderStore fx;
        VParamAdmin* s = fx.open();
        // The second VFO is well formed in each case, so validity depends on the first one alone.
        // exec() is expected to return an empty string when the statement succeeds.
        QCOMPARE(fx.raw().exec("INSERT INTO memory VALUES(?,?,?,?,?)",
                               {"M0007", vfoa, "14200000,2,3,0,0", "row", ""}),
                 QString());
        const vparam_memo_t m = s->chItem(7, 1);
        QCOMPARE(bool(m.valid), valid);
        if (valid) {
            const vparam_vfo_t& a = m.vfoa;
            // Putting the parsed fields back together in stored order must give the same text,
            // which catches swapped fields, such as att and pre.
            QCOMPARE(QString::asprintf("%d,%d,%d,%d,%d", a.freq, a.mode, a.agc, a.att, a.pre), vfoa);
            QCOMPARE(m.chtag, QStringLiteral("row"));
        }
    }

    // Names are bound values: quotes and SQL survive a write-back and a
    // restart, and nothing else changes.
    void nameWithQuotesSurvives()
    {
        const QString name = QStringLiteral("a \"b\" 'c'; --");
        OlderStore fx;
        VParamAdmin* s = fx.open();
        s->saveChItem(5, memo(vfo(7050000, 0), vfo(7050000, 0), "plain"));
        // This overload takes just a name and renames the channel already stored under 5.
        s->saveChItem(5, name);
        s->saveChItem(6, memo(vfo(14200000, 2), vfo(14200000, 2), name, "star"));
        s->setParamItem(W, QStringLiteral("msg02"), name);
        // The parameter msg02 has to reach the database before the store is closed, as it is read
        // back after the reopen.
        QVERIFY(s->syncDatabase());
        fx.close();
        // The pointer is fetched again because the store it came from has been closed.
        s = fx.open();
        QCOMPARE(s->chItem(5, 1).chtag, name);
        QCOMPARE(s->chItem(6, 1).chtag, name);
        QCOMPARE(s->chItem(6, 1).flags, QStringLiteral("star"));
        QCOMPARE(s->paramItem(W, QStringLiteral("msg02")).value.toString(), name);
        QCOMPARE(s->chList(), QStringList({"M0005", "M0006"}));
        QCOMPARE(fx.raw().rows("SELECT count(*) FROM memory").value(0).value(0), QStringLiteral("2"));
    }

    // ----- Band stack --------------------------------------------------------

    // A first start writes all 23 slots with their defaults.
    void freshSlots()
    {
        const struct
        {
            int slot;
            const char* text;
        } expected[] = {
            {0, "500000,6,3,0,0"},    {3, "3800000,0,3,0,0"},   {8, "8500000,0,3,0,0"},
            {11, "14270000,2,3,0,0"}, {21, "51000000,2,3,0,0"}, {22, "55000000,6,3,0,0"},
        };
        OlderStore fx;
        VParamAdmin* s = fx.open();
        QCOMPARE(fx.raw().rows("SELECT ch FROM bandstack").size(), 23);
        for (const auto& e : expected) {
            const QString key = VParamAdmin::chNumToString(e.slot);
            // A fresh slot holds the same default in both VFO columns, with name and flags empty.
            QCOMPARE(fx.raw().memoRow("bandstack", key), QStringList({key, e.text, e.text, "", ""}));
            QCOMPARE(s->defaultBandstackItem(e.slot).vfoa.freq, QString(e.text).section(',', 0, 0).toInt());
        }
    }

    // Band up and down, HAM BAND visits the odd slots only.
    void bandStepping_data()
    {
        QTest::addColumn<int>("bsmode");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("dir");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("freq");
        // With bsmode 0, 14.2 MHz is in slot 11 and one step down skips slot 10 and lands on 9.
        // From an even slot the step goes to the nearest odd one: 8 leads to 9 or 7. The ends
        // wrap, so 1 goes down to 21 and 22 goes up to 1. With bsmode 1 each slot counts, and 0
        // and 22 are neighbours.
        QTest::newRow("ham down from 14.2 MHz") << 0 << 14200000 << -1 << 9 << 10100000;
        QTest::newRow("ham down from 1.9 MHz") << 0 << 1900000 << -1 << 21 << 51000000;
        QTest::newRow("ham up from 55 MHz") << 0 << 55000000 << 1 << 1 << 1800000;
        QTest::newRow("ham up from 8.5 MHz") << 0 << 8500000 << 1 << 9 << 10100000;
        QTest::newRow("ham down from 8.5 MHz") << 0 << 8500000 << -1 << 7 << 7050000;
        QTest::newRow("all down from 0") << 1 << 600000 << -1 << 22 << 55000000;
        QTest::newRow("all up from 22") << 1 << 55000000 << 1 << 0 << 500000;
        QTest::newRow("all up from 20 m") << 1 << 14200000 << 1 << 12 << 15500000;
    }
    void bandStepping()
    {
        QFETCH(int, bsmode);
        QFETCH(int, from);
        QFETCH(int, dir);
        QFETCH(int, slot);
        QFETCH(int, freq);
        OlderStore fx;
        VParamAdmin* s = fx.open();
        s->setParamItem(W, QStringLiteral("bsmode"), bsmode);
        s->setVfoFront(QStringLiteral("freq"), from);
        // Read before the step, since modifyBandstackIndex() changes the index and the slot left
        // behind is checked at the end.
        const int left = s->bandIndex();
        s->modifyBandstackIndex(dir);
        QCOMPARE(s->bandIndex(), slot);
        QCOMPARE(s->vfoFront(QStringLiteral("freq")).value.toInt(), freq);
        // The slot left keeps the frequency it was left at.
        QCOMPARE(slotText(fx, left).section(',', 0, 0).toInt(), from);
    }

    void recallInUseSavesNothing()
    {
        OlderStore fx;
        VParamAdmin* s = fx.open();
        s->setVfoFront(QStringLiteral("freq"), 14200000);
        s->setMode(4);
        // 14.2 MHz already lies in slot 11, so choosing 11 neither saves the live 14200000 and
        // mode 4 nor recalls the stored 14270000 and mode 2.
        s->setBandstackIndex(11);
        QCOMPARE(slotText(fx, 11), QStringLiteral("14270000,2,3,0,0"));
        QCOMPARE(s->vfoFront(QStringLiteral("freq")).value.toInt(), 14200000);
        QCOMPARE(s->mode(), 4);
        // Another slot: the one left is saved, the chosen one recalled into
        // the VFO items only.
        s->setParamItem(W, QStringLiteral("sqlthr"), 42);
        s->setBandstackIndex(7);
        QCOMPARE(slotText(fx, 11), QStringLiteral("14200000,4,3,0,0"));
        QCOMPARE(s->vfoFront(QStringLiteral("freq")).value.toInt(), 7050000);
        QCOMPARE(s->mode(), 0);
        QCOMPARE(s->paramItem(W, QStringLiteral("sqlthr")).value.toInt(), 42);
        QCOMPARE(fx.raw().memoRow("bandstack", "M0011").value(4), QString());
    }

    // The tick's updateBandstack saves a band's slot once the VFO has left it,
    // with the settings it last had there.
    void leavingABandSavesItsSlot()
    {
        OlderStore fx;
        VParamAdmin* s = fx.open();
        s->setVfoFront(QStringLiteral("freq"), 7100000);
        s->setMode(4);
        s->updateBandstack();   // first sight: remembers only
        QCOMPARE(slotText(fx, 7), QStringLiteral("7050000,0,3,0,0"));
        s->setVfoFront(QStringLiteral("freq"), 7150000);
        s->updateBandstack();
        // Moving within the band writes nothing yet; the slot still holds its default.
        QCOMPARE(slotText(fx, 7), QStringLiteral("7050000,0,3,0,0"));
        s->setVfoFront(QStringLiteral("freq"), 7400000);
        s->updateBandstack();
        // The saved value is 7150000, the last one seen inside the band, and not 7100000 from the
        // first call or 7400000 from the new band.
        QCOMPARE(slotText(fx, 7), QStringLiteral("7150000,4,3,0,0"));
        QCOMPARE(slotText(fx, 8), QStringLiteral("8500000,0,3,0,0"));
        s->setVfoFront(QStringLiteral("freq"), 7200000);
        s->updateBandstack();
        // Mode 4 is saved although slot 8 defaulted to mode 0: tuning into a band does not recall
        // its slot, so the live mode carries over.
        QCOMPARE(slotText(fx, 8), QStringLiteral("7400000,4,3,0,0"));
    }

    // A slot row that cannot be read is replaced by its default at start.
    void brokenSlotRepairedAtStart()
    {
        OlderStore fx;
        // The first open creates the 23 rows; the store is closed again so that the edits below
        // are met by the next start.
        fx.open();
        fx.close();
        QCOMPARE(fx.raw().exec("UPDATE bandstack SET vfoa='7100000,0,3' WHERE ch='M0007'"), QString());
        QCOMPARE(fx.raw().exec("UPDATE bandstack SET vfoa='14100000,4,3,0,0' WHERE ch='M0007'"), QString());
        // Two fields instead of five cannot be read as a VFO, so slot 9 should come back with its
        // default.
        QCOMPARE(fx.raw().exec("UPDATE bandstack SET vfoa='1,2' WHERE ch='M0009'"), QString());
        QCOMPARE(fx.raw().exec("DELETE FROM bandstack WHERE ch='M0013'"), QString());
        VParamAdmin* s = fx.open();
        // Slots are taken as stored: no check against their band.
        QCOMPARE(slotText(fx, 7), QStringLiteral("14100000,4,3,0,0"));
        QCOMPARE(slotText(fx, 9), QStringLiteral("10100000,2,3,0,0"));
        // A deleted row is written again with its default, and the store returns the same
        // frequency as the table.
        QCOMPARE(slotText(fx, 13), QStringLiteral("18100000,2,3,0,0"));
        QCOMPARE(s->bandstackItem(13).vfoa.freq, 18100000);
    }
};

KR_TEST_MAIN_CORE(TestKr530Records)
#include "tst_kr530records.moc"
