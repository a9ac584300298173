// The manufacturing file as both programs update it at start-up, on an
// arbitrary file: the factory switch is on only for a whole "on" word, and
// the start counter written back is the old one plus one (1 when it was
// missing or no number; a counter at its top stays there).
#include "fuzzenv.h"
#include "venableflag.h"
#include "vmanufacturingfile.h"
#include "vpaths.h"

#include <QDateTime>
#include <QSettings>

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzenv::setUp();
    const QString path = VPaths::map(VManufacturingFile::path());
    if (!fuzzenv::writeFile(path, data, size))
        fuzzenv::fail("cannot write man.conf");

    bool readable = false;
    bool expectFactory = false;
    quint64 expectCounter = 1;
    {
        QSettings before(path, QSettings::IniFormat);
        readable = before.status() == QSettings::NoError;
        before.beginGroup(QStringLiteral("manufacture"));
        if (before.contains(QStringLiteral("factory-mode")))
            expectFactory = venableflag::isOn(before.value(QStringLiteral("factory-mode")), QStringLiteral("factory-mode"));
        bool ok = false;
        const quint64 n = before.value(QStringLiteral("exec-counter")).toString().trimmed().toULongLong(&ok);
        if (ok)
            expectCounter = n == std::numeric_limits<quint64>::max() ? n : n + 1;
    }

    const bool fullband = size > 0 && (data[0] & 1) != 0;
    const bool factory = VManufacturingFile::update(fullband, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    FUZZ_CHECK(factory == expectFactory);

    if (readable) {
        QSettings after(path, QSettings::IniFormat);
        FUZZ_CHECK(after.status() == QSettings::NoError);
        after.beginGroup(QStringLiteral("manufacture"));
        bool ok = false;
        const quint64 counter = after.value(QStringLiteral("exec-counter")).toString().toULongLong(&ok);
        FUZZ_CHECK(ok && counter == expectCounter);
        if (fullband)
            FUZZ_CHECK(after.value(QStringLiteral("fullband-tx")).toInt() == 1);
    }
    return 0;
}
