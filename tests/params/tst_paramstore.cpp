/*
 * Exercises a parameter store against real SQLite files in the test's own system root. A typical
 * test changes items in memory, writes them back, reads the file through a separate read-only
 * connection, then destroys the store and opens the same path again to see what a restart loads.
 * Tests that damage files, drop tables or count log messages open a store of their own, while the
 * access tests share one that is put back to its defaults before each case. Helpers write small
 * parameter tables and plant failing statements, so merges and rollbacks can be provoked on
 * purpose.
 */
#include "kr530storeprofile.h"
#include "krtest.h"
#include "storefault.h"
#include "vparamadmin.h"
#include "vpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <limits>
#include <memory>

using vnnamespace::vparam_item_t;

namespace {

// Reads a database file through a connection of its own, so the test sees
// what is on disk and not the store's memory.
class DbPeek
{
public:
    // Each instance takes a new connection name (peek_1, peek_2 and so on), because adding a
    // connection under a name in use replaces the older one, and several tests have two peeks
    // alive at once.
    explicit DbPeek(const QString& path)
    {
        static int serial = 0;
        m_name = QStringLiteral("peek_%1").arg(++serial);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // A read-only open does not create a file, so looking at a path that holds no database
        // leaves m_open false instead of leaving an empty database behind.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        m_open = db.open();
    }
    // The name is all the object keeps. The database and query handles are locals of the
    // constructor and the readers, so none is left in use when the connection is removed.
    ~DbPeek() { QSqlDatabase::removeDatabase(m_name); }

    bool isOpen() const { return m_open; }

    // pname -> [ptag, pv, pdef, pprop, pfmt]
    QMap<QString, QStringList> rows(const QString& table) const
    {
        // Keyed by pname, so rows of the same name would count once. A statement that fails gives
        // an empty map, which the size comparisons in the tests then turn into a failure.
        QMap<QString, QStringList> out;
        QSqlQuery q(QSqlDatabase::database(m_name));
        if (!q.exec(QStringLiteral("SELECT pname, ptag, pv, pdef, pprop, pfmt FROM %1").arg(table)))
            return out;
        while (q.next())
            out.insert(q.value(0).toString(), {q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                                               q.value(4).toString(), q.value(5).toString()});
        return out;
    }

    // Index 1 is pv because the name is the map's key and not part of the list. A row that does
    // not exist reads as an empty string, just like an empty value.
    QString pv(const QString& table, const QString& name) const { return rows(table).value(name).value(1); }

    QStringList column(const QString& statement) const
    {
        // Collects the first column of each result row. A failed statement comes back as one
        // "ERROR ..." entry, so a comparison that fails on it prints SQLite's reason and not just
        // an empty list.
        QStringList out;
        QSqlQuery q(QSqlDatabase::database(m_name));
        if (!q.exec(statement))
            return {QStringLiteral("ERROR ") + q.lastError().text()};
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

private:
    QString m_name;
    bool m_open = false;
};

// Replaces whatever the file held and returns its path, or an empty string when it cannot be
// opened. The file is closed as the function returns, so the caller can hand the path straight to
// a store.
QString writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write(text);
    return path;
}

// One table entry in the file's own notation.
QByteArray entry(const char* key, const char* tag, const char* value, const char* def, const char* prop,
                 const char* fmt)
{
    return QByteArray(key) + "=\"\\\n" + tag + "\n" + value + "\n" + def + "\n" + prop + "\n" + fmt + "\\\n\"\n";
}

// Names the five fields in the order entry() writes them. Read with it, "1,0,0,50" means step 1,
// flag 0, minimum 0 and maximum 50.
const QByteArray kHeader = "# tag\n# value\n# default\n# step,mmflag,min,max\n# fmt,unit\n";

// Makes every statement that would set `name` of `table` to `value` in the
// file at `path` fail (a trigger aborts it, as a disk that fails one write
// would), or with `refuse` false takes that back.
bool refuseStoreValue(const QString& path, const QString& table, const QString& name, const QString& value,
                      bool refuse = true)
{
    const QString connection = QStringLiteral("refuser");
    bool done = false;
    {
        // The handle and the query live in an inner block, so both are gone when removeDatabase()
        // runs and the name can be used for the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        // The store under test has the same file open, so a lock it holds is waited for, up to
        // 10000 ms, before the statement gives up.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        QSqlQuery q(db);
        // A trigger's body takes no bound values: the test's own fixed words.
        done = db.open()
            && q.exec(refuse ? QStringLiteral("CREATE TRIGGER refused BEFORE UPDATE ON %1 WHEN NEW.pname = '%2' AND "
                                              "NEW.pv = '%3' BEGIN SELECT RAISE(ABORT, 'value refused'); END")
                                   .arg(table, name, value)
                             : QStringLiteral("DROP TRIGGER refused"));
    }
    QSqlDatabase::removeDatabase(connection);
    return done;
}

} // namespace

// The store: database creation, reload and merge, bound statements, key
// forms, stepping, VFO front/back, frequency limits and small helpers.
class TestParamStore : public QObject
{
    Q_OBJECT

    int m_serial = 0;

    // Only makes up a name; the store creates the file. The counter goes up with each call, so no
    // two stores of a run share a path unless a test passes the same one on purpose.
    QString newDbPath()
    {
        return krtest::sysroot() + QStringLiteral("/tmp/store-%1.db").arg(++m_serial);
    }

    // An empty table path stands for the default table. The caller owns the store, and resetting
    // the pointer closes it, which the reload tests do before they open the same path again.
    static std::unique_ptr<VParamAdmin> open(const QString& db, const QString& table = QString())
    {
        return std::make_unique<VParamAdmin>(db, table.isEmpty() ? VParamAdmin::defaultTablePath() : table);
    }

    // One store for the access cases, put back to the table's values before
    // each case (a store per case would load the table a hundred times).
    std::unique_ptr<VParamAdmin> m_store;

private slots:
    void initTestCase()
    {
        // Every merge logs each row; keep the output to what matters.
        QLoggingCategory::setFilterRules(QStringLiteral("system.debug=false"));
        // Opened after the filter is set, so the debug lines of this first load are already
        // suppressed.
        m_store = open(newDbPath());
    }

    void cleanupTestCase()
    {
        m_store.reset();
    }

    // Qt Test calls this before each test and before each row of a data-driven one, so a case can
    // rely on the table's values whatever the case before it left in memory.
    void init()
    {
        for (const char* g : {"vfoa", "vfob", "wparam"}) {
            // The keys are copied first, so the loop walks a list of its own while the items are
            // being reset.
            const QStringList keys = m_store->items(g).keys();
            for (const QString& k : keys)
                m_store->resetParamItem(g, k);
        }
        // The limits and the change flag are plain members and not items, so the loop above does
        // not reach them.
        m_store->txPowerMax = 8.0f;
        m_store->freqMax = qint64(VParamAdmin::KR570_FrequencyMax);
        // Cleared last, so whatever the resets above did to the flag is gone when a test starts to
        // watch it.
        m_store->paramChanged = false;
    }

    // ===== Database =========================================================

    void firstStartCreatesEveryRow()
    {
        // Needs a file that did not exist before, since the rows checked below must come from
        // creation and not from a merge.
        auto store = open(newDbPath());
        const QString path = store->databasePath();
        QVERIFY(QFile::exists(path));
        DbPeek peek(path);
        QVERIFY(peek.isOpen());
        // Write-ahead logging is a property of the database file, so a second connection can
        // confirm the mode the store chose.
        QCOMPARE(peek.column("PRAGMA journal_mode"), QStringList{"wal"});
        const auto table = VParamAdmin::readParamTable(VParamAdmin::defaultTablePath());
        for (auto g = table.constBegin(); g != table.constEnd(); ++g) {
            // Comparing the whole list checks the order of the columns as well as their names.
            QCOMPARE(peek.column(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(g.key())),
                     (QStringList{"pname", "ptag", "pv", "pdef", "pprop", "pfmt"}));
            const QMap<QString, QStringList> rows = peek.rows(g.key());
            // The loop below looks up each table entry; equal sizes add that the database holds no
            // row beyond them.
            QCOMPARE(rows.size(), g.value().size());
            const VParamAdmin::ItemMap items = store->items(g.key());
            QCOMPARE(items.size(), g.value().size());
            for (const QStringList& e : g.value()) {
                // An entry starts with its name, which is the key of the map, so mid(1) leaves the
                // five columns in the order rows() returns. The file has to hold the table's text
                // unchanged.
                QCOMPARE(rows.value(e.at(0)), e.mid(1));
                // Memory holds typed values, not the table's text, so the expectation goes through
                // the same row parser before it is compared.
                const vparam_item_t expected = vparam_item_t::fromRow(e[0], e[1], e[2], e[3], e[4], e[5]);
                const vparam_item_t item = store->paramItem(g.key(), e.at(0));
                QCOMPARE(item.name, e.at(0));
                QCOMPARE(item.tag, e.at(1));
                QCOMPARE(item.value, expected.value);
                QCOMPARE(item.max, expected.max);
            }
        }
    }

    void programStoreLivesInTheApplicationDirectory()
    {
        const QString path = VPaths::appDir() + QStringLiteral("/vparam.db");
        // A file left by an earlier run would hide a store that fails to create one.
        QFile::remove(path);
        // The shared store took the name; a second store gets one of its own.
        m_store.reset();
        // The connection name belongs to one store at a time. It has to be free here, or the
        // checks inside the block would say nothing about the new store.
        QVERIFY(!QSqlDatabase::contains("conn_kr530"));
        {
            VParamAdmin store;
            QCOMPARE(store.databasePath(), path);
            QVERIFY(path.startsWith(krtest::sysroot()));
            QVERIFY(QFile::exists(path));
            QVERIFY(QSqlDatabase::contains("conn_kr530"));
            // Passing false looks the connection up without opening it, so the check does not
            // change its state.
            QCOMPARE(QSqlDatabase::database("conn_kr530", false).databaseName(), path);
            QCOMPARE(store.paramItem("vfoa", "freq").value.toInt(), 14270000);
        }
        // The store went out of scope with the block, and its destructor has to give the name
        // back.
        QVERIFY(!QSqlDatabase::contains("conn_kr530"));
        // init() uses m_store without a check before the next case, so the shared store has to
        // exist again when this test ends.
        m_store = open(newDbPath());
    }

