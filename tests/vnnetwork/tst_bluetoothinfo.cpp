#include "bluetoothinfo.h"

#include "krtest.h"

#include <QDir>
#include <QFile>

// "bluetoothctl info" through the stand-in, whose answer the test lays in
// the sysroot, and the device-line splitter.
class TestBluetoothInfo : public QObject
{
    Q_OBJECT

    static void layInfo(const QString& address, const QByteArray& text)
    {
        const QString dir = krtest::sysroot() + "/var/lib/sim/bluetoothctl";
        QDir().mkpath(dir);
        // The rows of info() share one address, so each answer has to replace the one before it;
        // Truncate keeps no tail of a longer text.
        QFile f(dir + "/" + address + ".info");
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text);
    }

    static QStringList infoCalls()
    {
        QStringList out;
        for (const QString& line : krtest::commandLog()) {
            // Drops the first tab-separated field of the entry and keeps the rest with its tabs:
            // "a\tb\tc" becomes "b\tc".
            if (line.contains("bluetoothctl"))
                out << line.section('\t', 1);
        }
        return out;
    }

private slots:
    void info_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QList<bool>>("flags"); // paired trusted blocked connected

        QTest::newRow("name") << QByteArray("Name: Phone\n") << "Phone" << "" << QList<bool>{false, false, false, false};
        // The value starts at a fixed index: a tab in front leaves a blank.
        QTest::newRow("name after a tab") << QByteArray("\tName: Phone\n\tAlias: Handy\n") << " Phone" << " Handy"
                                          << QList<bool>{false, false, false, false};
        // The last character of a line is cut off as its line feed, so "Handy" at the end of the
        // output comes back as "Hand".
        QTest::newRow("last line without a line feed") << QByteArray("Name: Phone\nAlias: Handy") << "Phone" << "Hand"
                                                       << QList<bool>{false, false, false, false};
        // Flags are matched as a piece of text within a line: the last line sets blocked although
        // an earlier one says "Blocked: no".
        QTest::newRow("flags anywhere in a line")
            << QByteArray("Device 00:11:22:33:44:55 (public)\n\tPaired: yes\n\tTrusted: yes\n\tBlocked: no\n"
                          "\tConnected: yes\nsaid Blocked: yes once\n")
            << "" << "" << QList<bool>{true, true, true, true};
        QTest::newRow("not paired") << QByteArray("\tPaired: no\n\tConnected: no\n") << "" << ""
                                    << QList<bool>{false, false, false, false};
        // A flag once set stays set within the update; a later name wins.
        QTest::newRow("repeated keys") << QByteArray("Paired: yes\nPaired: no\nName: A\nName: B\n") << "B" << ""
                                       << QList<bool>{true, false, false, false};
    }

    void info()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, name);
        QFETCH(QString, alias);
        QFETCH(QList<bool>, flags);
        const QString address = "00:11:22:33:44:55";
        layInfo(address, output);
        BluetoothInfo info(nullptr, address);
        QCOMPARE(info.queriedAddress, address);
        QCOMPARE(info.name, name);
        QCOMPARE(info.alias, alias);
        // The outer parentheses keep the macro from taking the commas inside the braces as its own
        // argument separators.
        QCOMPARE((QList<bool>{info.paired, info.trusted, info.blocked, info.connected}), flags);
    }

    // A failing tool leaves the values of the reset; the address is one
    // argument of its own, and a malformed one runs nothing.
    void failuresAndArguments()
    {
        const QString known = "AA:BB:CC:DD:EE:01";
        layInfo(known, "Name: Keyer\n\tPaired: yes\n");
        BluetoothInfo info(nullptr, known);
        QCOMPARE(info.name, QStringLiteral("Keyer"));
        QVERIFY(info.paired);
        QVERIFY(infoCalls().last().endsWith("args\trun\tbluetoothctl\tinfo\tAA:BB:CC:DD:EE:01"));

        info.address = "AA:BB:CC:DD:EE:02"; // no answer laid: exit 1
        info.slot_updateInfo();
        QCOMPARE(info.queriedAddress, QStringLiteral("AA:BB:CC:DD:EE:02"));
        QVERIFY(info.name.isEmpty());
        QVERIFY(!info.paired);

        const int before = infoCalls().size();
        // Shell text after a valid address, shell text alone, five pairs instead of six, and a
        // last pair with a digit that is not hexadecimal.
        for (const QString& bad : {QStringLiteral("00:11:22:33:44:55; reboot"), QStringLiteral("$(reboot)"),
                                   QStringLiteral("00:11:22:33:44"), QStringLiteral("00:11:22:33:44:5G")}) {
            info.address = bad;
            info.slot_updateInfo();
            QVERIFY(info.name.isEmpty());
        }
        // An empty address counts as malformed too. The name was already empty before the loop, so
        // it is the unchanged call count that shows nothing was run.
        info.address.clear();
        info.slot_updateInfo();
        QCOMPARE(infoCalls().size(), before);
    }

    void deviceLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("normal") << "Device 00:11:22:33:44:55 Headset\n" << QStringList{"00:11:22:33:44:55", "Headset"};
        QTest::newRow("any case") << "device 00:11:22:33:44:55 Key" << QStringList{"00:11:22:33:44:55", "Key"};
        // "Device " takes 7 characters and the cut address 13, 20 in all: the line is still split,
        // into the short address and an empty name.
        QTest::newRow("20 characters") << "Device 00:11:22:33:4" << QStringList{"00:11:22:33:4", ""};
        // A line that is not a device line gives an empty list, not a list of two empty strings.
        QTest::newRow("no Device") << "Controller 00:11:22:33:44:55 radio\n" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
    }

    void deviceLine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, parts);
        QCOMPARE(BluetoothInfo::parseDeviceLine(line), parts);
    }
};

KR_TEST_MAIN_CORE(TestBluetoothInfo)
#include "tst_bluetoothinfo.moc"
