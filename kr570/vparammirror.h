#pragma once

#include "mainwidgettypes.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class BaseCommIIC;
class VParamAdmin;

// Keeps the baseband board's copy of the operating parameters current.
// Once per display tick mirror() reads a fixed list of parameters from the
// store and posts each whose value differs from the one it posted last;
// after construction and after forceAll() (the board reported ready) the
// next step posts the whole list. Every VFO item posted is preceded by "vi",
// so the board knows which VFO is in front before it takes a VFO's values.
//
// GUI thread only (checked in the sanitizer builds); the store itself may
// be written from any thread.
class VParamMirror : public QObject
{
    Q_OBJECT
public:
    explicit VParamMirror(QObject* parent = nullptr);

    // The mirrored keys, in posting order: "vfoa:"/"vfob:" items of the
    // VFO groups, plain names of "wparam".
    static const QStringList& mirroredKeys();
    // What an item's last value starts at: -99 for the equaliser points
    // (whose own range reaches -10), -1 for every other item.
    static qint32 startValue(const QString& key);
    // The value the board takes for `key`, read from the store; false when
    // the store lacks the item or it is not a number. "kr" and "txpwr" go out
    // in tenths, rounded to nearest.
    static bool readValue(const VParamAdmin& store, const QString& key, qint32* value);

    // One mirroring step. Returns the number of posts made.
    int mirror(const VParamAdmin& store);
    // What a keeper puts on the air in place of the store's value, by key
    // (the SWR sweep's point for the front VFO's frequency).
    using OwnValues = QHash<QString, qint32>;
    // Ahead of a key-on: every mirrored item and the VFO selection whose
    // value (or the keeper's own) is not what `route` last sent the board,
    // whoever sent it, is posted, the selection first; so everything the
    // store took is in the link's queue before the key-on that follows it
    // there. The mirror's step takes the store's values as seen. Returns
    // the number of posts made.
    int catchUp(const VParamAdmin& store, const BaseCommIIC& route, const OwnValues& own = OwnValues());

    // The next step posts every item (the board lost its copy).
    void forceAll() { remoteForce = true; }

    QVector<remote_item_t> remoteItems;
    bool remoteForce = true;

signals:
    // Connect directly to the parameter link's queue (or to the window's
    // signal of the same signature).
    void sig_postParamItem(const QString& key, const QVariant& value);
};
