#include "vparamadmin.h"

#include "vlogcategories.h"
#include "vpaths.h"
#include "vstorefilecheck.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>

#include <cmath>
#include <memory>
#include <mutex>

using vnnamespace::vparam_item_t;

// The table is compiled into this static library; its resource must be
// registered explicitly before the first look-up.
static void initParamResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(params); });
}

namespace {

const QString kConnectionName = QStringLiteral("conn_kr530");
const QString kGroupVfoa = QStringLiteral("vfoa");
const QString kGroupVfob = QStringLiteral("vfob");
const QString kGroupWparam = QStringLiteral("wparam");

std::atomic<quint64> g_storeCounter{0};
std::atomic<quint64> g_threadCounter{0};

// Table names cannot be bound; only plain lower-case identifiers pass.
bool isTableName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return re.match(name).hasMatch();
}

bool isParamGroup(const QString& group)
{
    return group == kGroupVfoa || group == kGroupVfob || group == kGroupWparam;
}

// Statement text and bound values, for the log.
QString describe(const QSqlQuery& q)
{
    QStringList values;
    const QVariantList bound = q.boundValues().values();
    for (const QVariant& v : bound)
        values << v.toString();
    if (values.isEmpty())
        return q.lastQuery();
    return q.lastQuery() + QStringLiteral(" [") + values.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Scale of a "txpwr" step at `watts` in direction dir.
float txPowerStepFactor(VStoreProfile::PowerSteps steps, float watts, int dir)
{
    if (steps == VStoreProfile::PowerSteps::HalfSteps)
        return 0.5f;
    // Tenths below 1 W, and on the way down from 1 W; the small tolerance
    // keeps a value that reads 1.0 on the right side.
    const float eps = 1e-4f;
    if ((dir < 0 && watts <= 1.0f + eps) || (dir > 0 && watts < 1.0f - eps))
        return 0.1f;
    return 1.0f;
}

// What a failed read gives: a nameless item with zero values.
vparam_item_t placeholderItem()
{
    const QVariant zero(QStringLiteral("0"));
    return vparam_item_t(QString(), QString(), QString(), QString(), QString(), zero, zero, zero, zero, zero);
}

vparam_item_t itemFromRow(const QStringList& row)
{
    return vparam_item_t::fromRow(row.at(0), row.at(1), row.at(2), row.at(3), row.at(4), row.at(5));
}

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
    if (QSqlDatabase::contains(m_connectionName))
        m_connectionName += QStringLiteral("_%1").arg(m_storeId);
    const QString dir = QFileInfo(m_databasePath).absolutePath();
    if (!QDir().mkpath(dir))
        qCWarning(logSystem) << "[ERR] Can't create directory" << dir;
    // A damaged file would load every item as zero and fail every
    // write-back: it is moved aside and the store is built afresh.
    const VStoreFileCheck::Result check = VStoreFileCheck::setAsideIfDamaged(m_databasePath);
    if (check.damaged) {
        m_damagedCopy = check.keptCopy.isEmpty() ? QStringLiteral("(removed)") : check.keptCopy;
        qCWarning(logSystem).noquote() << "[WARN] parameter store" << m_databasePath << "is damaged (" + check.reason
                                              + "): kept as" << m_damagedCopy << "and rebuilt from the defaults";
    }
    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    database.setDatabaseName(m_databasePath);
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!database.isOpen() && !database.open()) {
        qCWarning(logSystem) << "Can't open SQLLITE database," << database.lastError().text();
        return;
    }
    configureConnection(database);
}

QSqlDatabase VParamAdmin::threadDatabase() const
{
    if (QThread::currentThread() == m_ownerThread)
        return database;
    // A number per thread that is never reused, so a connection made by a
    // thread that has ended is never handed to another one.
    static thread_local const quint64 threadSerial = ++g_threadCounter;
    const QString name = QStringLiteral("%1_t%2").arg(m_connectionName).arg(threadSerial);
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name, false);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(m_databasePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    {
        vnnamespace::VLocker lock(&m_connMutex);
        m_threadConnections << name;
    }
    if (!db.open())
        qCWarning(logSystem) << "Can't open SQLLITE database," << db.lastError().text();
    else
        configureConnection(db);
    return db;
}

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
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// ---------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------

