/*
 * Copies a fixed list of store parameters to the board as posts. mirror() compares each value with
 * the one noted in remoteItems, while catchUp() compares it with what the link last sent. Both
 * resolve a key to a Source, read the store through one snapshot per pass and note the store's
 * value in item.last, so what catchUp() has dealt with is not posted again by the next mirror(). A
 * pending remoteForce is used up by whichever of the two runs first. The items, mirroredKeys() and
 * mirroredSources() match by index, so their order has to stay the same.
 */
#include "vparammirror.h"

#include "basecommiic.h"
#include "vparamadmin.h"
#include "vparamsnapshot.h"
#include "vscaled.h"
#include "vthreadcheck.h"

#include <limits>

namespace {

// Both prefixes are five characters long, and sourceOf() cuts them off with mid(5); a prefix of
// another length needs that number changed too.
const QString kVfoaPrefix = QStringLiteral("vfoa:");
const QString kVfobPrefix = QStringLiteral("vfob:");

// Matches the points only: the switches such as "rxeq_en" have no "_p" part and so start at -1
// like the plain items.
bool isEqualiserPoint(const QString& key)
{
    return (key.startsWith(QLatin1String("rxeq_p")) || key.startsWith(QLatin1String("rxeqwfm_p"))
            || key.startsWith(QLatin1String("miceq_p")));
}

// A mirrored key resolved once: where its value is read and how it goes out.
struct Source
{
    VParamSnapshot::Key item;
    bool vfo = false;      // a VFO item: "vi" goes out in front of it
    bool tenths = false;   // "kr", "txpwr"
};

// "vfoa:freq" gives the group Vfoa, the name "freq" and the vfo flag; "txpwr" gives the name
// "txpwr" and the tenths flag. A VFO key returns early, so it never goes out in tenths.
Source sourceOf(const QString& key)
{
    Source source;
    source.vfo = key.contains(kVfoaPrefix) || key.contains(kVfobPrefix);
    if (source.vfo) {
        source.item.group = key.contains(kVfoaPrefix) ? VParamSnapshot::Vfoa : VParamSnapshot::Vfob;
        source.item.name = key.mid(5).toLower();
        return source;
    }
    // The group is left at the key type's default, which has to be the wparam group for these
    // plain names.
    source.item.name = key.toLower();
    source.tenths = key == QLatin1String("kr") || key == QLatin1String("txpwr");
    return source;
}

// The mirrored keys' sources, in the order of mirroredKeys().
const QVector<Source>& mirroredSources()
{
    // Built on the first call and kept from then on, so the reference handed out stays valid
    // between passes.
    static const QVector<Source> sources = [] {
        QVector<Source> s;
        for (const QString& key : VParamMirror::mirroredKeys())
            s.append(sourceOf(key));
        return s;
    }();
    return sources;
}

// On false the caller must not use *value: the tenths path leaves it untouched, but the plain path
// may already have overwritten it.
bool readSource(const VParamSnapshot& store, const Source& source, qint32* value)
{
    bool ok = false;
    const QVariant v = store.value(source.item);
    if (source.tenths) {
        // Tenths, to the nearest: a truncated 3.2 * 10 would reach the board as 31.
        const double d = v.toDouble(&ok);
        if (!ok)
            return false;
        // Kept in 64 bits until the range is checked: 300000000.0 gives 3000000000 tenths, more
        // than a qint32 holds, and is refused instead of wrapping.
        const qint64 t = VScaled::tenths(d);
        if (t < std::numeric_limits<qint32>::min() || t > std::numeric_limits<qint32>::max())
            return false;
        *value = qint32(t);
        return true;
    }
    *value = v.toInt(&ok);
    return ok;
}

} // namespace

// The items are laid out in the order of mirroredKeys(), which lets both passes find a source by
// index.
VParamMirror::VParamMirror(QObject* parent) : QObject(parent)
{
    const QStringList& keys = mirroredKeys();
    remoteItems.reserve(keys.size());
    for (const QString& key : keys)
        remoteItems.append(remote_item_t{key, startValue(key)});
}

