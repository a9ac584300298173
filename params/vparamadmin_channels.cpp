// Memory channels of the parameter store: the "memory" table, the list of
// stored channels, recall into the VFOs (memory mode), stepping, saving,
// renaming, erasing and marking, and the VFO/memory switch.
#include "vparamadmin.h"
#include "vparamadmin_p.h"

#include "vlogcategories.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

using vparamadmin_internal::isTableName;
using vparamadmin_internal::kVfoRecordNames;

namespace {

// Accepts "M" followed by at least one digit and nothing else: "M0007" passes, "M" and "M12a" do
// not. The expression is static, so it is built on the first call and reused.
bool isChannelKey(const QString& key)
{
    static const QRegularExpression re(QStringLiteral("^M[0-9]+$"));
    return re.match(key).hasMatch();
}

// The field order is the storage format: decodeVfo reads the same five positions back, so the two
// must change together, and rows already stored keep the old order.
QString vfoText(const vparam_vfo_t& v)
{
    return QString::asprintf("%d,%d,%d,%d,%d", v.freq, v.mode, v.agc, v.att, v.pre);
}

// The five stored fields of a VFO text. Fields beyond the fifth are ignored;
// fewer, or a field that is not a decimal number, make the text unusable.
bool decodeVfo(const QString& text, vparam_vfo_t& v)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 5)
        return false;
    // Same order as in vfoText. The results go straight into v, and toInt gives 0 for a bad field,
    // so after a false return v is partly overwritten and must not be used. "7100000,,1,0,0" fails
    // on its empty second field.
    qint32* const fields[] = {&v.freq, &v.mode, &v.agc, &v.att, &v.pre};
    bool all = true;
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        *fields[i] = parts.at(i).trimmed().toInt(&ok, 10);
        all = all && ok;
    }
    return all;
}

} // namespace

// ---------------------------------------------------------------------------
// Keys, tables and rows
// ---------------------------------------------------------------------------

QString VParamAdmin::chNumToString(int ch)
{
    // Zero padding makes text order equal number order for 0 to 9999, which the sorted channel
    // list depends on. 7 gives "M0007"; 10000 would give "M10000", which sorts before "M9999", so
    // saveChItem refuses it.
    return QString::asprintf("M%04d", ch);
}

// Key form of the "channel" table written by saveChannel. It is not padded and is unrelated to the
// "M" keys of the memory table: 12 gives "ch12".
QString VParamAdmin::channelNumberToName(quint32 ch) const
{
    return QStringLiteral("ch%1").arg(ch);
}

// Answers from the cached list, not from the table, so the result is as of the last updateChList.
bool VParamAdmin::checkChNum(int ch) const
{
    vnnamespace::VLocker lock(&m_mutex);
    return m_chList.contains(chNumToString(ch));
}

void VParamAdmin::createChTable(const QString& table)
{
    // A table name cannot be bound as a parameter and goes into the statement as text, so the name
    // has to be checked before any statement is built.
    if (!isTableName(table)) {
        qCWarning(logSystem) << QStringLiteral("Can't create table \"%1\",").arg(table) << "invalid name";
        return;
    }
    QSqlQuery q(threadDatabase());
    if (q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1(ch TEXT PRIMARY KEY, vfoa TEXT, vfob TEXT, "
                              "chtag TEXT, flags TEXT)").arg(table)))
        qCDebug(logSystem) << "TABLE" << table << " created";
    else
        qCWarning(logSystem) << QStringLiteral("Can't create table \"%1\",").arg(table) << q.lastError().text();

    if (!m_profile.textTables)
        return;
    // The companion holds one text per channel instead of separate columns. For "memory" this
    // gives "memory_v2", the same table that createMemoryTable creates; IF NOT EXISTS lets both
    // run in either order.
    const QString companion = table + QStringLiteral("_v2");
    if (q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1(ch TEXT PRIMARY KEY, chFile TEXT)").arg(companion)))
        qCDebug(logSystem) << "TABLE" << companion << " created";
    else
        qCWarning(logSystem) << QStringLiteral("Can't create table %1_v2,").arg(table) << q.lastError().text();
}

