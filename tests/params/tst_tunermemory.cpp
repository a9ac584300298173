/*
 * Exercises the parts of VParamAdmin that keep tuner networks, named text entries and Bluetooth
 * devices in an SQL database. Most tests open a store of their own through StoreFixture, act
 * through VParamAdmin and then look at the rows with a raw query, so the stored form is checked
 * along with the answer. Closing and reopening the fixture shows what survives a restart. The
 * malformed-network rows share one store instead.
 */
#include "recordsfixture.h"

using namespace records;
using vnnamespace::vatu_network_t;

// Antenna-tuner memory per 50 kHz point, the text entries ("mfk_key") and
// the Bluetooth device table.
class TestTunerMemory : public QObject
{
    Q_OBJECT

    SharedStore m_shared;

    // The casts keep the low eight bits, so callers should stay within 0 to 255; 300 would turn
    // into 44. In these tests net(0, 0, 0) is the answer that stands for "nothing stored".
    static vatu_network_t net(int c, int l, int s)
    {
        vatu_network_t n;
        n.c = quint8(c);
        n.l = quint8(l);
        n.s = quint8(s);
        return n;
    }

private slots:
    // The key is "f" plus the frequency divided by 50000 without rounding, padded to at least four
    // digits. 14230000 gives 284.6 and so f0284, 14249999 still gives 284, and 14250000 gives 285.
    // At 500 MHz the quotient 10000 needs five digits and is not cut.
    void pointKeys_data()
    {
        QTest::addColumn<int>("freq");
        QTest::addColumn<QString>("key");
        QTest::newRow("14.230 MHz") << 14230000 << "f0284";
        QTest::newRow("14.249999 MHz") << 14249999 << "f0284";
        QTest::newRow("14.250 MHz") << 14250000 << "f0285";
        QTest::newRow("7.0 MHz") << 7000000 << "f0140";
        QTest::newRow("500 kHz") << 500000 << "f0010";
        QTest::newRow("500 MHz") << 500000000 << "f10000";
    }
    void pointKeys()
    {
        QFETCH(int, freq);
        QFETCH(QString, key);
        QCOMPARE(VParamAdmin::atuSavePoint(freq), key);
        QCOMPARE(VParamAdmin::atuSaveStep(), 50000);
        QCOMPARE(VParamAdmin::atuTableName(), QString("atunetwork"));
    }

    // A network is kept for its whole 50 kHz point and for no other.
    void storedPerPointAndRecalledAtItsEdges()
    {
        // A store of its own makes the row list and the row count below exact.
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        QCOMPARE(s->atuNetworkInfo(14230000), net(0, 0, 0));   // never tuned
        const vatu_network_t n = net(12, 200, 1);
        s->saveAtuNetworkInfo(14230000, &n);
        // The stored text is the three numbers in the order c, l, s, joined by commas, and both
        // reserve columns stay blank.
        QCOMPARE(fx.raw().rows("SELECT freq, network, reserve1, reserve2 FROM atunetwork"),
                 (QList<QStringList>{{"f0284", "12,200,1", "", ""}}));
        // Point 284 covers 14200000 up to 14249999. One hertz below falls in point 283 and one
        // hertz above in point 285, and neither has a row.
        QCOMPARE(s->atuNetworkInfo(14200000), n);   // low edge of the point
        QCOMPARE(s->atuNetworkInfo(14249999), n);   // high edge
        QCOMPARE(s->atuNetworkInfo(14199999), net(0, 0, 0));
        QCOMPARE(s->atuNetworkInfo(14250000), net(0, 0, 0));

        // A new run at the same point replaces it; other points stay.
        const vatu_network_t m = net(255, 0, 0);
        const vatu_network_t k = net(1, 2, 1);
        // 14249000 is again point 284, so it overwrites the first network, while 7050000 opens
        // point 141, which ends at 7099999. That leaves two rows after three saves.
        s->saveAtuNetworkInfo(14249000, &m);
        s->saveAtuNetworkInfo(7050000, &k);
        QCOMPARE(s->atuNetworkInfo(14210000), m);
        QCOMPARE(s->atuNetworkInfo(7099999), k);
        QCOMPARE(s->atuNetworkInfo(7049999), net(0, 0, 0));
        QCOMPARE(fx.raw().rows("SELECT count(*) FROM atunetwork").value(0).value(0), QString("2"));

        fx.close();
        // The pointer is fetched again because the store was closed. Reading m back proves that
        // the replacement, not the first network, reached the database.
        s = fx.open();
        QCOMPARE(s->atuNetworkInfo(14230000), m);
        // A null network must leave the stored one untouched, not clear it.
        s->saveAtuNetworkInfo(14230000, nullptr);      // ignored
        QCOMPARE(s->atuNetworkInfo(14230000), m);
    }

