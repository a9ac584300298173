/*
 * Asks bluetoothctl about one device and keeps the answer in public fields. The constructor
 * already runs the query, so it blocks like any later slot_updateInfo(), which queries whatever
 * address holds by then. Each update resets the fields, checks the address, runs the tool and
 * passes its output to parseInfoOutput().
 */
#include "bluetoothinfo.h"

#include "vcommandrunner.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

const int kInfoTimeoutMs = 30000;

// The value of "Key: " starts at the key's length, wherever the key stands,
// and ends before the line's last character (its line feed).
QString valueAtFixedIndex(const QString& line, int keyLength)
{
    // With key length 6, "\tName: Foo\n" (11 characters) gives mid(6, 4), which is " Foo" with the
    // blank kept.
    return line.mid(keyLength, line.length() - keyLength - 1);
}

} // namespace

BluetoothInfo::BluetoothInfo(QObject* parent, QString address_) : QObject(parent), address(std::move(address_))
{
    slot_updateInfo();
}

bool BluetoothInfo::isDeviceAddress(const QString& address)
{
    static const QRegularExpression re(QStringLiteral("^([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}$"));
    return re.match(address).hasMatch();
}

void BluetoothInfo::slot_updateInfo()
{
    // Cleared before any check, because the parser only sets flags: after a refused address or a
    // failed run the fields hold defaults, not the previous answer.
    name.clear();
    alias.clear();
    paired = trusted = blocked = connected = false;
    // Recorded even when the query is then refused or fails.
    queriedAddress = address;
    if (address.isEmpty())
        return;
    // The address reaches the tool as one argument, and only in its own form.
    if (!isDeviceAddress(address)) {
        qWarning() << "BluetoothInfo: not a device address:" << address;
        return;
    }
    const vcommand_result_t r =
        VCommandRunner::runArgs(QStringLiteral("bluetoothctl"), {QStringLiteral("info"), address}, kInfoTimeoutMs);
    if (!r.ok())
        return;
    parseInfoOutput(r.output);
}

void BluetoothInfo::parseInfoOutput(const QByteArray& output)
{
    static const QString kName = QStringLiteral("Name: ");
    static const QString kAlias = QStringLiteral("Alias: ");
    int from = 0;
    while (from < output.size()) {
        int end = output.indexOf('\n', from);
        // The line feed stays part of the line, as valueAtFixedIndex() drops one last character.
        end = end < 0 ? output.size() : end + 1;
        const QString line = QString::fromUtf8(output.constData() + from, end - from);
        from = end;
        if (line.contains(kName))
            name = valueAtFixedIndex(line, kName.length());
        if (line.contains(kAlias))
            alias = valueAtFixedIndex(line, kAlias.length());
        if (line.contains(QLatin1String("Paired: yes")))
            paired = true;
        if (line.contains(QLatin1String("Trusted: yes")))
            trusted = true;
        if (line.contains(QLatin1String("Blocked: yes")))
            blocked = true;
        if (line.contains(QLatin1String("Connected: yes")))
            connected = true;
    }
}

QStringList BluetoothInfo::parseDeviceLine(QString line)
{
    if (line.isEmpty() || !line.contains(QLatin1String("Device"), Qt::CaseInsensitive))
        return {};
    if (line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    // In "Device AA:BB:CC:DD:EE:FF Name" the address fills positions 7 to 23, a blank stands at 24
    // and the name starts at 25.
    return {line.mid(7, 17), line.mid(25)};
}