void VParamAdmin::createMemoryTable()
{
    QSqlQuery q(threadDatabase());
    if (q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS memory_v2(ch TEXT PRIMARY KEY, chFile TEXT)")))
        qCDebug(logSystem) << "TABLE [memory_v2] created";
    else
        qCWarning(logSystem) << "Can't create table [memory_v2]," << q.lastError().text();
}

// The valid mark is set last, once both VFO texts have decoded and passed the field check. An
// early return can leave some fields filled, so callers test valid before using anything else.
vparam_memo_t VParamAdmin::sqlrecordToMemoItem(const QSqlRecord& row)
{
    vparam_memo_t memo;
    if (!decodeVfo(row.value(QStringLiteral("vfoa")).toString(), memo.vfoa) || !vfoFieldsValid(memo.vfoa))
        return memo;
    if (!decodeVfo(row.value(QStringLiteral("vfob")).toString(), memo.vfob) || !vfoFieldsValid(memo.vfob))
        return memo;
    memo.chtag = row.value(QStringLiteral("chtag")).toString();
    memo.flags = row.value(QStringLiteral("flags")).toString();
    memo.valid = 1;
    return memo;
}

// Looks the key up first, then updates or inserts. The result keeps a failed lookup, where nothing
// was attempted, apart from a failed write, because saveChItem treats them differently. No lock is
// taken here: the caller holds m_recordLock so that the lookup still holds when the write runs.
int VParamAdmin::writeMemoRow(const QString& table, const QString& key, const vparam_memo_t& memo)
{
    if (!isTableName(table)) {
        qCWarning(logSystem) << "Query failed, invalid table" << table;
        return WriteLookupFailed;
    }
    QSqlDatabase db = threadDatabase();
    QSqlQuery find(db);
    find.prepare(QStringLiteral("SELECT ch FROM %1 WHERE ch=?").arg(table));
    find.addBindValue(key);
    if (!execLogged(find))
        return WriteLookupFailed;
    const bool exists = find.next();
    // Ends the read so that it is not still open when the same connection writes to the table.
    find.finish();

    QSqlQuery q(db);
    if (exists) {
        q.prepare(QStringLiteral("UPDATE %1 SET vfoa=?,vfob=?,chtag=?,flags=? WHERE ch=?").arg(table));
        q.addBindValue(vfoText(memo.vfoa));
        q.addBindValue(vfoText(memo.vfob));
        q.addBindValue(memo.chtag);
        q.addBindValue(memo.flags);
        q.addBindValue(key);
    } else {
        // No column names are given, so the bound values must follow the column order of
        // createChTable: ch, vfoa, vfob, chtag, flags.
        q.prepare(QStringLiteral("INSERT INTO %1 values(?,?,?,?,?)").arg(table));
        q.addBindValue(key);
        q.addBindValue(vfoText(memo.vfoa));
        q.addBindValue(vfoText(memo.vfob));
        q.addBindValue(memo.chtag);
        q.addBindValue(memo.flags);
    }
    if (!execLogged(q))
        return WriteFailed;
    return exists ? WriteUpdated : WriteInserted;
}

// ---------------------------------------------------------------------------
// Reading and the channel list
// ---------------------------------------------------------------------------

vparam_memo_t VParamAdmin::chItem(int ch, int direction)
{
    vparam_memo_t memo;
    // Only direction 1 reads a row; other values return the untouched record without a query.
    if (direction != 1)
        return memo;
    const QString key = chNumToString(ch);
    QSqlQuery q(threadDatabase());
    // The row is decoded by column name, so the column order does not matter here.
    q.prepare(QStringLiteral("SELECT * FROM memory WHERE ch=?"));
    q.addBindValue(key);
    if (!execLogged(q) || !q.next())
        return memo;
    memo = sqlrecordToMemoItem(q.record());
    if (!memo.valid)
        qCWarning(logSystem) << "[ERR] malformed channel row," << key;
    return memo;
}

bool VParamAdmin::updateChList()
{
    // Where both locks are needed, m_recordLock is taken before m_mutex throughout; the reverse
    // order could deadlock. It is also taken again by nested calls such as updateChItem, so it has
    // to stay recursive.
    vnnamespace::VLocker records(&m_recordLock);
    QStringList list;
    QSqlQuery q(threadDatabase());
    // LIKE is only a coarse filter: "Mabc" passes it and is dropped by isChannelKey below. The
    // sort order matters because the stored "chnum" is a position in this list.
    q.prepare(QStringLiteral("SELECT ch FROM memory WHERE ch LIKE ? ORDER BY ch"));
    q.addBindValue(QStringLiteral("M%"));
    if (q.exec()) {
        while (q.next()) {
            const QString key = q.value(0).toString();
            if (isChannelKey(key))
                list << key;
            else
                qCWarning(logSystem) << "[ERR] malformed channel key skipped," << key;
        }
    } else {
        qCWarning(logSystem) << "Query failed," << q.lastError().text();
    }
    {
        // The list is built aside and swapped in under m_mutex, so readers see either the old list
        // or the complete new one, and the mutex is not held during the query.
        vnnamespace::VLocker lock(&m_mutex);
        m_chList = list;
    }
    // In memory mode the VFOs follow the list, and a changed list can put another channel at the
    // stored position, so the recall is repeated. In VFO mode the values in the VFOs are left
    // alone.
    if (vm() == 1)
        updateChItem(true);
    qCDebug(logSystem) << "valid ch:" << list;
    return !list.isEmpty();
}

// Turns the stored position into a channel key, reads that row again and, if the row is usable and
// the guard agrees, copies it into the VFO groups. Callers change the list, the position or the
// mode first and then call this to bring the VFOs in line.
void VParamAdmin::updateChItem(bool emitUpdate)
{
    {
        vnnamespace::VLocker records(&m_recordLock);
        const QString wparam = QStringLiteral("wparam");
        QString key;
        {
            vnnamespace::VLocker lock(&m_mutex);
            if (!m_chList.isEmpty()) {
                const int stored = chNum();
                // The list may have shrunk since the position was stored. With 3 channels a stored
                // 5 becomes 2, and the corrected position is written back so that chNum agrees
                // with the channel recalled here.
                const int p = qBound(0, stored, m_chList.size() - 1);
                if (p != stored)
                    setParamItem(wparam, QStringLiteral("chnum"), QVariant(p));
                key = m_chList.at(p);
                qCDebug(logSystem) << "current ch" << key;
            } else {
                // Memory mode cannot last without channels: the store falls back to VFO mode at
                // position 0 and forgets the recalled channel.
                setParamItem(wparam, QStringLiteral("vm"), QVariant(int(VfoMode)));
                setParamItem(wparam, QStringLiteral("chnum"), QVariant(0));
                m_currentCh.valid = 0;
                m_currentCh.chtag.clear();
                m_currentChKey.clear();
            }
        }
        if (!key.isEmpty()) {
            // The row is read with m_mutex released, so readers do not wait for the database.
            // m_recordLock is still held, which keeps updateChList in other threads from replacing
            // the list in between. "M0012" becomes 12, and chItem builds the key again.
            const vparam_memo_t memo = chItem(key.mid(1).toInt(nullptr, 10), 1);
            vnnamespace::VLocker lock(&m_mutex);
            // Only frequency and mode count here; a difference in AGC, ATT or PRE alone still
            // counts as the same.
            auto sameAir = [](const vparam_vfo_t& x, const vparam_vfo_t& y) {
                return x.freq == y.freq && x.mode == y.mode;
            };
            const bool unchanged = key == m_currentChKey && m_currentCh.valid && memo.valid
                                   && sameAir(memo.vfoa, m_currentCh.vfoa) && sameAir(memo.vfob, m_currentCh.vfob);
            // A row that cannot be decoded leaves the VFOs as they are rather
            // than tuning them to zeros. A kept transmission leaves them too,
            // and with them the channel the store names as recalled: the
            // store and the air stay one.
            if (!memo.valid || !airGuard.refusesChange("memory recall")) {
                // An unusable row gets here without the guard being asked. It becomes the current
                // channel with valid unset, so memoToVfo will not copy it later.
                m_currentChKey = key;
                m_currentCh = memo;
                if (memo.valid) {
                    ItemMap& a = groupMap(QStringLiteral("vfoa"));
                    a = memoToLogicVfo(memo.vfoa, a);
                    ItemMap& b = groupMap(QStringLiteral("vfob"));
                    b = memoToLogicVfo(memo.vfob, b);
                }
            } else if (unchanged) {
                // Only its name or marks changed.
                m_currentCh = memo;
            }
        }
    }
    // Emitted after the locks taken in this method are released. Callers that hold m_recordLock
    // themselves can pass false and emit once they have let go of it.
    if (emitUpdate)
        emit sig_chUpdate();
}

// This is a position in the channel list, counted from 0, not a channel number: with M0003 and
// M0007 stored, 1 means M0007.
int VParamAdmin::chNum() const
{
    return paramItem(QStringLiteral("wparam"), QStringLiteral("chnum")).value.toInt();
}

// The displayed number is one above the stored one and has no padding: "M0007" gives "M-8". The
// mutex spans the position and the list so that both belong together; a position outside the list
// gives an empty name.
QString VParamAdmin::chSlotName() const
{
    vnnamespace::VLocker lock(&m_mutex);
    const int p = chNum();
    if (p < 0 || p >= m_chList.size())
        return QString();
    return QStringLiteral("M-%1").arg(m_chList.at(p).mid(1).toInt(nullptr, 10) + 1);
}

// Returned by value, so the caller keeps a snapshot that later list updates do not change.
QStringList VParamAdmin::chList() const
{
    vnnamespace::VLocker lock(&m_mutex);
    return m_chList;
}

// The channel last recalled, which may differ from the one at chNum() while the guard has held
// back a recall.
QString VParamAdmin::currentChKey() const
{
    vnnamespace::VLocker lock(&m_mutex);
    return m_currentChKey;
}

vparam_memo_t VParamAdmin::currentChItem() const
{
    vnnamespace::VLocker lock(&m_mutex);
    return m_currentCh;
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

bool VParamAdmin::refusesChannelWrite(const QString& key, bool erase)
{
    QString current;
    bool listed;
    {
        // Mode, list and recalled key are read under one lock so that they describe the same
        // moment. Outside memory mode a write recalls nothing, so the guard is not asked.
        vnnamespace::VLocker lock(&m_mutex);
        if (vm() != MemoMode || m_chList.isEmpty())
            return false;
        current = m_currentChKey;
        listed = m_chList.contains(key);
    }
    // The channel in use changes its row; a key before it that comes or goes
    // moves the list under the stored position, and so the channel recalled.
    // Keys sort as their numbers (four digits each).
    const bool moves = key == current || (key < current && (erase ? listed : !listed));
    // With M0001, M0005 and M0009 stored and M0005 recalled at position 1, adding M0003 would put
    // M0003 at position 1, and erasing M0001 would put M0009 there, so both ask the guard. Adding
    // M0007 or rewriting M0001 leaves M0005 in place and goes ahead during a transmission.
    return moves && airGuard.refusesChange("memory channel write");
}

bool VParamAdmin::saveChItem(int ch, vparam_memo_t memo)
{
    // Keys outside four digits would break the key order of the list.
    if (ch < 0 || ch > 9999) {
        qCWarning(logSystem) << "[ERR] channel number out of range," << ch;
        return false;
    }
    vnnamespace::VLocker records(&m_recordLock);
    const QString key = chNumToString(ch);
    // Asked before the row is touched: once written, the refresh in updateChList would find the
    // store and the VFOs apart.
    if (refusesChannelWrite(key, false))
        return false;
    qCDebug(logSystem) << key << vfoText(memo.vfoa) << vfoText(memo.vfob) << memo.chtag;
    const int result = writeMemoRow(QStringLiteral("memory"), key, memo);
    // Nothing was written after a failed lookup, so the list needs no refresh. A failed write
    // still refreshes it and then reports false.
    if (result == WriteLookupFailed)
        return false;
    if (result == WriteUpdated)
        qCDebug(logSystem) << key << " updated,";
    else if (result == WriteInserted)
        qCDebug(logSystem) << key << " inserted,";
    updateChList();
    return result != WriteFailed;
}

// Renames an existing channel and does not create one. The guard is not asked because a name
// changes nothing on the air: updateChList leads to updateChItem, which takes over the new name
// even while a recall is refused.
void VParamAdmin::saveChItem(int ch, const QString& tag)
{
    vnnamespace::VLocker records(&m_recordLock);
    const QString key = chNumToString(ch);
    QSqlDatabase db = threadDatabase();
    QSqlQuery find(db);
    find.prepare(QStringLiteral("SELECT ch FROM memory WHERE ch=?"));
    find.addBindValue(key);
    if (!execLogged(find))
        return;
    const bool exists = find.next();
    find.finish();
    if (exists) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE memory SET chtag=? WHERE ch=?"));
        q.addBindValue(tag);
        q.addBindValue(key);
        if (execLogged(q))
            qCDebug(logSystem) << key << " updated," << statementText(q);
    } else {
        qCDebug(logSystem) << key << "not exists";
    }
    updateChList();
}

// Returns true also when the channel had no row, since a DELETE that matches nothing succeeds. The
// position stays as it was, so erasing the recalled channel in memory mode recalls the one after
// it, or the new last one if it was at the end. Erasing the only channel ends memory mode.
bool VParamAdmin::eraseChItem(int ch)
{
    vnnamespace::VLocker records(&m_recordLock);
    const QString key = chNumToString(ch);
    if (refusesChannelWrite(key, true))
        return false;
    QSqlQuery q(threadDatabase());
    q.prepare(QStringLiteral("DELETE FROM memory WHERE ch=?"));
    q.addBindValue(key);
    if (!execLogged(q))
        return false;
    updateChList();
    return true;
}

// Clears the old home mark and sets the new one between beginRecords and commitRecords. If ch has
// no row, the old mark is still cleared and no channel is home afterwards.
void VParamAdmin::setHomeChItem(int ch)
{
    vnnamespace::VLocker records(&m_recordLock);
    QSqlDatabase db = threadDatabase();
    const bool began = beginRecords(db);
    auto mark = [&db](const QString& flag, const QString& key) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE memory SET flags=? WHERE ch=?"));
        q.addBindValue(flag);
        q.addBindValue(key);
        if (q.exec())
            return true;
        qCWarning(logSystem) << q.lastError().text();
        return false;
    };
    bool ok = true;
    QSqlQuery find(db);
    find.prepare(QStringLiteral("SELECT ch FROM memory WHERE flags LIKE ?"));
    // Without a wildcard, LIKE matches the whole value, so only rows whose flags are just "home"
    // are found.
    find.addBindValue(QStringLiteral("home"));
    if (!find.exec()) {
        qCWarning(logSystem) << find.lastError().text();
        ok = false;
    }
    // Only one channel is the home channel: clear every old mark.
    QStringList oldHomes;
    // The keys are collected and the query finished before any update, so the table is not changed
    // while it is being read.
    while (ok && find.next())
        oldHomes << find.value(0).toString();
    find.finish();
    for (const QString& key : qAsConst(oldHomes))
        ok = ok && mark(QString(), key);
    // The new mark is set only when every old one was cleared; otherwise two channels could be
    // marked as home.
    if (ok) {
        const QString key = chNumToString(ch);
        QSqlQuery exists(db);
        exists.prepare(QStringLiteral("SELECT ch FROM memory WHERE ch=?"));
        exists.addBindValue(key);
        if (!exists.exec()) {
            qCWarning(logSystem) << exists.lastError().text();
        } else if (exists.next()) {
            exists.finish();
            mark(QStringLiteral("home"), key);
        }
    }
    commitRecords(db, began);
}

