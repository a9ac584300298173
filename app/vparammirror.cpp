/*
 * Keeps the board's copy of the parameters in step with the store. Each mirror() call walks
 * remoteItems in the order of mirroredKeys(), reads every value as a whole number and posts those
 * that differ from the one last posted. Setting remoteForce makes one call post every readable
 * item again. Each item's `last` carries the state from call to call.
 */
#include "vparammirror.h"

#include "vparamadmin.h"
#include "vscaled.h"

#include <limits>

namespace {

const QString kVfoaPrefix = QStringLiteral("vfoa:");
const QString kVfobPrefix = QStringLiteral("vfob:");

// The "_p" in the prefixes keeps the on/off keys such as "rxeq_en" out: only the numbered points
// match.
bool isEqualiserPoint(const QString& key)
{
    return (key.startsWith(QLatin1String("rxeq_p")) || key.startsWith(QLatin1String("rxeqwfm_p"))
            || key.startsWith(QLatin1String("miceq_p")));
}

} // namespace

VParamMirror::VParamMirror(QObject* parent) : QObject(parent)
{
    const QStringList& keys = mirroredKeys();
    remoteItems.reserve(keys.size());
    for (const QString& key : keys)
        remoteItems.append(remote_item_t{key, startValue(key)});
}

const QStringList& VParamMirror::mirroredKeys()
{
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

// An equaliser point starts at -99 so that a stored -1 still differs from it and is posted on the
// first step. For other keys -1 means nothing posted yet.
qint32 VParamMirror::startValue(const QString& key)
{
    return isEqualiserPoint(key) ? -99 : -1;
}

// Splits a VFO key at its five-character prefix: "vfoa:freq" reads "freq" from group "vfoa". Other
// keys come from "wparam". On false, *value is not to be used.
bool VParamMirror::readValue(const VParamAdmin& store, const QString& key, qint32* value)
{
    bool ok = false;
    if (key.contains(kVfoaPrefix) || key.contains(kVfobPrefix)) {
        const QString group = key.contains(kVfoaPrefix) ? QStringLiteral("vfoa") : QStringLiteral("vfob");
        *value = store.paramItem(group, key.mid(5)).value.toInt(&ok);
        return ok;
    }
    const QVariant v = store.paramItem(QStringLiteral("wparam"), key).value;
    if (key == QLatin1String("kr") || key == QLatin1String("txpwr")) {
        // Tenths, to the nearest: a truncated 3.2 * 10 would reach the board as 31.
        const double d = v.toDouble(&ok);
        if (!ok)
            return false;
        // The range is checked on the 64-bit result, before the cast to 32 bits could wrap it.
        const qint64 t = VScaled::tenths(d);
        if (t < std::numeric_limits<qint32>::min() || t > std::numeric_limits<qint32>::max())
            return false;
        *value = qint32(t);
        return true;
    }
    *value = v.toInt(&ok);
    return ok;
}

// Returns the number of signals sent, "vi" included. Each VFO key sets viPending, even when its
// own value is unchanged, and the next item posted then sends "vi" first. With only "rxvol"
// changed the posts are "vi" and "rxvol", so 2; with "rfg" changed as well, 3. With "vfoa:freq"
// and "vfoa:agc" changed, "vi" goes before both, so 4.
int VParamMirror::mirror(const VParamAdmin& store)
{
    const bool forced = remoteForce;
    bool viPending = forced;
    int posts = 0;
    for (remote_item_t& item : remoteItems) {
        if (item.key.contains(kVfoaPrefix) || item.key.contains(kVfobPrefix))
            viPending = true;
        qint32 value = 0;
        if (!readValue(store, item.key, &value))
            continue;   // tried again on the next step
        if (!forced && value == item.last)
            continue;
        if (viPending) {
            emit sig_postParamItem(QStringLiteral("vi"), store.paramItem(QStringLiteral("wparam"), QStringLiteral("vi")).value);
            ++posts;
        }
        // Remembers what was sent; no answer from the receiver is awaited.
        item.last = value;
        emit sig_postParamItem(item.key, QVariant(int(value)));
        ++posts;
        viPending = false;
    }
    // Cleared only by a step that began forced, so a request made by a slot during an ordinary
    // step survives to the next one.
    if (forced)
        remoteForce = false;
    return posts;
}
