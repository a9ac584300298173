// "bluetoothctl info" output and device-listing lines of any content: the
// parser must keep to the text it was given and the line splitter to its two
// fields. The same bytes as the flag files the Bluetooth scripts leave: set
// exactly when the first byte is '1'.
#include "bluetoothinfo.h"
#include "vbluetoothkr530.h"

#include "fuzzenv.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString root = fuzzenv::setUp();
    const bool flag = size > 0 && data[0] == '1';
    FUZZ_CHECK(fuzzenv::writeFile(root + QStringLiteral("/usr/tmp/vavided/.btflag"), data, size));
    FUZZ_CHECK(fuzzenv::writeFile(root + QStringLiteral("/usr/tmp/vavided/.pwrflag"), data, size));
    FUZZ_CHECK(kr530::VBluetooth::isBluetoothReady() == flag);
    FUZZ_CHECK(kr530::VBluetooth::isBluetoothPowerOn() == flag);

    const QByteArray output(reinterpret_cast<const char*>(data), int(size));
    BluetoothInfo info(nullptr, QString()); // an empty address runs nothing
    info.parseInfoOutput(output);
    // Explicit length: Qt's QByteArray overload stops at the first NUL byte,
    // the parser does not.
    const QString text = QString::fromUtf8(output.constData(), output.size());
    FUZZ_CHECK(info.name.size() <= text.size() && info.alias.size() <= text.size());
    FUZZ_CHECK(!info.paired || output.contains("Paired: yes"));
    FUZZ_CHECK(!info.connected || output.contains("Connected: yes"));

    for (const QByteArray& line : output.split('\n')) {
        const QStringList parts = BluetoothInfo::parseDeviceLine(QString::fromUtf8(line.constData(), line.size()) + QLatin1Char('\n'));
        FUZZ_CHECK(parts.isEmpty() || (parts.size() == 2 && parts.at(0).size() <= 17));
    }
    return 0;
}
