#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>

struct basecomm_slave_info_pack;

// The texts of the system-information panel, kept apart from the panel so
// that the parsing of board data and command output can be checked alone.
namespace sysinfo {

// A text field of the board's information block: up to the first NUL or to
// the field's end, never beyond it.
QString fieldText(const char* field, std::size_t size);
// The same field read as UTF-8 (the older board's text); byte sequences that
// are not UTF-8 show as replacement characters.
QString fieldTextUtf8(const char* field, std::size_t size);

struct baseband_texts_t
{
    QString hardware;
    QString fpga;
    QString firmware;
    QString build;
};
baseband_texts_t basebandTexts(const basecomm_slave_info_pack& info);

// The lines of "ip addr show" worth showing: those naming eth0 or wlan0 and
// every link/ether line, each cut before its flag list, "scope" and "brd".
QStringList networkLines(const QByteArray& output);

// One line of the output as shown (the cuts only).
QString cutNetworkLine(const QString& line);

} // namespace sysinfo
