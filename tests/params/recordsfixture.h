#pragma once

// Shared set-up of the store's record tests: a store on a database file of
// its own inside the test's sysroot, a second connection that reads and
// writes the file behind the store's back, and clean scratch files.
#include "krtest.h"
#include "vparamadmin.h"
#include "vpaths.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <memory>

namespace records {

// A connection of its own to the store's file; statements bind their values.
class RawDb
{
public:
    explicit RawDb(const QString& path)
    {
        static int serial = 0;
        m_name = QStringLiteral("raw_%1").arg(++serial);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        db.open();
    }
    ~RawDb() { QSqlDatabase::removeDatabase(m_name); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Runs a statement; returns an empty string or the error text.
    QString exec(const QString& statement, const QVariantList& values = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        q.prepare(statement);
        for (const QVariant& v : values)
            q.addBindValue(v);
        return q.exec() ? QString() : q.lastError().text();
    }

    // The rows of a statement, each as the texts of its columns.
    QList<QStringList> rows(const QString& statement, const QVariantList& values = {}) const
    {
        QList<QStringList> out;
        QSqlQuery q(QSqlDatabase::database(m_name));
        q.prepare(statement);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            return {{QStringLiteral("ERROR ") + q.lastError().text()}};
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            out << row;
        }
        return out;
    }

    // [ch, vfoa, vfob, chtag, flags] of a channel or slot row, or empty.
    QStringList memoRow(const QString& table, const QString& key) const
    {
        return rows(QStringLiteral("SELECT ch, vfoa, vfob, chtag, flags FROM %1 WHERE ch=?").arg(table), {key})
            .value(0);
    }

private:
    QString m_name;
};

// One store per case, on a fresh database unless the case reopens it.
class StoreFixture
{
public:
    // A store of the given model profile (the standard one by default).
    explicit StoreFixture(const VStoreProfile& profile = VStoreProfile::standard()) : m_profile(profile)
    {
        QFile::remove(VParamAdmin::scratchFilePath());
        QFile::remove(VParamAdmin::workParamsPath());
    }

    QString dbPath() const { return m_dir.filePath(QStringLiteral("vparam.db")); }

    VParamAdmin* open()
    {
        m_store.reset();
        m_store.reset(new VParamAdmin(m_profile, dbPath()));
        return m_store.get();
    }
    // Drops the store without a write-back, as a power loss would.
    void close() { m_store.reset(); }
    VParamAdmin* store() const { return m_store.get(); }

    RawDb& raw()
    {
        if (!m_raw)
            m_raw.reset(new RawDb(dbPath()));
        return *m_raw;
    }

private:
    VStoreProfile m_profile;
    QTemporaryDir m_dir;   // inside the sysroot (TMPDIR)
    std::unique_ptr<VParamAdmin> m_store;
    std::unique_ptr<RawDb> m_raw;
};

// One store for all rows of a data-driven case (opening a store is the
// costly part of these tests); a new case gets a new store.
class SharedStore
{
public:
    StoreFixture& get()
    {
        const QString owner = QString::fromLatin1(QTest::currentTestFunction());
        if (!m_fx || owner != m_owner) {
            m_fx.reset();
            m_fx.reset(new StoreFixture);
            m_fx->open();
            m_owner = owner;
        }
        return *m_fx;
    }

private:
    std::unique_ptr<StoreFixture> m_fx;
    QString m_owner;
};

inline vparam_vfo_t vfo(qint32 freq, qint32 mode, qint32 agc = 3, qint32 att = 0, qint32 pre = 0)
{
    vparam_vfo_t v;
    v.freq = freq;
    v.mode = mode;
    v.agc = agc;
    v.att = att;
    v.pre = pre;
    return v;
}

inline vparam_memo_t memo(const vparam_vfo_t& a, const vparam_vfo_t& b, const QString& tag = QString(),
                          const QString& flags = QString())
{
    vparam_memo_t m;
    m.vfoa = a;
    m.vfob = b;
    m.chtag = tag;
    m.flags = flags;
    m.valid = 1;
    return m;
}

// The five stored fields of a VFO group of the store.
inline vparam_vfo_t vfoOf(const VParamAdmin* store, const QString& group)
{
    vparam_vfo_t v = VParamAdmin::logicVfoToMemo(store->items(group));
    v.sql = v.sql_wfm = v.rfg = 0;
    return v;
}

} // namespace records

// QCOMPARE prints these on a mismatch.
namespace QTest {
template <>
inline char* toString(const vparam_vfo_t& v)
{
    return qstrdup(QString::asprintf("{%d,%d,%d,%d,%d}", v.freq, v.mode, v.agc, v.att, v.pre).toLatin1().constData());
}
template <>
inline char* toString(const vnnamespace::vtwinfilter_fp_t& fp)
{
    return qstrdup(QString::asprintf("{%g,%g}", double(fp.lo), double(fp.hi)).toLatin1().constData());
}
} // namespace QTest