void VParamAdmin::toggleChItemStarMark(int ch)
{
    vnnamespace::VLocker records(&m_recordLock);
    const QString key = chNumToString(ch);
    QSqlDatabase db = threadDatabase();
    QSqlQuery find(db);
    find.prepare(QStringLiteral("SELECT flags FROM memory WHERE ch=?"));
    find.addBindValue(key);
    if (!find.exec()) {
        qCWarning(logSystem) << find.lastError().text();
        return;
    }
    if (!find.next()) {
        qCDebug(logSystem) << key << "not found";
        return;
    }
    const QString flags = find.value(0).toString();
    find.finish();
    qCDebug(logSystem) << key << flags;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE memory SET flags=? WHERE ch=?"));
    // The flags column holds one mark at a time and is replaced as a whole: "star" becomes empty,
    // and an empty value or "home" becomes "star".
    q.addBindValue(flags.contains(QLatin1String("star"), Qt::CaseInsensitive) ? QString() : QStringLiteral("star"));
    q.addBindValue(key);
    if (!q.exec())
        qCWarning(logSystem) << q.lastError().text();
}

// Stores the present contents of both VFO groups as one text in the "channel" table. The memory
// table, its list and the recalled channel are not involved, so neither a refresh nor the guard is
// needed.
bool VParamAdmin::saveChannel(quint32 ch, QString tag)
{
    vnnamespace::VLocker records(&m_recordLock);
    const QString key = channelNumberToName(ch);
    QString text;
    {
        // Both groups are turned into text under one lock, so the record cannot mix values from
        // before and after a change. The database work follows without the mutex.
        vnnamespace::VLocker lock(&m_mutex);
        text = buildMemoContex(groupMap(QStringLiteral("vfoa")), groupMap(QStringLiteral("vfob")), tag);
    }
    QSqlDatabase db = threadDatabase();
    QSqlQuery find(db);
    find.prepare(QStringLiteral("SELECT ch FROM channel WHERE ch=?"));
    find.addBindValue(key);
    if (!find.exec()) {
        qCWarning(logSystem) << find.lastError().text();
        return false;
    }
    const bool exists = find.next();
    find.finish();
    QSqlQuery q(db);
    if (exists) {
        q.prepare(QStringLiteral("UPDATE channel SET chFile=? WHERE ch=?"));
        q.addBindValue(text);
        q.addBindValue(key);
    } else {
        q.prepare(QStringLiteral("INSERT INTO channel values(?,?)"));
        q.addBindValue(key);
        q.addBindValue(text);
    }
    if (q.exec())
        return true;
    qCWarning(logSystem) << q.lastError().text();
    return false;
}

