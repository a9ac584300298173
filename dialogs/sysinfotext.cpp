#include "sysinfotext.h"

#include "basecommtypes.h"

#include <cstring>

namespace sysinfo {

namespace {

// Bytes of the field before its first NUL, all of them without one.
int fieldLength(const char* field, std::size_t size)
{
    const void* nul = std::memchr(field, 0, size);
    return int(nul ? std::size_t(static_cast<const char*>(nul) - field) : size);
}

} // namespace

QString fieldText(const char* field, std::size_t size)
{
    return field ? QString::fromLatin1(field, fieldLength(field, size)) : QString();
}

QString fieldTextUtf8(const char* field, std::size_t size)
{
    return field ? QString::fromUtf8(field, fieldLength(field, size)) : QString();
}

baseband_texts_t basebandTexts(const basecomm_slave_info_pack& info)
{
    baseband_texts_t t;
    t.hardware = fieldText(info.hw_version, sizeof info.hw_version);
    t.fpga = fieldText(info.fpga_version, sizeof info.fpga_version);
    t.firmware = fieldText(info.fw_version, sizeof info.fw_version);
    t.build = fieldText(info.fw_build, sizeof info.fw_build);
    return t;
}

QString cutNetworkLine(const QString& line)
{
    QString out = line;
    // Each cut needs its match after the first character, so a line that
    // starts with the marker stays whole.
    for (const char* marker : {"<", "scope", "brd"}) {
        const int at = out.indexOf(QLatin1String(marker));
        if (at > 0)
            out = out.left(at);
    }
    return out;
}

QStringList networkLines(const QByteArray& output)
{
    // The output is read as ASCII up to a first NUL byte.
    const int nul = output.indexOf('\0');
    const QString text = QString::fromLatin1(nul >= 0 ? output.left(nul) : output);
    QStringList out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.contains(QLatin1String("eth0")) || line.contains(QLatin1String("wlan0"))
            || line.contains(QLatin1String("link/ether")))
            out << cutNetworkLine(line);
    }
    return out;
}

} // namespace sysinfo
