/*
 * Checks which shared libraries two built programs pull in. Each test walks from its program
 * through the build tree's own libraries, collecting names from readelf, and matches them against
 * patterns. The second test expects the same three patterns that the first forbids, so a pattern
 * that could never match would fail there.
 */
#include "childprocess.h"
#include "krtest.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

// The libraries a program needs, read from its ELF dynamic section with
// readelf: the program's own NEEDED entries and, through any shared library
// of the build tree among them, theirs.
class TestKr530Needed : public QObject
{
    Q_OBJECT

    static QStringList neededOf(const QString& file)
    {
        krtest::ChildProcess p;
        p.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), file});
        // A failure comes back as a list entry, so it shows up in the test's message instead of
        // looking like a file with no dependencies.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return {QStringLiteral("<readelf failed on ") + file + QLatin1Char('>')};
        QStringList out;
        // Captures the name between the brackets: "(NEEDED) Shared library: [libQt5Core.so.5]"
        // gives libQt5Core.so.5.
        const QRegularExpression re(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]"));
        auto it = re.globalMatch(QString::fromLocal8Bit(p.readAllStandardOutput()));
        while (it.hasNext())
            out << it.next().captured(1);
        return out;
    }

    // The build tree's own shared libraries by file name.
    static QHash<QString, QString> buildTreeLibraries()
    {
        QHash<QString, QString> libs;
        // Versioned names count too, since a NEEDED entry usually reads like libx.so.1. The same
        // file name in two directories keeps the path visited last.
        QDirIterator it(QStringLiteral(KR_BINARY_DIR), {QStringLiteral("*.so"), QStringLiteral("*.so.*")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            libs.insert(QFileInfo(path).fileName(), path);
        }
        return libs;
    }

    static QStringList allNeeded(const QString& program)
    {
        const QHash<QString, QString> own = buildTreeLibraries();
        QStringList result;
        QSet<QString> seen;
        QStringList queue{program};
        while (!queue.isEmpty()) {
            for (const QString& name : neededOf(queue.takeFirst())) {
                // Listing each name once also ends the walk when libraries need each other.
                if (seen.contains(name))
                    continue;
                seen.insert(name);
                result << name;
                // System libraries are listed but not opened, so what they need themselves stays
                // out of the result.
                if (own.contains(name))
                    queue << own.value(name);
            }
        }
        return result;
    }

    static bool anyMatches(const QStringList& needed, const char* pattern)
    {
        return !needed.filter(QRegularExpression(QString::fromLatin1(pattern),
                                                 QRegularExpression::CaseInsensitiveOption)).isEmpty();
    }

private slots:
    void olderProgramLinksNoChartsSerialPortOrFft()
    {
        const QStringList needed = allNeeded(QStringLiteral(KR530_EXE));
        // Proves the list was really read; if readelf failed on the program, the absence checks
        // below would pass on nothing.
        QVERIFY2(anyMatches(needed, "^libQt5Widgets"), qPrintable(needed.join(' ')));
        for (const char* heavy : {"Qt5Charts", "Qt5SerialPort", "kissfft"})
            QVERIFY2(!anyMatches(needed, heavy), qPrintable(heavy + QStringLiteral(": ") + needed.join(' ')));
    }

    // The check itself sees them where they are linked.
    void newerProgramLinksThem()
    {
        const QStringList needed = allNeeded(QStringLiteral(KR570_EXE));
        for (const char* heavy : {"Qt5Charts", "Qt5SerialPort", "kissfft"})
            QVERIFY2(anyMatches(needed, heavy), qPrintable(heavy + QStringLiteral(": ") + needed.join(' ')));
    }
};

KR_TEST_MAIN_CORE(TestKr530Needed)
#include "tst_kr530needed.moc"