// ---------------------------------------------------------------------------
// VFO and memory modes
// ---------------------------------------------------------------------------

bool VParamAdmin::setVfoMemoMode(int mode)
{
    // Asked before anything is saved or recalled, so a refusal leaves mode, VFOs and database
    // untouched. Mode 0 returns to the saved VFOs; any other value enters memory mode.
    if (airGuard.refusesChange("memory mode"))
        return false;
    if (mode == 0)
        return loadLogicVfo(true);
    bool stored;
    {
        vnnamespace::VLocker records(&m_recordLock);
        // Must come before updateChItem, which overwrites the VFO groups with the channel. What is
        // saved here is what loadLogicVfo brings back on return to VFO mode.
        saveLogicVfo();
        // Set before the recall because updateChItem puts the mode back to VFO when no channel is
        // stored. The other way round, memory mode would remain with an empty list.
        setParamItem(QStringLiteral("wparam"), QStringLiteral("vm"), QVariant(int(MemoMode)));
        updateChItem(false);
        vnnamespace::VLocker lock(&m_mutex);
        stored = !m_chList.isEmpty();
    }
    // Sent also when no channel is stored and the store has fallen back to VFO mode; the return
    // value tells the two cases apart.
    emit sig_chUpdate();
    return stored;
}

// Steps through positions in the list, so gaps between channel numbers are skipped. Returns the
// new position, or -1 with nothing changed and no signal when the list is empty or the guard
// refuses.
int VParamAdmin::seekCh(int direction)
{
    int n;
    {
        vnnamespace::VLocker records(&m_recordLock);
        {
            vnnamespace::VLocker lock(&m_mutex);
            // The guard is asked before the position is stored; otherwise a refused recall would
            // leave the position on one channel and the VFOs on another.
            if (m_chList.isEmpty() || airGuard.refusesChange("memory channel"))
                return -1;
            // Passing an end goes to the opposite end, whatever the step size. With 3 channels, +1
            // from 2 gives 0, -1 from 0 gives 2, and +5 from 1 gives 0 as well.
            n = chNum() + direction;
            if (n < 0)
                n = m_chList.size() - 1;
            else if (n > m_chList.size() - 1)
                n = 0;
            setParamItem(QStringLiteral("wparam"), QStringLiteral("chnum"), QVariant(n));
        }
        updateChItem(false);
    }
    emit sig_chUpdate();
    return n;
}

