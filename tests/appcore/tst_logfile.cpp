/*
 * Drives the application's Qt message handler and reads back what reached the log file and
 * standard error, after first checking the file name, line layout and routing rule as plain
 * functions. The handler writes through the global m_logFile, so a test opens that file, installs
 * the handler, logs, removes the handler and then resets the file. This order matters because a
 * message arriving between the last two steps would meet a handler without its file. The size cap
 * is a global too, and the test that lowers it puts the default back for whatever runs next.
 */
#include "krtest.h"
#include "vlogcategories.h"
#include "vlogfile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace {
// Captures what is written to file descriptor 2 while alive.
class StderrCapture
{
public:
    // Redirects at descriptor level, so output is caught whether it comes through stdio or a
    // direct write. finish() is what puts the original descriptor back, so each capture needs one
    // call of it.
    explicit StderrCapture(const QString& path)
        : m_path(path)
    {
        // Text still buffered belongs to the time before the capture and must go to the old
        // target.
        std::fflush(stderr);
        m_saved = ::dup(2);
        FILE* f = std::fopen(path.toLocal8Bit().constData(), "w");
        ::dup2(fileno(f), 2);
        // Descriptor 2 now refers to the open file by itself, so closing the stream does not end
        // the redirection.
        std::fclose(f);
    }
    // Call it once: it closes the saved descriptor, which a second call would try to restore
    // again.
    QString finish()
    {
        // Flushed while descriptor 2 still points at the capture file, otherwise buffered text
        // would land on the real standard error.
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        QFile f(m_path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

private:
    QString m_path;
    int m_saved = -1;
};

// Opens the file anew on each call, so it sees what has reached the disk so far, even while the
// logger still holds the file open. A file that cannot be opened reads as empty text.
QString readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly | QIODevice::Text);
    return QString::fromUtf8(f.readAll());
}
}

