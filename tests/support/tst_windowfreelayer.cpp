#include "childprocess.h"
#include "krtest.h"

#include <QProcess>
#include <QSet>

// A layer that stays below every window: no library it reaches, directly or
// through the libraries it links, is Qt Gui or a widget, dialog or window
// library, and no object of any of their archives refers to a symbol of Qt
// Gui or Qt Widgets. Read from the built archives with nm, against the
// symbols those two Qt libraries define. kr_add_window_free_test
// (windowfree.cmake) hands in the layer's closure and archives.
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

private slots:
    // Each Qt library the layer stays clear of, with a symbol it surely defines
    // (so an empty read of it cannot pass).
    void objectsReferNoGuiSymbol_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("known");
        QTest::newRow("Qt Widgets") << QStringLiteral(KR_QTWIDGETS_LIB) << QStringLiteral("_ZN12QApplication4execEv");
        QTest::newRow("Qt Gui") << QStringLiteral(KR_QTGUI_LIB) << QStringLiteral("_ZN15QGuiApplication4execEv");
    }
    void objectsReferNoGuiSymbol()
    {
        QFETCH(QString, library);
        QFETCH(QString, known);
        QString error;
        const QSet<QString> defined = symbols({QStringLiteral("-D"), QStringLiteral("--defined-only"), library}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(defined.contains(known), qPrintable(QStringLiteral("the check reads the symbols of ") + library));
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