const QStringList& VParamMirror::mirroredKeys()
{
    // A key added here is mirrored without further lists, as the items and the sources are both
    // built from this one. One that must go out in tenths also has to be named in sourceOf().
    static const QStringList keys = {
        QStringLiteral("vfoa:freq"), QStringLiteral("vfoa:agc"), QStringLiteral("vfoa:att"),
        QStringLiteral("vfoa:pre"), QStringLiteral("vfoa:mode"), QStringLiteral("vfob:freq"),
        QStringLiteral("vfob:agc"), QStringLiteral("vfob:att"), QStringLiteral("vfob:pre"),
        QStringLiteral("vfob:mode"), QStringLiteral("sple"), QStringLiteral("atue"),
        QStringLiteral("rxvol"), QStringLiteral("rfg"), QStringLiteral("txpwr"),
        QStringLiteral("ling"), QStringLiteral("loutg"), QStringLiteral("imicg"),
        QStringLiteral("hmicg"), QStringLiteral("micsel"), QStringLiteral("pttmode"),
        QStringLiteral("chge"), QStringLiteral("spmode"), QStringLiteral("sqlthr"),
        QStringLiteral("sqlthr_fm"), QStringLiteral("voxg"), QStringLiteral("voxag"),
        QStringLiteral("voxdly"), QStringLiteral("voxe"), QStringLiteral("nrthr"),
        QStringLiteral("nbw"), QStringLiteral("nbthr"), QStringLiteral("nre"),
        QStringLiteral("nbe"), QStringLiteral("dnfcnt"), QStringLiteral("dnfwidth"),
        QStringLiteral("dnfe"), QStringLiteral("cmplevel"), QStringLiteral("cmpe"),
        QStringLiteral("agcknee"), QStringLiteral("agcslope"), QStringLiteral("agchang"),
        QStringLiteral("monilevel"), QStringLiteral("ks"), QStringLiteral("km"),
        QStringLiteral("kimb"), QStringLiteral("cwtone"), QStringLiteral("cwvol"),
        QStringLiteral("cwtrain"), QStringLiteral("cwdecoder"), QStringLiteral("cwdecthresh"),
        QStringLiteral("qsktime"), QStringLiteral("kr"), QStringLiteral("bias_drive"),
        QStringLiteral("bias_final"), QStringLiteral("rit"), QStringLiteral("xit"),
        QStringLiteral("fftdec"), QStringLiteral("fft_zoom_cw"), QStringLiteral("rxeq_p1"),
        QStringLiteral("rxeq_p2"), QStringLiteral("rxeq_p3"), QStringLiteral("rxeq_p4"),
        QStringLiteral("rxeq_p5"), QStringLiteral("rxeqwfm_p1"), QStringLiteral("rxeqwfm_p2"),
        QStringLiteral("rxeqwfm_p3"), QStringLiteral("rxeqwfm_p4"), QStringLiteral("rxeqwfm_p5"),
        QStringLiteral("miceq_p1"), QStringLiteral("miceq_p2"), QStringLiteral("miceq_p3"),
        QStringLiteral("miceq_p4"), QStringLiteral("miceq_p5"), QStringLiteral("rxeq_en"),
        QStringLiteral("rxeqwfm_en"), QStringLiteral("miceq_en"),
    };
    return keys;
}

qint32 VParamMirror::startValue(const QString& key)
{
    // An equaliser point can really stand at -1; starting it there would make an unforced step
    // take that value as already posted.
    return isEqualiserPoint(key) ? -99 : -1;
}

bool VParamMirror::readValue(const VParamAdmin& store, const QString& key, qint32* value)
{
    // Takes a snapshot for this single read; a pass over the whole list shares one instead.
    return readSource(VParamSnapshot(store), sourceOf(key), value);
}

