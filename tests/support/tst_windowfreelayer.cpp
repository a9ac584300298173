#include "childprocess.h"
#include "krtest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

// A layer that stays below every window: no library it reaches, directly or
// through the libraries it links, is Qt Gui or a widget, dialog or window
// library, no object of any of their archives refers to a symbol of Qt Gui
// or Qt Widgets, and none was compiled from a header of theirs (inline code,
// such as qRgba(), leaves no symbol behind). Read from the built archives
// with nm, against the symbols those two Qt libraries define, and from the
// headers the build recorded for each object. kr_add_window_free_test
// (windowfree.cmake) hands in the layer's closure, archives and object
// folders.
class TestWindowFreeLayer : public QObject
{
    Q_OBJECT

    static QSet<QString> symbols(const QStringList& args, QString* error)
    {
        krtest::ChildProcess p;
        p.start(QStringLiteral("nm"), args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *error = QStringLiteral("nm %1 failed: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
            p.kill();
            p.waitForFinished(5000);
            return {};
        }
        QSet<QString> out;
        const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n');
        for (const QString& line : lines) {
            // "<address> T name" for definitions, "                 U name" for references.
            const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
            if (parts.size() >= 2)
                out.insert(parts.last().section('@', 0, 0));
        }
        return out;
    }

    static QStringList listed(const char* commas) { return QString::fromLatin1(commas).split(',', Qt::SkipEmptyParts); }

    // The output of `ninja -t <args>` in `dir`.
    static QString ninjaTool(const QString& ninja, const QString& dir, const QStringList& args, QString* error)
    {
        krtest::ChildProcess p;
        p.setWorkingDirectory(dir);
        p.start(ninja, QStringList{QStringLiteral("-t")} + args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *error = QStringLiteral("ninja -t %1 failed: %2")
                         .arg(args.value(0), QString::fromLocal8Bit(p.readAllStandardError()));
            p.kill();
            p.waitForFinished(5000);
            return {};
        }
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

    // The headers each object of the build was compiled from, by the
    // object's path relative to the build folder: Ninja's dependency log,
    // else the compiler's .d files beside the objects of `objectDirs`.
    static QHash<QString, QStringList> headersByObject(const QStringList& objectDirs, QString* error)
    {
        QHash<QString, QStringList> out;
        const QDir build(QStringLiteral(KR_BUILD_DIR));
        const QString ninja = QStringLiteral(KR_NINJA);
        if (!ninja.isEmpty()) {
            // The objects the build files have now ("<object>: <rule>"), so
            // the log's records of objects since gone are not read.
            QStringList objects;
            QString text = ninjaTool(ninja, build.path(), {QStringLiteral("targets"), QStringLiteral("all")}, error);
            for (const QString& line : text.split('\n')) {
                const QString object = line.section(QStringLiteral(": "), 0, 0);
                const bool compiled = line.section(QStringLiteral(": "), 1).contains(QStringLiteral("COMPILER"));
                for (const QString& dir : objectDirs) {
                    if (compiled && object.startsWith(dir + '/'))
                        objects.append(object);
                }
            }
            if (objects.isEmpty())
                return {};
            // "<object>: #deps N, deps mtime T (VALID)", then one indented
            // line per header.
            text = ninjaTool(ninja, build.path(), QStringList{QStringLiteral("deps")} + objects, error);
            QString object;
            const QStringList lines = text.split('\n');
            for (const QString& line : lines) {
                if (line.trimmed().isEmpty())
                    continue;
                if (!line.startsWith(' ')) {
                    // An object without a record reads "<object>: deps not found".
                    object = line.section(QStringLiteral(": "), 0, 0);
                    out[object];
                } else if (!object.isEmpty()) {
                    out[object].append(line.trimmed());
                }
            }
            return out;
        }
        for (const QString& dir : objectDirs) {
            QDirIterator it(build.filePath(dir), {QStringLiteral("*.d")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (!f.open(QIODevice::ReadOnly)) {
                    *error = QStringLiteral("cannot read ") + f.fileName();
                    return {};
                }
                // "<object>: <header> <header> \" over several lines.
                QString text = QString::fromLocal8Bit(f.readAll());
                text.replace(QStringLiteral("\\\n"), QStringLiteral(" "));
                const QString object = build.relativeFilePath(f.fileName().chopped(2));
                out[object] = text.section(QStringLiteral(": "), 1)
                                  .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            }
        }
        return out;
    }

private slots:
    // Each Qt library the layer stays clear of, with symbols of several of
    // its classes that it surely defines (so a read of a part of its table,
    // or none, cannot pass): the application, and for Qt Widgets QWidget's
    // own members, the ones a window-free layer is likeliest to reach.
    void objectsReferNoGuiSymbol_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QStringList>("known");
        QTest::newRow("Qt Widgets") << QStringLiteral(KR_QTWIDGETS_LIB)
                                    << QStringList{QStringLiteral("_ZN12QApplication4execEv"),
                                                   QStringLiteral("_ZN7QWidget14activateWindowEv"),
                                                   QStringLiteral("_ZN7QWidget4showEv"),
                                                   QStringLiteral("_ZN11QPushButtonC1ERK7QStringP7QWidget")};
        QTest::newRow("Qt Gui") << QStringLiteral(KR_QTGUI_LIB)
                                << QStringList{QStringLiteral("_ZN15QGuiApplication4execEv"),
                                               QStringLiteral("_ZN7QWindow4showEv"), QStringLiteral("_ZNK6QColor4rgbaEv"),
                                               QStringLiteral("_ZN6QImageC1EiiNS_6FormatE"),
                                               QStringLiteral("_ZN8QPainterC1Ev")};
    }
    void objectsReferNoGuiSymbol()
    {
        QFETCH(QString, library);
        QFETCH(QStringList, known);
        QString error;
        const QSet<QString> defined = symbols({QStringLiteral("-D"), QStringLiteral("--defined-only"), library}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const QString& symbol : known)
            QVERIFY2(defined.contains(symbol),
                     qPrintable(QStringLiteral("the check reads the symbols of %1: %2 is not among them").arg(library, symbol)));
        const QStringList archives = listed(KR_LAYER_ARCHIVES);
        QVERIFY2(!archives.isEmpty(), "the closure has the layer's archive");
        QSet<QString> all;
        for (const QString& archive : archives) {
            const QSet<QString> used = symbols({QStringLiteral("--undefined-only"), archive}, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QStringList found = (used & defined).values();
            found.sort();
            QVERIFY2(found.isEmpty(), qPrintable(archive + QStringLiteral(": ") + found.join(' ')));
            all += used;
        }
        QVERIFY2(all.contains(QStringLiteral("_ZN7QThread5startENS_8PriorityE")), "the check reads the layer's references");
    }

    // Header-only uses leave no symbol: the headers each object of the
    // layer was compiled from hold none of a window library's.
    void objectsIncludeNoGuiHeader()
    {
        const QStringList objectDirs = listed(KR_LAYER_OBJECT_DIRS);
        QCOMPARE(objectDirs.size(), listed(KR_LAYER_ARCHIVES).size());
        QString error;
        const QHash<QString, QStringList> headers = headersByObject(objectDirs, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        static const QRegularExpression windowHeader(QStringLiteral("/Qt(Gui|Widgets|OpenGL|Charts)/"));
        QStringList found;
        for (const QString& dir : objectDirs) {
            int objects = 0;
            bool qtCore = false;
            for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
                if (!it.key().startsWith(dir + '/'))
                    continue;
                ++objects;
                QVERIFY2(!it.value().isEmpty(), qPrintable(QStringLiteral("the build recorded no header of ") + it.key()));
                for (const QString& header : it.value()) {
                    qtCore = qtCore || header.contains(QStringLiteral("/QtCore/"));
                    if (header.contains(windowHeader))
                        found.append(it.key() + QStringLiteral(": ") + header);
                }
            }
            // An empty or foreign read cannot pass: every archive's objects
            // are there, compiled from Qt Core's headers.
            QVERIFY2(objects > 0, qPrintable(QStringLiteral("the build recorded no object of ") + dir));
            QVERIFY2(qtCore, qPrintable(QStringLiteral("the check reads the headers of ") + dir));
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }

    void linksNoWidgetOrWindowLibrary()
    {
        const QStringList linked = listed(KR_LAYER_CLOSURE);
        // The closure is read, not guessed: the layer and what it must reach.
        for (const QString& reached : listed(KR_LAYER_TARGET "," KR_LAYER_REACHES ",Qt5::Core"))
            QVERIFY2(linked.contains(reached), qPrintable(reached + QStringLiteral(" not in ") + linked.join(' ')));
        for (const char* above : {"Qt5::Gui", "Qt5::Widgets", "Qt5::OpenGL", "Qt5::Charts", "kr_widgets", "kr_dialogs",
                                  "kr_dialogs_swr", "kr_wireless", "kr_appcore", "kr_kr530_scope",
                                  "kr_kr530_panels", "kr_kr530", "kr_kr570"})
            QVERIFY2(!linked.contains(QString::fromLatin1(above)), qPrintable(linked.join(' ')));
    }
};

KR_TEST_MAIN_CORE(TestWindowFreeLayer)
#include "tst_windowfreelayer.moc"
