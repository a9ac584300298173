#include "krtest.h"
#include "logger.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <atomic>
#include <functional>
#include <thread>
#include <unistd.h>

// The library's own logger: levels, line format, the 1024-byte buffer,
// standard output by default and size-based rotation of a log file.
class TestVbleLogger : public QObject
{
    Q_OBJECT

private:
    static QByteArray captureStdout(const std::function<void()>& f)
    {
        QTemporaryFile tf;
        if (!tf.open())
            return "capture failed";
        fflush(stdout);
        const int saved = dup(1);
        dup2(tf.handle(), 1);
        f();
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        tf.seek(0);
        return tf.readAll();
    }

    static void resetToStdout()
    {
        if (LogSettings.fout && LogSettings.fout != stdout)
            fclose(LogSettings.fout);
        LogSettings.fout = nullptr;
        LogSettings.filename[0] = '\0';
        LogSettings.currentSize = 0;
        LogSettings.maxFileSize = 65536;
        LogSettings.maxFiles = 5;
        LogSettings.level = LOG_DEBUG;
        LogSettings.enabled = TRUE;
    }

    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    static void writeFile(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }

private slots:
    // Runs first: nothing has named a file, so lines go to standard output,
    // and no amount of output rotates anything.
    void standardOutputByDefault()
    {
        QVERIFY(LogSettings.enabled);
        QCOMPARE(LogSettings.level, int(LOG_DEBUG));
        QCOMPARE(LogSettings.maxFileSize, 65536ul);
        QCOMPARE(LogSettings.maxFiles, 5);
        QCOMPARE(LogSettings.filename[0], '\0');
        const QByteArray out = captureStdout([] { log_log_at_level(LOG_INFO, "Adapter", "found %d adapter%s", 2, "s"); });
        const QRegularExpression line(QStringLiteral(
            "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3} INFO \\[Adapter\\] found 2 adapters\\n$"));
        QVERIFY2(line.match(QString::fromUtf8(out)).hasMatch(), out.constData());
        QVERIFY(LogSettings.fout == stdout);

        LogSettings.maxFileSize = 16;
        const QByteArray many = captureStdout([] {
            for (int i = 0; i < 50; ++i)
                log_log_at_level(LOG_DEBUG, "T", "line %d", i);
        });
        QCOMPARE(many.count('\n'), 50);
        QVERIFY(LogSettings.fout == stdout);
        resetToStdout();
    }

    void levels()
    {
        log_set_level(LOG_INFO);
        const QByteArray out = captureStdout([] {
            log_log_at_level(LOG_DEBUG, "T", "hidden");
            log_log_at_level(LOG_ERROR, "T", "shown");
            log_log_at_level(LOG_WARN, "T", "warned");
        });
        const QList<QByteArray> lines = out.split('\n');
        QCOMPARE(lines.size(), 3); // two lines and the empty rest
        QCOMPARE(lines[0].split(' ').value(2), QByteArray("ERROR"));
        QCOMPARE(lines[1].split(' ').value(2), QByteArray("WARN"));
        QVERIFY(!out.contains("hidden"));

        log_enabled(FALSE);
        QVERIFY(captureStdout([] { log_log_at_level(LOG_ERROR, "T", "off"); }).isEmpty());
        log_enabled(TRUE);
        resetToStdout();
    }

    void longMessageCut()
    {
        const QByteArray text(2000, 'x');
        const QByteArray out = captureStdout([&] { log_log_at_level(LOG_INFO, "T", "%s", text.constData()); });
        const int start = out.indexOf("] ") + 2;
        QCOMPARE(out.size() - start - 1, 1023);
        QVERIFY(out.endsWith("x\n"));
        resetToStdout();
    }

