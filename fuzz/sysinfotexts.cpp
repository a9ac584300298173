// The system-information panel's readers of outside data: the board's
// information block (four 32-byte texts that need not end in a NUL), the
// older board's 128-byte UTF-8 text and the output of "ip addr show". A text never reaches past its field; every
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

    // The older board's text: never past its 128 bytes nor its first NUL,
    // whatever the bytes (invalid sequences become replacement characters).
    char base[128] = {};
    std::memcpy(base, data, size < sizeof base ? size : sizeof base);
    const QString baseText = sysinfo::fieldTextUtf8(base, sizeof base);
    const void* nul = std::memchr(base, 0, sizeof base);
    const int baseBytes = nul ? int(static_cast<const char*>(nul) - base) : int(sizeof base);
    FUZZ_CHECK(baseText.size() <= baseBytes && !baseText.contains(QChar(0)));
    bool ascii = true;
    for (int i = 0; i < baseBytes; ++i)
        ascii = ascii && static_cast<unsigned char>(base[i]) < 0x80;
    if (ascii)
        FUZZ_CHECK(baseText == QString::fromLatin1(base, baseBytes));

    const QByteArray output(reinterpret_cast<const char*>(data), int(size));
    const QStringList lines = sysinfo::networkLines(output);
    const int outputNul = output.indexOf('\0');
    const QString text = QString::fromLatin1(outputNul >= 0 ? output.left(outputNul) : output);
    FUZZ_CHECK(lines.size() <= text.count(QLatin1Char('\n')) + 1);
    for (const QString& line : lines) {
        FUZZ_CHECK(!line.contains(QLatin1Char('\n')));
        FUZZ_CHECK(text.contains(line));
    }
    return 0;
}
