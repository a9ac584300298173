#pragma once

#include "vparamadmin.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <atomic>
#include <thread>

namespace krtest {

// Drops `table` from the database at `path` through a connection of its
// own: a store's write-back on that file then fails (and rolls back), as
// one on a full disk would. Returns whether the table went.
inline bool dropStoreTable(const QString& path, const QString& table)
{
    const QString name = QStringLiteral("krtest-store-fault");
    bool dropped = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        dropped = db.open() && QSqlQuery(db).exec(QStringLiteral("DROP TABLE ") + table);
    }
    QSqlDatabase::removeDatabase(name);
    return dropped;
}

// Bytes no SQLite file starts with: a damaged store file.
inline QByteArray garbageBytes(int size = 64 * 1024)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) & 0xFF);
    return bytes;
}

// Runs the store's write-back in a thread of its own, as the power key's
// input thread does; returns its result.
inline bool writeBackInThread(VParamAdmin* store)
{
    std::atomic<bool> ok{false};
    std::thread t([&] { ok = store->syncDatabase(); });
    t.join();
    return ok;
}

} // namespace krtest
