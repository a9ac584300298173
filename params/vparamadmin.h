#pragma once

#include "vnnamespace.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QRgb>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>

class QThread;

// ---------------------------------------------------------------------------
// VLockedValue: a value that any thread may read and write as a whole. It
// assigns from T and converts to T (copies), each under its own lock, so
// "store->mfkKey = key" and "QString key = store->mfkKey" work as plain
// members would; use load() where a QString expression is needed.
// ---------------------------------------------------------------------------
template <typename T>
class VLockedValue
{
public:
    VLockedValue() = default;
    explicit VLockedValue(const T& v) : m_value(v) {}
    VLockedValue(const VLockedValue&) = delete;
    VLockedValue& operator=(const VLockedValue&) = delete;

    VLockedValue& operator=(const T& v)
    {
        store(v);
        return *this;
    }
    operator T() const { return load(); }
    T load() const
    {
        QMutexLocker lock(&m_lock);
        return m_value;
    }
    void store(const T& v)
    {
        QMutexLocker lock(&m_lock);
        m_value = v;
    }

private:
    mutable QMutex m_lock;
    T m_value{};
};

// ---------------------------------------------------------------------------
// VParamAdmin: the parameter store. Every setting is an item addressed by
// group ("vfoa", "vfob", "wparam") and name; the items live in memory and
// are written to the SQLite database "vparam.db" only by syncDatabase().
//
// Threads: the GUI, input-device and CAT threads all use the store. One
// recursive mutex (m_mutex) guards the item maps and every other compound
// member; accessors return copies; a look-up of a missing key returns an
// empty item and inserts nothing. Each thread talks to the database through
// its own connection (threadDatabase()); the constructing (GUI) thread's is
// "conn_kr530". Statements bind every value. A write-back is one transaction.
// ---------------------------------------------------------------------------
class VParamAdmin : public QObject
{
    Q_OBJECT
public:
    enum VfoMemoMode { VfoMode = 0, MemoMode = 1 };
    Q_ENUM(VfoMemoMode)
    enum ChannelSeekDirection { ChNext = 1, ChPrev = -1 };
    Q_ENUM(ChannelSeekDirection)
    enum FrequencyBoundary {
        KR570_FrequencyMin = 500000,
        KR570_FrequencyMax = 136000000,
        PX24_FrequencyMin = 56000000,
        PX24_FrequencyMax = 1005000000
    };
    Q_ENUM(FrequencyBoundary)

    typedef QMap<QString, vnnamespace::vparam_item_t> ItemMap;

    // The program's store: "<application directory>/vparam.db", built from
    // the compiled-in table ":/wparam_dbfile.ini".
    explicit VParamAdmin(QObject* parent = nullptr);
    // A store on another database file and parameter table (tests, tools).
    VParamAdmin(const QString& databasePath, const QString& tablePath, QObject* parent = nullptr);
    // Closes the database and removes its connections; writes nothing back.
    ~VParamAdmin() override;

    // ===== Live status ======================================================
    // Written and read directly by the report handling, display tick, clock
    // tick, CAT server and input handling. Atomic, so any thread may use them
    // like plain members (assign, read, compare).
    std::atomic<float> supplyVoltage{0.0f};   // V
    std::atomic<float> smeterDbm{0.0f};       // dBm, 0 while transmitting
    std::atomic<float> txPower{0.0f};         // W, 0 while receiving
    std::atomic<float> alcLevel{0.0f};        // nothing sets it
    std::atomic<float> swrValue{0.0f};
    std::atomic<qint8> squelchStatus{0};        // report status bit 13
    std::atomic<qint8> variousSquelchStatus{0}; // report status bit 12
    std::atomic<qint8> txState{0};              // report status bit 1
    std::atomic<float> txPowerMax{8.0f};      // W, ceiling of txpwr stepping
    std::atomic<bool> paramChanged{false};    // one-shot: set by writers, cleared by the display tick
    VLockedValue<QString> mfkKey;             // key of the multi-function knob's parameter
    std::atomic<qint32> widebandReceiverState{0}; // 1 online, 0 offline
    std::atomic<qint8> charging{0};           // report status bit 4
    std::atomic<qint8> externalPower{0};      // report status bit 3
    std::atomic<qint64> freqMin{KR570_FrequencyMin};
    std::atomic<qint64> freqMax{KR570_FrequencyMax};

    // ===== Item access (in memory only) ===================================
    // Key forms: group "vfoa", "vfob" or "wparam" (anything else: "wparam");
    // the name may carry "group:" in front ("vfo:" = the front VFO); both
    // are lower-cased.
    vnnamespace::vparam_item_t databaseItem(const QString& group, const QString& name) const;
    vnnamespace::vparam_item_t paramItem(const QString& group, const QString& name) const;
    // Sets the value unchanged (no conversion, no range test, no database
    // write). A key that is not in the table gets a memory-only item.
    void setParamItem(const QString& group, const QString& name, QVariant value);
    void resetParamItem(const QString& group, const QString& name);
    // Steps an item (dir's sign counts; step > 0 overrides the item's step)
    // and bounds it by mode; stores and flags a change. Returns the value.
    QVariant modifyParamItem(const QString& group, const QString& name, int dir, int step,
                             vnnamespace::VRadioModifyMode mode);

    // Copies of whole groups ("vfoa", "vfob", "wparam"; "vfo" = front VFO).
    ItemMap items(const QString& group) const;

