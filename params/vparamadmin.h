#pragma once

#include "vairguard.h"
#include "vnnamespace.h"
#include "vstoreprofile.h"
#include "vlocker.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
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
        vnnamespace::VLocker lock(&m_lock);
        return m_value;
    }
    void store(const T& v)
    {
        vnnamespace::VLocker lock(&m_lock);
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
    // A model's store on a database file; the profile brings the table.
    VParamAdmin(const VStoreProfile& profile, const QString& databasePath, QObject* parent = nullptr);
    // Closes the database and removes its connections; writes nothing back.
    ~VParamAdmin() override;

    // The model profile the store was built with.
    const VStoreProfile& profile() const { return m_profile; }

    // ===== Live status ======================================================
    // Written and read directly by the report handling, display tick, clock
    // tick, CAT server and input handling. Atomic, so any thread may use them
    // like plain members (assign, read, compare).
    std::atomic<float> supplyVoltage{0.0f};   // V
    std::atomic<bool> m_writeBackBlocked{false};
    std::atomic<float> smeterDbm{0.0f};       // dBm, 0 while transmitting
    std::atomic<float> txPower{0.0f};         // W, 0 while receiving
    std::atomic<float> alcLevel{0.0f};        // nothing sets it
    std::atomic<float> swrValue{0.0f};
    std::atomic<qint8> squelchStatus{0};        // report status bit 13
    std::atomic<qint8> variousSquelchStatus{0}; // report status bit 12
    std::atomic<qint8> txState{0};              // report status bit 1
    std::atomic<bool> boardLost{false};       // the parameter link gave the board up: nothing keys
    std::atomic<float> txPowerMax{8.0f};      // W, ceiling of txpwr stepping
    std::atomic<bool> paramChanged{false};    // one-shot: set by writers, cleared by the display tick
    VLockedValue<QString> mfkKey;             // key of the multi-function knob's parameter
    std::atomic<qint32> widebandReceiverState{0}; // 1 online, 0 offline
    std::atomic<qint8> charging{0};           // report status bit 4
    std::atomic<qint8> externalPower{0};      // report status bit 3
    std::atomic<qint64> freqMin{KR570_FrequencyMin};
    std::atomic<qint64> freqMax{KR570_FrequencyMax};

    // While a transmission is kept, every write of what is on the air (the
    // items VAirGuard::onAir names, memory mode and recall, band stacks,
    // A=B) is refused here, whoever writes; the program installs its answer
    // to "is a transmission kept" with airGuard.setKeptTest.
    VAirGuard airGuard;

    // ===== Item access (in memory only) ===================================
    // Key forms are the profile's (VStoreProfile::KeyLookup). Lenient: group
    // "vfoa", "vfob" or "wparam" (anything else: "wparam"); the name may
    // carry "group:" in front ("vfo:" = the front VFO); both are
    // lower-cased. Exact: as written, any other group reads a blank item.
    vnnamespace::vparam_item_t databaseItem(const QString& group, const QString& name) const;
    vnnamespace::vparam_item_t paramItem(const QString& group, const QString& name) const;
    // Sets the value unchanged (no conversion, no database write) inside the
    // item's range; a value outside is refused and logged. A key not in the
    // table gets a memory-only item. False when nothing was stored: out of
    // range, the exact model's unknown wparam, an on-air item kept (airGuard).
    bool setParamItem(const QString& group, const QString& name, QVariant value);
    void resetParamItem(const QString& group, const QString& name);
    // Steps an item (dir's sign counts; step > 0 overrides the item's step)
    // and bounds it by mode; stores and flags a change. Returns the value
    // (the one kept when airGuard refuses the change).
    QVariant modifyParamItem(const QString& group, const QString& name, int dir, int step,
                             vnnamespace::VRadioModifyMode mode);

    // Copies of whole groups ("vfoa", "vfob", "wparam"; "vfo" = front VFO).
    ItemMap items(const QString& group) const;

    // ===== VFO front/back ==================================================
    // The front VFO is "vfoa" when wparam "vi" is 0, else "vfob".
    vnnamespace::vparam_item_t vfoFront(const QString& name) const;
    vnnamespace::vparam_item_t vfoBack(const QString& name) const;
    // "freq" is limited to [freqMin, freqMax] first; other names unchanged.
    // False when nothing was stored (see setParamItem).
    bool setVfoFront(const QString& name, QVariant value);
    bool setVfoBack(const QString& name, QVariant value);
    QVariant modifyVfoFront(const QString& name, int dir);
    QVariant modifyVfoBack(const QString& name, int dir);
    QString vfoFrontGroup() const;
    QString vfoBackGroup() const;

    // ===== Shortcuts =======================================================
    int vfoIndex() const;   // wparam "vi"
    int vm() const;         // wparam "vm": 0 VFO mode, 1 memory mode
    int tuneStep() const;   // wparam "ts"
    int mode() const;       // front VFO "mode"
    bool setMode(int m);   // false: refused (see setParamItem)
    int bandIndex() const;  // band-plan index of the front VFO frequency (with the band plan)

    // ===== Frequency and power =============================================
    void modifyFrequncy(int dir, int step);
    void setTxPowerMax(float watts);

    // ===== Conversions for channel and band-stack records ==================
    static vparam_vfo_t logicVfoToMemo(const ItemMap& vfo);
    static ItemMap memoToLogicVfo(const vparam_vfo_t& rec, const ItemMap& vfo);

    // ===== Display helpers =================================================
    // The short name of a mode number in this store's model ("ERR" for a
    // number the model has no mode for).
    QString modeIndexToName(int mode) const;
    // Colour of parameter value texts as 0xAARRGGBB (a QRgb to the widgets;
    // the store itself stays free of Qt Gui).
    quint32 paramStringColor() const;

    // ===== Database ========================================================
    void createTable(const QString& name);
    void addNewData(const QString& table, const QStringList& entry);
    vnnamespace::vparam_item_t getDbItem(const QString& table, const QString& name);
    // False when the statement failed (logged with its cause).
    bool setDbItem(const QString& table, const QString& name, QVariant value);
    void resetDbItem(const QString& table, const QString& name);
    void initParam();
    // Writes every item of the table (and the records' state) back in one
    // transaction; returns true when it was committed. The first failure
    // after a start or a committed write-back also emits
    // sig_writeBackFailed (a write-back skipped after an erase does not).
    bool syncDatabase();
    // Stops every later write-back: after a factory reset has erased the
    // database, writing it would recreate it before the system goes down.
    void blockWriteBack() { m_writeBackBlocked.store(true); }
    bool writeBackBlocked() const { return m_writeBackBlocked.load(); }
    // The write-back of a program that quits (every writer of the store
    // joined): logged either way, skipped after a factory reset. False only
    // when a write-back was tried and failed.
    bool writeBackOnQuit();
    void saveItemToTable(const QString&, int) {}
    void recallItemFromTable(const QString&, int) {}

    // The calling thread's connection to the database (opened on first use,
    // WAL and a busy timeout). The constructing thread's is "conn_kr530".
    QSqlDatabase threadDatabase() const;
    QString databasePath() const { return m_databasePath; }
    // Set when the file was found damaged at start and the store was built
    // from the table's defaults: where the damaged file was kept.
    bool rebuiltFromDefaults() const { return !m_damagedCopy.isEmpty(); }
    QString damagedCopy() const { return m_damagedCopy; }

    // Parses a parameter table (INI): for each group (sorted) the entries
    // (keys sorted), each [key, tag, value, default, "step,mmflag,min,max",
    // "fmt,unit"] (as many lines as the entry holds).
    static QMap<QString, QList<QStringList>> readParamTable(const QString& path);
    // The compiled-in table.
    static QString defaultTablePath();

signals:
    void sig_chUpdate();
    // The settings could not be written back (see syncDatabase); emitted in
    // the thread that called it.
    void sig_writeBackFailed();

    // ===== Records ========================================================
    // Band plan, twin filters, memory channels, band stacks, work-parameter
    // file, ATU memory and text entries: declared in this section and
    // implemented in vparamadmin_*.cpp files of their own. Rules: take
    // m_mutex (recursive) around the maps and the records' own members; use
    // threadDatabase() for statements and bind every value; do not hold
    // m_mutex while a statement runs if it can be avoided (another thread's
    // write-back may hold the database for a moment).
public:
    // ----- Band plan --------------------------------------------------------
    // Fixed after construction; its region-map caches guard themselves, so
    // any thread may ask it.
    VBandPlan bandPlan;

    // ----- Twin filters -----------------------------------------------------
    // Families: 0 SSB, 1 CW, 2 AM, 3 NFM, 4 WFM; which modes belong to which
    // is the profile's (standard: 0-3, 4-5, 6-7, 8, 9 and any other mode).
    // Every accessor returns a copy; every change goes through a setter
    // below, under m_mutex.
    int twinFilterFamily(int mode) const;
    // The selected pair of the front VFO mode's family.
    vnnamespace::vtwinfilter_t twinFilter() const;
    // The selected pair of the family of `mode`.
    vnnamespace::vtwinfilter_t twinFilter(int mode) const;
    vnnamespace::vtwinfilter_t filterGroup(int mode) const;
    // Selected pair index of the front mode's family (0 for WFM).
    int twinFilterGroupIndex() const;
    // Selects pair `index` (limited to the family) and returns the index kept.
    int setTwinFilterGroupIndex(int index);
    // Steps the selection by d with wrap-around; returns the new index.
    int modifyTwinFilterGroup(int d);
    // Shifts the edited passband of the selected pair one step up (x > 0) or
    // down (x < 0); refused when the pair is fixed or a limit would be
    // crossed (the profile may let the step stop at the limit instead).
    void modifyTwinFilter(float x);
    // Offset of every pair of the family of `mode` (the profile says whether
    // modes without a family of their own count).
    void setTwinFilterGroupOffset(int mode, float offset);
    // Which passband (0 or 1) shifts move: item "tfi" and the selected pair's
    // edit index. Returns the pair.
    vnnamespace::vtwinfilter_t setTwinFilterIndex(int index);
    int twinFilterIndex() const;   // item "tfi"
    // Puts the selected pair's passbands back to those it was built with.
    vnnamespace::vtwinfilter_t resetTwinFilter();
    // A passband as the receiver uses it: CW passbands of a profile that keeps
    // them around a fixed pitch move to the "cwtone" in use (front VFO in CW
    // or CWR); anything else is returned as it is.
    vnnamespace::vtwinfilter_fp_t logicFpToRealFp(const vnnamespace::vtwinfilter_fp_t& fp) const;

    // ----- Memory channels (table "memory", keys "M%04d") -------------------
    static QString chNumToString(int ch);
    QString channelNumberToName(quint32 ch) const;   // "ch%1"
    bool checkChNum(int ch) const;
    void createChTable(const QString& table);
    void createMemoryTable();
    // Decodes a "memory" or "bandstack" row; valid 0 when a VFO text is short
    // or holds a field that is not a number or out of range.
    static vparam_memo_t sqlrecordToMemoItem(const QSqlRecord& row);
    vparam_memo_t chItem(int ch, int direction = 1);
    bool updateChList();
    void updateChItem(bool emitUpdate);
    int chNum() const;
    QString chSlotName() const;
    QStringList chList() const;           // keys of the stored channels, ascending
    QString currentChKey() const;         // key recalled in memory mode, or empty
    vparam_memo_t currentChItem() const;  // channel recalled in memory mode
    // In memory mode while a transmission is kept, a save or erase that
    // would change the channel on the air (the channel in use, or one that
    // moves it in the list) is refused, changes no record and answers false;
    // so is a number out of range or a failed write.
    bool saveChItem(int ch, vparam_memo_t memo);
    void saveChItem(int ch, const QString& tag);
    bool eraseChItem(int ch);
    void setHomeChItem(int ch);
    void toggleChItemStarMark(int ch);
    bool saveChannel(quint32 ch, QString tag);
    bool setVfoMemoMode(int mode);
    int seekCh(int direction);
    void memoToVfo();
    // A channel record into both VFOs, its first VFO into the front one
    // (limited to the frequency range), the second into the back: all of
    // it or, while a transmission is kept, nothing (false).
    bool recallIntoVfos(const vparam_memo_t& memo);
    void vfoAequB();
    void saveLogicVfo();
    // The VFO values memory mode left into both VFOs; `intoVfoMode`: with
    // the VFO mode, all or, while a transmission is kept, nothing (false).
    bool loadLogicVfo(bool intoVfoMode = false);
    static QString toSqlTextFile(const ItemMap& items, bool all);
    static QString buildMemoContex(const ItemMap& vfoa, const ItemMap& vfob, const QString& tag);

    // ----- Band stacks (table "bandstack", one slot per band) ---------------
    void createBandstackTable();
    vparam_memo_t bandstackItem(int band, bool create = true);
    // The slot of a band from its stored row (none: missing or unreadable);
    // a slot that is malformed or lies in another band is replaced by the
    // band's default, which is saved. m_recordLock held.
    vparam_memo_t checkedBandstackSlot(int band, const QSqlRecord* row);
    vparam_memo_t defaultBandstackItem(int band) const;
    void saveBandstackItem(int band, vparam_memo_t slot);
    // A slot whose two VFOs are `vfo`, without name or flags.
    void saveBandstackVfo(int band, const vparam_vfo_t& vfo);
    // Saves the front VFO's band slot: every call, or (profile) only once the
    // front VFO has left the band, with the settings it last had there.
    void updateBandstack();
    void setBandstackIndex(int band);
    void modifyBandstackIndex(int direction);
    ItemMap getBandStackItem(int band);
    void bandstackToWparam(vparam_memo_t& slot);
    static void fromToMemoryFlags(vparam_memo_t& slot, bool parse);
    static QString toConfigFile(const QString& text);
    static QString scratchFilePath();   // "<application directory>/.tmp_cfg_file"

    // ----- Work-parameter file ("<application directory>/.config/bs.config") -
    static QString workParamsPath();
    static void saveWorkParams(const QString& group, const vparam_bsitem_t& pair);
    static void recallWorkParams(const QString& group, vparam_bsitem_t& pair);

    // ----- Antenna-tuner memory (table "atunetwork", 50 kHz points) ---------
    static QString atuTableName();
    static int atuSaveStep();
    static QString atuSavePoint(int freq);
    void createAtuTable();
    void saveAtuNetworkInfo(int freq, const vnnamespace::vatu_network_t* network);
    vnnamespace::vatu_network_t atuNetworkInfo(int freq);

    // ----- Text entries (table "file_table") and devices (table "btdevice") -
    void createTextTable();
    // False when a statement failed (logged with its cause).
    bool addText(const QString& name, const QString& text);
    QString textFile(const QString& name);
    void createNetworkTable();
    void addBtDevice(QString address, QString hostName, QString selected);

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
    // "mfk_key", work-parameter file. False at the first failed statement,
    // which fails the write-back.
    bool syncRecords(const ItemMap& vfoa, const ItemMap& vfob, const ItemMap& wparam);

    // Twin filters (m_mutex held by the callers of the *Locked helpers).
    void buildTwinFilters();
    void loadTwinFilters();
    void checkFilterParams(vnnamespace::vtwinfilter_t& filter, const QString& key, const QString& defaultText,
                           int index);
    vnnamespace::vtwinfilter_t* selectedFilterLocked(int family);
    const vnnamespace::vtwinfilter_t* selectedFilterLocked(int family) const;
    int frontFamilyLocked() const;

    // Record statements in one transaction on this thread's connection;
    // false when none could be begun (the statements then run one by one).
    static bool beginRecords(QSqlDatabase& db);
    static void commitRecords(QSqlDatabase& db, bool began);
    // Whether the connection is inside a transaction. SQLite ends one on
    // its own when a statement or the COMMIT meets a full disk or an I/O
    // error, undoing everything in it.
    static bool transactionOpen(const QSqlDatabase& db);
    // Rolls back a failed transaction when SQLite has not already done so
    // (a ROLLBACK then would only log a misleading "no transaction").
    static void rollBackFailed(QSqlDatabase& db);
    // Statement text and bound values, for the log.
    static QString statementText(const QSqlQuery& q);
    // Channel and slot rows share one layout: inserts or updates the row of
    // `key`. Returns WriteLookupFailed, WriteFailed, WriteUpdated or
    // WriteInserted; failures are logged.
    enum MemoRowResult { WriteLookupFailed = -1, WriteFailed = 0, WriteUpdated = 1, WriteInserted = 2 };
    int writeMemoRow(const QString& table, const QString& key, const vparam_memo_t& memo);
    // Whether writing (or erasing) channel `key` must be refused now: memory
    // mode, a transmission kept, and the write would change the channel on
    // the air. m_recordLock held.
    bool refusesChannelWrite(const QString& key, bool erase);
    void applySlotLocked(const vparam_memo_t& slot);
    static bool vfoFieldsValid(const vparam_vfo_t& vfo);

    // The front VFO's slot and values as updateBandstack last saw them
    // (slot -1: not yet seen); m_recordLock held.
    int m_lastSeenSlot = -1;
    vparam_vfo_t m_lastSeenVfo;
    // Saves the front VFO (and the profile's work parameters) into the slot
    // of its band. m_recordLock held.
    void saveFrontSlot();

    QList<vnnamespace::vtwinfilter_t> twinFilters[5];   // SSB, CW, AM, NFM, WFM
    qint32 filterGroupIndex[5] = {0, 0, 0, 0, 0};
    QStringList m_chList;                 // stored channel keys, ascending
    QString m_currentChKey;
    vparam_memo_t m_currentCh;
    // The VFO values to return to from memory mode (as saveLogicVfo stored
    // them), and the write-back's copy of them.
    vparam_vfo_t m_logicVfo[2];
    vparam_vfo_t m_syncLogicVfo[2];
    bool m_syncMemoMode = false;
    // Serialises the records' multi-statement sequences between threads.
    // Take it (with vnnamespace::VLocker) before m_mutex, never while holding
    // m_mutex, and never inside the write-back's transaction.
    mutable QRecursiveMutex m_recordLock;

    // ===== End of records ==================================================

protected:
    // Guards the item maps, the records' state and every compound member.
    // Lock it with vnnamespace::VLocker so ThreadSanitizer sees the ordering.
    mutable QRecursiveMutex m_mutex;

    // The map of a group ("vfoa", "vfob", else "wparam"); m_mutex held.
    ItemMap& groupMap(const QString& group);
    const ItemMap& groupMap(const QString& group) const;
    // Resolves (group, name) to the map's group and the plain name by the
    // profile's key forms; empty when an exact look-up names no group.
    // m_mutex held.
    QString resolveKey(const QString& group, const QString& name, QString* plain) const;
    // A copy of the item, or what a missing one reads as; m_mutex held.
    vnnamespace::vparam_item_t findItemLocked(const QString& group, const QString& plain) const;
    // Logs a failed statement: "Query failed," statement, error.
    static void logQueryFailed(const QSqlQuery& q);
    // Executes a prepared statement; logs "Query failed," on failure.
    static bool execLogged(QSqlQuery& q);

private:
    void construct();
    void openDatabase();
    QString frontGroupLocked() const;
    // Merges one group of the parameter table into its database table, with
    // the same rules as addNewData but one read of the table and each
    // statement prepared once.
    void mergeTable(QSqlDatabase& db, const QString& table, const QList<QStringList>& entries);
    // The rows of an executed "SELECT * FROM <table>" by pname, the six
    // columns as text.
    static QHash<QString, QStringList> collectRows(QSqlQuery& q);

    const VStoreProfile m_profile;
    QSqlDatabase database;                 // the constructing thread's connection
    ItemMap wparamItems;
    ItemMap vfoaItems;
    ItemMap vfobItems;

    QString m_databasePath;
    QString m_tablePath;
    QString m_damagedCopy;                 // set once by the constructor
    QString m_connectionName;
    QThread* m_ownerThread = nullptr;
    QMap<QString, QStringList> m_tableKeys;  // keys of the parameter table, by group
    quint64 m_storeId = 0;
    mutable QMutex m_connMutex;            // guards m_threadConnections
    mutable QStringList m_threadConnections;
    QMutex m_syncMutex;                    // one write-back at a time
    std::atomic<bool> m_writeBackFailing{false};   // the last write-back failed

    bool writeBackAll();
};