void VParamAdmin::logQueryFailed(const QSqlQuery& q)
{
    qCWarning(logSystem) << "Query failed," << describe(q) << q.lastError().text();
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
            qCDebug(logSystem) << "Query ok," << describe(ins);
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
            qCDebug(logSystem) << "Query ok," << describe(up);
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
    read.finish();

    struct Column
    {
        int index;
        const char* name;
    };
    static const Column columns[] = {{1, "ptag"}, {3, "pdef"}, {4, "pprop"}, {5, "pfmt"}};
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
                qCDebug(logSystem) << "Query ok," << describe(*insert);
            else
                logQueryFailed(*insert);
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
                qCDebug(logSystem) << "Query ok," << describe(*up);
            else
                logQueryFailed(*up);
        }
    }
}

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

void VParamAdmin::setDbItem(const QString& table, const QString& name, QVariant value)
{
    if (!isTableName(table)) {
        qCWarning(logSystem) << "Query failed, invalid table" << table;
        return;
    }
    // An UPDATE of a missing row changes nothing: it never inserts.
    QSqlQuery q(threadDatabase());
    q.prepare(QStringLiteral("UPDATE %1 SET pv=? WHERE pname=?").arg(table));
    q.addBindValue(vnnamespace::vValueText(value));
    q.addBindValue(name);
    execLogged(q);
}

void VParamAdmin::resetDbItem(const QString& table, const QString& name)
{
    const vparam_item_t item = getDbItem(table, name);
    if (item.name == name && !vnnamespace::vEqual(item.value, item.defaultValue))
        setDbItem(table, name, item.defaultValue);
}

// ---------------------------------------------------------------------------
// The parameter table and the load
// ---------------------------------------------------------------------------

QMap<QString, QList<QStringList>> VParamAdmin::readParamTable(const QString& path)
{
    initParamResources();
    QMap<QString, QList<QStringList>> table;
    QSettings ini(path, QSettings::IniFormat);
    QStringList groups = ini.childGroups();
    groups.sort();
    for (const QString& group : qAsConst(groups)) {
        ini.beginGroup(group);
        QStringList keys = ini.childKeys();
        keys.sort();
        QList<QStringList>& entries = table[group];
        for (const QString& key : qAsConst(keys)) {
            const QVariant v = ini.value(key);
            // A comma outside quotes would make the reader split the value.
            const QString text = v.userType() == QMetaType::QStringList
                ? v.toStringList().join(QLatin1Char(','))
                : v.toString();
            QStringList entry = text.split(QLatin1Char('\n'));
            entry.prepend(key);
            entries << entry;
        }
        ini.endGroup();
    }
    return table;
}

void VParamAdmin::initParam()
{
    createRecordTables();

    const QMap<QString, QList<QStringList>> table = readParamTable(m_tablePath);
    if (table.isEmpty())
        qCWarning(logSystem) << "[ERR] parameter table empty or missing:" << m_tablePath;

    // One transaction for the merge: a first start inserts every row at once
    // and an interrupted merge leaves the previous table intact.
    QSqlDatabase db = threadDatabase();
    const bool inTransaction = db.isOpen() && QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
    for (auto g = table.constBegin(); g != table.constEnd(); ++g) {
        createTable(g.key());
        mergeTable(db, g.key(), g.value());
    }
    if (inTransaction) {
        QSqlQuery commit(db);
        if (!commit.exec(QStringLiteral("COMMIT")))
            logQueryFailed(commit);
    }

    // One read per table rather than one per entry.
    for (auto g = table.constBegin(); g != table.constEnd(); ++g) {
        if (!isParamGroup(g.key()))
            continue;
        QStringList& keys = m_tableKeys[g.key()];
        QSqlQuery read(db);
        read.setForwardOnly(true);
        const bool readOk = read.exec(QStringLiteral("SELECT * FROM %1").arg(g.key()));
        if (!readOk)
            qCWarning(logSystem) << "Database Query Error," << read.lastError().text();
        const QHash<QString, QStringList> rows = readOk ? collectRows(read) : QHash<QString, QStringList>();
        ItemMap loaded;
        for (const QStringList& entry : g.value()) {
            const QString& name = entry.at(0);
            keys << name;
            const auto row = rows.constFind(name);
            if (row != rows.constEnd()) {
                const vparam_item_t item = itemFromRow(*row);
                if (m_profile.logTextItems && vparam_item_t::isTextName(name))
                    qCDebug(logSystem) << "except lists," << name << item.value;
                loaded.insert(name, item);
            } else {
                if (readOk)
                    qCWarning(logSystem) << "no record found," << name;
                loaded.insert(name, placeholderItem());
            }
        }
        vnnamespace::VLocker lock(&m_mutex);
        groupMap(g.key()) = loaded;
    }
    vnnamespace::VLocker lock(&m_mutex);
    qCDebug(logSystem) << "[DEBUG] VFO Keys" << vfoaItems.keys();
}