    // ===== VFO front/back ==================================================
    // The front VFO is "vfoa" when wparam "vi" is 0, else "vfob".
    vnnamespace::vparam_item_t vfoFront(const QString& name) const;
    vnnamespace::vparam_item_t vfoBack(const QString& name) const;
    // "freq" is limited to [freqMin, freqMax] first; other names unchanged.
    void setVfoFront(const QString& name, QVariant value);
    void setVfoBack(const QString& name, QVariant value);
    QVariant modifyVfoFront(const QString& name, int dir);
    QVariant modifyVfoBack(const QString& name, int dir);
    QString vfoFrontGroup() const;
    QString vfoBackGroup() const;

    // ===== Shortcuts =======================================================
    int vfoIndex() const;   // wparam "vi"
    int vm() const;         // wparam "vm": 0 VFO mode, 1 memory mode
    int tuneStep() const;   // wparam "ts"
    int mode() const;       // front VFO "mode"
    void setMode(int m);
    int bandIndex() const;  // band-plan index of the front VFO frequency (with the band plan)

    // ===== Frequency and power =============================================
    void modifyFrequncy(int dir, int step);
    void setTxPowerMax(float watts);

    // ===== Conversions for channel and band-stack records ==================
    static vparam_vfo_t logicVfoToMemo(const ItemMap& vfo);
    static ItemMap memoToLogicVfo(const vparam_vfo_t& rec, const ItemMap& vfo);

    // ===== Display helpers =================================================
    static QString modeIndexToName(int mode);
    QRgb paramStringColor() const;

    // ===== Database ========================================================
    void createTable(const QString& name);
    void addNewData(const QString& table, const QStringList& entry);
    vnnamespace::vparam_item_t getDbItem(const QString& table, const QString& name);
    void setDbItem(const QString& table, const QString& name, QVariant value);
    void resetDbItem(const QString& table, const QString& name);
    void initParam();
    // Writes every item of the table (and the records' state) back in one
    // transaction; returns true when it was committed.
    bool syncDatabase();
    void saveItemToTable(const QString&, int) {}
    void recallItemFromTable(const QString&, int) {}

    // The calling thread's connection to the database (opened on first use,
    // WAL and a busy timeout). The constructing thread's is "conn_kr530".
    QSqlDatabase threadDatabase() const;
    QString databasePath() const { return m_databasePath; }

    // Parses a parameter table (INI): for each group (sorted) the entries
    // (keys sorted), each [key, tag, value, default, "step,mmflag,min,max",
    // "fmt,unit"] (as many lines as the entry holds).
    static QMap<QString, QList<QStringList>> readParamTable(const QString& path);
    // The compiled-in table.
    static QString defaultTablePath();

signals:
    void sig_chUpdate();

    // ===== Records ========================================================
    // Band plan, twin filters, memory channels, band stacks, work-parameter
    // file, ATU memory and text entries: declared in this section and
    // implemented in vparamadmin_*.cpp files of their own. Rules: take
    // m_mutex (recursive) around the maps and the records' own members; use
    // threadDatabase() for statements and bind every value; do not hold
    // m_mutex while a statement runs if it can be avoided (another thread's
    // write-back may hold the database for a moment).
public:
    // (records' public methods)

protected:
    // Hooks called by the core (defined in vparamadmin_records.cpp):
    // initParam step 1: create the record tables (band stack, memory, ATU, texts).
    void createRecordTables();
    // Constructor, after initParam: channel list, "mfk_key", twin filters.
    void loadRecords();
    // syncDatabase, with m_mutex held, before the items are copied: put the
    // records' state that lives in items (filter selection and passbands)
    // into the items.
    void syncRecordsToItems();
    // syncDatabase, inside the write-back transaction on this thread's
    // connection, with copies of the three maps; must not take m_mutex:
    // "mfk_key", work-parameter file.
    void syncRecords(const ItemMap& vfoa, const ItemMap& vfob, const ItemMap& wparam);

    // (records' members)

    // ===== End of records ==================================================

protected:
    // Guards the item maps, the records' state and every compound member.
    mutable QRecursiveMutex m_mutex;

    // The map of a group ("vfoa", "vfob", else "wparam"); m_mutex held.
    ItemMap& groupMap(const QString& group);
    const ItemMap& groupMap(const QString& group) const;
    // Resolves (group, name) to the map's group and the plain lower-case
    // name; m_mutex held.
    QString resolveKey(const QString& group, const QString& name, QString* plain) const;
    // Logs a failed statement: "Query failed," statement, error.
    static void logQueryFailed(const QSqlQuery& q);
    // Executes a prepared statement; logs "Query failed," on failure.
    static bool execLogged(QSqlQuery& q);

private:
    void construct();
    void openDatabase();
    QString frontGroupLocked() const;

    QSqlDatabase database;                 // the constructing thread's connection
    ItemMap wparamItems;
    ItemMap vfoaItems;
    ItemMap vfobItems;

    QString m_databasePath;
    QString m_tablePath;
    QString m_connectionName;
    QThread* m_ownerThread = nullptr;
    QMap<QString, QStringList> m_tableKeys;  // keys of the parameter table, by group
    quint64 m_storeId = 0;
    mutable QMutex m_connMutex;            // guards m_threadConnections
    mutable QStringList m_threadConnections;
    QMutex m_syncMutex;                    // one write-back at a time
};