// Keeps the recalled channel as the new VFO contents and leaves memory mode, whereas
// setVfoMemoMode(0) brings back the VFOs saved earlier.
void VParamAdmin::memoToVfo()
{
    vnnamespace::VLocker records(&m_recordLock);
    {
        vnnamespace::VLocker lock(&m_mutex);
        if (vm() != MemoMode || airGuard.refusesChange("memory to VFO"))
            return;
        // With an unusable channel the VFOs keep what they hold, but the mode still changes.
        if (m_currentCh.valid) {
            ItemMap& a = groupMap(QStringLiteral("vfoa"));
            a = memoToLogicVfo(m_currentCh.vfoa, a);
            ItemMap& b = groupMap(QStringLiteral("vfob"));
            b = memoToLogicVfo(m_currentCh.vfob, b);
        }
        // The mode goes with the values, by the same answer.
        groupMap(QStringLiteral("wparam"))[QStringLiteral("vm")].value = QVariant(int(VfoMode));
    }
    // Replaces the VFO values saved on entering memory mode, so a later loadLogicVfo returns
    // these. It runs after the mutex is released because it writes to the database.
    saveLogicVfo();
}

// Puts a record into the front and back VFO, whichever groups those are at the moment, while
// updateChItem always fills "vfoa" and "vfob" by name. It neither changes the mode nor saves the
// VFOs.
bool VParamAdmin::recallIntoVfos(const vparam_memo_t& memo)
{
    vnnamespace::VLocker lock(&m_mutex);
    // One answer for the whole record: the receive settings (AGC, PRE,
    // ATT) do not go without the frequency and mode they were stored with.
    if (airGuard.refusesChange("memory into VFOs"))
        return false;
    vparam_vfo_t front = memo.vfoa;
    // Only the front frequency is brought into the limits: with limits 100 and 500, a stored 700
    // becomes 500. The comparison is done in 64 bits to give all three values one type.
    front.freq = qint32(qBound<qlonglong>(freqMin.load(), memo.vfoa.freq, freqMax.load()));
    ItemMap& f = groupMap(frontGroupLocked());
    f = memoToLogicVfo(front, f);
    ItemMap& b = groupMap(vfoBackGroup());
    b = memoToLogicVfo(memo.vfob, b);
    return true;
}

