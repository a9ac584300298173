#include "factoryreseterase.h"

#include "vcommandsequence.h"
#include "vparamadmin.h"
#include "vpaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

#include <memory>

namespace {

const char* const kProfileDir = "/etc/NetworkManager/system-connections";
const char* const kKeptProfile = "CON1.nmconnection";

VCommandQueue::Entry removePath(const QString& path, bool recursive)
{
    qDebug().noquote() << "rm" << (recursive ? "-rf" : "") << path;
    return VCommandQueue::args(QStringLiteral("rm"),
                               recursive ? QStringList({QStringLiteral("-rf"), path}) : QStringList({path}));
}

} // namespace

QList<VCommandQueue::Entry> factoryResetRemoveStore(VParamAdmin* store)
{
    // First, so nothing (power key, power fail) recreates the old database.
    if (store)
        store->blockWriteBack();
    const QString app = VPaths::appDir();
    // The store runs in WAL mode: the journal files would be replayed into a
    // fresh database.
    QList<VCommandQueue::Entry> entries;
    for (const char* name : {"/vparam.db", "/vparam.db-wal", "/vparam.db-shm"})
        entries << removePath(app + QString::fromLatin1(name), false);
    return entries;
}

void factoryResetRun(const QList<VCommandQueue::Entry>& entries, VAirGuard::Grant air)
{
    auto* sequence = new VCommandSequence(VCommandQueue::factoryErase(), QStringList(),
                                          VCommandRunner::kDefaultTimeoutMs, QCoreApplication::instance());
    for (const VCommandQueue::Entry& entry : entries)
        sequence->append(entry);
    // Kept by the sequence, so it goes with the last step (or with the
    // program, when a quit's bound runs out first).
    auto held = std::make_shared<VAirGuard::Grant>(std::move(air));
    QObject::connect(sequence, &VCommandSequence::finished, sequence, [sequence, held] {
        held->release();
        sequence->deleteLater();
    });
    sequence->start();
}

QList<VCommandQueue::Entry> factoryResetErase(VParamAdmin* store)
{
    QList<VCommandQueue::Entry> entries = factoryResetRemoveStore(store);
    const QString app = VPaths::appDir();
    entries << removePath(app + QStringLiteral("/voice"), true);
    entries << removePath(app + QStringLiteral("/.config"), true);
    entries << VCommandQueue::line(QStringLiteral("rm /etc/vavided/mcontext.conf"));

    // Every stored connection but CON1, one by one: no glob, no copy to /tmp.
    const QDir profiles(VPaths::map(QString::fromLatin1(kProfileDir)));
    const QStringList names =
        profiles.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name == QLatin1String(kKeptProfile))
            continue;
        entries << removePath(QString::fromLatin1(kProfileDir) + QLatin1Char('/') + name, true);
    }

    entries << VCommandQueue::line(QStringLiteral("sync"));
    entries << VCommandQueue::line(QStringLiteral("reboot"));
    return entries;
}
