// The parameter store's database side: construction, the connections (one
// per thread) and the statements that create, merge, read and write tables.
#include "vparamadmin.h"
#include "vparamadmin_p.h"

#include "vlogcategories.h"
#include "vpaths.h"
#include "vstorefilecheck.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>

#include <memory>
#include <mutex>

using vnnamespace::vparam_item_t;
using namespace vparamadmin_internal;

// Q_INIT_RESOURCE declares the resource's initialiser where it is used, so it
// must be used outside any namespace.
static void initParamResourcesOnce()
{
    // Several stores may be built, also on different threads; the flag lets the first caller
    // register the resource while the others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(params); });
}

void vparamadmin_internal::initParamResources()
{
    initParamResourcesOnce();
}

namespace {

const QString kConnectionName = QStringLiteral("conn_kr530");

std::atomic<quint64> g_storeCounter{0};
std::atomic<quint64> g_threadCounter{0};

void configureConnection(QSqlDatabase& db)
{
    QSqlQuery q(db);
    // WAL lets the threads' connections read while one writes; the write-back
    // commits atomically and a killed process leaves the last commit intact.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        qCWarning(logSystem) << "Query failed," << q.lastQuery() << q.lastError().text();
    if (!q.exec(QStringLiteral("PRAGMA synchronous=FULL")))
        qCWarning(logSystem) << "Query failed," << q.lastQuery() << q.lastError().text();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and connections
// ---------------------------------------------------------------------------

namespace {

VStoreProfile standardWithTable(const QString& tablePath)
{
    VStoreProfile p = VStoreProfile::standard();
    p.tablePath = tablePath;
    return p;
}

} // namespace

VParamAdmin::VParamAdmin(QObject* parent)
    : VParamAdmin(VStoreProfile::standard(), VPaths::appDir() + QStringLiteral("/vparam.db"), parent)
{
}

VParamAdmin::VParamAdmin(const QString& databasePath, const QString& tablePath, QObject* parent)
    : VParamAdmin(standardWithTable(tablePath), databasePath, parent)
{
}

// bandPlan is declared before m_profile and members are built in declaration order, so it takes
// the argument; m_profile does not exist yet at that point. The limits are set before construct(),
// so the loading steps already see the model's values.
VParamAdmin::VParamAdmin(const VStoreProfile& profile, const QString& databasePath, QObject* parent)
    : QObject(parent), bandPlan(profile.bandPlan), m_profile(profile), m_databasePath(databasePath),
      m_tablePath(profile.tablePath)
{
    initParamResources();
    freqMin = m_profile.freqMin;
    freqMax = m_profile.freqMax;
    txPowerMax = m_profile.txPowerMax;
    construct();
}

QString VParamAdmin::defaultTablePath()
{
    initParamResources();
    return QStringLiteral(":/wparam_dbfile.ini");
}

// The order matters: openDatabase() may put m_storeId into the connection name, threadDatabase()
// compares against m_ownerThread, and initParam() and loadRecords() run once the connection has
// been set up.
void VParamAdmin::construct()
{
    m_storeId = ++g_storeCounter;
    m_ownerThread = QThread::currentThread();
    mfkKey.store(QString());
    openDatabase();
    initParam();
    loadRecords();
}

void VParamAdmin::openDatabase()
{
    m_connectionName = kConnectionName;
    // Qt replaces a connection when its name is registered again, so a store that finds the plain
    // name taken adds its id: the store with id 2 uses "conn_kr530_2".
    if (QSqlDatabase::contains(m_connectionName))
        m_connectionName += QStringLiteral("_%1").arg(m_storeId);
    // SQLite creates a missing file but not its directory. The damage check has to come before
    // open() too, while this store does not yet hold the file.
    const QString dir = QFileInfo(m_databasePath).absolutePath();
    if (!QDir().mkpath(dir))
        qCWarning(logSystem) << "[ERR] Can't create directory" << dir;
    // A damaged file would load every item as zero and fail every
    // write-back: it is moved aside and the store is built afresh.
    const VStoreFileCheck::Result check = VStoreFileCheck::setAsideIfDamaged(m_databasePath);
    if (check.damaged) {
        // rebuiltFromDefaults() tests this text for emptiness, so a damaged file of which no copy
        // was kept still needs an entry.
        m_damagedCopy = check.keptCopy.isEmpty() ? QStringLiteral("(removed)") : check.keptCopy;
        qCWarning(logSystem).noquote() << "[WARN] parameter store" << m_databasePath << "is damaged (" + check.reason
                                              + "): kept as" << m_damagedCopy << "and rebuilt from the defaults";
    }
    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    database.setDatabaseName(m_databasePath);
    // Takes effect only if set before open(). The timeout is in milliseconds: a statement waits up
    // to 10 seconds for another connection's lock before it fails.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!database.isOpen() && !database.open()) {
        qCWarning(logSystem) << "Can't open SQLLITE database," << database.lastError().text();
        return;
    }
    configureConnection(database);
}

// The owner thread gets the member connection and another thread its own, made at its first call,
// because a Qt SQL connection may only be used in the thread that created it.
QSqlDatabase VParamAdmin::threadDatabase() const
{
    if (QThread::currentThread() == m_ownerThread)
        return database;
    // A number per thread that is never reused, so a connection made by a
    // thread that has ended is never handed to another one.
    static thread_local const quint64 threadSerial = ++g_threadCounter;
    // A thread has one serial for all stores; the connection name in front keeps the stores apart,
    // as in "conn_kr530_t3" and "conn_kr530_2_t3".
    const QString name = QStringLiteral("%1_t%2").arg(m_connectionName).arg(threadSerial);
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name, false);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(m_databasePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    {
        // The name is noted before open(), so the destructor removes the connection even if
        // opening fails.
        vnnamespace::VLocker lock(&m_connMutex);
        m_threadConnections << name;
    }
    if (!db.open())
        qCWarning(logSystem) << "Can't open SQLLITE database," << db.lastError().text();
    else
        configureConnection(db);
    return db;
}

// Connections of other threads are removed from here, so those threads must be done with the store
// by then.
VParamAdmin::~VParamAdmin()
{
    QStringList names;
    {
        vnnamespace::VLocker lock(&m_connMutex);
        names = m_threadConnections;
        m_threadConnections.clear();
    }
    for (const QString& name : qAsConst(names))
        QSqlDatabase::removeDatabase(name);
    // Qt requires that no QSqlDatabase object still refers to a connection when it is removed, so
    // the member is closed and replaced by an empty one first.
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// ---------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------

void VParamAdmin::logQueryFailed(const QSqlQuery& q)
{
    qCWarning(logSystem) << "Query failed," << statementText(q) << q.lastError().text();
}

bool VParamAdmin::execLogged(QSqlQuery& q)
{
    if (q.exec())
        return true;
    logQueryFailed(q);
    return false;
}

void VParamAdmin::createTable(const QString& name)
{
    // A table name cannot be a bound value and goes into the statement text, so isTableName() has
    // to accept it first. The methods below that take a table name follow the same rule.
    if (!isTableName(name)) {
        qCWarning(logSystem) << QStringLiteral("Can't create table \"%1\",").arg(name) << "invalid name";
        return;
    }
    QSqlQuery q(threadDatabase());
    if (q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1(pname TEXT PRIMARY KEY, ptag TEXT, pv TEXT, "
                              "pdef TEXT, pprop TEXT, pfmt TEXT)").arg(name)))
        qCDebug(logSystem) << "TABLE" << name << " created";
    else
        qCWarning(logSystem) << QStringLiteral("Can't create table \"%1\",").arg(name) << q.lastError().text();
}

// Brings one row in line with the six texts of entry, given in column order; texts beyond the
// sixth are ignored. A new row takes all six, including the value, while a stored one gets a
// separate UPDATE for each column that differs.
void VParamAdmin::addNewData(const QString& table, const QStringList& entry)
{
    if (entry.size() < 6) {
        qCWarning(logSystem) << "Invalid data length," << entry.size() << entry;
        return;
    }
    if (!isTableName(table)) {
        qCWarning(logSystem) << "Query failed, invalid table" << table;
        return;
    }
    QSqlDatabase db = threadDatabase();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT * FROM %1 WHERE pname = ?").arg(table));
    q.addBindValue(entry.at(0));
    if (!execLogged(q))
        return;
    if (!q.next()) {
        QSqlQuery ins(db);
        ins.prepare(QStringLiteral("INSERT INTO %1 values(?, ?, ?, ?, ?, ?)").arg(table));
        for (int i = 0; i < 6; ++i)
            ins.addBindValue(entry.at(i));
        if (ins.exec())
            qCDebug(logSystem) << "Query ok," << statementText(ins);
        else
            logQueryFailed(ins);
        return;
    }
    // The value the user set (pv) survives a new table; tag, default,
    // properties and format follow the table.
    struct Column
    {
        int index;
        int entryIndex;
        const char* name;
    };
    // Index 2, pv, is absent on purpose. If an entry brings another tag and default but the same
    // properties and format, two UPDATEs run.
    static const Column columns[] = {{1, 1, "ptag"}, {3, 3, "pdef"}, {4, 4, "pprop"}, {5, 5, "pfmt"}};
    const QSqlRecord row = q.record();
    for (const Column& c : columns) {
        if (row.value(c.index).toString() == entry.at(c.entryIndex))
            continue;
        QSqlQuery up(db);
        up.prepare(QStringLiteral("UPDATE %1 SET %2=? WHERE pname=?").arg(table, QLatin1String(c.name)));
        up.addBindValue(entry.at(c.entryIndex));
        up.addBindValue(entry.at(0));
        if (up.exec())
            qCDebug(logSystem) << "Query ok," << statementText(up);
        else
            logQueryFailed(up);
    }
}

QHash<QString, QStringList> VParamAdmin::collectRows(QSqlQuery& q)
{
    QHash<QString, QStringList> rows;
    while (q.next()) {
        QStringList row;
        row.reserve(6);
        for (int i = 0; i < 6; ++i)
            row << q.value(i).toString();
        rows.insert(row.at(0), row);
    }
    return rows;
}

// Reads the whole table into a hash and compares in memory, so a table with nothing changed costs
// one SELECT and no write. The statements use the caller's connection and so join a transaction
// open on it. A failed insert or update is logged and the loop goes on.
void VParamAdmin::mergeTable(QSqlDatabase& db, const QString& table, const QList<QStringList>& entries)
{
    if (!isTableName(table)) {
        for (const QStringList& entry : entries)
            addNewData(table, entry);   // refuses and logs each entry
        return;
    }
    // The rules are addNewData's: a missing entry is inserted; of a stored
    // one the value the user set (pv) survives, tag, default, properties and
    // format follow the table.
    QSqlQuery read(db);
    read.setForwardOnly(true);
    read.prepare(QStringLiteral("SELECT * FROM %1").arg(table));
    if (!execLogged(read))
        return;
    QHash<QString, QStringList> rows = collectRows(read);
    // Ends the SELECT before the writes begin on the same connection.
    read.finish();

    struct Column
    {
        int index;
        const char* name;
    };
    static const Column columns[] = {{1, "ptag"}, {3, "pdef"}, {4, "pprop"}, {5, "pfmt"}};
    // Prepared at the first entry that needs them, then reused. updates[c] belongs to columns[c],
    // so the two arrays and the loop over them must keep the same length.
    std::unique_ptr<QSqlQuery> insert;
    std::unique_ptr<QSqlQuery> updates[4];
    for (const QStringList& entry : entries) {
        if (entry.size() < 6) {
            qCWarning(logSystem) << "Invalid data length," << entry.size() << entry;
            continue;
        }
        const auto row = rows.constFind(entry.at(0));
        if (row == rows.constEnd()) {
            if (!insert) {
                insert.reset(new QSqlQuery(db));
                insert->prepare(QStringLiteral("INSERT INTO %1 values(?, ?, ?, ?, ?, ?)").arg(table));
            }
            for (int i = 0; i < 6; ++i)
                insert->bindValue(i, entry.at(i));
            if (insert->exec())
                qCDebug(logSystem) << "Query ok," << statementText(*insert);
            else
                logQueryFailed(*insert);
            // A key that appears twice in entries now finds this row and is compared with it
            // instead of being inserted again, which the primary key would reject.
            rows.insert(entry.at(0), entry.mid(0, 6));
            continue;
        }
        for (int c = 0; c < 4; ++c) {
            const int index = columns[c].index;
            if (row->at(index) == entry.at(index))
                continue;
            std::unique_ptr<QSqlQuery>& up = updates[c];
            if (!up) {
                up.reset(new QSqlQuery(db));
                up->prepare(QStringLiteral("UPDATE %1 SET %2=? WHERE pname=?")
                                .arg(table, QLatin1String(columns[c].name)));
            }
            up->bindValue(0, entry.at(index));
            up->bindValue(1, entry.at(0));
            if (up->exec())
                qCDebug(logSystem) << "Query ok," << statementText(*up);
            else
                logQueryFailed(*up);
        }
    }
}

// A bad table name, a failed statement and a missing row are logged and return the placeholder
// item. A found row goes through fromRow, so the result can differ from the stored text: with
// range 0 to 4 and default 2, a stored 9 reads as 2.
vparam_item_t VParamAdmin::getDbItem(const QString& table, const QString& name)
{
    const vparam_item_t item = placeholderItem();
    if (!isTableName(table)) {
        qCWarning(logSystem) << "Database Query Error," << "invalid table" << table;
        return item;
    }
    QSqlQuery q(threadDatabase());
    q.prepare(QStringLiteral("SELECT * FROM %1 WHERE pname=?").arg(table));
    q.addBindValue(name);
    if (!q.exec()) {
        qCWarning(logSystem) << "Database Query Error," << q.lastError().text();
        return item;
    }
    if (!q.next()) {
        qCWarning(logSystem) << "no record found," << name;
        return item;
    }
    return vparam_item_t::fromRow(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                  q.value(3).toString(), q.value(4).toString(), q.value(5).toString());
}

// Writes only the database; the item in memory keeps its value. True means that the statement ran,
// even if no row had that name.
bool VParamAdmin::setDbItem(const QString& table, const QString& name, QVariant value)
{
    if (!isTableName(table)) {
        qCWarning(logSystem) << "Query failed, invalid table" << table;
        return false;
    }
    // An UPDATE of a missing row changes nothing: it never inserts.
    QSqlQuery q(threadDatabase());
    // A table gone is logged with SQLite's reason, not as a binding mismatch.
    if (!q.prepare(QStringLiteral("UPDATE %1 SET pv=? WHERE pname=?").arg(table))) {
        logQueryFailed(q);
        return false;
    }
    q.addBindValue(vnnamespace::vValueText(value));
    q.addBindValue(name);
    return execLogged(q);
}

void VParamAdmin::resetDbItem(const QString& table, const QString& name)
{
    const vparam_item_t item = getDbItem(table, name);
    // A failed look-up returns the placeholder item, so the name must match before anything is
    // written. A value already equal to the default costs no UPDATE.
    if (item.name == name && !vnnamespace::vEqual(item.value, item.defaultValue))
        setDbItem(table, name, item.defaultValue);
}
