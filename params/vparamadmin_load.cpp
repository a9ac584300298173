// The parameter store's table and load: reading the parameter table, merging
// it into the database and loading the items, and writing the items back.
#include "vparamadmin.h"
#include "vparamadmin_p.h"

#include "vlogcategories.h"

#include <QSettings>
#include <QSqlError>

using vnnamespace::vparam_item_t;
using namespace vparamadmin_internal;

namespace {

vparam_item_t itemFromRow(const QStringList& row)
{
    return vparam_item_t::fromRow(row.at(0), row.at(1), row.at(2), row.at(3), row.at(4), row.at(5));
}

} // namespace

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
    // The first failed statement ends the write-back: the transaction is
    // undone whole (SQLite may already have done so), so the statements
    // after it would change nothing and only repeat the failure in the log.
    bool ok = true;
    for (auto g = m_tableKeys.constBegin(); ok && g != m_tableKeys.constEnd(); ++g) {
        const ItemMap& items = g.key() == kGroupVfoa ? vfoa : (g.key() == kGroupVfob ? vfob : wparam);
        QSqlQuery q(db);
        // A statement that cannot be prepared (a table gone, a damaged file)
        // is logged with SQLite's reason, not as a binding mismatch later.
        if (!q.prepare(QStringLiteral("UPDATE %1 SET pv=? WHERE pname=?").arg(g.key()))) {
            logQueryFailed(q);
            ok = false;
            break;
        }
        for (const QString& key : g.value()) {
            const auto it = items.constFind(key);
            if (it == items.constEnd())
                continue;
            q.addBindValue(vnnamespace::vValueText(it->value));
            q.addBindValue(key);
            if (!execLogged(q)) {
                ok = false;
                break;
            }
        }
    }
    // A failed record statement (logged by itself) fails the write-back as a
    // failed table does; one that failed on a full disk has also ended the
    // transaction: there is nothing left to commit.
    if (ok)
        ok = syncRecords(vfoa, vfob, wparam) && transactionOpen(db);

    QSqlQuery end(db);
    if (ok && end.exec(QStringLiteral("COMMIT")))
        return true;
    if (ok)
        logQueryFailed(end);
    rollBackFailed(db);
    qCWarning(logSystem) << "[ERR] parameter write-back rolled back";
    return false;
}