    void writeBackAndReload()
    {
        auto store = open(newDbPath());
        const QString path = store->databasePath();
        store->setParamItem("vfoa", "freq", 7100000);
        store->setParamItem("vfob", "mode", 5);
        store->setParamItem("wparam", "txpwr", 6.5f);
        store->setParamItem("wparam", "kr", 3.3f);
        store->setParamItem("wparam", "msg02", QStringLiteral("CQ CQ"));
        // Up to here the changes are in memory only; the peek below may expect them because this
        // call has written them.
        QVERIFY(store->syncDatabase());
        {
            DbPeek peek(path);
            QCOMPARE(peek.pv("vfoa", "freq"), QStringLiteral("7100000"));
            QCOMPARE(peek.pv("wparam", "txpwr"), QStringLiteral("6.5"));
            // The float 3.3f widened to double is about 3.29999995. The file must hold the short
            // form 3.3, which reads back as the same float.
            QCOMPARE(peek.pv("wparam", "kr"), QStringLiteral("3.3"));
        }
        store->setParamItem("wparam", "txpwr", 5.0f);
        QVERIFY(store->syncDatabase());
        QCOMPARE(DbPeek(path).pv("wparam", "txpwr"), QStringLiteral("5"));   // shortest form
        store->setParamItem("wparam", "txpwr", 7.5f);
        QVERIFY(store->syncDatabase());

        // Values out of range, or not numbers, are refused; found in the
        // file (a damaged one), they come back as the default.
        QVERIFY(!store->setParamItem("wparam", "ks", 99));
        QVERIFY(!store->setParamItem("wparam", "nbw", QStringLiteral("wide")));
        // Written back before the bad values are planted, and not again afterwards, so memory
        // cannot replace them in the file.
        QVERIFY(store->syncDatabase());
        // setDbItem() writes the row directly and takes the 99 that setParamItem() has just
        // refused, which is how the test imitates a damaged value.
        QVERIFY(store->setDbItem("wparam", "ks", 99));
        QVERIFY(store->setDbItem("wparam", "nbw", QStringLiteral("wide")));
        QCOMPARE(DbPeek(path).pv("wparam", "nbw"), QStringLiteral("wide"));
        // A change without a write-back is lost.
        store->setParamItem("wparam", "rxvol", 99);
        // Destroying the store writes nothing: the volume of 99 exists in memory only and reads
        // 50, the default, after the reload.
        store.reset();
        store = open(path);
        QCOMPARE(store->paramItem("vfoa", "freq").value, QVariant(7100000));
        QCOMPARE(store->paramItem("vfob", "mode").value, QVariant(5));
        QCOMPARE(store->paramItem("wparam", "txpwr").value, QVariant(7.5f));
        QCOMPARE(store->paramItem("wparam", "kr").value, QVariant(3.3f));
        QCOMPARE(store->paramItem("wparam", "msg02").value, QVariant(QStringLiteral("CQ CQ")));
        QCOMPARE(store->paramItem("wparam", "rxvol").value, QVariant(50));
        // The file holds 99, outside the item's range, so loading puts the default 15 in its
        // place.
        QCOMPARE(store->paramItem("wparam", "ks").value, QVariant(15));
        QCOMPARE(store->paramItem("wparam", "nbw").value, QVariant(0));   // "wide" reads 0, inside 0..100
    }

    // The SWR sweep's step: a fresh store holds one of its range, and a
    // store written while its default was 0 loads with that step too.
    void sweepStepLiesInItsRange()
    {
        auto store = open(newDbPath());
        const QString path = store->databasePath();
        QCOMPARE(store->paramItem("wparam", "swrs_span").value, QVariant(1000));
        // Puts the old default into the file directly, then closes and reopens the store, because
        // the correction happens while loading.
        QVERIFY(store->setDbItem("wparam", "swrs_span", 0));
        // Confirms that the 0 reached the file; otherwise the 1000 below could simply be the value
        // from the first start.
        QCOMPARE(DbPeek(path).pv("wparam", "swrs_span"), QStringLiteral("0"));
        store.reset();
        store = open(path);
        QCOMPARE(store->paramItem("wparam", "swrs_span").value, QVariant(1000));
    }

    void mergeWhenTheTableChanges()
    {
        // Both tables are used with this one file; the merge under test is between the file's rows
        // and the second table.
        const QString db = newDbPath();
        const QString v1 = writeFile(krtest::sysroot() + "/tmp/merge-v1.ini",
                                     kHeader + "[vfoa]\n" + entry("freq", "FREQ", "14270000", "14270000",
                                                                   "10,0,50000,170000000", "d, ")
                                         + "[wparam]\n" + entry("keep", "KEEP", "10", "10", "1,0,0,100", "d, ")
                                         + entry("lower", "LOWER", "3", "3", "1,0,0,100", "d, ")
                                         + entry("msg01", "MSG01", "KR570", "KR570", "0,0,0,0", "d, ")
                                         + entry("gone", "GONE", "1", "1", "1,0,0,9", "d, "));
        auto store = open(db, v1);
        store->setParamItem("vfoa", "freq", 7100000);
        store->setParamItem("wparam", "keep", 42);
        // 90 is valid in the first table's 0..100 but lies outside the 0..50 that the second table
        // gives the same item.
        store->setParamItem("wparam", "lower", 90);
        store->setParamItem("wparam", "msg01", QStringLiteral("mine"));
        QVERIFY(store->syncDatabase());
        store.reset();

        // The new table: a new tag, default and format, a lower maximum, an
        // item removed, one added and one too short to use.
        const QString v2 = writeFile(krtest::sysroot() + "/tmp/merge-v2.ini",
                                     kHeader + "[vfoa]\n" + entry("freq", "FREQUENCY", "14270000", "14270000",
                                                                   "10,0,50000,170000000", "d, ")
                                         + "[wparam]\n"
                                         + entry("keep", "KEEP IT", "10", "20", "1,0,0,100", "d,dB")
                                         + entry("lower", "LOWER", "3", "4", "1,0,0,50", "d, ")
                                         + entry("msg01", "MSG01", "KR570", "KR570", "0,0,0,0", "d, ")
                                         + entry("added", "ADDED", "7", "7", "1,1,0,9", "s,A,B,C,D,E,F,G,H,I,J")
                                         + "short=\"\\\nSHORT\n1\n1\\\n\"\n");
        // Opening the old file with the new table runs the merge. Tag, default, properties and
        // format come from the table, while the stored value is kept.
        store = open(db, v2);
        {
            DbPeek peek(db);
            const auto rows = peek.rows("wparam");
            QCOMPARE(rows.value("keep"), (QStringList{"KEEP IT", "42", "20", "1,0,0,100", "d,dB"}));
            // The merge leaves the stored 90 alone even though the new maximum is 50. Only the
            // loaded item is corrected, so file and memory differ until the next write-back.
            QCOMPARE(rows.value("lower"), (QStringList{"LOWER", "90", "4", "1,0,0,50", "d, "}));
            QCOMPARE(rows.value("msg01").value(1), QStringLiteral("mine"));
            QCOMPARE(rows.value("added"), (QStringList{"ADDED", "7", "7", "1,1,0,9", "s,A,B,C,D,E,F,G,H,I,J"}));
            QVERIFY(rows.contains("gone"));     // rows are never deleted ...
            QVERIFY(!rows.contains("short"));   // ... and a short entry makes none
            QCOMPARE(peek.rows("vfoa").value("freq"),
                     (QStringList{"FREQUENCY", "7100000", "14270000", "10,0,50000,170000000", "d, "}));
        }
        QCOMPARE(store->paramItem("vfoa", "freq").value, QVariant(7100000));
        QCOMPARE(store->paramItem("vfoa", "freq").tag, QStringLiteral("FREQUENCY"));
        QCOMPARE(store->paramItem("wparam", "keep").value, QVariant(42));
        QCOMPARE(store->paramItem("wparam", "keep").unit, QStringLiteral("dB"));
        QCOMPARE(store->paramItem("wparam", "lower").value, QVariant(4));   // out of range: the default
        QCOMPARE(store->paramItem("wparam", "msg01").value, QVariant(QStringLiteral("mine")));
        // The format lists the texts for the values from 0 upwards: A is 0, B is 1, and so 7 shows
        // as H.
        QCOMPARE(store->paramItem("wparam", "added").valueForDisp(), QStringLiteral("H"));
        QVERIFY(store->paramItem("wparam", "gone").name.isEmpty());   // not in the table: not loaded
        // An entry with too few fields still gives an item in memory, but one without a name and
        // with the text "0" as its value.
        const vparam_item_t shortItem = store->items("wparam").value("short");
        QVERIFY(shortItem.name.isEmpty());
        QCOMPARE(shortItem.value, QVariant(QStringLiteral("0")));
        // The five are keep, lower, msg01, added and the nameless short. The removed item "gone"
        // is not among them although its row is still in the file.
        QCOMPARE(store->items("wparam").size(), 5);

        // The next write-back stores the corrected value and leaves the
        // dropped item's row alone.
        QVERIFY(store->syncDatabase());
        DbPeek peek(db);
        // 90 became the default 4 when the store loaded, and this write-back is what carries the 4
        // into the file.
        QCOMPARE(peek.pv("wparam", "lower"), QStringLiteral("4"));
        QCOMPARE(peek.pv("wparam", "gone"), QStringLiteral("1"));
        QVERIFY(!peek.rows("wparam").contains("short"));
    }

