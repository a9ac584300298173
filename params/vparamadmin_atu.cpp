// Antenna-tuner memory (table "atunetwork": the network found at each 50 kHz
// point), named text entries (table "file_table") and the Bluetooth device
// table ("btdevice") of the parameter store.
#include "vparamadmin.h"

#include "vlogcategories.h"

#include <QSqlError>

using vnnamespace::vatu_network_t;

// ---------------------------------------------------------------------------
// Antenna-tuner memory
// ---------------------------------------------------------------------------

QString VParamAdmin::atuTableName()
{
    return QStringLiteral("atunetwork");
}

// Tuning step in Hz between saved points, i.e. 50 kHz. Every key in the table is a frequency
// divided by this value, so changing it would make the rows already stored answer for other
// frequencies.
int VParamAdmin::atuSaveStep()
{
    return 50000;
}

// Integer division puts all frequencies of one 50 kHz step on the same key: 14270000 / 50000 gives
// 285, so the key is "f0285", shared by 14250000 to 14299999. Saving and reading both build their
// key here and must keep doing so.
QString VParamAdmin::atuSavePoint(int freq)
{
    return QString::asprintf("f%04d", freq / atuSaveStep());
}

void VParamAdmin::createAtuTable()
{
    QSqlQuery q(threadDatabase());
    if (q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1(freq TEXT PRIMARY KEY, network TEXT, reserve1 TEXT, "
                              "reserve2 TEXT)").arg(atuTableName())))
        qCDebug(logSystem) << "TABLE" << atuTableName() << " created";
    else
        qCWarning(logSystem) << QStringLiteral("Can't create table \"%1\",").arg(atuTableName())
                             << q.lastError().text();
}

// Writes the network for the step that holds freq, replacing what was stored there. The row is
// looked up first to choose between UPDATE and INSERT. A failed lookup ends the call without
// writing, since the choice could not be made.
void VParamAdmin::saveAtuNetworkInfo(int freq, const vatu_network_t* network)
{
    if (!network) {
        qCWarning(logSystem) << "[ERR] no atu network to save," << freq;
        return;
    }
    // Held from the lookup to the write, so no other thread taking this lock can insert the same
    // key in between and make the INSERT fail on the primary key.
    vnnamespace::VLocker records(&m_recordLock);
    const QString key = atuSavePoint(freq);
    QSqlDatabase db = threadDatabase();
    QSqlQuery find(db);
    find.prepare(QStringLiteral("SELECT freq FROM %1 WHERE freq = ?").arg(atuTableName()));
    find.addBindValue(key);
    if (!execLogged(find))
        return;
    const bool exists = find.next();
    // Ends the read before the same connection is used to write the table.
    find.finish();

    // Three decimal numbers in the order c, l, s, such as "12,34,1". atuNetworkInfo splits on the
    // commas and relies on this order.
    const QString text = QString::asprintf("%d,%d,%d", network->c, network->l, network->s);
    QSqlQuery q(db);
    if (exists) {
        q.prepare(QStringLiteral("UPDATE %1 SET network=? WHERE freq=?").arg(atuTableName()));
        q.addBindValue(text);
        q.addBindValue(key);
    } else {
        // The INSERT names no columns, so the bindings must follow the column order of
        // createAtuTable: freq, network, then the two reserve columns, which get empty text.
        q.prepare(QStringLiteral("INSERT INTO %1 values(?, ?, ?, ?)").arg(atuTableName()));
        q.addBindValue(key);
        q.addBindValue(text);
        q.addBindValue(QString(""));
        q.addBindValue(QString(""));
    }
    if (q.exec())
        qCDebug(logSystem) << "Query ok," << statementText(q);
    else if (exists)
        logQueryFailed(q);
    else
        qCWarning(logSystem) << "Query failed," << statementText(q);
}

// Returns the network saved for the step that holds freq. A failed query, a step never saved and
// text that does not parse all return a default-constructed network; only the unparsable text is
// logged.
vatu_network_t VParamAdmin::atuNetworkInfo(int freq)
{
    vatu_network_t network;
    QSqlQuery q(threadDatabase());
    q.prepare(QStringLiteral("SELECT network FROM %1 WHERE freq=?").arg(atuTableName()));
    q.addBindValue(atuSavePoint(freq));
    if (!q.exec() || !q.next())
        return network;
    const QStringList parts = q.value(0).toString().split(QLatin1Char(','));
    uint v[3] = {0, 0, 0};
    bool ok = parts.size() == 3;
    // Each part is one tuner byte; anything else is not a network.
    for (int i = 0; ok && i < 3; ++i) {
        // toUInt overwrites ok, so the range check is joined to it afterwards. The first bad part
        // ends the loop: for "12,300,1" the 300 parses but exceeds 255, the last part is not read
        // and the whole text is rejected.
        v[i] = parts.at(i).trimmed().toUInt(&ok, 10);
        ok = ok && v[i] <= 255;
    }
    if (!ok) {
        qCWarning(logSystem) << "invalid atu network data," << parts;
        return network;
    }
    // The casts lose nothing, because each value has been checked to be at most 255.
    network.c = quint8(v[0]);
    network.l = quint8(v[1]);
    network.s = quint8(v[2]);
    return network;
}

