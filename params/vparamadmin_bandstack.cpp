// Band stacks of the parameter store (table "bandstack", one slot per band
// of the band plan: the last setting used there) and the work-parameter file
// with one VFO pair per receiver.
#include "vparamadmin.h"

#include "vlogcategories.h"
#include "vpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QSqlError>
#include <QSqlRecord>

namespace {

// The scratch file is one file for every store and thread.
QMutex& scratchMutex()
{
    // A function-local static is built on first use, and C++ makes that initialisation
    // thread-safe, so no start-up order has to be kept.
    static QMutex m;
    return m;
}

// Guards the work-parameter file apart from the scratch file, so using one does not wait for the
// other.
QMutex& workFileMutex()
{
    static QMutex m;
    return m;
}

// Ties a key name to a slot field and its allowed range. Writing the flags text, parsing it and
// copying to "wparam" all loop over the table of these, so a new row extends all three;
// saveFrontSlot fills the same fields by hand and needs its own line.
struct FlagValue
{
    const char* name;
    qint32 vparam_memo_t::*field;
    int min;
    int max;
};

// The four values of a slot's flags text and the ranges of their items.
const FlagValue kFlagValues[] = {
    {"sqlthr", &vparam_memo_t::sqlthr, 0, 100},
    {"sqlthr_fm", &vparam_memo_t::sqlthr_fm, 0, 100},
    {"fftref", &vparam_memo_t::fftref, -10, 10},
    {"wfref", &vparam_memo_t::wfref, -20, 20},
};

// The caller must hold scratchMutex, as both callers do. Truncating keeps the tail of a longer
// earlier text from surviving behind a shorter one, and a short write counts as failure. The text
// is stored as Latin-1, so characters outside that set are not kept.
bool writeScratch(const QString& text)
{
    const QString path = VParamAdmin::scratchFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(logSystem) << "[ERR] Can't create temp file!";
        return false;
    }
    const QByteArray bytes = text.toLatin1();
    const bool ok = f.write(bytes) == bytes.size();
    f.close();
    if (!ok)
        qCWarning(logSystem) << "[ERR] Can't create temp file!";
    return ok;
}

// Describes one stored VFO value. The limits are 64 bits wide so that a number too large for the
// 32-bit field is compared before it is narrowed, instead of wrapping into the allowed range. The
// fallback is stored unchecked and must fit the field.
struct VfoKey
{
    const char* name;
    qint32 vparam_vfo_t::*field;
    qint64 fallback;
    qint64 min;
    qint64 max;
};

// The eight keys of one VFO in the work-parameter file, in file order, with
// the value a missing or unusable key recalls as.
const VfoKey kVfoKeys[] = {
    {"freq", &vparam_vfo_t::freq, 14270000, 1, VParamAdmin::PX24_FrequencyMax},
    {"mode", &vparam_vfo_t::mode, 2, 0, 9},
    {"agc", &vparam_vfo_t::agc, 3, 0, 3},
    {"att", &vparam_vfo_t::att, 0, 0, 1},
    {"pre", &vparam_vfo_t::pre, 0, 0, 1},
    {"sql", &vparam_vfo_t::sql, 0, 0, 100},
    {"sql_wfm", &vparam_vfo_t::sql_wfm, 0, 0, 100},
    {"rfg", &vparam_vfo_t::rfg, 0, 0, 100},
};

// QSettings reads an unquoted "1,5" as a list of two strings. Joined again it fails the number
// conversion, so the callers report it as a bad value.
QString settingText(const QVariant& v)
{
    // A value with a comma reads back as a list; judge its whole text.
    return v.userType() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
}

// Writes the eight values into the group the caller has opened, under names such as "vfoa_freq".
// Nothing is checked against the ranges here; that happens on recall.
void saveVfoItem(QSettings& file, const QString& prefix, const vparam_vfo_t& vfo)
{
    for (const VfoKey& k : kVfoKeys)
        file.setValue(prefix + QLatin1String(k.name), int(vfo.*k.field));
}