    void hostileTextRoundTrips()
    {
        // Texts from users and the network, one per text item.
        const QMap<QString, QString> texts{
            {"msg01", QStringLiteral("say \"hello\" to \"DX\"")},
            {"msg02", QStringLiteral("x\", pdef=\"owned")},
            {"msg03", QStringLiteral("\" WHERE pname=\"vi")},
            {"msg04", QStringLiteral("\"); DELETE FROM wparam; DROP TABLE vfoa; --")},
            {"msg05", QStringLiteral("O'Brien's '); DROP TABLE vfob; --")},
            {"text_wifiap", QStringLiteral("a\\\"b\\ ? :pv @x $1 %1 %2")},
            {"text_btdevice", QStringLiteral("line 1\nline 2\r\n\t")},
            {"text_ntp_server1", QString::fromUtf8("\xE5\xAE\xB6 Wi-Fi \xF0\x9F\x93\xA1")},
            {"text_ntp_server2", QStringLiteral("  padded  ")},
        };
        // Uses a store of its own, because the test compares row counts and adds a row with an
        // unusual name.
        auto store = open(newDbPath());
        const QString path = store->databasePath();
        for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
            store->setParamItem("wparam", it.key(), it.value());
        QVERIFY(store->syncDatabase());
        store.reset();
        {
            DbPeek peek(path);
            const auto rows = peek.rows("wparam");
            // 195 rows here and 8 in each VFO table are the full default set. A text that had run
            // as a statement would show as a lost row or a lost table.
            QCOMPARE(rows.size(), 195);
            QCOMPARE(peek.rows("vfoa").size(), 8);
            QCOMPARE(peek.rows("vfob").size(), 8);
            for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
                QCOMPARE(rows.value(it.key()).value(1), it.value());
                // The default sits beside the value in the same row, so it would change if a text
                // such as the one in msg02 reached the next column.
                QCOMPARE(rows.value(it.key()).value(2),
                         it.key() == QLatin1String("msg01") ? QStringLiteral("KR570") : QString());
            }
            // The text in msg03 names this row, so the row is compared whole and must still hold
            // the table's entry.
            QCOMPARE(rows.value("vi"), (QStringList{"VFO INDEX", "0", "0", "1,1,0,1", "d, "}));
        }
        store = open(path);
        for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
            QCOMPARE(store->paramItem("wparam", it.key()).value.toString(), it.value());