class TestLogFile : public QObject
{
    Q_OBJECT
private slots:
    void fileNameFromStartTime()
    {
        // Single digits and 89 milliseconds check the zero padding: 5:06:07 and 89 ms must become
        // 050607089, which keeps the names equally long and sortable by time.
        const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
        QCOMPARE(logFilePath("/tmp", t), QString("/tmp/kr570-20260304050607089.log"));
        QCOMPARE(logFilePath("/x", t, "kr530"), QString("/x/kr530-20260304050607089.log"));
        // Starts in different milliseconds give different files.
        QVERIFY(logFilePath("/tmp", t) != logFilePath("/tmp", t.addMSecs(1)));
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("expected");
        QTest::newRow("debug") << int(QtDebugMsg) << "system"
                               << "2026-01-02 03:04:05.006 DBG system: [OK] hello\n";
        QTest::newRow("warning") << int(QtWarningMsg) << "default"
                                 << "2026-01-02 03:04:05.006 WRN default: [OK] hello\n";
        QTest::newRow("critical") << int(QtCriticalMsg) << "civdivice"
                                  << "2026-01-02 03:04:05.006 CRT civdivice: [OK] hello\n";
        QTest::newRow("fatal") << int(QtFatalMsg) << "udp"
                               << "2026-01-02 03:04:05.006 FTL udp: [OK] hello\n";
        QTest::newRow("info") << int(QtInfoMsg) << "gui"
                              << "2026-01-02 03:04:05.006 INF gui: [OK] hello\n";
        // An empty category keeps its place: the level, a space and the colon remain, so the
        // fields stay where a reader of the log expects them.
        QTest::newRow("empty category") << int(QtInfoMsg) << ""
                                        << "2026-01-02 03:04:05.006 INF : [OK] hello\n";
    }
    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QString, category);
        QFETCH(QString, expected);
        const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
        QCOMPARE(formatLogLine(QtMsgType(type), category, "[OK] hello", t), expected);
    }

    // Both conditions are needed to keep a line out of the file: debug level, and a category
    // containing "default" in any case. A default warning or a system debug line fails one of them
    // and goes to the file.
    void stderrOnlyRule_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("stderrOnly");
        QTest::newRow("default debug") << int(QtDebugMsg) << "default" << true;
        QTest::newRow("substring any case") << int(QtDebugMsg) << "my.DEFAULT.cat" << true;
        QTest::newRow("default warning") << int(QtWarningMsg) << "default" << false;
        QTest::newRow("default info") << int(QtInfoMsg) << "default" << false;
        QTest::newRow("system debug") << int(QtDebugMsg) << "system" << false;
    }
    void stderrOnlyRule()
    {
        QFETCH(int, type);
        QFETCH(QString, category);
        QFETCH(bool, stderrOnly);
        // The byte array is named so that the pointer passed below stays valid during the call.
        const QByteArray c = category.toLatin1();
        QCOMPARE(logToStderrOnly(QtMsgType(type), c.constData()), stderrOnly);
    }

    // Logs five messages, of which the plain qDebug one is the single line that must stay out of
    // the file.
    void handlerRoutesByCategory()
    {
        QTemporaryDir dir;
        const QString logPath = dir.path() + "/test.log";
        m_logFile.reset(new QFile(logPath));
        QVERIFY(m_logFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));

        // The capture starts before the handler is installed, so whatever the handler sends to
        // standard error is collected.
        StderrCapture capture(dir.path() + "/stderr.txt");
        qInstallMessageHandler(messageHandler);
        qDebug("plain \"debug\" line");
        qWarning("[WARN] a warning");
        qCDebug(logSystem) << "[OK] system line";
        qCDebug(logCivDevice) << "[DEBUG] civ line";
        qCInfo(logUdp) << "[INFO] udp line";
        qInstallMessageHandler(nullptr);
        const QString err = capture.finish();
        m_logFile.reset();

        const QStringList lines = readAll(logPath).split('\n', Qt::SkipEmptyParts);
        // Five messages less the default debug one; the order checked below is the order of the
        // calls.
        QCOMPARE(lines.size(), 4);
        const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
        for (const QString& l : lines)
            QVERIFY2(stamp.match(l).hasMatch(), qPrintable(l));
        QVERIFY(lines[0].endsWith("WRN default: [WARN] a warning"));
        QVERIFY(lines[1].endsWith("DBG system: [OK] system line"));
        QVERIFY(lines[2].endsWith("DBG civdivice: [DEBUG] civ line"));
        QVERIFY(lines[3].endsWith("INF udp: [INFO] udp line"));
        // The plain debug line reached standard error only, quoted and escaped.
        QVERIFY2(err.contains("\"plain \\\"debug\\\" line\""), qPrintable(err));
        QVERIFY(!readAll(logPath).contains("plain"));
    }

    void concurrentLinesNeverInterleave()
    {
        QTemporaryDir dir;
        const QString logPath = dir.path() + "/threads.log";
        m_logFile.reset(new QFile(logPath));
        QVERIFY(m_logFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        qInstallMessageHandler(messageHandler);
        QList<QThread*> threads;
        for (int t = 0; t < 4; ++t) {
            // The thread number is captured by value, since the loop variable changes while the
            // threads run.
            threads << QThread::create([t] {
                for (int i = 0; i < 200; ++i)
                    qCDebug(logSystem).noquote() << QString("thread%1 line %2 end").arg(t).arg(i);
            });
            threads.last()->start();
        }
        for (QThread* th : threads) {
            // A QThread must have finished before it is deleted, and all writers must be done
            // before the handler and the file go away.
            th->wait();
            delete th;
        }
        qInstallMessageHandler(nullptr);
        m_logFile.reset();
        const QStringList lines = readAll(logPath).split('\n', Qt::SkipEmptyParts);
        // 4 threads of 200 lines. Two lines run together would lower this count, while a line cut
        // in its middle or at its end would miss the pattern below.
        QCOMPARE(lines.size(), 800);
        const QRegularExpression whole("DBG system: thread\\d line \\d+ end$");
        for (const QString& l : lines)
            QVERIFY2(whole.match(l).hasMatch(), qPrintable(l));
    }

    // Past the cap the file moves to ".1" and a new one starts with a line
    // saying so; no line is lost or cut, and a later turn replaces the
    // older ".1".
    void boundedAtTheCap()
    {
        QTemporaryDir dir;
        const QString logPath = dir.path() + "/kr570-bounded.log";
        const QString oldPath = logPath + ".1";
        // The sizes below are worked out for 4194304 bytes, so the test first makes sure that no
        // other value is in force.
        QCOMPARE(logFileLimit, qint64(4 * 1024 * 1024));
        m_logFile.reset(new QFile(logPath));
        QVERIFY(m_logFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        qInstallMessageHandler(messageHandler);
        const QString pad(900, QLatin1Char('x'));
        int written = 0;
        // About 4.5 MB of 950-byte lines: one turn.
        while (written < 4700)
            qCDebug(logCivDevice).noquote() << QString("INFO: Unsupport packet %1 %2").arg(written++).arg(pad);
        QVERIFY(QFile::exists(oldPath));
        QVERIFY(QFileInfo(oldPath).size() <= logFileLimit);
        // A padded line is shorter than 1000 bytes, so a file that turns only when the next line
        // no longer fits ends less than 1000 bytes below the cap.
        QVERIFY(QFileInfo(oldPath).size() > logFileLimit - 1000);
        QVERIFY(QFileInfo(logPath).size() <= logFileLimit);

        const QStringList older = readAll(oldPath).split('\n', Qt::SkipEmptyParts);
        QStringList newer = readAll(logPath).split('\n', Qt::SkipEmptyParts);
        QVERIFY(!newer.isEmpty());
        QVERIFY2(newer.first().endsWith("INF system: " + logRotatedText(oldPath)), qPrintable(newer.first()));
        // The notice is the logger's own line; without it the two files together must hold exactly
        // the lines written here.
        newer.removeFirst();
        const QStringList all = older + newer;
        QCOMPARE(all.size(), written);
        const QRegularExpression line("DBG civdivice: INFO: Unsupport packet (\\d+) x{900}$");
        // The number in each line must equal its position across both files, which shows that none
        // was lost, doubled or moved at the turn.
        for (int i = 0; i < all.size(); ++i) {
            const QRegularExpressionMatch m = line.match(all[i]);
            QVERIFY2(m.hasMatch(), qPrintable(all[i]));
            QCOMPARE(m.captured(1).toInt(), i);
        }

        // A lower cap turns again: ".1" is now the file that began with the
        // notice.
        logFileLimit = 64 * 1024;
        // The current file, with some 350 KB, is already above the new 64 KB cap. 300 more lines
        // come to about 290 KB, so the log turns several times and ".1" ends up as one of the
        // small files.
        for (int i = 0; i < 300; ++i)
            qCDebug(logCivDevice).noquote() << QString("INFO: Unsupport packet %1 %2").arg(written++).arg(pad);
        qInstallMessageHandler(nullptr);
        m_logFile.reset();
        QVERIFY(QFileInfo(logPath).size() <= logFileLimit);
        QVERIFY(QFileInfo(oldPath).size() <= logFileLimit);
        const QString first = readAll(oldPath).section('\n', 0, 0);
        QVERIFY2(first.contains("INF system: [INFO] log file reached"), qPrintable(first));
        // The cap is shared by the whole process, so the default is restored.
        logFileLimit = kLogFileDefaultLimit;
    }
};

KR_TEST_MAIN_CORE(TestLogFile)
#include "tst_logfile.moc"