bool VParamAdmin::writeBackOnQuit()
{
    if (writeBackBlocked())
        return true;   // erased on purpose: nothing to keep
    if (syncDatabase()) {
        qCDebug(logSystem) << "[INFO] parameters written back on quit";
        return true;
    }
    qCWarning(logSystem) << "[ERR] writing the parameters back on quit failed";
    return false;
}

bool VParamAdmin::syncDatabase()
{
    const bool ok = writeBackAll();
    // Said once per run of failures: a caller retrying every few seconds
    // does not repeat it.
    if (ok)
        m_writeBackFailing.store(false);
    else if (!m_writeBackBlocked.load() && !m_writeBackFailing.exchange(true))
        emit sig_writeBackFailed();
    return ok;
}

bool VParamAdmin::writeBackAll()
{
    if (m_writeBackBlocked.load()) {
        qCWarning(logSystem).noquote() << "[WARN] parameter write-back skipped: the store was erased";
        return false;
    }
    vnnamespace::VLocker syncLock(&m_syncMutex);
    ItemMap vfoa, vfob, wparam;
    {
        vnnamespace::VLocker lock(&m_mutex);
        syncRecordsToItems();
        vfoa = vfoaItems;
        vfob = vfobItems;
        wparam = wparamItems;
    }

    QSqlDatabase db = threadDatabase();
    QSqlQuery begin(db);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        logQueryFailed(begin);
        return false;
    }
    bool ok = true;
    for (auto g = m_tableKeys.constBegin(); g != m_tableKeys.constEnd(); ++g) {
        const ItemMap& items = g.key() == kGroupVfoa ? vfoa : (g.key() == kGroupVfob ? vfob : wparam);
        QSqlQuery q(db);
        // A statement that cannot be prepared (a table gone, a damaged file)
        // is logged with SQLite's reason, not as a binding mismatch later.
        if (!q.prepare(QStringLiteral("UPDATE %1 SET pv=? WHERE pname=?").arg(g.key()))) {
            logQueryFailed(q);
            ok = false;
            continue;
        }
        for (const QString& key : g.value()) {
            const auto it = items.constFind(key);
            if (it == items.constEnd())
                continue;
            q.addBindValue(vnnamespace::vValueText(it->value));
            q.addBindValue(key);
            ok = execLogged(q) && ok;
        }
    }
    syncRecords(vfoa, vfob, wparam);

    QSqlQuery end(db);
    if (ok && end.exec(QStringLiteral("COMMIT")))
        return true;
    if (ok)
        logQueryFailed(end);
    QSqlQuery rollback(db);
    if (!rollback.exec(QStringLiteral("ROLLBACK")))
        logQueryFailed(rollback);
    qCWarning(logSystem) << "[ERR] parameter write-back rolled back";
    return false;
}

// ---------------------------------------------------------------------------
// Item access
// ---------------------------------------------------------------------------