    void malformedNetworks_data()
    {
        QTest::addColumn<QString>("text");
        // A valid entry has exactly three parts, each a whole number from 0 to 255. Each row
        // breaks one of these conditions.
        QTest::newRow("two parts") << "12,200";
        QTest::newRow("four parts") << "12,200,1,0";
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "a,b,c";
        QTest::newRow("negative") << "12,-1,0";
        QTest::newRow("above a byte") << "300,1,1";
    }
    void malformedNetworks()
    {
        QFETCH(QString, text);
        StoreFixture& fx = m_shared.get();
        VParamAdmin* s = fx.store();
        // The text is written by raw SQL because a vatu_network_t cannot carry such values.
        // 7010000 divided by 50000 gives 140, hence f0140, and replacing that row lets all data
        // rows use the shared store. An empty result from exec() means success.
        QCOMPARE(fx.raw().exec("INSERT OR REPLACE INTO atunetwork values(?,?,?,?)", {"f0140", text, "", ""}), QString());
        // Must be registered before the call that warns. Qt Test also fails the test if the
        // message does not appear, so the warning itself is part of what is checked.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^invalid atu network data,"));
        QCOMPARE(s->atuNetworkInfo(7010000), net(0, 0, 0));
    }

    void knobKeyEntry()
    {
        StoreFixture fx;
        // The message is expected while the store opens, so this line has to come before open().
        QTest::ignoreMessage(QtDebugMsg, "[INFO] mfk_key not found, use default txpwr");
        VParamAdmin* s = fx.open();
        QCOMPARE(s->textFile("mfk_key"), QString("txpwr"));
        QCOMPARE(s->mfkKey.load(), QString("txpwr"));

        // Changing the member alone is not enough for the reopened store to see it; syncDatabase()
        // writes it to the file table first.
        s->mfkKey = QStringLiteral("vfo:agc");
        QVERIFY(s->syncDatabase());
        fx.close();
        s = fx.open();
        QCOMPARE(s->mfkKey.load(), QString("vfo:agc"));
        QCOMPARE(fx.raw().rows("SELECT file_text FROM file_table WHERE file_name='mfk_key'").value(0).value(0),
                 QString("vfo:agc"));

        // Any text is stored as given, also one that looks like SQL.
        const QString odd = "a\"b'c\"); DROP TABLE file_table; --";
        // Holds both kinds of quote, a closing bracket and a comment mark, so it comes back intact
        // only if it is never read as part of the statement. The second save under the same name
        // replaces the first.
        s->addText("note", odd);
        s->addText("note", odd + "2");
        QCOMPARE(s->textFile("note"), odd + "2");
        QCOMPARE(s->textFile("missing"), QString());
        // The earlier entry is still readable, so the table and its other rows were left alone.
        QCOMPARE(s->textFile("mfk_key"), QString("vfo:agc"));
    }

    void deviceTable()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        // Start-up does not create it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Query failed,"));
        s->addBtDevice("00:11:22:33:44:55", "headset", "1");
        // This call creates btdevice; the add before it can only warn.
        s->createNetworkTable();
        s->addBtDevice("00:11:22:33:44:55", "head\"set", "1");
        s->addBtDevice("66:77:88:99:AA:BB", "keyer'); --", "0");
        // The address identifies a device, so this changes the name and the selected flag of the
        // existing row and adds no third one.
        s->addBtDevice("00:11:22:33:44:55", "renamed", "0");
        QCOMPARE(fx.raw().rows("SELECT mac_address, host_name, selected FROM btdevice ORDER BY mac_address"),
                 (QList<QStringList>{{"00:11:22:33:44:55", "renamed", "0"},
                                     {"66:77:88:99:AA:BB", "keyer'); --", "0"}}));
    }

    void tablesOnAFreshDatabase()
    {
        StoreFixture fx;
        fx.open();
        QStringList tables;
        // Sorting by name makes the comparison independent of creation order. A table added at
        // start-up has to be entered below at its sorted place. btdevice is absent because opening
        // the store does not create it.
        for (const QStringList& row : fx.raw().rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"))
            tables << row.value(0);
        QCOMPARE(tables, (QStringList{"atunetwork", "bandstack", "bandstack_v2", "file_table", "memory", "memory_v2",
                                      "vfoa", "vfob", "wparam"}));
    }
};

KR_TEST_MAIN_CORE(TestTunerMemory)
#include "tst_tunermemory.moc"
