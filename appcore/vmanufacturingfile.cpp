/*
 * Keeps a small INI record across program starts: one call reads a switch, raises a start counter,
 * notes open full-band transmit, and writes it all back before returning the switch.
 */
#include "vmanufacturingfile.h"

#include "venableflag.h"
#include "vpaths.h"

#include <QSettings>
#include <QVariant>

#include <limits>

QString VManufacturingFile::path()
{
    return QStringLiteral("/etc/vavided/man.conf");
}

bool VManufacturingFile::update(bool fullbandTx, const QDateTime& now)
{
    QSettings settings(VPaths::map(path()), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("manufacture"));
    bool factoryMode = false;
    if (settings.contains(QStringLiteral("factory-mode")))
        factoryMode = venableflag::isOn(settings.value(QStringLiteral("factory-mode")), QStringLiteral("factory-mode"));

    quint64 starts = 0;
    if (settings.contains(QStringLiteral("exec-counter"))) {
        bool ok = false;
        // Goes through text because the counter is stored as text: "41" is written back as 42,
        // while "abc" fails to parse and gives 1.
        const quint64 n = settings.value(QStringLiteral("exec-counter")).toString().trimmed().toULongLong(&ok);
        if (ok)
            starts = n;
    }
    // A counter at its top stays there instead of wrapping to 0.
    if (starts != std::numeric_limits<quint64>::max())
        ++starts;
    settings.setValue(QStringLiteral("exec-counter"), QString::number(starts));

    if (fullbandTx) {
        // The test keeps the first time seen; later starts rewrite only the flag below, and a
        // start without full-band transmit leaves both entries alone.
        if (!settings.contains(QStringLiteral("fbtx-open-time")))
            settings.setValue(QStringLiteral("fbtx-open-time"), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        settings.setValue(QStringLiteral("fullband-tx"), 1);
    }
    settings.endGroup();
    settings.sync();
    return factoryMode;
}
