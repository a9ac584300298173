#include "childprocess.h"
#include "krtest.h"

#include <QProcess>
#include <QSet>

// The older board's device layer stays below every window: none of its
// objects refers to a symbol of Qt Widgets, and it links none of the
// project's widget, dialog or window libraries. Read from the built archive
// with nm, against the symbols the Qt Widgets library defines.
class TestKr530DeviceLayer : public QObject
{
    Q_OBJECT

    static QSet<QString> symbols(const QStringList& args, QString* error)
    {
        krtest::ChildProcess p;
        p.start(QStringLiteral("nm"), args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *error = QStringLiteral("nm %1 failed: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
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

private slots:
    void objectsReferNoQtWidgetsSymbol()
    {
        QString error;
        const QSet<QString> widgets = symbols({QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                               QStringLiteral(KR_QTWIDGETS_LIB)}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(widgets.contains(QStringLiteral("_ZN12QApplication4execEv")), "the check reads Qt Widgets' symbols");
        const QSet<QString> used = symbols({QStringLiteral("--undefined-only"), QStringLiteral(KR_DEVICE_LIB)}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(used.contains(QStringLiteral("_ZN7QThread5startENS_8PriorityE")), "the check reads the layer's references");
        QStringList found = (used & widgets).values();
        found.sort();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(' ')));
    }

    void linksNoWidgetOrWindowLibrary()
    {
        const QStringList linked = QStringLiteral(KR_DEVICE_LINKS).split(',', Qt::SkipEmptyParts);
        QVERIFY(linked.contains(QStringLiteral("kr_link")));
        for (const char* above : {"Qt5::Widgets", "kr_widgets", "kr_dialogs", "kr_wireless", "kr_appcore",
                                  "kr_kr530_scope", "kr_kr530_panels", "kr_kr530"})
            QVERIFY2(!linked.contains(QString::fromLatin1(above)), qPrintable(linked.join(' ')));
    }
};

KR_TEST_MAIN_CORE(TestKr530DeviceLayer)
#include "tst_kr530devicelayer.moc"
