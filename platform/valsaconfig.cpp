/*
 * Points ALSA at the sysroot's configuration file, leaving the variable alone when it is already
 * set, even to nothing.
 */
#include "valsaconfig.h"

#include "vpaths.h"

#include <QFile>

QString VAlsaConfig::applyRootedConfig()
{
    if (!VPaths::isRooted() || qEnvironmentVariableIsSet("ALSA_CONFIG_PATH"))
        return QString();
    const QString path = VPaths::map(QStringLiteral("/etc/asound.conf"));
    if (path.isEmpty())
        return QString();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(path));
    return path;
}