VParamAdmin::ItemMap& VParamAdmin::groupMap(const QString& group)
{
    if (group == kGroupVfoa)
        return vfoaItems;
    if (group == kGroupVfob)
        return vfobItems;
    return wparamItems;
}

const VParamAdmin::ItemMap& VParamAdmin::groupMap(const QString& group) const
{
    return const_cast<VParamAdmin*>(this)->groupMap(group);
}

QString VParamAdmin::frontGroupLocked() const
{
    return wparamItems.value(QStringLiteral("vi")).value.toInt() != 0 ? kGroupVfob : kGroupVfoa;
}

QString VParamAdmin::resolveKey(const QString& group, const QString& name, QString* plain) const
{
    if (m_profile.keyLookup == VStoreProfile::KeyLookup::Exact) {
        if (plain)
            *plain = name;
        return isParamGroup(group) ? group : QString();
    }
    QString g = group.toLower();
    QString n = name.toLower();
    if (n.count(QLatin1Char(':')) == 1) {
        const int colon = n.indexOf(QLatin1Char(':'));
        g = n.left(colon);
        n = n.mid(colon + 1);
        if (g == QLatin1String("vfo"))
            g = frontGroupLocked();
    }
    if (g != kGroupVfoa && g != kGroupVfob)
        g = kGroupWparam;
    if (plain)
        *plain = n;
    return g;
}

namespace {

// What an exact look-up reads for a group it does not know or a work
// parameter that is not there: no name, every number "0".
vparam_item_t blankItem()
{
    const QVariant zero(QStringLiteral("0"));
    vparam_item_t item;
    item.value = zero;
    item.defaultValue = zero;
    item.step = zero;
    item.min = zero;
    item.max = zero;
    return item;
}

} // namespace

vparam_item_t VParamAdmin::findItemLocked(const QString& group, const QString& plain) const
{
    if (group.isEmpty())
        return blankItem();
    const ItemMap& map = groupMap(group);
    const auto it = map.constFind(plain);
    if (it != map.constEnd())
        return *it;
    // A missing VFO item reads empty and is not created by reading.
    if (m_profile.keyLookup == VStoreProfile::KeyLookup::Exact && group == kGroupWparam)
        return blankItem();
    return vparam_item_t();
}

vparam_item_t VParamAdmin::paramItem(const QString& group, const QString& name) const
{
    vnnamespace::VLocker lock(&m_mutex);
    QString plain;
    const QString g = resolveKey(group, name, &plain);
    return findItemLocked(g, plain);
}

vparam_item_t VParamAdmin::databaseItem(const QString& group, const QString& name) const
{
    return paramItem(group, name);
}

void VParamAdmin::setParamItem(const QString& group, const QString& name, QVariant value)
{
    vnnamespace::VLocker lock(&m_mutex);
    QString plain;
    const QString g = resolveKey(group, name, &plain);
    if (g.isEmpty())
        return;
    ItemMap& map = groupMap(g);
    // The exact model keeps its work parameters to the table's; a VFO item
    // that is not there is created in memory, like every item of the other.
    if (m_profile.keyLookup == VStoreProfile::KeyLookup::Exact && g == kGroupWparam && !map.contains(plain))
        return;
    map[plain].value = value;
}

void VParamAdmin::resetParamItem(const QString& group, const QString& name)
{
    vnnamespace::VLocker lock(&m_mutex);
    QString plain;
    const QString g = resolveKey(group, name, &plain);
    if (g.isEmpty())
        return;
    ItemMap& map = groupMap(g);
    const auto it = map.find(plain);
    if (it != map.end())
        it->value = it->defaultValue;
}