void VParamAdmin::vfoAequB()
{
    vnnamespace::VLocker records(&m_recordLock);
    {
        vnnamespace::VLocker lock(&m_mutex);
        if (vm() != VfoMode || airGuard.refusesChange("A=B"))
            return;
        // Copies the whole front group over the back one. This is limited to VFO mode, where the
        // groups hold the operator's own values and not a recalled channel.
        groupMap(vfoBackGroup()) = groupMap(vfoFrontGroup());
    }
    saveLogicVfo();
}

void VParamAdmin::saveLogicVfo()
{
    vnnamespace::VLocker records(&m_recordLock);
    vparam_vfo_t rec[2];
    {
        // Both VFOs and their m_logicVfo copies are taken in one locked step, and the slower
        // database writes then work from rec without holding the mutex.
        vnnamespace::VLocker lock(&m_mutex);
        rec[0] = logicVfoToMemo(groupMap(QStringLiteral("vfoa")));
        rec[1] = logicVfoToMemo(groupMap(QStringLiteral("vfob")));
        m_logicVfo[0] = rec[0];
        m_logicVfo[1] = rec[1];
    }
    QSqlDatabase db = threadDatabase();
    const bool began = beginRecords(db);
    for (int v = 0; v < 2; ++v) {
        // Each value is paired by index with kVfoRecordNames, so this order and the name table
        // must agree; a swap would store values under the wrong names.
        const int fields[] = {rec[v].freq, rec[v].mode, rec[v].agc, rec[v].att, rec[v].pre};
        const QString table = v == 0 ? QStringLiteral("vfoa") : QStringLiteral("vfob");
        for (int i = 0; i < 5; ++i)
            setDbItem(table, QLatin1String(kVfoRecordNames[i]), QVariant(fields[i]));
    }
    commitRecords(db, began);
}