        // The single-row operations bind too.
        for (const QString& text : texts) {
            // Goes straight to the file and comes back through getDbItem(), so this loop covers
            // the direct calls without a write-back.
            store->setDbItem("wparam", "msg03", text);
            QCOMPARE(store->getDbItem("wparam", "msg03").value.toString(), text);
            // The name exists already, so this replaces the row's fields and adds no row. The
            // fields are name, tag, value, default, properties and format, and the text is tried
            // as tag and as default.
            store->addNewData("wparam", {"msg04", text, "", text, "0,0,0,0", "d, "});
            const vparam_item_t row = store->getDbItem("wparam", "msg04");
            QCOMPARE(row.tag, text);
            QCOMPARE(row.defaultValue.toString(), text);
        }
        const QString odd = texts.value("msg04");
        // Here the text itself is the name. No row has it yet, so this one is inserted and the
        // count goes from 195 to 196.
        store->addNewData("wparam", {odd, "T", odd, "", "0,0,0,0", "d, "});
        QCOMPARE(store->getDbItem("wparam", odd).name, odd);
        QCOMPARE(DbPeek(path).rows("wparam").size(), 196);
        QCOMPARE(DbPeek(path).rows("vfoa").size(), 8);
    }

    void namesAreBoundToo()
    {
        const QString path = m_store->databasePath();
        // A name that would rewrite every row if it were pasted into the text.
        m_store->setDbItem("wparam", "x\" OR \"1\"=\"1", "owned");
        // The same condition with single quotes, since SQLite can take either kind of quote around
        // a text.
        m_store->setDbItem("wparam", "x' OR '1'='1", "owned");
        const auto rows = DbPeek(path).rows("wparam");
        // Neither name matches a row. The update therefore changes nothing, and it does not insert
        // a row either.
        QCOMPARE(rows.size(), 195);
        for (const QStringList& r : rows)
            QVERIFY(r.value(1) != QLatin1String("owned"));
        // Table names cannot be bound: anything but a plain name is refused.
        m_store->createTable("vfoa; DROP TABLE wparam");
        m_store->addNewData("wparam; DROP TABLE vfob", {"a", "b", "c", "d", "e", "f"});
        m_store->setDbItem("wparam; DROP TABLE vfob", "vi", 1);
        // A refused table name reads like a row that is not there: the returned item has an empty
        // name.
        QCOMPARE(m_store->getDbItem("vfob WHERE 1; --", "freq").name, QString());
        DbPeek peek(path);
        QCOMPARE(peek.rows("wparam").size(), 195);
        QCOMPARE(peek.rows("vfob").size(), 8);
    }

    void singleRowOperations()
    {
        const QString path = m_store->databasePath();
        // setDbItem() updates existing rows only; a name the table does not have is passed over
        // and not added.
        m_store->setDbItem("wparam", "nosuch", 5);
        QCOMPARE(DbPeek(path).rows("wparam").size(), 195);
        QVERIFY(!DbPeek(path).rows("wparam").contains("nosuch"));

        m_store->setDbItem("wparam", "rxvol", 70);
        // The value comes back as the number 70 and not as text, so a single row is typed in the
        // same way as a loaded item.
        QCOMPARE(m_store->getDbItem("wparam", "rxvol").value, QVariant(70));
        QCOMPARE(m_store->paramItem("wparam", "rxvol").value, QVariant(50));   // memory is separate
        // Takes the default from the row itself and writes it to the file. Memory already holds
        // 50, so this also leaves file and memory equal for later tests.
        m_store->resetDbItem("wparam", "rxvol");
        QCOMPARE(DbPeek(path).pv("wparam", "rxvol"), QStringLiteral("50"));

        // A row that is not found gives a placeholder: empty name, and the text "0" for value and
        // limits.
        const vparam_item_t none = m_store->getDbItem("wparam", "nosuch");
        QVERIFY(none.name.isEmpty());
        QCOMPARE(none.value, QVariant(QStringLiteral("0")));
        QCOMPARE(none.max, QVariant(QStringLiteral("0")));

        // A plain new name is accepted, and the table gets the same six columns as the parameter
        // tables.
        m_store->createTable("extra_table");
        QCOMPARE(DbPeek(path).column("SELECT name FROM pragma_table_info('extra_table')"),
                 (QStringList{"pname", "ptag", "pv", "pdef", "pprop", "pfmt"}));
    }

    void unusableDatabase()
    {
        // A regular file stands where the path needs a directory, so the database can be neither
        // created nor opened below it.
        const QString blocker = writeFile(krtest::sysroot() + "/tmp/not-a-dir", "x");
        QVERIFY(!blocker.isEmpty());
        VParamAdmin store(blocker + "/vparam.db", VParamAdmin::defaultTablePath());
        const vparam_item_t item = store.paramItem("wparam", "txpwr");
        // The placeholder holds the text "0", so callers that convert it get 0. An unknown item in
        // a working store is different: keyForms() expects an invalid value there.
        QCOMPARE(item.value, QVariant(QStringLiteral("0")));
        QCOMPARE(item.value.toInt(), 0);
        QVERIFY(!store.syncDatabase());
        // Stepping has to cope with the absent item too and gives a result that reads as 0.
        QCOMPARE(store.modifyParamItem("wparam", "rxvol", 1, -1, -1).toInt(), 0);
    }

    // A file that SQLite cannot use is moved aside (only the newest copy is
    // kept) and the store starts from the table's defaults, not from zeros;
    // the rebuilt file takes write-backs again.
    void damagedFileIsSetAsideAndRebuilt_data()
    {
        // The word picks a branch in the test below. "page" has no condition of its own and is
        // handled by the final else.
        QTest::addColumn<QString>("damage");
        QTest::newRow("empty") << "empty";
        QTest::newRow("cut in half") << "half";
        QTest::newRow("header overwritten") << "header";
        QTest::newRow("random bytes") << "random";
        QTest::newRow("inner page overwritten") << "page";
    }

    void damagedFileIsSetAsideAndRebuilt()
    {
        QFETCH(QString, damage);
        // A directory for each case, so the listing of damaged copies further down finds only the
        // ones this case made.
        const QString dir = krtest::sysroot() + QStringLiteral("/tmp/damaged-%1").arg(++m_serial);
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + "/vparam.db";
        {
            // Stores values that differ from the defaults and closes the store again, so a later
            // default value proves that the old contents were not read.
            auto store = open(path);
            store->setParamItem("vfoa", "freq", 7100000);
            store->setParamItem("wparam", "rxvol", 20);
            QVERIFY(store->syncDatabase());
        }
        // Closing the last connection moves the write-ahead log into the main file. Anything left
        // in the log would be missing from the bytes that are damaged below.
        QVERIFY(!QFile::exists(path + "-wal") || QFileInfo(path + "-wal").size() == 0);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // More than 32768 bytes, so that cutting the file in half and overwriting a page in its
        // middle hit real contents.
        QVERIFY(bytes.size() > 8 * 4096);
        // SQLite keeps the page size in bytes 16 and 17, high byte first: 0x10 and 0x00 give (16
        // << 8) | 0 = 4096.
        const int pageSize = (uchar(bytes.at(16)) << 8) | uchar(bytes.at(17));
        QVERIFY(pageSize >= 512);
        if (damage == "empty") {
            bytes.clear();
        } else if (damage == "half") {
            bytes.truncate(bytes.size() / 2);
        } else if (damage == "header") {
            // The first 100 bytes are the database header. XOR with the index gives changing
            // bytes, the first of them 0xA5 where the file's signature should begin.
            for (int i = 0; i < 100; ++i)
                bytes[i] = char(0xA5 ^ i);
        } else if (damage == "random") {
            // A fixed start value makes the same bytes in each run, so a failure can be repeated.
            quint32 x = 12345;
            for (char& c : bytes) {
                x = x * 1664525u + 1013904223u;
                // Takes the top byte, because the low bits of such a generator repeat after short
                // cycles.
                c = char(x >> 24);
            }
        } else {
            // A page in the middle of the file: a b-tree page of one of the
            // tables, which the header and the schema do not show.
            const int page = bytes.size() / pageSize / 2;
            // In a file of 20 pages of 4096 bytes, page is 10 and the bytes from 40960 to 45055
            // are overwritten. Header and file size stay right, so only a look at the contents can
            // find the damage.
            for (int i = 0; i < pageSize; ++i)
                bytes[page * pageSize + i] = char(0x5A ^ (i * 7));
        }
        QVERIFY(f.resize(0));
        // Reading left the position at the old end and resizing does not move it, so without the
        // seek the new bytes would not start at offset 0.
        QVERIFY(f.seek(0));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
        // Closing flushes the bytes, so the store opened next finds the whole damaged file.
        f.close();
        // Two damaged starts: the older copy goes, the newer one stays.
        QVERIFY(writeFile(path + ".damaged-20000101-000000", "old").size() > 0);

        {
            auto store = open(path);
            QVERIFY(store->rebuiltFromDefaults());
            // 14270000 is the table's value; 7100000, stored before the damage, must not come
            // back.
            QCOMPARE(store->paramItem("vfoa", "freq").value, QVariant(14270000));
            QCOMPARE(store->paramItem("wparam", "rxvol").value, QVariant(50));
            QVERIFY(store->paramItem("wparam", "txpwr").value.toFloat() > 0.0f);
            const QStringList kept = QDir(dir).entryList({"vparam.db.damaged-*"}, QDir::Files);
            // One entry means the planted copy from the year 2000 was removed and the new one
            // kept. The next check makes sure the survivor is the one the store reports.
            QCOMPARE(kept.size(), 1);
            QCOMPARE(dir + "/" + kept.first(), store->damagedCopy());
            QVERIFY(QRegularExpression("^vparam\\.db\\.damaged-\\d{8}-\\d{6}$").match(kept.first()).hasMatch());
            QFile copy(store->damagedCopy());
            QVERIFY(copy.open(QIODevice::ReadOnly));
            // The copy has to equal the damaged bytes exactly, which shows that the file was set
            // aside before anything was rebuilt in it.
            QCOMPARE(copy.readAll(), bytes);
            store->setParamItem("vfoa", "freq", 3573000);
            QVERIFY(store->syncDatabase());
        }
        // The first store is gone with its block. This start finds a sound file, so it reports no
        // rebuild and loads the 3573000 written after it.
        auto store = open(path);
        QVERIFY(!store->rebuiltFromDefaults());
        QCOMPARE(store->paramItem("vfoa", "freq").value, QVariant(3573000));
    }

    // A write-back that fails says why, each time: the damaged start and
    // the warning of the rebuild are logged too.
    void failuresAreLoggedWithSqlitesError()
    {
        // The handler is a lambda without captures, as a plain function pointer requires, so the
        // list it fills must be static. It also outlives a call and is cleared at the start.
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&,
                                                                     const QString& text) {
            if (type == QtWarningMsg)
                warnings << text;
        });
        const QString path = newDbPath();
        // 8192 bytes of 'x' do not begin with SQLite's signature, so the start finds a damaged
        // file and logs the warnings checked at the end.
        QVERIFY(!writeFile(path, QByteArray(8192, 'x')).isEmpty());
        auto store = open(path);
        QVERIFY(store->rebuiltFromDefaults());
        // Copied now, because the loop below clears the list before each write-back.
        const QStringList startWarnings = warnings;
        {
            // A table gone from under the store makes its statements fail.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "dropper");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("DROP TABLE vfoa"));
        }
        // Query and handle went out of scope with the block above, so nothing uses the connection
        // any more when it is removed.
        QSqlDatabase::removeDatabase("dropper");
        int failures[2] = {0, 0};
        QStringList syncWarnings;
        // Two write-backs, each with a cleared list, show that a repeated failure is logged again
        // and not only the first time.
        for (int& count : failures) {
            warnings.clear();
            QVERIFY(!store->syncDatabase());
            syncWarnings << warnings;
            // A warning counts only when it holds all three parts: the failed query, the table and
            // SQLite's reason.
            for (const QString& w : qAsConst(warnings))
                count += w.contains("Query failed,") && w.contains("vfoa") && w.contains("no such table");
        }
        // The old handler goes back before the final checks, since a failing check returns from
        // the function at once.
        qInstallMessageHandler(previous);
        QVERIFY2(startWarnings.filter("is damaged (").size() == 1
                     && startWarnings.filter("rebuilt from the defaults").size() == 1,
                 qPrintable(startWarnings.join('\n')));
        QVERIFY2(failures[0] > 0 && failures[1] > 0, qPrintable(syncWarnings.join('\n').left(3000)));
    }

    // A full store: SQLite undoes the whole transaction itself when a
    // statement cannot get the pages it needs. The failure is logged once
    // with its cause, nothing of the write-back reaches the file (no later
    // statement runs on its own outside the transaction), no rollback of a
    // transaction that is gone is tried, and once there is room again the
    // next write-back goes through.
    void fullStoreFailsTheWriteBackOnce()
    {
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&,
                                                                     const QString& text) {
            // Takes everything above debug level, so a second report of the failure would be
            // counted whatever level it used.
            if (type != QtDebugMsg)
                warnings << text;
        });
        const QString path = newDbPath();
        // A table of three items keeps the database small and leaves few rows whose state has to
        // be compared afterwards.
        const QString table = writeFile(krtest::sysroot() + "/tmp/full.ini",
                                        kHeader + "[vfoa]\n"
                                            + entry("freq", "FREQ", "14270000", "14270000", "10,0,50000,170000000",
                                                    "d, ")
                                            + entry("msg01", "MSG01", "KR570", "KR570", "0,0,0,0", "d, ")
                                            + "[wparam]\n" + entry("keep", "KEEP", "10", "10", "1,0,0,100", "d, "));
        auto store = open(path, table);
        // One write-back first, so the page count read next is that of a file the store has
        // already settled.
        QVERIFY(store->syncDatabase());
        qint64 pages = 0;
        {
            // The page limit belongs to a connection, so count and limit go through the store's
            // own; set on another one, it would not hold the store back.
            QSqlQuery count(store->threadDatabase());
            QVERIFY(count.exec("PRAGMA page_count") && count.next());
            pages = count.value(0).toLongLong();
        }
        QVERIFY(pages > 0);
        // The file may not grow: the long text needs pages it cannot have.
        QVERIFY(QSqlQuery(store->threadDatabase()).exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
        store->setParamItem("vfoa", "freq", 7100000);
        // 256 * 1024 gives 262144 characters, far more than a file held at its present size can
        // take. The two short changes around it must be undone with it.
        store->setParamItem("vfoa", "msg01", QString(256 * 1024, QLatin1Char('m')));
        store->setParamItem("wparam", "keep", 42);
        warnings.clear();
        // The result is only kept here. It is checked after the message handler has been put back.
        const bool written = store->syncDatabase();
        const QStringList failed = warnings;

        // Lifts the limit again before the retry, using a maximum large enough not to matter.
        QVERIFY(QSqlQuery(store->threadDatabase()).exec(QStringLiteral("PRAGMA max_page_count = 1073741823")));
        QStringList onDisk;
        {
            // The block closes this connection before the second write-back, so the retry does not
            // meet a reader.
            DbPeek peek(path);
            QVERIFY(peek.isOpen());
            onDisk << peek.pv("vfoa", "freq") << peek.pv("wparam", "keep");
        }
        // Replaces the long text in memory. The other two changes are not set again, because the
        // failed write-back must have left them there.
        store->setParamItem("vfoa", "msg01", QStringLiteral("short again"));
        warnings.clear();
        const bool retried = store->syncDatabase();
        const QStringList retryWarnings = warnings;
        qInstallMessageHandler(previous);

        QVERIFY(!written);
        // The long text shortened for the report.
        const QString shown = failed.join(QLatin1Char('\n')).replace(QRegularExpression("m{20,}"), "m...");
        // Exactly one message with the cause: after the first statement fails, the others must not
        // run and fail as well.
        QVERIFY2(failed.filter("database or disk is full").size() == 1, qPrintable(shown));
        QVERIFY2(failed.filter("Query failed,").size() == 1, qPrintable(shown));
        // SQLite has already ended the transaction, so a rollback tried afterwards would fail and
        // leave a message with this word.
        QVERIFY2(failed.filter("transaction").isEmpty(), qPrintable(shown));
        // Both short changes are absent from the file, which still holds the defaults 14270000 and
        // 10.
        QCOMPARE(onDisk, QStringList({"14270000", "10"}));
        QVERIFY2(retried, qPrintable(retryWarnings.join('\n')));
        DbPeek peek(path);
        // The frequency and, two lines down, the 42 arrive with the retry, since the failed
        // attempt kept them in memory.
        QCOMPARE(peek.pv("vfoa", "freq"), QString("7100000"));
        QCOMPARE(peek.pv("vfoa", "msg01"), QString("short again"));
        QCOMPARE(peek.pv("wparam", "keep"), QString("42"));
    }

    // The first failed write-back is signalled, a retry that fails again
    // is not; after a committed one the next failure is signalled again. A
    // write-back skipped after an erase is no failure to report.
    void failedWriteBackIsSignalledOnce()
    {
        const QString path = newDbPath();
        auto store = open(path);
        // Counts emissions from here on; the successful write-back that follows must not add one.
        QSignalSpy failed(store.get(), &VParamAdmin::sig_writeBackFailed);
        QVERIFY(store->syncDatabase());
        QVERIFY(krtest::dropStoreTable(path, "vfob"));
        // The first failure after a success gives the signal. The second call fails in the same
        // way and leaves the count at 1.
        QVERIFY(!store->syncDatabase());
        QCOMPARE(failed.count(), 1);
        QVERIFY(!store->syncDatabase());
        QCOMPARE(failed.count(), 1);
        store->createTable("vfob");
        // A committed write-back arms the signal again, so the next failure raises the count to 2.
        QVERIFY(store->syncDatabase());
        QVERIFY(krtest::dropStoreTable(path, "vfob"));
        QVERIFY(!store->syncDatabase());
        QCOMPARE(failed.count(), 2);

        auto erased = open(newDbPath());
        QSignalSpy erasedFailed(erased.get(), &VParamAdmin::sig_writeBackFailed);
        erased->blockWriteBack();
        // The call returns false here as well, so a false result does not mean that the signal was
        // sent.
        QVERIFY(!erased->syncDatabase());
        QCOMPARE(erasedFailed.count(), 0);
    }

    // A table gone from under the store, a parameter table or a record
    // table, fails the whole write-back: it is logged with SQLite's cause
    // (not as a binding mismatch of a statement that was never prepared),
    // nothing of it reaches the file, and once the table is back the next
    // write-back goes through.
    void droppedTableFailsTheWholeWriteBack_data()
    {
        // The two tables differ in kind: one holds parameter rows, the other named texts, and each
        // is written by a statement of its own shape.
        QTest::addColumn<QString>("table");
        QTest::newRow("parameter table") << "vfoa";
        QTest::newRow("record table of texts") << "file_table";
    }
    void droppedTableFailsTheWholeWriteBack()
    {
        QFETCH(QString, table);
        static QStringList warnings;
        warnings.clear();
        const QString path = newDbPath();
        auto store = open(path);
        QVERIFY(store->syncDatabase());
        QVERIFY(krtest::dropStoreTable(path, table));
        // One change for a parameter table and one for the text table. Whichever table is dropped,
        // a change meant for an intact table has to be held back with it.
        store->setParamItem("wparam", "rxvol", 77);
        store->mfkKey = QStringLiteral("rfg");
        // Installed after the table is dropped, so only messages from the write-back itself are
        // counted.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&,
                                                                     const QString& text) {
            if (type != QtDebugMsg)
                warnings << text;
        });
        const bool written = store->syncDatabase();
        qInstallMessageHandler(previous);
        QVERIFY(!written);
        const QString shown = warnings.join('\n');
        // Named once only: the write-back stops at the first failing statement and reports
        // SQLite's own reason.
        QVERIFY2(warnings.filter("no such table: " + table).size() == 1, qPrintable(shown));
        QVERIFY2(warnings.filter("Parameter count mismatch").isEmpty(), qPrintable(shown));
        QVERIFY2(warnings.filter("rolled back").size() == 1, qPrintable(shown));
        {
            DbPeek peek(path);
            QVERIFY(peek.isOpen());
            // wparam itself was not dropped, yet its row still holds 50, because all tables are
            // written in one transaction.
            QCOMPARE(peek.pv("wparam", "rxvol"), QString("50"));
        }

        // The text table has columns of its own, file_name and file_text, so it needs its own
        // creator; the other one makes the six parameter columns.
        if (table == "file_table")
            store->createTextTable();
        else
            store->createTable(table);
        QVERIFY(store->syncDatabase());
        DbPeek peek(path);
        QCOMPARE(peek.pv("wparam", "rxvol"), QString("77"));
        // The key set before the failure was kept in memory and is stored under mfk_key once the
        // table is back.
        QCOMPARE(peek.column("SELECT file_text FROM file_table WHERE file_name = 'mfk_key'"), QStringList{"rfg"});
    }

    // In memory mode the write-back keeps the VFO values that leaving memory
    // mode returns to, over the recalled channel's. In either model's store a
    // refused VFO record statement fails the whole write-back as a failed
    // table does: reported, logged with SQLite's cause, rolled back, so the
    // file keeps the VFO values and not the channel's; once the statement
    // goes through again the next write-back keeps both.
    void refusedVfoRecordFailsTheWholeWriteBack_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("newer model") << false;
        QTest::newRow("older model") << true;
    }
    void refusedVfoRecordFailsTheWholeWriteBack()
    {
        QFETCH(bool, older);
        const QString path = newDbPath();
        // Used for the first start and for the restart, so the same kind of store reads what it
        // wrote. The unique_ptr takes over the pointer createParamStore() returns.
        const auto openModel = [&] {
            return older ? std::unique_ptr<VParamAdmin>(kr530::createParamStore(path)) : open(path);
        };
        auto store = openModel();
        // The VFO's own frequency. It differs from the channel's 7074000, so each check below can
        // tell which of the two it sees.
        store->setParamItem("vfoa", "freq", 14074000);
        vparam_memo_t channel;
        channel.vfoa.freq = 7074000;
        channel.vfob.freq = 7040000;
        // Both halves of the channel get the same mode and AGC; only their frequencies differ.
        for (vparam_vfo_t* v : {&channel.vfoa, &channel.vfob}) {
            v->mode = 2;
            v->agc = 3;
        }
        channel.valid = 1;
        store->saveChItem(1, channel);
        // Recalls the channel: memory now shows 7074000, while the file keeps the VFO's 14074000
        // to return to.
        QVERIFY(store->setVfoMemoMode(VParamAdmin::MemoMode));
        QCOMPARE(store->paramItem("vfoa", "freq").value.toInt(), 7074000);
        {
            DbPeek peek(path);
            QCOMPARE(peek.pv("vfoa", "freq"), QString("14074000"));   // stored on entering memory mode
        }
        // Set up only now, because entering memory mode stores this same value. The trigger
        // matches the VFO's frequency and not the channel's, so it stops the statement that keeps
        // the VFO record.
        QVERIFY(refuseStoreValue(path, "vfoa", "freq", "14074000"));

        static QStringList warnings;
        warnings.clear();
        QSignalSpy failed(store.get(), &VParamAdmin::sig_writeBackFailed);
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&,
                                                                     const QString& text) {
            if (type != QtDebugMsg)
                warnings << text;
        });
        const bool written = store->syncDatabase();
        qInstallMessageHandler(previous);
        QVERIFY2(!written, "a refused VFO record statement was reported as written");
        // A refused record statement has to count as a failed write-back and be signalled, not
        // merely logged.
        QCOMPARE(failed.count(), 1);
        const QString shown = warnings.join('\n');
        QVERIFY2(warnings.filter("value refused").size() == 1, qPrintable(shown));
        QVERIFY2(warnings.filter("rolled back").size() == 1, qPrintable(shown));
        {
            DbPeek peek(path);
            QVERIFY(peek.isOpen());
            QCOMPARE(peek.pv("vfoa", "freq"), QString("14074000"));
            // The mode was changed to 1 in memory, but the file still says 0: the mode and the
            // frequency are rolled back together.
            QCOMPARE(peek.pv("wparam", "vm"), QString("0"));
        }

        // The last argument takes the trigger away again, so the same write-back can go through.
        QVERIFY(refuseStoreValue(path, "vfoa", "freq", "14074000", false));
        QVERIFY(store->syncDatabase());
        {
            DbPeek peek(path);
            QCOMPARE(peek.pv("vfoa", "freq"), QString("14074000"));
            QCOMPARE(peek.pv("wparam", "vm"), QString("1"));
        }
        store.reset();
        store = openModel();
        // After the restart the store is in memory mode again and shows the channel's 7074000,
        // although the vfoa row in the file holds 14074000.
        QCOMPARE(store->vm(), int(VParamAdmin::MemoMode));
        QCOMPARE(store->paramItem("vfoa", "freq").value.toInt(), 7074000);
        QVERIFY(store->setVfoMemoMode(VParamAdmin::VfoMode));
        // Leaving memory mode brings back 14074000, which by now has come through the file and not
        // from the first store's memory.
        QCOMPARE(store->paramItem("vfoa", "freq").value.toInt(), 14074000);
    }

    // ===== Access ===========================================================

    void keyForms_data()
    {
        // vi selects the front VFO for the "vfo:" form: 0 stands for vfoa and 1 for vfob.
        QTest::addColumn<int>("vi");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("foundName");   // empty: not found
        QTest::addColumn<int>("value");
        // vfoa agc is 1, vfob agc 2, wparam rxvol 50, txpwr 5.
        QTest::newRow("upper case") << 0 << "WPARAM" << "TXPWR" << "txpwr" << 5;
        QTest::newRow("front vfo A") << 0 << "wparam" << "vfo:agc" << "agc" << 1;
        QTest::newRow("front vfo B") << 1 << "wparam" << "vfo:agc" << "agc" << 2;
        QTest::newRow("front vfo upper case") << 1 << "WPARAM" << "VFO:AGC" << "agc" << 2;
        // The group before the colon outranks the group argument, so the answer is 1 from vfoa and
        // not 2 from vfob.
        QTest::newRow("group in name wins") << 0 << "vfob" << "vfoa:agc" << "agc" << 1;
        QTest::newRow("wparam in name") << 0 << "vfoa" << "wparam:rxvol" << "rxvol" << 50;
        // A group the store does not know falls back to wparam, both as an argument and, in the
        // next row, inside the name.
        QTest::newRow("unlisted group") << 0 << "nosuch" << "txpwr" << "txpwr" << 5;
        QTest::newRow("unlisted group in name") << 0 << "vfoa" << "xyz:rxvol" << "rxvol" << 50;
        // Only the form with a colon means the front VFO. "vfo" as a plain group is searched as
        // wparam, which has no agc.
        QTest::newRow("plain vfo group is wparam") << 0 << "vfo" << "agc" << "" << 0;
        QTest::newRow("two colons") << 0 << "wparam" << "vfo:a:agc" << "" << 0;
        QTest::newRow("missing") << 0 << "wparam" << "nosuch" << "" << 0;
        QTest::newRow("vfo item in wparam") << 0 << "wparam" << "freq" << "" << 0;
    }

    void keyForms()
    {
        QFETCH(int, vi);
        QFETCH(QString, group);
        QFETCH(QString, name);
        QFETCH(QString, foundName);
        QFETCH(int, value);
        // The two VFOs get different values, so the number found tells which group the look-up
        // went to.
        m_store->setParamItem("vfoa", "agc", 1);
        m_store->setParamItem("vfob", "agc", 2);
        m_store->setParamItem("wparam", "vi", vi);
        // Indexing a map with an unknown key would insert it. The sum over all three groups is
        // compared again at the end to show that no look-up did so.
        const int sizes = m_store->items("vfoa").size() + m_store->items("vfob").size() + m_store->items("wparam").size();
        const vparam_item_t item = m_store->paramItem(group, name);
        QCOMPARE(item.name, foundName);
        QCOMPARE(item.value.toInt(), value);
        // The second access path has to resolve group and name by the same rules.
        QCOMPARE(m_store->databaseItem(group, name).name, foundName);
        if (foundName.isEmpty())
            QVERIFY(!item.value.isValid());
        // Reading never inserts.
        QCOMPARE(m_store->items("vfoa").size() + m_store->items("vfob").size() + m_store->items("wparam").size(), sizes);
    }

    void settingMissingKeysStaysInMemory()
    {
        // Setting an unknown name creates an entry that has a value but no name of its own.
        m_store->setParamItem("wparam", "scratch", QStringLiteral("anything"));
        QCOMPARE(m_store->paramItem("wparam", "scratch").value, QVariant(QStringLiteral("anything")));
        QVERIFY(m_store->paramItem("wparam", "scratch").name.isEmpty());
        // No conversion on set.
        m_store->setParamItem("wparam", "rxvol", QStringLiteral("70"));
        QCOMPARE(m_store->paramItem("wparam", "rxvol").value, QVariant(QStringLiteral("70")));
        // Resetting resolves upper case like a look-up does and puts the number 50 back in place
        // of the text "70".
        m_store->resetParamItem("WPARAM", "RXVOL");
        QCOMPARE(m_store->paramItem("wparam", "rxvol").value, QVariant(50));
        // Unlike setting, resetting an unknown name must not create an entry.
        m_store->resetParamItem("wparam", "nosuch");
        QVERIFY(!m_store->items("wparam").contains("nosuch"));
        QVERIFY(m_store->syncDatabase());
        // The entry made above is in memory, but the write-back only updates known rows and adds
        // none for it.
        QVERIFY(!DbPeek(m_store->databasePath()).rows("wparam").contains("scratch"));
    }

    // Whoever writes, an item stays inside its range: a value outside (or no
    // number at all) is refused and the item keeps what it held; one at a
    // limit is stored. A VFO's frequency reaches as far as the store's limits
    // do; a text item and an item made in memory have no range.
    void setterKeepsTheRange_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("freqMax");
        QTest::addColumn<bool>("stored");
        const qint64 kr = VParamAdmin::KR570_FrequencyMax;
        const qint64 px = VParamAdmin::PX24_FrequencyMax;
        // Takes the expected outcome before the frequency limit for easier reading and streams
        // both in the order of the columns.
        const auto row = [](const char* tag, const char* group, const char* name, const QVariant& value, bool stored,
                            qint64 freqMax) {
            QTest::newRow(tag) << QString::fromLatin1(group) << QString::fromLatin1(name) << value << freqMax << stored;
        };
        // 1..10
        row("bllevel below", "wparam", "bllevel", 0, false, kr);
        row("bllevel far below", "wparam", "bllevel", std::numeric_limits<int>::min(), false, kr);
        row("bllevel at its least", "wparam", "bllevel", 1, true, kr);
        row("bllevel at its most", "wparam", "bllevel", 10, true, kr);
        row("bllevel above", "wparam", "bllevel", 11, false, kr);
        // Text that reads as a number inside the range is accepted; the next row shows that other
        // text is refused.
        row("bllevel as a number's text", "wparam", "bllevel", QStringLiteral("7"), true, kr);
        row("bllevel not a number", "wparam", "bllevel", QStringLiteral("bright"), false, kr);
        // 0.5..8.0 W
        row("txpwr below", "wparam", "txpwr", 0.4f, false, kr);
        row("txpwr at its least", "wparam", "txpwr", 0.5f, true, kr);
        row("txpwr at its most", "wparam", "txpwr", 8.0f, true, kr);
        row("txpwr above", "wparam", "txpwr", 8.1f, false, kr);
        // NaN compares false with both limits, so a test for "below or above" alone would let it
        // through.
        row("txpwr not a number", "wparam", "txpwr", std::numeric_limits<float>::quiet_NaN(), false, kr);
        row("txpwr infinite", "wparam", "txpwr", std::numeric_limits<float>::infinity(), false, kr);
        // -10..+10
        row("fftref below", "wparam", "fftref", -11, false, kr);
        row("fftref at its least", "wparam", "fftref", -10, true, kr);
        row("fftref at its most", "wparam", "fftref", 10, true, kr);
        row("fftref above", "wparam", "fftref", 11, false, kr);
        // 50 kHz..170 MHz; the wide-band receiver's limit lies beyond.
        row("freq below", "vfoa", "freq", 49999, false, kr);
        row("freq at its least", "vfoa", "freq", 50000, true, kr);
        row("freq at its most", "vfob", "freq", 170000000, true, kr);
        // The store's limit is 136 MHz here, but the item's own maximum of 170 MHz is the wider
        // one and decides.
        row("freq above", "vfob", "freq", 170000001, false, kr);
        // With the receiver's limit of 1005 MHz the store's maximum is the wider one, so a value
        // above the item's 170 MHz is taken.
        row("freq, receiver on line", "vfob", "freq", 1005000000, true, px);
        row("freq, receiver on line, above", "vfoa", "freq", 1005000001, false, px);
        // Cut to 32 bits, 5000000000 would become 705032704, which lies inside the range. The
        // check must therefore see the full number.
        row("freq, 64 bits", "vfoa", "freq", qulonglong(5000000000ULL), false, px);
        row("made in memory", "wparam", "scratch", QStringLiteral("anything"), true, kr);
        row("text item", "wparam", "msg02", QStringLiteral("CQ TEST"), true, kr);
    }

    void setterKeepsTheRange()
    {
        QFETCH(QString, group);
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(qint64, freqMax);
        QFETCH(bool, stored);
        m_store->freqMax = freqMax;
        // Read just before the call, since a refused value has to leave exactly this one in place.
        const QVariant before = m_store->paramItem(group, name).value;
        // The return value must agree with what happened to the item, which the lines below check
        // separately.
        QCOMPARE(m_store->setParamItem(group, name, value), stored);
        const QVariant now = m_store->paramItem(group, name).value;
        if (stored)
            QVERIFY2(vnnamespace::vEqual(now, value), qPrintable(now.toString()));
        else
            QVERIFY2(vnnamespace::vEqual(now, before), qPrintable(now.toString()));
    }

    // A step above 0 gives the amount, while 0 and -1 leave it to the item. Mode -1 follows the
    // item's wrap flag, 0 clamps and other values wrap.
    void stepping_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("start");   // invalid: the table's value
        QTest::addColumn<int>("dir");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("mode");
        QTest::addColumn<float>("txPowerMax");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("changed");

        const QVariant keep;
        // Transmit power: half steps, bounded by the ceiling whatever the mode.
        QTest::newRow("txpwr up") << "wparam" << "txpwr" << keep << 1 << -1 << -1 << 8.0f << QVariant(5.5f) << true;
        QTest::newRow("txpwr at ceiling") << "wparam" << "txpwr" << QVariant(8.0f) << 1 << -1 << -1 << 8.0f
                                          << QVariant(8.0f) << false;
        // Mode 1 asks for wrapping, yet power stays at the ceiling: going past the top must not
        // drop it to the minimum, nor the reverse.
        QTest::newRow("txpwr lower ceiling") << "wparam" << "txpwr" << QVariant(5.0f) << 1 << -1 << 1 << 5.0f
                                             << QVariant(5.0f) << false;
        QTest::newRow("txpwr floor") << "wparam" << "txpwr" << QVariant(0.5f) << -1 << -1 << 1 << 8.0f
                                     << QVariant(0.5f) << false;
        // Of -3 only the sign counts, and the step of 2 is in half watts: 5.0 - 2 * 0.5 = 4.0.
        QTest::newRow("txpwr explicit step") << "wparam" << "txpwr" << QVariant(5.0f) << -3 << 2 << -1 << 8.0f
                                             << QVariant(4.0f) << true;
        // Float items.
        QTest::newRow("kr up") << "wparam" << "kr" << keep << 1 << -1 << -1 << 8.0f << QVariant(3.1f) << true;
        QTest::newRow("kr clamps") << "wparam" << "kr" << QVariant(4.5f) << 1 << -1 << -1 << 8.0f << QVariant(4.5f)
                                   << false;
        // The same start as in the row before, but mode 1 takes 4.5 round to the item's minimum of
        // 2.5.
        QTest::newRow("kr wraps on request") << "wparam" << "kr" << QVariant(4.5f) << 1 << -1 << 1 << 8.0f
                                             << QVariant(2.5f) << true;
        // Wrap flag of the item (mode -1).
        QTest::newRow("mode wraps up") << "vfoa" << "mode" << QVariant(9) << 1 << -1 << -1 << 8.0f << QVariant(0)
                                       << true;
        // 0 - 1 falls below the minimum, so the value goes to the other end of the range, 3.
        QTest::newRow("agc wraps down") << "vfob" << "agc" << QVariant(0) << -1 << -1 << -1 << 8.0f << QVariant(3)
                                        << true;
        // 3 + 1 passes the maximum of 3. Wrapping leads to the item's minimum, which is 1 here and
        // not 0.
        QTest::newRow("ts wraps to its minimum") << "wparam" << "ts" << QVariant(3) << 1 << -1 << -1 << 8.0f
                                                 << QVariant(1) << true;
        QTest::newRow("sql clamps") << "vfoa" << "sql" << QVariant(100) << 1 << -1 << -1 << 8.0f << QVariant(100)
                                    << false;
        QTest::newRow("wifien clamps") << "wparam" << "wifien" << QVariant(1) << 1 << -1 << -1 << 8.0f
                                       << QVariant(1) << false;
        QTest::newRow("bten wraps") << "wparam" << "bten" << QVariant(1) << 1 << -1 << -1 << 8.0f << QVariant(0)
                                    << true;
        // Modes 0 (clamp) and other values (wrap) override the flag.
        QTest::newRow("mode clamped") << "vfoa" << "mode" << QVariant(9) << 1 << -1 << 0 << 8.0f << QVariant(9)
                                      << false;
        QTest::newRow("sql wrapped up") << "vfoa" << "sql" << QVariant(100) << 1 << -1 << 1 << 8.0f << QVariant(0)
                                        << true;
        QTest::newRow("sql wrapped down") << "vfoa" << "sql" << QVariant(0) << -1 << -1 << 5 << 8.0f
                                          << QVariant(100) << true;
        // Amounts: the sign of dir counts, a positive step overrides.
        QTest::newRow("only the sign counts") << "wparam" << "rxvol" << keep << 7 << -1 << -1 << 8.0f << QVariant(51)
                                              << true;
        QTest::newRow("explicit step") << "wparam" << "rxvol" << keep << -1 << 10 << -1 << 8.0f << QVariant(40)
                                       << true;
        // A step of 0 is not an explicit amount; the item's own step is used, as with -1.
        QTest::newRow("item step") << "wparam" << "voxdly" << keep << 1 << 0 << -1 << 8.0f << QVariant(200) << true;
        QTest::newRow("step zero never moves") << "wparam" << "menuidx_key" << QVariant(5) << 1 << -1 << -1 << 8.0f
                                               << QVariant(5) << false;
        QTest::newRow("negative range") << "wparam" << "agcknee" << QVariant(-60) << -1 << -1 << -1 << 8.0f
                                        << QVariant(-60) << false;
        // The start is 5 below the limit. The step is cut short at 170000000 and still counts as a
        // change, because the value moved.
        QTest::newRow("frequency item range") << "vfoa" << "freq" << QVariant(169999995) << 1 << -1 << -1 << 8.0f
                                              << QVariant(170000000) << true;
        QTest::newRow("dir 0 in range") << "wparam" << "rxvol" << keep << 0 << -1 << -1 << 8.0f << QVariant(50)
                                        << false;
        // Text items never step; missing items are refused.
        QTest::newRow("msg") << "wparam" << "msg01" << keep << 1 << -1 << -1 << 8.0f << QVariant("KR570") << false;
        QTest::newRow("filter text") << "wparam" << "text_ssbflt_1_1" << keep << -1 << 5 << 1 << 8.0f
                                     << QVariant("150|2850") << false;
        // An unknown item gives an invalid result, leaves the change flag down and must not appear
        // in the store.
        QTest::newRow("missing") << "wparam" << "nosuch" << keep << 1 << -1 << -1 << 8.0f << QVariant() << false;
        QTest::newRow("vfo item in wparam") << "wparam" << "mode" << keep << 1 << -1 << -1 << 8.0f << QVariant()
                                            << false;
        // Key forms work as for look-ups.
        QTest::newRow("front vfo form") << "wparam" << "vfo:mode" << QVariant(9) << 1 << -1 << -1 << 8.0f
                                        << QVariant(0) << true;
        QTest::newRow("upper case") << "WPARAM" << "RXVOL" << keep << 1 << -1 << -1 << 8.0f << QVariant(51) << true;
    }

    void stepping()
    {
        QFETCH(QString, group);
        QFETCH(QString, name);
        QFETCH(QVariant, start);
        QFETCH(int, dir);
        QFETCH(int, step);
        QFETCH(int, mode);
        QFETCH(float, txPowerMax);
        QFETCH(QVariant, expected);
        QFETCH(bool, changed);

        // The ceiling has to be in place before the start value is set, since it bounds transmit
        // power.
        m_store->txPowerMax = txPowerMax;
        if (start.isValid())
            m_store->setParamItem(group, name, start);
        // Setting the start value may raise the flag, so it is cleared just before the call whose
        // effect is measured.
        m_store->paramChanged = false;
        const int sizes = m_store->items("wparam").size();
        const QVariant result = m_store->modifyParamItem(group, name, dir, step, mode);
        const QVariant stored = m_store->paramItem(group, name).value;
        // Floats are compared with a tolerance, as a step such as 0.1 has no exact binary form;
        // the type is checked separately.
        if (expected.userType() == QMetaType::Float) {
            QCOMPARE(result.userType(), int(QMetaType::Float));
            QVERIFY2(std::fabs(result.toFloat() - expected.toFloat()) < 1e-4f, qPrintable(result.toString()));
        } else {
            QCOMPARE(result, expected);
        }
        // Compared with the result and not with the expected number, so a float has to be stored
        // exactly as it was returned.
        QCOMPARE(stored, expected.isValid() ? result : QVariant());
        QCOMPARE(bool(m_store->paramChanged), changed);
        QCOMPARE(m_store->items("wparam").size(), sizes);
    }

    void floatStepsAccumulate()
    {
        // Twenty steps from the table value cross the whole range and stop.
        for (int i = 0; i < 20; ++i)
            m_store->modifyParamItem("wparam", "kr", 1, -1, -1);
        // From 3.0 in steps of 0.1 the maximum of 4.5 is reached after 15 steps; the remaining
        // five must not move it, nor may rounding leave it short.
        QCOMPARE(m_store->paramItem("wparam", "kr").value.toFloat(), 4.5f);
        m_store->txPowerMax = 5.0f;
        for (int i = 0; i < 20; ++i)
            m_store->modifyParamItem("wparam", "txpwr", -1, -1, -1);
        // 5.0 - 9 * 0.5 = 0.5, so the floor is reached after nine steps and the other eleven
        // change nothing.
        QCOMPARE(m_store->paramItem("wparam", "txpwr").valueForDisp(), QStringLiteral("0.5 W"));
        for (int i = 0; i < 20; ++i)
            m_store->modifyParamItem("wparam", "txpwr", 1, -1, -1);
        // The way up ends at the ceiling of 5.0 set above, not at the item's own maximum of 8.0.
        QCOMPARE(m_store->paramItem("wparam", "txpwr").valueForDisp(), QStringLiteral("5.0 W"));
    }

    void vfoFrontAndBack()
    {
        // With index 0 vfoa is in front and vfob behind; the first half of the test relies on
        // that.
        m_store->setParamItem("wparam", "vi", 0);
        QCOMPARE(m_store->vfoIndex(), 0);
        QCOMPARE(m_store->vfoFrontGroup(), QStringLiteral("vfoa"));
        QCOMPARE(m_store->vfoFront("freq").value, QVariant(14270000));
        QCOMPARE(m_store->vfoBack("freq").value, QVariant(7050000));
        QCOMPARE(m_store->mode(), 2);
        m_store->setVfoFront("mode", 5);
        m_store->setVfoBack("mode", 6);
        QCOMPARE(m_store->paramItem("vfoa", "mode").value, QVariant(5));
        QCOMPARE(m_store->paramItem("vfob", "mode").value, QVariant(6));
        // The "vfo:" form must see what setVfoFront() wrote, as both lead to the same item.
        QCOMPARE(m_store->paramItem("wparam", "vfo:mode").value, QVariant(5));

        // Swap: the same calls now reach the other group.
        m_store->setParamItem("wparam", "vi", 1);
        QCOMPARE(m_store->vfoFrontGroup(), QStringLiteral("vfob"));
        QCOMPARE(m_store->vfoBackGroup(), QStringLiteral("vfoa"));
        // 6 was written as the back VFO's mode before the swap. No value moves between the groups;
        // only the index decides which one is in front.
        QCOMPARE(m_store->mode(), 6);
        QCOMPARE(m_store->vfoFront("freq").value, QVariant(7050000));
        QCOMPARE(m_store->paramItem("wparam", "vfo:freq").value, QVariant(7050000));
        m_store->setParamItem("wparam", "vfo:freq", 7123000);
        QCOMPARE(m_store->paramItem("vfob", "freq").value, QVariant(7123000));
        m_store->setMode(9);
        QCOMPARE(m_store->paramItem("vfob", "mode").value, QVariant(9));
        // Mode 9 is the last one and the item wraps, so one step up gives 0.
        QCOMPARE(m_store->modifyVfoFront("mode", 1), QVariant(0));
        QCOMPARE(m_store->paramItem("vfob", "mode").value, QVariant(0));
        m_store->setVfoBack("agc", 0);
        QCOMPARE(m_store->modifyVfoBack("agc", -1), QVariant(3));
        QCOMPARE(m_store->paramItem("vfoa", "agc").value, QVariant(3));
        // items() takes "vfo" as the front VFO, unlike a look-up of a single item, where a plain
        // "vfo" group is searched as wparam.
        QCOMPARE(m_store->items("vfo").keys(), m_store->items("vfob").keys());
        QCOMPARE(m_store->items("vfo").value("freq").value, QVariant(7123000));

        QCOMPARE(m_store->vm(), 0);
        QCOMPARE(m_store->tuneStep(), 3);
    }

    void frontFrequencyLimits_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("freqMax");
        QTest::addColumn<int>("expected");
        const qint64 kr = VParamAdmin::KR570_FrequencyMax;
        const qint64 px = VParamAdmin::PX24_FrequencyMax;
        QTest::newRow("inside") << QVariant(7100000) << kr << 7100000;
        // The lower bound is the store's 500000 and not the item's own minimum of 50000, so 100000
        // is raised to it.
        QTest::newRow("below") << QVariant(100000) << kr << 500000;
        QTest::newRow("negative") << QVariant(-5) << kr << 500000;
        QTest::newRow("above") << QVariant(200000000) << kr << 136000000;
        QTest::newRow("receiver online") << QVariant(200000000) << px << 200000000;
        // The request still fits in an int, so 1005000000 comes from the limit and not from a
        // conversion.
        QTest::newRow("receiver online, above") << QVariant(qulonglong(1100000000ULL)) << px << 1005000000;
        QTest::newRow("64-bit request") << QVariant(qulonglong(5000000000ULL)) << kr << 136000000;
        QTest::newRow("text") << QVariant(QStringLiteral("14074000")) << kr << 14074000;
    }

    void frontFrequencyLimits()
    {
        QFETCH(QVariant, value);
        QFETCH(qint64, freqMax);
        QFETCH(int, expected);
        // Runs for either VFO in front, since the limit belongs to the front position and not to
        // one of the groups.
        for (int vi = 0; vi < 2; ++vi) {
            m_store->setParamItem("wparam", "vi", vi);
            m_store->freqMax = freqMax;
            m_store->setVfoFront("freq", value);
            const QVariant stored = m_store->paramItem(vi ? "vfob" : "vfoa", "freq").value;
            // Requests arrive as int, 64-bit number or text, but the item has to stay an int for
            // those who read it.
            QCOMPARE(stored.userType(), int(QMetaType::Int));
            QCOMPARE(stored.toInt(), expected);
        }
        // The back VFO is not limited beyond the item's own range.
        m_store->setVfoBack("freq", 160000000);
        // 160 MHz is above the front limit of 136 MHz but below the item's 170 MHz, so behind it
        // is stored unchanged.
        QCOMPARE(m_store->vfoBack("freq").value, QVariant(160000000));
    }

    void tuning_data()
    {
        QTest::addColumn<int>("freq");
        QTest::addColumn<int>("ts");
        QTest::addColumn<int>("dir");
        QTest::addColumn<int>("step");
        QTest::addColumn<qint64>("freqMax");
        QTest::addColumn<qulonglong>("expected");
        const qint64 kr = VParamAdmin::KR570_FrequencyMax;
        // Tuning step 2 moves by 100 Hz and keeps the digits below 1 kHz: 7000050 + 100 = 7000150.
        QTest::newRow("ts 2 keeps sub-kHz") << 7000050 << 2 << 1 << -1 << kr << 7000150ULL;
        // Tuning step 3 moves by 1000 Hz and then drops what is below 1 kHz: 7000050 + 1000 =
        // 7001050, which becomes 7001000.
        QTest::newRow("ts 3 lands on kHz") << 7000050 << 3 << 1 << -1 << kr << 7001000ULL;
        QTest::newRow("ts 1 down") << 7000050 << 1 << -1 << -1 << kr << 7000040ULL;
        // Digits are dropped after the step and downwards: 7000950 - 1000 = 6999950, which becomes
        // 6999000.
        QTest::newRow("ts 3 down") << 7000950 << 3 << -1 << -1 << kr << 6999000ULL;
        QTest::newRow("ts dir 0 drops sub-kHz") << 7000050 << 3 << 0 << -1 << kr << 7000000ULL;
        QTest::newRow("ts dir 0 small step") << 7000050 << 2 << 0 << -1 << kr << 7000050ULL;
        // An explicit step of 1000 drops the digits too: 14270350 + 1000 = 14271350 becomes
        // 14271000. The 500 in the next row keeps them.
        QTest::newRow("step 1000") << 14270350 << 3 << 1 << 1000 << kr << 14271000ULL;
        QTest::newRow("step 500 keeps sub-kHz") << 14270350 << 3 << 1 << 500 << kr << 14270850ULL;
        // An explicit step counts dir 0 as up, whereas the tuning step of the item does not move
        // for dir 0.
        QTest::newRow("step with dir 0 goes up") << 14270350 << 3 << 0 << 500 << kr << 14270850ULL;
        // An explicit 0 is taken as given. It does not fall back to tuning step 3, which would
        // have changed the last digits.
        QTest::newRow("step 0") << 14270350 << 3 << 1 << 0 << kr << 14270350ULL;
        // 500300 - 5000 lies below the lower limit, so the result is 500000.
        QTest::newRow("limited below") << 500300 << 3 << -1 << 5000 << kr << 500000ULL;
        // 135999990 + 100 = 136000090 is cut to 136000000; with the receiver's limit, two rows
        // below, the same sum is kept.
        QTest::newRow("limited above") << 135999990 << 2 << 1 << -1 << kr << 136000000ULL;
        QTest::newRow("step 10 kHz at the top") << 135995000 << 3 << 1 << 10000 << kr << 136000000ULL;
        QTest::newRow("receiver online") << 135999990 << 2 << 1 << -1 << qint64(VParamAdmin::PX24_FrequencyMax)
                                         << 136000090ULL;
    }

    void tuning()
    {
        QFETCH(int, freq);
        QFETCH(int, ts);
        QFETCH(int, dir);
        QFETCH(int, step);
        QFETCH(qint64, freqMax);
        QFETCH(qulonglong, expected);
        m_store->freqMax = freqMax;
        m_store->setParamItem("wparam", "ts", ts);
        for (int vi = 0; vi < 2; ++vi) {
            m_store->setParamItem("wparam", "vi", vi);
            m_store->setParamItem(vi ? "vfob" : "vfoa", "freq", freq);
            // A marker in the back VFO. It has to come through unchanged, which shows that tuning
            // touches only the front one.
            m_store->setParamItem(vi ? "vfoa" : "vfob", "freq", 1234567);
            m_store->modifyFrequncy(dir, step);
            QCOMPARE(m_store->vfoFront("freq").value.toULongLong(), expected);
            QCOMPARE(m_store->vfoBack("freq").value, QVariant(1234567));
        }
    }

    void transmitPowerCeiling()
    {
        m_store->setParamItem("wparam", "txpwr", 7.5f);
        m_store->paramChanged = false;
        // Lowering the ceiling below the current 7.5 W pulls the item down with it, and that
        // counts as a change.
        m_store->setTxPowerMax(5.0f);
        QCOMPARE(float(m_store->txPowerMax), 5.0f);
        QCOMPARE(m_store->paramItem("wparam", "txpwr").value, QVariant(5.0f));
        QVERIFY(m_store->paramChanged);

        m_store->setParamItem("wparam", "txpwr", 4.0f);
        m_store->paramChanged = false;
        // Raising the ceiling leaves the power at 4.0 W; the earlier setting is not brought back.
        m_store->setTxPowerMax(8.0f);
        QCOMPARE(m_store->paramItem("wparam", "txpwr").value, QVariant(4.0f));
        QVERIFY(!m_store->paramChanged);
        // The new ceiling equals the current power, so nothing has to be lowered and the flag
        // stays down.
        m_store->setTxPowerMax(4.0f);
        QVERIFY(!m_store->paramChanged);
    }

    void liveStatusStartsAtRest()
    {
        QCOMPARE(float(m_store->supplyVoltage), 0.0f);
        QCOMPARE(float(m_store->smeterDbm), 0.0f);
        QCOMPARE(float(m_store->txPower), 0.0f);
        QCOMPARE(float(m_store->alcLevel), 0.0f);
        QCOMPARE(float(m_store->swrValue), 0.0f);
        QCOMPARE(int(m_store->squelchStatus), 0);
        QCOMPARE(int(m_store->variousSquelchStatus), 0);
        QCOMPARE(int(m_store->txState), 0);
        QCOMPARE(int(m_store->charging), 0);
        QCOMPARE(int(m_store->externalPower), 0);
        QCOMPARE(int(m_store->widebandReceiverState), 0);
        QCOMPARE(qint64(m_store->freqMin), qint64(500000));
        QCOMPARE(qint64(m_store->freqMax), qint64(136000000));
        // init() writes the power ceiling and the change flag of the shared store, so only a new
        // store can show the values they start with.
        VParamAdmin fresh(newDbPath(), VParamAdmin::defaultTablePath());
        QCOMPARE(float(fresh.txPowerMax), 8.0f);
        QVERIFY(!fresh.paramChanged);
    }

    void vfoRecords()
    {
        // A value that differs from the default and is not one of the five fields the record
        // passes back.
        m_store->setParamItem("vfoa", "sql", 33);
        const VParamAdmin::ItemMap vfo = m_store->items("vfoa");
        // Turns the map of items into a plain record; the numbers below are the VFO's values read
        // as integers.
        const vparam_vfo_t rec = VParamAdmin::logicVfoToMemo(vfo);
        QCOMPARE(rec.freq, 14270000);
        QCOMPARE(rec.mode, 2);
        QCOMPARE(rec.agc, 3);
        QCOMPARE(rec.att, 0);
        QCOMPARE(rec.pre, 0);

        vparam_vfo_t other;
        other.freq = 7074000;
        other.mode = 3;
        other.agc = 1;
        other.att = 1;
        other.pre = 1;
        // Set to something other than 33 on purpose, to show that this field of the record is not
        // taken over.
        other.sql = 99;
        // The second argument is the base: the record replaces five values, and the rest of the
        // map, ranges included, is carried over.
        const VParamAdmin::ItemMap out = VParamAdmin::memoToLogicVfo(other, vfo);
        QCOMPARE(out.size(), vfo.size());
        QCOMPARE(out.value("freq").value, QVariant(7074000));
        QCOMPARE(out.value("mode").value, QVariant(3));
        QCOMPARE(out.value("agc").value, QVariant(1));
        QCOMPARE(out.value("att").value, QVariant(1));
        QCOMPARE(out.value("pre").value, QVariant(1));
        QCOMPARE(out.value("sql").value, QVariant(33));   // only the five fields
        QCOMPARE(out.value("freq").max, vfo.value("freq").max);
    }

    void modeNames_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        // The position in the list is the mode number: 0 is LSB, 4 is CW and 9 is WFM.
        const char* names[] = {"LSB", "L-DIG", "USB", "U-DIG", "CW", "CWR", "AM", "SAM", "NFM", "WFM"};
        for (int i = 0; i < 10; ++i)
            QTest::newRow(names[i]) << i << QString::fromLatin1(names[i]);
        // The first number past the list and, below it, the last one before the list both have to
        // give "ERR" and not read outside the names.
        QTest::newRow("10") << 10 << "ERR";
        QTest::newRow("-1") << -1 << "ERR";
    }

    void modeNames()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QCOMPARE(m_store->modeIndexToName(mode), name);
    }

    void paramColour_data()
    {
        // The expected numbers are laid out as alpha, red, green and blue, a byte each. The
        // leading ff means opaque, so 0xff00ff00 is full green.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<uint>("rgb");
        QTest::newRow("white") << QVariant(0) << 0xffffffffu;
        QTest::newRow("green") << QVariant(1) << 0xff00ff00u;
        QTest::newRow("red") << QVariant(2) << 0xffff0000u;
        QTest::newRow("yellow") << QVariant(3) << 0xffffff00u;
    }

    void paramColour()
    {
        QFETCH(QVariant, value);
        QFETCH(uint, rgb);
        // The colour is chosen by a stored item, so setting param_color is enough to change what
        // the store returns.
        m_store->setParamItem("wparam", "param_color", value);
        QCOMPARE(uint(m_store->paramStringColor()), rgb);
    }
};

// The class uses Q_OBJECT inside a .cpp, so the moc output has to be included below it; the slots
// could not be found and run without it.
KR_TEST_MAIN_CORE(TestParamStore)
#include "tst_paramstore.moc"
