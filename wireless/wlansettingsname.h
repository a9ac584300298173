#pragma once

#include <QString>

// File names of the per-network Wi-Fi settings. A network name is chosen by
// whoever runs the access point, so it must never pick a path: blanks become
// "_" (the names users already have files under), and "/", "%", control
// characters and a leading "." are percent-encoded, so every name stays one
// plain file inside the settings folder and "." or ".." cannot climb out.
namespace wlansettingsname {

// The file name for a network, or an empty string for an empty name or one
// too long for a file name.
QString fileName(const QString& ssid);

// configDir + "/" + fileName(ssid), or an empty string when there is no name.
QString filePath(const QString& configDir, const QString& ssid);

} // namespace wlansettingsname