QVariant VParamAdmin::modifyParamItem(const QString& group, const QString& name, int dir, int step,
                                      vnnamespace::VRadioModifyMode mode)
{
    vnnamespace::VLocker lock(&m_mutex);
    QString plain;
    const QString g = resolveKey(group, name, &plain);
    const vparam_item_t item = findItemLocked(g, plain);
    const bool found = !g.isEmpty() && groupMap(g).contains(plain);

    if (!found || (item.name != plain && !item.name.contains(QLatin1String("wbrm_")))) {
        if (m_profile.keyLookup == VStoreProfile::KeyLookup::Lenient)
            qCWarning(logSystem) << "[ERR] Modify Param Item" << item.name << plain << this;
        return item.value;
    }
    ItemMap& map = groupMap(g);
    const QVariant current = item.value;
    const bool isTxPower = plain == QLatin1String("txpwr");
    const float factor = isTxPower ? txPowerStepFactor(m_profile.powerSteps, current.toFloat(), dir) : 1.0f;
    if (vparam_item_t::isTextName(plain))
        return current;

    QVariant result = current;
    if (dir != 0) {
        const QVariant amount = step > 0 ? QVariant(step) : item.step;
        const int sign = dir > 0 ? 1 : -1;
        if (item.isFloat()) {
            const float next = current.toFloat() + float(sign) * amount.toFloat() * factor;
            result = QVariant(vnnamespace::vSnapToFormat(next, item.fmt));
        } else {
            result = QVariant(current.toInt() + sign * amount.toInt());
        }
    }

    if (isTxPower) {
        result = vnnamespace::vBound(item.min, result, QVariant(txPowerMax.load()));
    } else {
        bool wrap;
        if (mode == vnnamespace::VRadioModifyByFlag)
            wrap = item.mmflag.toInt() != 0;
        else
            wrap = mode != vnnamespace::VRadioModifyClamp;
        result = wrap ? vnnamespace::vWrap(item.min, result, item.max)
                      : vnnamespace::vBound(item.min, result, item.max);
    }

    if (!vnnamespace::vEqual(result, current)) {
        map[plain].value = result;
        paramChanged = true;
    }
    return result;
}

VParamAdmin::ItemMap VParamAdmin::items(const QString& group) const
{
    vnnamespace::VLocker lock(&m_mutex);
    const QString g = group.toLower() == QLatin1String("vfo") ? frontGroupLocked() : group.toLower();
    return groupMap(g);
}

// ---------------------------------------------------------------------------
// VFO front/back
// ---------------------------------------------------------------------------

QString VParamAdmin::vfoFrontGroup() const
{
    vnnamespace::VLocker lock(&m_mutex);
    return frontGroupLocked();
}

QString VParamAdmin::vfoBackGroup() const
{
    vnnamespace::VLocker lock(&m_mutex);
    return frontGroupLocked() == kGroupVfoa ? kGroupVfob : kGroupVfoa;
}

vparam_item_t VParamAdmin::vfoFront(const QString& name) const
{
    vnnamespace::VLocker lock(&m_mutex);
    return paramItem(frontGroupLocked(), name);
}

vparam_item_t VParamAdmin::vfoBack(const QString& name) const
{
    vnnamespace::VLocker lock(&m_mutex);
    return paramItem(vfoBackGroup(), name);
}

void VParamAdmin::setVfoFront(const QString& name, QVariant value)
{
    if (name == QLatin1String("freq")) {
        // Read as 64 bits so an out-of-range request cannot wrap around.
        const qlonglong f = qBound<qlonglong>(freqMin.load(), value.toLongLong(), freqMax.load());
        value = QVariant(int(f));
    }
    vnnamespace::VLocker lock(&m_mutex);
    setParamItem(frontGroupLocked(), name, value);
}

void VParamAdmin::setVfoBack(const QString& name, QVariant value)
{
    vnnamespace::VLocker lock(&m_mutex);
    setParamItem(vfoBackGroup(), name, value);
}

QVariant VParamAdmin::modifyVfoFront(const QString& name, int dir)
{
    vnnamespace::VLocker lock(&m_mutex);
    return modifyParamItem(frontGroupLocked(), name, dir, -1, vnnamespace::VRadioModifyByFlag);
}

QVariant VParamAdmin::modifyVfoBack(const QString& name, int dir)
{
    vnnamespace::VLocker lock(&m_mutex);
    return modifyParamItem(vfoBackGroup(), name, dir, -1, vnnamespace::VRadioModifyByFlag);
}

// ---------------------------------------------------------------------------
// Shortcuts, frequency and power
// ---------------------------------------------------------------------------