// ---------------------------------------------------------------------------
// Text entries
// ---------------------------------------------------------------------------

void VParamAdmin::createTextTable()
{
    QSqlQuery q(threadDatabase());
    if (q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS file_table(file_name TEXT PRIMARY KEY, file_text TEXT)")))
        qCDebug(logSystem) << "TABLE [file_table] created";
    else
        qCWarning(logSystem) << "Can't create table [file_table]," << q.lastError().text();
}

// Stores text under name, replacing an earlier entry, and returns true only when the write itself
// was executed. As no lock covers the lookup and the write, two threads can both find a new name
// missing; the primary key then lets one INSERT through and the other caller gets false.
bool VParamAdmin::addText(const QString& name, const QString& text)
{
    // Also called inside the write-back's transaction: no record lock here
    // (another thread may hold it while it waits for that transaction).
    QSqlDatabase db = threadDatabase();
    QSqlQuery find(db);
    // A table gone is logged with SQLite's reason, not as a binding mismatch.
    if (!find.prepare(QStringLiteral("SELECT file_name FROM file_table WHERE file_name = ?"))) {
        logQueryFailed(find);
        return false;
    }
    find.addBindValue(name);
    if (!execLogged(find))
        return false;
    const bool exists = find.next();
    find.finish();
    QSqlQuery q(db);
    const bool prepared = exists ? q.prepare(QStringLiteral("UPDATE file_table SET file_text=? WHERE file_name=?"))
                                 : q.prepare(QStringLiteral("INSERT INTO file_table VALUES(?, ?)"));
    if (!prepared) {
        logQueryFailed(q);
        return false;
    }
    // The placeholders stand in opposite order in the two statements: the UPDATE takes the text
    // first, the INSERT the name first.
    if (exists) {
        q.addBindValue(text);
        q.addBindValue(name);
    } else {
        q.addBindValue(name);
        q.addBindValue(text);
    }
    if (q.exec()) {
        qCDebug(logSystem) << "Query ok," << statementText(q);
        return true;
    }
    if (exists)
        logQueryFailed(q);
    else
        qCWarning(logSystem) << "Query failed," << statementText(q);
    return false;
}

// Gives a null string both for an unknown name and for a failed query, without logging either.
QString VParamAdmin::textFile(const QString& name)
{
    QSqlQuery q(threadDatabase());
    q.prepare(QStringLiteral("SELECT file_text FROM file_table WHERE file_name=?"));
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return QString();
    return q.value(0).toString();
}

// ---------------------------------------------------------------------------
// Bluetooth devices
// ---------------------------------------------------------------------------

void VParamAdmin::createNetworkTable()
{
    QSqlQuery q(threadDatabase());
    if (q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS btdevice(mac_address TEXT PRIMARY KEY, host_name TEXT, "
                              "selected TEXT)")))
        qCDebug(logSystem) << "TABLE \"btdevice\" created";
    else
        qCWarning(logSystem) << "Can't create table \"btdevice\"," << q.lastError().text();
}

// Adds a device or refreshes a known one, with the address as the key. Only the row of this
// address is touched; the selected text of other devices stays as it is.
void VParamAdmin::addBtDevice(QString address, QString hostName, QString selected)
{
    // Keeps the lookup and the writes that depend on it together against other threads that take
    // this lock.
    vnnamespace::VLocker records(&m_recordLock);
    QSqlDatabase db = threadDatabase();
    QSqlQuery find(db);
    find.prepare(QStringLiteral("SELECT mac_address FROM btdevice WHERE mac_address = ?"));
    find.addBindValue(address);
    if (!execLogged(find))
        return;
    const bool exists = find.next();
    find.finish();
    if (exists) {
        QSqlQuery name(db);
        name.prepare(QStringLiteral("UPDATE btdevice SET host_name=? WHERE mac_address=?"));
        name.addBindValue(hostName);
        name.addBindValue(address);
        if (name.exec())
            qCDebug(logSystem) << "Query ok," << statementText(name);
        else
            logQueryFailed(name);
        // A separate statement from the name update, run and logged on its own, so it is attempted
        // even if the name could not be changed.
        QSqlQuery sel(db);
        sel.prepare(QStringLiteral("UPDATE btdevice SET selected=? WHERE mac_address=?"));
        sel.addBindValue(selected);
        sel.addBindValue(address);
        if (sel.exec())
            qCDebug(logSystem) << "Query ok," << statementText(sel);
        else
            logQueryFailed(sel);
        return;
    }
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("INSERT INTO btdevice VALUES(?, ?, ?)"));
    ins.addBindValue(address);
    ins.addBindValue(hostName);
    ins.addBindValue(selected);
    if (ins.exec())
        qCDebug(logSystem) << "Query ok," << statementText(ins);
    else
        qCWarning(logSystem) << "Query failed," << statementText(ins);
}
