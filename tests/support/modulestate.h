#pragma once

// The Wi-Fi/Bluetooth module as the simulated radio's switch script keeps it.

#include "krtest.h"

#include <QFile>
#include <QString>

namespace krtest {

// The module's state as its switch script last left it ("on", "off"; empty
// when it never ran).
inline QString moduleState()
{
    QFile f(sysroot() + QStringLiteral("/var/lib/sim/rfswitch"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
}

} // namespace krtest