// Reads everything from the database into local maps first and applies it under m_mutex
// afterwards, so the VFOs are not seen half loaded. With intoVfoMode false it only reloads the
// values: the guard is not asked and the mode stays. False is returned only on a refusal; items
// that could not be read are logged and do not change the result.
bool VParamAdmin::loadLogicVfo(bool intoVfoMode)
{
    vnnamespace::VLocker records(&m_recordLock);
    ItemMap loaded[2];
    for (int v = 0; v < 2; ++v) {
        const QString table = v == 0 ? QStringLiteral("vfoa") : QStringLiteral("vfob");
        for (const char* name : kVfoRecordNames)
            loaded[v].insert(QLatin1String(name), getDbItem(table, QLatin1String(name)));
    }
    vnnamespace::VLocker lock(&m_mutex);
    // Asked again with the values read: the VFOs and the mode change
    // together or not at all.
    if (intoVfoMode && airGuard.refusesChange("memory mode"))
        return false;
    for (int v = 0; v < 2; ++v) {
        ItemMap& map = groupMap(v == 0 ? QStringLiteral("vfoa") : QStringLiteral("vfob"));
        for (auto it = loaded[v].constBegin(); it != loaded[v].constEnd(); ++it) {
            // A failed read gives a nameless placeholder; keep the item then.
            if (it.value().name == it.key())
                map[it.key()] = it.value();
            else
                qCWarning(logSystem) << "[ERR] VFO value not reloaded," << v << it.key();
        }
        // Taken from the merged group, so it also covers items kept because their read failed.
        m_logicVfo[v] = logicVfoToMemo(map);
    }
    if (intoVfoMode)
        groupMap(QStringLiteral("wparam"))[QStringLiteral("vm")].value = QVariant(int(VfoMode));
    return true;
}