int VParamAdmin::vfoIndex() const
{
    return paramItem(kGroupWparam, QStringLiteral("vi")).value.toInt();
}

int VParamAdmin::vm() const
{
    return paramItem(kGroupWparam, QStringLiteral("vm")).value.toInt();
}

int VParamAdmin::tuneStep() const
{
    return paramItem(kGroupWparam, QStringLiteral("ts")).value.toInt();
}

int VParamAdmin::mode() const
{
    return vfoFront(QStringLiteral("mode")).value.toInt();
}

void VParamAdmin::setMode(int m)
{
    setVfoFront(QStringLiteral("mode"), m);
}

void VParamAdmin::modifyFrequncy(int dir, int step)
{
    vnnamespace::VLocker lock(&m_mutex);
    const qint64 f = qint64(vfoFront(QStringLiteral("freq")).value.toULongLong());
    qint64 delta = 0;
    qint64 remainder = 0;
    if (step < 0) {
        const int p = tuneStep();
        const qint64 amount = qint64(std::pow(10.0, double(p)));
        delta = dir > 0 ? amount : (dir < 0 ? -amount : 0);
        if (p >= 3)
            remainder = f % 1000;
    } else {
        delta = dir < 0 ? -qint64(step) : qint64(step);
        if (step >= 1000)
            remainder = f % 1000;
    }
    qint64 next = f + delta - remainder;
    next = qMin(next, freqMax.load());
    next = qMax(next, freqMin.load());
    setVfoFront(QStringLiteral("freq"), QVariant(quint64(next)));
}

void VParamAdmin::setTxPowerMax(float watts)
{
    vnnamespace::VLocker lock(&m_mutex);
    txPowerMax = watts;
    if (paramItem(kGroupWparam, QStringLiteral("txpwr")).value.toFloat() > watts) {
        setParamItem(kGroupWparam, QStringLiteral("txpwr"), QVariant(watts));
        paramChanged = true;
    }
}

// ---------------------------------------------------------------------------
// Conversions and display helpers
// ---------------------------------------------------------------------------

vparam_vfo_t VParamAdmin::logicVfoToMemo(const ItemMap& vfo)
{
    vparam_vfo_t rec;
    rec.freq = vfo.value(QStringLiteral("freq")).value.toInt();
    rec.mode = vfo.value(QStringLiteral("mode")).value.toInt();
    rec.agc = vfo.value(QStringLiteral("agc")).value.toInt();
    rec.att = vfo.value(QStringLiteral("att")).value.toInt();
    rec.pre = vfo.value(QStringLiteral("pre")).value.toInt();
    rec.sql = vfo.value(QStringLiteral("sql")).value.toInt();
    rec.sql_wfm = vfo.value(QStringLiteral("sql_wfm")).value.toInt();
    rec.rfg = vfo.value(QStringLiteral("rfg")).value.toInt();
    return rec;
}

VParamAdmin::ItemMap VParamAdmin::memoToLogicVfo(const vparam_vfo_t& rec, const ItemMap& vfo)
{
    ItemMap out = vfo;
    out[QStringLiteral("freq")].value = QVariant(int(rec.freq));
    out[QStringLiteral("mode")].value = QVariant(int(rec.mode));
    out[QStringLiteral("agc")].value = QVariant(int(rec.agc));
    out[QStringLiteral("att")].value = QVariant(int(rec.att));
    out[QStringLiteral("pre")].value = QVariant(int(rec.pre));
    return out;
}

QString VParamAdmin::modeIndexToName(int mode) const
{
    return m_profile.modeNames.value(mode, QStringLiteral("ERR"));
}

QRgb VParamAdmin::paramStringColor() const
{
    switch (paramItem(kGroupWparam, QStringLiteral("param_color")).value.toInt()) {
    case 1:
        return qRgba(0, 255, 0, 255);
    case 2:
        return qRgba(255, 0, 0, 255);
    case 3:
        return qRgba(255, 255, 0, 255);
    default:
        return qRgba(255, 255, 255, 255);
    }
}