    // Five rotated files: ".5" goes, ".4" becomes ".5" and so on, the current
    // file becomes ".1" and a new current file starts. The size counts from
    // what the file already held.
    void rotation()
    {
        const QString base = krtest::sysroot() + QStringLiteral("/tmp/vble.log");
        for (int n = 1; n <= 5; ++n)
            writeFile(base + QLatin1Char('.') + QString::number(n), "old" + QByteArray::number(n) + "\n");
        writeFile(base, QByteArray(260, 'p') + "\n");

        log_set_filename(base.toLocal8Bit().constData(), 300, 5);
        QVERIFY(LogSettings.fout && LogSettings.fout != stdout);
        QCOMPARE(LogSettings.currentSize, 261ul);

        log_log_at_level(LOG_INFO, "T", "fills the file"); // 261 + 48 bytes: past 300
        QVERIFY(LogSettings.currentSize >= 300);
        QCOMPARE(readAll(base + ".5"), QByteArray("old5\n"));

        // A suppressed line still rotates.
        log_set_level(LOG_ERROR);
        log_log_at_level(LOG_DEBUG, "T", "suppressed");
        log_set_level(LOG_DEBUG);
        QCOMPARE(LogSettings.currentSize, 0ul);
        QCOMPARE(readAll(base + ".5"), QByteArray("old4\n"));
        QCOMPARE(readAll(base + ".4"), QByteArray("old3\n"));
        QCOMPARE(readAll(base + ".3"), QByteArray("old2\n"));
        QCOMPARE(readAll(base + ".2"), QByteArray("old1\n"));
        const QByteArray first = readAll(base + ".1");
        QVERIFY(first.startsWith(QByteArray(260, 'p') + "\n"));
        QVERIFY(first.contains("[T] fills the file\n"));
        QVERIFY(!QFile::exists(base + ".6"));
        QCOMPARE(readAll(base), QByteArray());

        log_log_at_level(LOG_WARN, "T", "after");
        QVERIFY(readAll(base).endsWith(" WARN [T] after\n"));
        QCOMPARE(LogSettings.currentSize, ulong(readAll(base).size()));
        resetToStdout();
    }

    void unopenableFileFallsBackToStdout()
    {
        const QString bad = krtest::sysroot() + QStringLiteral("/no/such/folder/vble.log");
        log_set_filename(bad.toLocal8Bit().constData(), 0, 0);
        QVERIFY(LogSettings.fout == stdout);
        QCOMPARE(LogSettings.maxFileSize, 65536ul);
        QCOMPARE(LogSettings.maxFiles, 5);
        const QByteArray out = captureStdout([] { log_log_at_level(LOG_INFO, "T", "still here"); });
        QVERIFY(out.endsWith(" INFO [T] still here\n"));
        resetToStdout();
    }

    // The library logs from a worker thread of its own while the program's
    // thread sets the level, the switch and the file: each setting is
    // changed under the lock the lines read it under (the thread checker's
    // build reports one that is not), and every line is written whole.
    void settingsChangeWhileAnotherThreadLogs()
    {
        const QString base = krtest::sysroot() + QStringLiteral("/tmp/threads.log");
        const QByteArray name = base.toLocal8Bit();
        log_set_filename(name.constData(), 1 << 24, 2);
        std::atomic<bool> done{false};
        // A few lines after the last change too, which leaves it logging.
        std::thread writer([&done] {
            for (int after = 0; after < 10; after += done.load() ? 1 : 0)
                log_log_at_level(LOG_WARN, "T", "a line from the worker");
        });
        for (int round = 0; round < 200; ++round) {
            log_set_level(round % 2 ? LOG_INFO : LOG_DEBUG);
            log_enabled(round % 3 != 0);
            log_set_filename(name.constData(), (1 << 24) + round, 2 + round % 2);
        }
        done.store(true);
        writer.join();
        resetToStdout();
        const QByteArray text = readAll(base);
        QVERIFY(!text.isEmpty());
        const QRegularExpression line(QStringLiteral("^\\S+ \\S+ WARN \\[T\\] a line from the worker$"));
        for (const QByteArray& l : text.split('\n'))
            QVERIFY2(l.isEmpty() || line.match(QString::fromLatin1(l)).hasMatch(), l.constData());
    }
};

KR_TEST_MAIN_CORE(TestVbleLogger)
#include "tst_vblelogger.moc"
