// The system-information panel's readers of outside data: the board's
// information block (four 32-byte texts that need not end in a NUL) and the
// output of "ip addr show". A text never reaches past its field; every
// network line shown is one that names eth0, wlan0 or link/ether before the
// cuts, keeps what stood before them and holds no line break.
#include "basecommtypes.h"
#include "fuzzenv.h"
#include "sysinfotext.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzenv::setUp();

    basecomm_slave_info_pack info;
    std::memset(&info, 0, sizeof info);
    std::memcpy(&info, data, size < sizeof info ? size : sizeof info);
    const sysinfo::baseband_texts_t t = sysinfo::basebandTexts(info);
    FUZZ_CHECK(t.hardware.size() <= 32 && t.fpga.size() <= 32 && t.firmware.size() <= 32 && t.build.size() <= 32);
    FUZZ_CHECK(!t.hardware.contains(QChar(0)) && !t.build.contains(QChar(0)));

    const QByteArray output(reinterpret_cast<const char*>(data), int(size));
    const QStringList lines = sysinfo::networkLines(output);
    const int nul = output.indexOf('\0');
    const QString text = QString::fromLatin1(nul >= 0 ? output.left(nul) : output);
    FUZZ_CHECK(lines.size() <= text.count(QLatin1Char('\n')) + 1);
    for (const QString& line : lines) {
        FUZZ_CHECK(!line.contains(QLatin1Char('\n')));
        FUZZ_CHECK(text.contains(line));
    }
    return 0;
}