// ---------------------------------------------------------------------------
// Text forms
// ---------------------------------------------------------------------------

QString VParamAdmin::toSqlTextFile(const ItemMap& items, bool all)
{
    // Without all, just these three names are written, one "name=value" line each. A name missing
    // from items still gets its line, built from a default item.
    const QStringList names = all ? items.keys()
                                  : QStringList{QStringLiteral("sqlthr"), QStringLiteral("fftref"),
                                                QStringLiteral("wfref")};
    QString text;
    for (const QString& name : names)
        text += name + QLatin1Char('=') + items.value(name).value.toString() + QLatin1Char('\n');
    return text;
}

// Writes three sections in fixed order, with one "name=value" line per item, and the tag as the
// last line. Item values go through toInt, so one that is not a number is written as 0; the tag is
// written as it stands.
QString VParamAdmin::buildMemoContex(const ItemMap& vfoa, const ItemMap& vfob, const QString& tag)
{
    QString text = QStringLiteral("[vfoa]\n");
    for (auto it = vfoa.constBegin(); it != vfoa.constEnd(); ++it)
        text += QStringLiteral("%1=%2\n").arg(it.key()).arg(it.value().value.toInt());
    text += QStringLiteral("[vfob]\n");
    for (auto it = vfob.constBegin(); it != vfob.constEnd(); ++it)
        text += QStringLiteral("%1=%2\n").arg(it.key()).arg(it.value().value.toInt());
    text += QStringLiteral("[misc]\n");
    text += QStringLiteral("tag=%1\n").arg(tag);
    return text;
}
