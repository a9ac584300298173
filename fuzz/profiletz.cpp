// The time zone in /etc/profile: the rewrite of its "export TZ=" lines on an
// arbitrary profile text, and the reading of the zone found there as the
// time dialog reads TZ. Only the zone's lines change, every other byte stays;
// the offset read is one the clock can be set to.
#include "dialogtimesetting.h"
#include "fuzzenv.h"
#include "vnmisc.h"

#include <QByteArray>
#include <QList>

namespace {

// The length of a line's "export TZ=" and the blanks before it; 0 when the
// line does not set TZ.
int tzPrefix(const QByteArray& line)
{
    int p = 0;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
        ++p;
    return line.mid(p).startsWith("export TZ=") ? p + 10 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzenv::setUp();

    const QByteArray original(reinterpret_cast<const char*>(data), int(size));
    const QByteArray zone("Etc/GMT-9");
    QByteArray text = original;
    QByteArray oldZone;
    const bool found = vnmisc_replace_profile_tz(text, zone, &oldZone);

    const QList<QByteArray> before = original.split('\n');
    const QList<QByteArray> after = text.split('\n');
    bool anyTz = false;
    for (const QByteArray& line : before)
        anyTz = anyTz || tzPrefix(line) > 0;
    FUZZ_CHECK(found == anyTz);
    if (!found) {
        FUZZ_CHECK(text == original);
    } else {
        FUZZ_CHECK(before.size() == after.size());
        for (int i = 0; i < before.size(); ++i) {
            const int prefix = tzPrefix(before[i]);
            if (prefix == 0) {
                FUZZ_CHECK(after[i] == before[i]);
                continue;
            }
            const QByteArray cr = before[i].endsWith('\r') ? QByteArray("\r") : QByteArray();
            FUZZ_CHECK(after[i] == before[i].left(prefix) + zone + cr);
        }
        FUZZ_CHECK(!oldZone.contains('\n'));
        const int hours = DialogTimeSetting::utcOffsetFromTz(QString::fromUtf8(oldZone), 0);
        FUZZ_CHECK(hours >= -12 && hours <= 14);
    }

    // The whole input taken as a TZ value.
    const int hours = DialogTimeSetting::utcOffsetFromTz(QString::fromUtf8(original), 5);
    FUZZ_CHECK(hours >= -12 && hours <= 14);
    FUZZ_CHECK(!original.isEmpty() || hours == 5);
    return 0;
}