// Sets all eight fields whatever the file holds. A missing key takes its fallback silently, while
// an unusable one is logged first: "vfoa_mode" stored as 12 lies outside 0 to 9, so mode becomes
// 2.
void recallVfoItem(const QSettings& file, const QString& prefix, vparam_vfo_t& vfo)
{
    for (const VfoKey& k : kVfoKeys) {
        const QString key = prefix + QLatin1String(k.name);
        qint64 value = k.fallback;
        if (file.contains(key)) {
            bool ok = false;
            const qint64 v = settingText(file.value(key)).trimmed().toLongLong(&ok, 10);
            if (ok && v >= k.min && v <= k.max)
                value = v;
            else
                qCWarning(logSystem) << "[ERR] bad work parameter," << file.group() << key << file.value(key);
        }
        vfo.*k.field = qint32(value);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Slots
// ---------------------------------------------------------------------------

void VParamAdmin::createBandstackTable()
{
    // The table has to exist before the pass below, which reads it and gives each band of the plan
    // a usable row.
    createChTable(QStringLiteral("bandstack"));
    // The slot functions called below take this lock again, so it must allow re-entry by the same
    // thread.
    vnnamespace::VLocker records(&m_recordLock);
    QSqlDatabase db = threadDatabase();
    const bool began = beginRecords(db);
    // Every slot with one read of the table rather than one per band.
    QSqlQuery q(db);
    // Each row is visited once and copied into the hash, so the driver need not keep earlier rows
    // for stepping back.
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT * FROM bandstack"))) {
        QHash<QString, QSqlRecord> rows;
        while (q.next()) {
            const QSqlRecord row = q.record();
            rows.insert(row.value(QStringLiteral("ch")).toString(), row);
        }
        // The read is closed before the loop, because checkedBandstackSlot may write to the same
        // table over this connection.
        q.finish();
        for (int i = 0; i < bandPlan.bandCount(); ++i) {
            const auto row = rows.constFind(chNumToString(i));
            if (!checkedBandstackSlot(i, row == rows.constEnd() ? nullptr : &*row).valid)
                saveBandstackItem(i, defaultBandstackItem(i));
        }
    } else {
        qCWarning(logSystem) << "[ERR] Query failed," << statementText(q) << q.lastError().text();
        // When the single read fails, each band is tried with a query of its own.
        for (int i = 0; i < bandPlan.bandCount(); ++i) {
            if (!bandstackItem(i, true).valid)
                saveBandstackItem(i, defaultBandstackItem(i));
        }
    }
    commitRecords(db, began);
}

// Reads the slot of one band and leaves the judgement to checkedBandstackSlot, so this call can
// also write: a missing or unusable row is replaced in the table by the band's default. A band
// outside the plan gets a default-constructed slot and nothing is stored.
vparam_memo_t VParamAdmin::bandstackItem(int band, bool create)
{
    Q_UNUSED(create)
    // Only the plan's bands have slots; anything else would write rows no
    // band ever reads.
    if (band < 0 || band >= bandPlan.bandCount()) {
        qCWarning(logSystem) << "[ERR] no band" << band;
        return defaultBandstackItem(band);
    }
    vnnamespace::VLocker records(&m_recordLock);
    QSqlRecord row;
    bool found = false;
    {
        // The inner block destroys the query before checkedBandstackSlot may write to the table;
        // the record copied out of it stays usable.
        QSqlQuery q(threadDatabase());
        q.prepare(QStringLiteral("SELECT * FROM bandstack WHERE ch=?"));
        q.addBindValue(chNumToString(band));
        if (!q.exec()) {
            qCWarning(logSystem) << "[ERR] Query failed," << statementText(q) << q.lastError().text();
        } else if (q.next()) {
            row = q.record();
            found = true;
        }
    }
    return checkedBandstackSlot(band, found ? &row : nullptr);
}

// Turns a row into a usable slot; a null row means the band has none. Where slots carry work
// parameters, the VFO A frequency must also lie within the band's edges, so a slot holding
// 14270000 is refused for a band that ends below it. Whatever is refused is replaced by the band's
// default, both in the table and in the result.
vparam_memo_t VParamAdmin::checkedBandstackSlot(int band, const QSqlRecord* row)
{
    if (row) {
        vparam_memo_t slot = sqlrecordToMemoItem(*row);
        // Slots of the VFO values alone are taken as stored.
        if (slot.valid && !m_profile.slotsCarryWorkParams)
            return slot;
        if (slot.valid) {
            // Fills the four work-parameter fields from the flags text, so the slot returned below
            // already carries them.
            fromToMemoryFlags(slot, true);
            if (bandPlan.bandItem(band).edge.contains(slot.vfoa.freq))
                return slot;
            qCWarning(logSystem).noquote()
                << QString::asprintf("[ERR] Bandindex mismatch, set = %d, bandIndex(%d) = %d", band,
                                     slot.vfoa.freq, bandPlan.bandIndex(slot.vfoa.freq));
        } else {
            qCWarning(logSystem) << "[ERR] malformed bandstack row," << chNumToString(band);
        }
    }
    qCDebug(logSystem) << "[DEBUG] Wrong bandstack item, use default value";
    const vparam_memo_t slot = defaultBandstackItem(band);
    saveBandstackItem(band, slot);
    return slot;
}

vparam_memo_t VParamAdmin::defaultBandstackItem(int band) const
{
    vparam_memo_t slot;
    if (band < 0 || band >= bandPlan.bandCount())
        return slot;
    const VBandDefault& d = bandPlan.bandItem(band).defaultSetting;
    // The mask keeps the low 32 bits, the width of the slot's frequency field.
    slot.vfoa.freq = qint32(d.freq & 0xffffffff);
    slot.vfoa.mode = d.mode;
    slot.vfoa.agc = d.agc;
    slot.vfoa.att = d.att;
    slot.vfoa.pre = d.pre;
    // Both VFOs of a default slot start with the same settings.
    slot.vfob = slot.vfoa;
    slot.valid = 1;
    return slot;
}

// Takes the slot by value because its flags text is rebuilt here; the caller's copy stays
// unchanged. Where slots carry work parameters, the four number fields decide what is stored and
// any flags text passed in is discarded.
void VParamAdmin::saveBandstackItem(int band, vparam_memo_t slot)
{
    vnnamespace::VLocker records(&m_recordLock);
    if (m_profile.slotsCarryWorkParams)
        fromToMemoryFlags(slot, false);
    writeMemoRow(QStringLiteral("bandstack"), chNumToString(band), slot);
}

void VParamAdmin::saveBandstackVfo(int band, const vparam_vfo_t& vfo)
{
    vparam_memo_t slot;
    slot.vfoa = vfo;
    slot.vfob = vfo;
    slot.valid = 1;
    saveBandstackItem(band, slot);
}

// Stores band settings in one of two ways. Without saveSlotOnLeave the front VFO is saved on each
// call. With it, a slot is written only when the band changes: if slot 5 was last seen and the VFO
// is now in band 6, slot 5 receives the settings remembered from the previous call.
void VParamAdmin::updateBandstack()
{
    vnnamespace::VLocker records(&m_recordLock);
    if (!m_profile.saveSlotOnLeave) {
        saveFrontSlot();
        return;
    }
    vparam_vfo_t vfo;
    {
        // Copies the front VFO under m_mutex and releases it before any database work. Where both
        // locks are needed, the record lock is taken first and m_mutex second; the reverse order
        // could deadlock.
        vnnamespace::VLocker lock(&m_mutex);
        vfo = logicVfoToMemo(groupMap(vfoFrontGroup()));
    }
    // A negative m_lastSeenSlot names no slot that could be saved, so the first call after it only
    // remembers the current state.
    const int band = bandPlan.bandIndex(vfo.freq);
    // The settings the front VFO last had in the band it has just left.
    if (band != m_lastSeenSlot && m_lastSeenSlot >= 0) {
        qCDebug(logSystem) << "UpdateBandStack left slot" << m_lastSeenSlot << "for" << band;
        saveBandstackVfo(m_lastSeenSlot, m_lastSeenVfo);
    }
    // Updated even when the band is unchanged, so that tuning within a band is what gets stored
    // once the band is left.
    m_lastSeenSlot = band;
    m_lastSeenVfo = vfo;
}

// Saves the front VFO's current settings to the slot of the band its frequency lies in. That band
// is worked out from the frequency, not passed in, so this must run before a recall overwrites the
// front VFO.
void VParamAdmin::saveFrontSlot()
{
    vparam_memo_t slot;
    {
        // The VFO and the "wparam" values are read under one lock, so they belong to the same
        // moment; the database write follows after its release.
        vnnamespace::VLocker lock(&m_mutex);
        slot.vfoa = logicVfoToMemo(groupMap(vfoFrontGroup()));
        if (m_profile.slotsCarryWorkParams) {
            const ItemMap& w = groupMap(QStringLiteral("wparam"));
            slot.fftref = w.value(QStringLiteral("fftref")).value.toInt();
            slot.sqlthr = w.value(QStringLiteral("sqlthr")).value.toInt();
            slot.sqlthr_fm = w.value(QStringLiteral("sqlthr_fm")).value.toInt();
            slot.wfref = w.value(QStringLiteral("wfref")).value.toInt();
        }
    }
    // The slot holds the front VFO's settings in both halves; the other VFO is not stored.
    slot.vfob = slot.vfoa;
    slot.valid = 1;
    const int band = bandPlan.bandIndex(slot.vfoa.freq);
    qCDebug(logSystem) << "[DEBUG] UpdateBandStack front vfo freq =" << slot.vfoa.freq << band;
    saveBandstackItem(band, slot);
}

// Makes a slot the current front VFO setting. The caller must hold m_mutex, and both callers also
// hold the record lock, under which the last-seen fields are used.
void VParamAdmin::applySlotLocked(const vparam_memo_t& slot)
{
    // A reference into the parameter groups, so the assignment below changes the live values. The
    // old map is passed along as the base for the new one.
    ItemMap& front = groupMap(vfoFrontGroup());
    front = memoToLogicVfo(slot.vfoa, front);
    if (m_profile.slotsCarryWorkParams) {
        // bandstackToWparam takes a non-const reference, hence the copy of the const slot. It also
        // locks m_mutex again, which therefore has to allow re-entry.
        vparam_memo_t copy = slot;
        bandstackToWparam(copy);
    }
    // The slot left was saved by the recall: the next updateBandstack starts
    // from the recalled one rather than saving older values over it.
    m_lastSeenSlot = bandPlan.bandIndex(slot.vfoa.freq);
    m_lastSeenVfo = slot.vfoa;
}

// Recalls a band by index after saving the one in use. It does nothing outside VfoMode or while
// airGuard refuses the change. An index past either end wraps round: with 11 bands, 11 recalls
// band 0 and -1 recalls band 10.
void VParamAdmin::setBandstackIndex(int band)
{
    vnnamespace::VLocker records(&m_recordLock);
    if (vm() != VfoMode || airGuard.refusesChange("band"))
        return;
    // Where slots are saved on leaving, recalling the slot in use leaves
    // nothing and saves nothing.
    if (m_profile.saveSlotOnLeave && band == bandIndex())
        return;
    // Must come before the recall, which replaces the front VFO values this reads.
    saveFrontSlot();
    const int n = bandPlan.bandCount();
    if (band < 0)
        band = n - 1;
    else if (band >= n)
        band = 0;
    // Read before m_mutex is taken, so threads waiting for parameters are not held up by the
    // database.
    const vparam_memo_t slot = bandstackItem(band);
    if (!slot.valid)
        return;
    vnnamespace::VLocker lock(&m_mutex);
    // Asked again where the slot is applied: a transmission kept since the
    // first answer gets none of it (the slot is written past the items'
    // own guard).
    if (airGuard.refusesChange("band"))
        return;
    applySlotLocked(slot);
}

// Steps to the next band up or down, by the sign of direction only, and recalls its slot. Saving
// first and asking airGuard twice follow the same order as in setBandstackIndex.
void VParamAdmin::modifyBandstackIndex(int direction)
{
    vnnamespace::VLocker records(&m_recordLock);
    if (direction == 0 || vm() != VfoMode || airGuard.refusesChange("band"))
        return;
    saveFrontSlot();
    int n = bandPlan.bandCount();
    // Without the wide-band receiver only the radio's own bands take part.
    if (widebandReceiverState.load() == 0 && n > m_profile.bandsWithoutReceiver)
        n = m_profile.bandsWithoutReceiver;
    int i = bandIndex();
    const int step = direction > 0 ? 1 : -1;
    const bool allBands = paramItem(QStringLiteral("wparam"), QStringLiteral("bsmode")).value.toInt() != 0;
    // At most n steps, so the search ends even if no band qualifies. With n = 10, going up from 9
    // gives 10, which wraps to 0. A start beyond n, possible when the radio's own bands alone take
    // part, is also brought into range by the wrap. Unless bsmode is nonzero, bands without
    // hamBand are passed over.
    for (int k = 0; k < n; ++k) {
        i += step;
        if (i < 0)
            i = n - 1;
        else if (i >= n)
            i = 0;
        if (allBands || bandPlan.bandItem(i).hamBand)
            break;
    }
    const vparam_memo_t slot = bandstackItem(i);
    if (!slot.valid)
        return;
    vnnamespace::VLocker lock(&m_mutex);
    if (airGuard.refusesChange("band"))
        return;
    applySlotLocked(slot);
}

// Shows what the front VFO would hold after recalling a band, without applying it: the slot is
// merged into a copy of the front group. The slot is fetched before m_mutex is taken, which keeps
// the lock order.
VParamAdmin::ItemMap VParamAdmin::getBandStackItem(int band)
{
    const vparam_memo_t slot = bandstackItem(band);
    ItemMap front;
    {
        vnnamespace::VLocker lock(&m_mutex);
        front = groupMap(vfoFrontGroup());
    }
    if (!slot.valid)
        return front;
    return memoToLogicVfo(slot.vfoa, front);
}

void VParamAdmin::bandstackToWparam(vparam_memo_t& slot)
{
    const QString wparam = QStringLiteral("wparam");
    {
        // Covers all four items, so a thread reading them under m_mutex does not see values of two
        // different slots mixed.
        vnnamespace::VLocker lock(&m_mutex);
        for (const FlagValue& v : kFlagValues)
            setParamItem(wparam, QLatin1String(v.name), QVariant(int(slot.*v.field)));
    }
    qCDebug(logSystem) << "[DEBUG] Update wparam from bandstack" << slot.sqlthr << slot.sqlthr_fm << slot.fftref
                       << slot.wfref;
}

// Converts between the four number fields and the flags text. Writing gives a "[wparam]" line
// followed by lines such as "sqlthr=20". Parsing sends the text through the scratch file, because
// QSettings reads from a file.
void VParamAdmin::fromToMemoryFlags(vparam_memo_t& slot, bool parse)
{
    if (!parse) {
        slot.flags = QStringLiteral("[wparam]\n");
        for (const FlagValue& v : kFlagValues)
            slot.flags += QStringLiteral("%1=%2\n").arg(QLatin1String(v.name)).arg(slot.*v.field);
        qCDebug(logSystem) << "[DEBUG] Save bandstack parameters: " << slot.vfoa.freq << slot.vfob.freq
                           << slot.flags << slot.sqlthr << slot.sqlthr_fm << slot.fftref << slot.wfref;
        return;
    }

    // Declared before the QSettings object and so released after it: the scratch file cannot be
    // rewritten by another thread while it is being read. If the file cannot be written, the
    // fields keep the values they had.
    vnnamespace::VLocker lock(&scratchMutex());
    if (!writeScratch(slot.flags))
        return;
    QSettings ini(scratchFilePath(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("wparam"));
    for (const FlagValue& v : kFlagValues) {
        const QString key = QLatin1String(v.name);
        // A missing key silently gives 0, and a bad one gives 0 with a warning: "sqlthr=150"
        // exceeds 100 and is recalled as 0. Every range in the table includes 0.
        int value = 0;
        if (ini.contains(key)) {
            bool ok = false;
            const int n = settingText(ini.value(key)).trimmed().toInt(&ok, 10);
            if (ok && n >= v.min && n <= v.max)
                value = n;
            else
                qCWarning(logSystem) << "[ERR] bad bandstack value," << key << ini.value(key);
        }
        slot.*v.field = value;
    }
    ini.endGroup();
    qCDebug(logSystem) << "[DEBUG] Recall bandstack parameters:" << slot.vfoa.freq << slot.vfob.freq << slot.flags
                       << slot.sqlthr << slot.sqlthr_fm << slot.fftref << slot.wfref;
}

// Returns the path of the shared scratch file, or a null string if writing failed. The lock ends
// with this call and the next scratch write replaces the content, so the file has to be read
// before then.
QString VParamAdmin::toConfigFile(const QString& text)
{
    vnnamespace::VLocker lock(&scratchMutex());
    return writeScratch(text) ? scratchFilePath() : QString();
}

QString VParamAdmin::scratchFilePath()
{
    return VPaths::appDir() + QStringLiteral("/.tmp_cfg_file");
}

// ---------------------------------------------------------------------------
// Work-parameter file
// ---------------------------------------------------------------------------

QString VParamAdmin::workParamsPath()
{
    return VPaths::appDir() + QStringLiteral("/.config/bs.config");
}

// Stores both VFOs under the given group and marks the group valid with a fixed 1; pair.valid is
// not consulted.
void VParamAdmin::saveWorkParams(const QString& group, const vparam_bsitem_t& pair)
{
    vnnamespace::VLocker lock(&workFileMutex());
    const QString path = workParamsPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(group);
    saveVfoItem(file, QStringLiteral("vfoa_"), pair.vfoa);
    saveVfoItem(file, QStringLiteral("vfob_"), pair.vfob);
    file.setValue(QStringLiteral("valid_flag"), 1);
    file.endGroup();
    // Writes the changes out while the lock is still held, and makes the status below reflect that
    // write.
    file.sync();
    if (file.status() != QSettings::NoError)
        qCWarning(logSystem) << "[ERR] Can't write" << path << file.status();
}

// Fills both VFOs in every case, so the result looks usable even when the group does not exist:
// freq 14270000, mode 2, agc 3 and the rest 0. pair.valid tells stored settings from these
// fallbacks.
void VParamAdmin::recallWorkParams(const QString& group, vparam_bsitem_t& pair)
{
    vnnamespace::VLocker lock(&workFileMutex());
    QSettings file(workParamsPath(), QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        qCWarning(logSystem) << "[ERR] Can't read" << workParamsPath() << file.status();
    file.beginGroup(group);
    recallVfoItem(file, QStringLiteral("vfoa_"), pair.vfoa);
    recallVfoItem(file, QStringLiteral("vfob_"), pair.vfob);
    bool ok = false;
    // A missing valid_flag yields empty text, which fails the conversion, so pair.valid becomes 0,
    // as it does for text that is not a number.
    const uint valid = settingText(file.value(QStringLiteral("valid_flag"))).trimmed().toUInt(&ok, 10);
    pair.valid = ok ? valid : 0;
    file.endGroup();
}
