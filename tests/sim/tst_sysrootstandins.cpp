/*
 * Checks the tools that take the place of system commands under the sysroot, mostly by running
 * them through VCommandRunner and then looking at the result, the output and the files below
 * root(). What a command leaves behind, such as a log, a flag file, a connection profile or a
 * loaded audio module, outlasts that command. Some tests therefore remove their file first, while
 * the audio and pid file tests expect to find nothing of theirs at the start. Whole command lines
 * go through runLine, and arguments that must stay apart go through runArgs.
 */
#include "krtest.h"
#include "vcommandrunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A file that can't be opened reads as an empty string, the same as an empty file. Callers compare
// with text that isn't empty, so a missing file fails their check.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A failing QVERIFY in here marks the test as failed but returns only from this helper; the caller
// runs on. The file is closed on return, so a command started afterwards sees all the data.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QString root() { return krtest::sysroot(); }

} // namespace

// The stand-ins of the sysroot template answer the program's commands as the
// real tools would for the cases it reads, and change nothing of the host.
class TestSysrootStandIns : public QObject
{
    Q_OBJECT
private slots:
    void everyCommandHasAStandIn_data()
    {
        QTest::addColumn<QString>("program");
        for (const char* p : {"amixer", "poweroff", "reboot", "sync", "date", "hwclock", "stty", "rm", "cp", "nmcli",
                              "iw", "ip", "pactl", "civ", "utpdate", "echo", "cat", "sleep", "bluetoothctl",
                              "/usr/share/support/rfswitch", "/usr/share/support/wfserverd",
                              "/usr/share/support/usrbluetooth", "/usr/bin/bluetoothctl"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    void everyCommandHasAStandIn()
    {
        QFETCH(QString, program);
        // A bare name is looked up in the sysroot's /bin, an absolute path below the sysroot as it
        // stands. So "bluetoothctl" and "/usr/bin/bluetoothctl" are two different files, and both
        // must be there.
        const QString path = program.startsWith(QLatin1Char('/')) ? root() + program : root() + "/bin/" + program;
        const QFileInfo fi(path);
        QVERIFY2(fi.isFile() && fi.isExecutable(), qPrintable(path));
    }

    void recordingStandInsOnlyRecord_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("recorded");
        // The log holds the arguments as the tool received them: the quotes are gone and the
        // redirection isn't among them.
        QTest::newRow("amixer") << "amixer -c 0 sset 'Headphone',0 63 1>/dev/null" << "amixer"
                                << "-c 0 sset Headphone,0 63";
        // Without arguments the expected entry is empty, so the check asks for a log that ends in
        // a newline; a missing log still fails.
        QTest::newRow("reboot") << "sync; reboot" << "reboot" << "";
        QTest::newRow("ntp") << "utpdate -u pool.ntp.org" << "utpdate" << "-u pool.ntp.org";
        // nmcli keeps each argument apart: one tab between them.
        QTest::newRow("nmcli") << "nmcli dev disconnect wlan0" << "nmcli" << "dev\tdisconnect\twlan0";
        QTest::newRow("nmcli with a blank") << "nmcli con reload 'a b'" << "nmcli" << "con\treload\ta b";
        QTest::newRow("rfswitch") << "/usr/share/support/rfswitch on" << "rfswitch" << "on";
        QTest::newRow("usrbluetooth") << "/usr/share/support/usrbluetooth start" << "usrbluetooth" << "start";
    }
    void recordingStandInsOnlyRecord()
    {
        QFETCH(QString, line);
        QFETCH(QString, tool);
        QFETCH(QString, recorded);
        const vcommand_result_t r = VCommandRunner::runLine(line);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QString log = readFile(root() + "/var/log/" + tool + ".log");
        // Only the end of the log is compared, because rows for the same tool add to one file:
        // both nmcli rows read nmcli.log.
        QVERIFY2(log.endsWith(recorded + "\n"), qPrintable(log));
    }

    // The module and service scripts leave the flag files the program reads.
    void flagFilesFollowTheScripts_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("content");
        QTest::newRow("rfswitch on") << "/usr/share/support/rfswitch on" << ".pwrflag" << "1";
        QTest::newRow("rfswitch off") << "/usr/share/support/rfswitch off" << ".pwrflag" << "0";
        QTest::newRow("usrbluetooth start") << "/usr/share/support/usrbluetooth start" << ".btflag" << "1";
        QTest::newRow("usrbluetooth stop") << "/usr/share/support/usrbluetooth stop" << ".btflag" << "0";
    }
    void flagFilesFollowTheScripts()
    {
        QFETCH(QString, line);
        QFETCH(QString, flag);
        QFETCH(QString, content);
        const QString path = root() + "/usr/tmp/vavided/" + flag;
        // Without this, a flag left by an earlier row or run could pass for the one this script
        // has to write.
        QFile::remove(path);
        QVERIFY(VCommandRunner::runLine(line).ok());
        QCOMPARE(readFile(path), content);
    }

    void wifiLinkConnectedOrNot()
    {
        // The file's presence decides the answer: without it, iw reports no connection and still
        // succeeds.
        QFile::remove(root() + "/var/lib/sim/wifi.ssid");
        vcommand_result_t r = VCommandRunner::runArgs("iw", {"dev", "wlan0", "link"});
        QVERIFY(r.ok());
        QCOMPARE(QString::fromUtf8(r.output), QStringLiteral("Not connected.\n"));

        writeFile(root() + "/var/lib/sim/wifi.ssid", "shack\n");
        r = VCommandRunner::runArgs("iw", {"dev", "wlan0", "link"});
        QVERIFY(r.ok());
        const QString out = QString::fromUtf8(r.output);
        QVERIFY2(out.startsWith("Connected to "), qPrintable(out));
        QVERIFY(out.contains("\tSSID: shack\n"));
        QVERIFY(out.contains("\tsignal: -55 dBm\n"));
        // A failed check above returns before this line; the removal at the start of the test
        // covers that case.
        QFile::remove(root() + "/var/lib/sim/wifi.ssid");
    }

    void nmcliKeepsConnectionProfiles()
    {
        QFile::remove(root() + "/var/lib/sim/nmcli.connections");
        const QStringList list{"-t", "-f", "NAME", "con", "show"};
        vcommand_result_t r = VCommandRunner::runArgs("nmcli", list);
        QVERIFY(r.ok());
        // Having no profiles is a success with empty output, not an error.
        QVERIFY(r.output.isEmpty());
        // Changing a profile NetworkManager never had fails, as nmcli does.
        r = VCommandRunner::runArgs("nmcli", {"con", "mod", "a:b\\c", "connection.autoconnect", "yes"});
        // nmcli uses exit code 10 for a connection, device or access point that doesn't exist.
        QCOMPARE(r.exitCode, 10);
        QVERIFY2(r.errorOutput.startsWith("Error: unknown connection 'a:b\\c'."), r.errorOutput.constData());

        QVERIFY(VCommandRunner::runArgs("nmcli", {"con", "add", "type", "wifi", "con-name", "a:b\\c", "ifname",
                                                  "wlan0", "ssid", "a:b\\c"}).ok());
        QVERIFY(VCommandRunner::runArgs("nmcli", {"con", "add", "type", "wifi", "con-name", "Shack Net", "ifname",
                                                  "wlan0", "ssid", "Shack Net"}).ok());
        r = VCommandRunner::runArgs("nmcli", list);
        QVERIFY(r.ok());
        // Terse output escapes the colon, its field separator, and the backslash: the name a:b\c
        // is listed as a\:b\\c. The blank in "Shack Net" stays as it is, and the profiles come in
        // the order they were added.
        QCOMPARE(r.output, QByteArray("a\\:b\\\\c\nShack Net\n"));
        // The same command that gave exit code 10 above succeeds now that the profile exists.
        QVERIFY(VCommandRunner::runArgs("nmcli", {"con", "mod", "a:b\\c", "connection.autoconnect", "yes"}).ok());
        QFile::remove(root() + "/var/lib/sim/nmcli.connections");
    }

    void audioBridgesLoadOnce()
    {
        vcommand_result_t r = VCommandRunner::runArgs("pactl", {"list", "modules", "short"});
        QVERIFY(r.ok());
        QVERIFY(!r.output.isEmpty());
        // Neither bridge may be loaded beforehand. The sink is still loaded when this test ends,
        // so a second run needs a fresh sysroot.
        QVERIFY(!r.output.contains("mixplayback"));
        QVERIFY(!r.output.contains("mixcapture"));

        r = VCommandRunner::runLine("pactl load-module module-alsa-sink device=mixplayback");
        QVERIFY(r.ok());
        r = VCommandRunner::runLine("pactl load-module module-alsa-source device=mixcapture");
        QVERIFY(r.ok());
        // load-module prints the index of the new module. r holds the answer to the second load
        // here, so this index belongs to mixcapture; the line end is trimmed because the index is
        // passed on as an argument.
        const QByteArray index = r.output.trimmed();
        r = VCommandRunner::runArgs("pactl", {"list", "modules", "short"});
        QVERIFY(r.output.contains("module-alsa-sink\tdevice=mixplayback"));
        QVERIFY(r.output.contains("module-alsa-source\tdevice=mixcapture"));

        r = VCommandRunner::runArgs("pactl", {"unload-module", QString::fromLatin1(index)});
        QVERIFY(r.ok());
        r = VCommandRunner::runArgs("pactl", {"list", "modules", "short"});
        // Unloading by index takes away that one module and leaves the other loaded.
        QVERIFY(r.output.contains("mixplayback"));
        QVERIFY(!r.output.contains("mixcapture"));
    }

    void remoteServerPidFile()
    {
        const QString pid = root() + "/var/run/wfserver.pid";
        QVERIFY(!QFile::exists(pid));
        QVERIFY(VCommandRunner::runLine("/usr/share/support/wfserverd start").ok());
        QVERIFY(QFile::exists(pid));
        QVERIFY(VCommandRunner::runLine("/usr/share/support/wfserverd stop").ok());
        QVERIFY(!QFile::exists(pid));
    }

    void networkAddresses()
    {
        const vcommand_result_t r = VCommandRunner::runArgs("ip", {"addr", "show"});
        QVERIFY(r.ok());
        QVERIFY(r.output.contains("wlan0"));
        QVERIFY(r.output.contains("link/ether"));
    }

    void filesChangeInsideTheSysrootOnly()
    {
        writeFile(root() + "/etc/vavided/kr-copy-src", "x\n");
        // The command names its paths without the sysroot, as the program would, while the checks
        // look for the files below root().
        QVERIFY(VCommandRunner::runLine("cp /etc/vavided/kr-copy-src /etc/vavided/kr-copy-dst").ok());
        QCOMPARE(readFile(root() + "/etc/vavided/kr-copy-dst"), QStringLiteral("x\n"));
        QVERIFY(VCommandRunner::runLine("rm /etc/vavided/kr-copy-src /etc/vavided/kr-copy-dst").ok());
        QVERIFY(!QFile::exists(root() + "/etc/vavided/kr-copy-src"));
        QVERIFY(!QFile::exists(root() + "/etc/vavided/kr-copy-dst"));

        // Removing through a link that leads out of the sysroot leaves the
        // outside file alone, and the sysroot itself is never removed.
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        writeFile(outside.path() + "/keep", "keep\n");
        QVERIFY(QFile::link(outside.path() + "/keep", root() + "/tmp/kr-link-out"));
        // The result isn't checked; what counts is that the file behind the link is still there at
        // the end.
        VCommandRunner::runArgs("rm", {"-f", "/tmp/kr-link-out"});
        QVERIFY(!VCommandRunner::runArgs("rm", {"-rf", "/"}).ok());
        // Had the removal of "/" emptied the sysroot, rm itself would be gone too.
        QVERIFY(QFileInfo(root() + "/bin/rm").isExecutable());
        // Must be read while `outside` is in scope, since QTemporaryDir deletes its directory when
        // destroyed.
        QCOMPARE(readFile(outside.path() + "/keep"), QStringLiteral("keep\n"));
    }

    void configurationDefaults()
    {
        // A missing file reads as empty, so the checks on its content also prove that it exists.
        const QString conf = readFile(root() + "/etc/vavided/vavided.conf");
        QVERIFY(conf.contains("[mods]"));
        QVERIFY(conf.contains("fullband-tx="));
        QVERIFY(readFile(root() + "/etc/profile").contains("export TZ="));
        QVERIFY(QFile::exists(root() + "/sys/class/backlight/backlight/brightness"));
    }
};

KR_TEST_MAIN_CORE(TestSysrootStandIns)
#include "tst_sysrootstandins.moc"
