#include "factoryreseterase.h"

#include "vcommandrunner.h"
#include "vparamadmin.h"
#include "vpaths.h"

#include <QDebug>
#include <QDir>

namespace {

const char* const kProfileDir = "/etc/NetworkManager/system-connections";
const char* const kKeptProfile = "CON1.nmconnection";

void removePath(const QString& path, bool recursive)
{
    qDebug().noquote() << "rm" << (recursive ? "-rf" : "") << path;
    VCommandRunner::runArgs(QStringLiteral("rm"),
                            recursive ? QStringList({QStringLiteral("-rf"), path}) : QStringList({path}));
}

} // namespace

void factoryResetRemoveStore(VParamAdmin* store)
{
    // First, so nothing (power key, power fail) recreates the old database.
    if (store)
        store->blockWriteBack();
    const QString app = VPaths::appDir();
    // The store runs in WAL mode: the journal files would be replayed into a
    // fresh database.
    for (const char* name : {"/vparam.db", "/vparam.db-wal", "/vparam.db-shm"})
        removePath(app + QString::fromLatin1(name), false);
}

void factoryResetErase(VParamAdmin* store)
{
    factoryResetRemoveStore(store);
    const QString app = VPaths::appDir();
    removePath(app + QStringLiteral("/voice"), true);
    removePath(app + QStringLiteral("/.config"), true);
    VCommandRunner::runLine(QStringLiteral("rm /etc/vavided/mcontext.conf"));

    // Every stored connection but CON1, one by one: no glob, no copy to /tmp.
    const QDir profiles(VPaths::map(QString::fromLatin1(kProfileDir)));
    const QStringList entries =
        profiles.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry == QLatin1String(kKeptProfile))
            continue;
        removePath(QString::fromLatin1(kProfileDir) + QLatin1Char('/') + entry, true);
    }

    VCommandRunner::runLine(QStringLiteral("sync"));
    VCommandRunner::runLine(QStringLiteral("reboot"));
}
