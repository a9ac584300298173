// Hooks through which the parameter store's core hands over to the record
// parts (band plan, twin filters, memory channels, band stacks, work-parameter
// file, ATU memory, text entries), and the helpers those parts share.
#include "vparamadmin.h"
#include "vparamadmin_p.h"

#include "vlogcategories.h"

#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

using vparamadmin_internal::kVfoRecordNames;

void VParamAdmin::createRecordTables()
{
    createBandstackTable();
    createChTable(QStringLiteral("memory"));
    createAtuTable();
    if (m_profile.textTables)
        createTextTable();
}

void VParamAdmin::loadRecords()
{
    // The loaded VFO items are the VFO values (the write-back keeps them so
    // even in memory mode), so they are what memory mode returns to.
    {
        vnnamespace::VLocker lock(&m_mutex);
        m_logicVfo[0] = logicVfoToMemo(groupMap(QStringLiteral("vfoa")));
        m_logicVfo[1] = logicVfoToMemo(groupMap(QStringLiteral("vfob")));
    }
    updateChList();

    QString key;
    if (m_profile.textTables) {
        const QString mfkName = QStringLiteral("mfk_key");
        if (textFile(mfkName).isEmpty()) {
            qCDebug(logSystem) << "[INFO] mfk_key not found, use default txpwr";
            addText(mfkName, QStringLiteral("txpwr"));
        }
        key = textFile(mfkName);
    }
    if (key.isEmpty())   // no text table, or the database unusable
        key = QStringLiteral("txpwr");
    mfkKey = key;

    buildTwinFilters();
    loadTwinFilters();
}

void VParamAdmin::syncRecordsToItems()
{
    // m_mutex is held by syncDatabase.
    static const char* const families[] = {"ssb", "cw", "am", "nfm"};
    const QString wparam = QStringLiteral("wparam");
    for (int f = 0; f < 4; ++f) {
        const QString fam = QLatin1String(families[f]);
        setParamItem(wparam, QStringLiteral("fltgrp_") + fam, QVariant(int(filterGroupIndex[f])));
        const QList<vnnamespace::vtwinfilter_t>& list = twinFilters[f];
        for (int pair = 0; pair < list.size() && pair < 3; ++pair) {
            const vnnamespace::vtwinfilter_t& flt = list.at(pair);
            setParamItem(wparam, QStringLiteral("text_%1flt_%2_1").arg(fam).arg(pair + 1), flt.passBand1());
            setParamItem(wparam, QStringLiteral("text_%1flt_%2_2").arg(fam).arg(pair + 1), flt.passBand2());
        }
    }
    m_syncLogicVfo[0] = m_logicVfo[0];
    m_syncLogicVfo[1] = m_logicVfo[1];
    m_syncMemoMode = groupMap(wparam).value(QStringLiteral("vm")).value.toInt() != 0;
}

bool VParamAdmin::syncRecords(const ItemMap& vfoa, const ItemMap& vfob, const ItemMap& wparam)
{
    // Runs inside the write-back's transaction on this thread's connection;
    // m_mutex must not be taken here. The members read below were copied by
    // syncRecordsToItems within the same write-back (m_syncMutex held).
    // The first failed statement stops here: the write-back is undone whole.
    if (m_profile.textTables && !addText(QStringLiteral("mfk_key"), mfkKey.load()))
        return false;

    // In memory mode the VFO items hold the recalled channel; the database
    // keeps the VFO values that leaving memory mode restores.
    if (m_syncMemoMode) {
        for (int v = 0; v < 2; ++v) {
            const vparam_vfo_t& rec = m_syncLogicVfo[v];
            const int fields[] = {rec.freq, rec.mode, rec.agc, rec.att, rec.pre};
            const QString table = v == 0 ? QStringLiteral("vfoa") : QStringLiteral("vfob");
            for (int i = 0; i < 5; ++i) {
                if (!setDbItem(table, QLatin1String(kVfoRecordNames[i]), QVariant(fields[i])))
                    return false;
            }
        }
    }

    if (!m_profile.workParamsFile)
        return true;
    const bool bFront = wparam.value(QStringLiteral("vi")).value.toInt() != 0;
    vparam_bsitem_t pair;
    pair.vfoa = logicVfoToMemo(bFront ? vfob : vfoa);
    pair.vfob = logicVfoToMemo(bFront ? vfoa : vfob);
    pair.valid = 1;
    saveWorkParams(widebandReceiverState.load() != 0 ? QStringLiteral("param_px24") : QStringLiteral("param_kr570"),
                   pair);
    return true;
}

int VParamAdmin::bandIndex() const
{
    return bandPlan.bandIndex(vfoFront(QStringLiteral("freq")).value.toInt());
}

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------

QString VParamAdmin::statementText(const QSqlQuery& q)
{
    QStringList values;
    const QVariantList bound = q.boundValues().values();
    for (const QVariant& v : bound)
        values << v.toString();
    if (values.isEmpty())
        return q.lastQuery();
    return q.lastQuery() + QStringLiteral(" [") + values.join(QStringLiteral(", ")) + QLatin1Char(']');
}

bool VParamAdmin::beginRecords(QSqlDatabase& db)
{
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return true;
    qCDebug(logSystem) << "[DEBUG] records run without a transaction:" << q.lastError().text();
    return false;
}

void VParamAdmin::commitRecords(QSqlDatabase& db, bool began)
{
    if (!began)
        return;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("COMMIT")))
        return;
    logQueryFailed(q);
    rollBackFailed(db);
}

bool VParamAdmin::transactionOpen(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return false;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return true;   // not SQLite: assume the transaction stands
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    return connection && sqlite3_get_autocommit(connection) == 0;
}

void VParamAdmin::rollBackFailed(QSqlDatabase& db)
{
    if (!transactionOpen(db))
        return;
    QSqlQuery rollback(db);
    if (!rollback.exec(QStringLiteral("ROLLBACK")))
        logQueryFailed(rollback);
}

bool VParamAdmin::vfoFieldsValid(const vparam_vfo_t& vfo)
{
    return vfo.freq > 0 && vfo.freq <= PX24_FrequencyMax && vfo.mode >= 0 && vfo.mode <= 9 && vfo.agc >= 0
        && vfo.agc <= 3 && (vfo.att == 0 || vfo.att == 1) && (vfo.pre == 0 || vfo.pre == 1);
}