int VParamMirror::mirror(const VParamAdmin& store)
{
    VThreadCheck::checkObject(this, "VParamMirror::mirror");
    static const VParamSnapshot::Key vi{VParamSnapshot::Wparam, QStringLiteral("vi")};
    const QStringList& keys = mirroredKeys();
    const QVector<Source>& sources = mirroredSources();
    // One look at the store for the whole pass.
    const VParamSnapshot snapshot(store);
    const bool forced = remoteForce;
    bool viPending = forced;
    int posts = 0;
    for (int i = 0; i < remoteItems.size(); ++i) {
        remote_item_t& item = remoteItems[i];
        // The list is built from mirroredKeys(); an item put there otherwise
        // is resolved on the spot.
        const bool listed = i < keys.size() && item.key == keys.at(i);
        // Has to outlive the next statement, because source refers to it when the item is not the
        // listed one.
        Source other;
        const Source& source = listed ? sources.at(i) : (other = sourceOf(item.key));
        // Stays set when the VFO item itself is unchanged, so the next item posted, even a plain
        // one, gets "vi" in front. With only "rxvol" changed, the step makes two posts: "vi", then
        // "rxvol".
        if (source.vfo)
            viPending = true;
        qint32 value = 0;
        if (!readSource(snapshot, source, &value))
            continue;   // tried again on the next step
        if (!forced && value == item.last)
            continue;
        if (viPending) {
            emit sig_postParamItem(QStringLiteral("vi"), snapshot.value(vi));
            ++posts;
        }
        item.last = value;
        emit sig_postParamItem(item.key, QVariant(int(value)));
        ++posts;
        viPending = false;
    }
    if (forced)
        remoteForce = false;
    return posts;
}

// item.last takes the store's value even where the keeper's own value is posted. With 14270000 in
// the store and 14200000 in `own` for "vfoa:freq", the board is sent 14200000 while last becomes
// 14270000, so an unforced mirror() does not undo the keeper's value until the store changes.
int VParamMirror::catchUp(const VParamAdmin& store, const BaseCommIIC& route, const OwnValues& own)
{
    VThreadCheck::checkObject(this, "VParamMirror::catchUp");
    static const QString viKey = QStringLiteral("vi");
    const QStringList& keys = mirroredKeys();
    const QVector<Source>& sources = mirroredSources();
    const VParamSnapshot snapshot(store);
    // A forced step still owed (the board reported ready) goes out here.
    const bool forced = remoteForce;
    remoteForce = false;
    auto onBoard = [&route](const QString& key, qint32 value) {
        quint32 sent = 0;
        // The link's record is unsigned, so a negative value is compared by its 32-bit pattern: -1
        // matches 4294967295. When there is no record, the value counts as not on the board and is
        // posted.
        return route.lastSent(key, &sent) && sent == quint32(value);
    };
    // Gathered first and posted after the loop, since the selection has to go out ahead of them
    // all.
    QVector<QPair<QString, qint32>> due;
    QVector<QPair<QString, qint32>> owned;
    for (int i = 0; i < remoteItems.size(); ++i) {
        remote_item_t& item = remoteItems[i];
        const bool listed = i < keys.size() && item.key == keys.at(i);
        Source other;
        const Source& source = listed ? sources.at(i) : (other = sourceOf(item.key));
        qint32 value = 0;
        if (!readSource(snapshot, source, &value))
            continue;
        // The step need not post it again: it went out here, or is on the
        // board already.
        item.last = value;
        const qint32 want = own.value(item.key, value);
        if (!forced && onBoard(item.key, want))
            continue;
        // A keeper's own value goes behind what the store took.
        if (own.contains(item.key))
            owned.append(qMakePair(item.key, want));
        else
            due.append(qMakePair(item.key, want));
    }
    bool ok = false;
    const qint32 front = snapshot.value(VParamSnapshot::Wparam, viKey).toInt(&ok);
    int posts = 0;
    // The selection first, when the board was sent another: it keys on the
    // VFO in front.
    if (ok && !onBoard(viKey, front)) {
        emit sig_postParamItem(viKey, QVariant(int(front)));
        ++posts;
    }
    due += owned;
    for (const auto& item : qAsConst(due)) {
        emit sig_postParamItem(item.first, QVariant(int(item.second)));
        ++posts;
    }
    return posts;
}
