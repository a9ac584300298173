/*
 * Runs SQLite's quick check on a database file and, when it fails, clears the path for a fresh
 * store. setAsideIfDamaged first rules out files it must not touch, then asks damageOf, where an
 * empty reason means the file stays. damageOf drops its own connection before returning, so it
 * holds no handle on the file during the rename.
 */
#include "vstorefilecheck.h"

#include "vlogcategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

const char* const kDamagedInfix = ".damaged-";

// SQLite's companion files of a database in WAL mode.
const char* const kCompanions[] = {"-wal", "-shm"};

} // namespace

QString VStoreFileCheck::damageOf(const QString& path)
{
    const QFileInfo info(path);
    // SQLite takes a zero-length file for a valid new database, so the quick check would pass it.
    // A missing file also has size 0, which is why setAsideIfDamaged tests for existence first.
    if (info.size() == 0)
        return QStringLiteral("empty file");

    // Qt connection names are shared by the whole process; the counter keeps simultaneous calls
    // from replacing each other's connection.
    static std::atomic<quint64> serial{0};
    const QString name = QStringLiteral("kr_storecheck_%1").arg(++serial);
    QString reason;
    {
        // The inner block destroys db and q before removeDatabase, which warns about a connection
        // still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            reason = QStringLiteral("cannot open: ") + db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
                reason = q.lastError().text();
            } else {
                // "ok" alone, or one line per problem found.
                QStringList problems;
                while (q.next() && problems.size() < 4)
                    problems << q.value(0).toString();
                // Exactly one "ok" row passes. No rows at all get a text of their own, since an
                // empty reason would read as healthy.
                if (problems != QStringList{QStringLiteral("ok")})
                    reason = problems.isEmpty() ? QStringLiteral("quick_check returned nothing")
                                                : problems.join(QStringLiteral("; "));
            }
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return reason;
}

VStoreFileCheck::Result VStoreFileCheck::setAsideIfDamaged(const QString& path, const QDateTime& now)
{
    Result result;
    const QFileInfo info(path);
    if (!info.exists())
        return result;
    if (!info.isFile() || !info.isReadable() || !info.isWritable()) {
        // Not ours to move: the open that follows reports it.
        return result;
    }
    result.reason = damageOf(path);
    if (result.reason.isEmpty())
        return result;
    result.damaged = true;

    // Only the newest damaged copy is kept: older ones go first.
    const QDir dir = info.absoluteDir();
    const QString prefix = info.fileName() + QLatin1String(kDamagedInfix);
    // Listed before the rename, so the new copy is not among them; the trailing * also catches an
    // older copy's "-wal" and "-shm".
    const QStringList old = dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QString& name : old)
        QFile::remove(dir.filePath(name));

    const QString aside = path + QLatin1String(kDamagedInfix) + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // If the rename fails the file is deleted instead, and keptCopy stays empty.
    if (QFile::rename(path, aside)) {
        result.keptCopy = aside;
    } else if (!QFile::remove(path)) {
        qCWarning(logSystem).noquote() << "[ERR] damaged parameter store" << path << "can be neither moved nor removed";
        return result;
    }
    // A log left beside the damaged file belongs to it: moved along, so it
    // can never be replayed into the rebuilt store.
    for (const char* companion : kCompanions) {
        const QString from = path + QLatin1String(companion);
        if (!QFile::exists(from))
            continue;
        if (result.keptCopy.isEmpty() || !QFile::rename(from, result.keptCopy + QLatin1String(companion)))
            QFile::remove(from);
    }
    return result;
}
