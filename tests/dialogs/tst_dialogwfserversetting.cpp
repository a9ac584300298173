/*
 * Drives the wfserver settings dialog through its edits, buttons and wheel, then checks the ini
 * file, the pid file and the parameter store behind it. Constructing the dialog with no ini file
 * already writes the defaults, so the tests read the file straight after construction. The simple
 * cases build the dialog on the stack, while those that click or turn the knob hand a heap dialog
 * and a lambda to run(). One store serves the whole class, and the two files are removed before
 * each test.
 */
#include "dialogtest.h"
#include "dialogwfserversetting.h"

#include <QLineEdit>
#include <QRegularExpression>

using namespace dlgtest;

namespace {

QString pidFile() { return VPaths::map("/var/run/wfserver.pid"); }

// An absent or unreadable file gives an empty array. That never matches kDefaults, so a test
// polling during a rewrite keeps waiting.
QByteArray iniText()
{
    QFile f(DialogWfserverSetting::iniPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Texts come in edit order: rig name, user, password, then the control, CIV and audio ports. The
// ini file sorts the ports the other way round, audio first.
QStringList editTexts(DialogWfserverSetting* d)
{
    QStringList out;
    for (QLineEdit* e : d->edits())
        out << e->text();
    return out;
}

// Looks a button up by its present text, because button 0 changes between START and STOP. Callers
// use the result at once, so the text must be showing when they ask.
QPushButton* buttonNamed(DialogWfserverSetting* d, const QString& text)
{
    for (int i = 0; i < 5; ++i)
        if (d->functionButton(i) && d->functionButton(i)->text() == text)
            return d->functionButton(i);
    return nullptr;
}

// Anchored at both ends, so an extra, absent or reordered key fails the match. The GUID alone is
// left open, as lower-case hex groups of 8-4-4-4-12.
const QRegularExpression kDefaults(QStringLiteral(
    "^\\[General\\]\nAudioSystem=0\n\n"
    "\\[Radios\\]\n1\\\\AudioInput=mixcapture\n1\\\\AudioOutput=mixplayback\n1\\\\ForceRTSasPTT=false\n"
    "1\\\\GUID=\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}\n1\\\\RigCIVuInt=0\n"
    "1\\\\RigName=KR570\n1\\\\SerialPortBaud=115200\n1\\\\SerialPortRadio=ttyVirtual0\n1\\\\WaterfallFormat=1\n"
    "size=1\n\n"
    "\\[Server\\]\nServerAudioPort=50003\nServerCivPort=50002\nServerControlPort=50001\nServerEnabled=true\n"
    "Users\\\\1\\\\Password=941\nUsers\\\\1\\\\UserType=0\nUsers\\\\1\\\\Username=user\nUsers\\\\size=1\n$"));

} // namespace

class TestDialogWfserverSetting : public QObject
{
    Q_OBJECT
    VParamAdmin* store = nullptr;

private slots:
    void initTestCase() { store = new VParamAdmin; }
    void cleanupTestCase() { delete store; }
    void init()
    {
        // Without this, a saved rig name or a pid file from one test would change the defaults or
        // the START label in the next.
        QFile::remove(DialogWfserverSetting::iniPath());
        QFile::remove(pidFile());
    }

    void missingFileGivesTheDefaults()
    {
        DialogWfserverSetting d(nullptr, store, 0, 0, 800, 480);
        QCOMPARE(d.objectName(), QStringLiteral(" WFSERVER SETTING"));
        const QString text = QString::fromUtf8(iniText());
        QVERIFY2(kDefaults.match(text).hasMatch(), qPrintable(text));
        QCOMPARE(editTexts(&d), QStringList({"KR570", "user", "941", "50001", "50002", "50003"}));
    }

    void saveKeepsEmptiedAndInvalidEdits()
    {
        {
            // The inner scope ends this dialog before the second one is built, so the values
            // compared below have come back from the file.
            DialogWfserverSetting d(nullptr, store, 0, 0, 800, 480);
            d.edits().at(0)->setText("MYRIG");
            d.edits().at(2)->clear();              // password emptied
            d.edits().at(3)->setText("70000");     // not a port
            d.edits().at(4)->setText("50012");
            // Has to be registered before the save that logs it. QtTest also fails the test if the
            // message never comes.
            QTest::ignoreMessage(QtWarningMsg,
                                 "[WARN] wfserver: ServerControlPort \"70000\" is not a port 1..65535, not saved");
            d.parseSetting(true);
        }
        DialogWfserverSetting d(nullptr, store, 0, 0, 800, 480);
        // The two good edits return. The emptied password shows 941 again, and 70000, being above
        // 65535, leaves 50001.
        QCOMPARE(editTexts(&d), QStringList({"MYRIG", "user", "941", "50001", "50012", "50003"}));
    }

    void defaultWritesANewGuid()
    {
        auto* dialog = new DialogWfserverSetting(nullptr, store, 0, 0, 800, 480);
        // Read before the click: the constructor has written the defaults with a first GUID, which
        // the rewritten file must differ from.
        const QByteArray before = iniText();
        run<DialogWfserverSetting>(dialog, [](DialogWfserverSetting* d) {
            // Moves one edit off its default, so the comparison after DEFAULT proves that the
            // edits were reset.
            d->edits().at(1)->setText("someone");
            buttonNamed(d, "DEFAULT")->click();
            QCOMPARE(editTexts(d), QStringList({"KR570", "user", "941", "50001", "50002", "50003"}));
        });
        // Written off the window's thread, after the old file's removal: the
        // file before (the defaults too) is no sign of it. Both are the
        // defaults: only the GUID differs.
        QByteArray after;
        // Both conditions are needed. A removed or half-written file also differs from the old
        // text, and the old file also matches the pattern.
        QVERIFY2(krtest::waitFor([&] {
                     after = iniText();
                     return after != before && kDefaults.match(QString::fromUtf8(after)).hasMatch();
                 }, 30000),
                 qPrintable(QStringLiteral("the defaults were not written again with a new GUID:\n")
                            + QString::fromUtf8(after)));
        QVERIFY(krtest::commandLog().join('\n').contains("rm\t/etc/vavided/wfserver.ini"));
    }

    void startAndStopFollowThePidFile()
    {
        auto* dialog = new DialogWfserverSetting(nullptr, store, 0, 0, 800, 480);
        run<DialogWfserverSetting>(dialog, [this](DialogWfserverSetting* d) {
            QCOMPARE(d->title(), QStringLiteral(" WFSERVER SETTING (server stopped)"));
            // The pid file, the label, the title and the stored flag are all checked with no wait,
            // so the click must finish its work before it returns.
            buttonNamed(d, "START")->click();
            QVERIFY(QFile::exists(pidFile()));
            QVERIFY(d->serverRunning());
            QCOMPARE(d->functionButton(0)->text(), QStringLiteral("STOP"));
            QCOMPARE(d->title(), QStringLiteral(" WFSERVER SETTING (server running)"));
            QCOMPARE(store->paramItem("wparam", "wfserver_enable").value.toInt(), 1);
            // The daemon goes away by itself: the next poll sees it.
            QFile::remove(pidFile());
            QVERIFY(QTest::qWaitFor([d] { return !d->serverRunning(); }, 5000));
            QCOMPARE(d->functionButton(0)->text(), QStringLiteral("START"));
            // Started again because the poll has just found the server gone. STOP must then remove
            // the pid file and store 0.
            buttonNamed(d, "START")->click();
            buttonNamed(d, "STOP")->click();
            QVERIFY(!QFile::exists(pidFile()));
            QCOMPARE(store->paramItem("wparam", "wfserver_enable").value.toInt(), 0);
        });
    }

    void clearActsOnTheKnobsEdit()
    {
        auto* dialog = new DialogWfserverSetting(nullptr, store, 0, 0, 800, 480);
        run<DialogWfserverSetting>(dialog, [](DialogWfserverSetting* d) {
            // The step sits in the angle delta's y value, -1 for down. Two steps take the edit
            // index from 0 to 2.
            QWheelEvent down(QPointF(0, 0), QPointF(0, 0), QPoint(0, 0), QPoint(0, -1), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(d, &down);
            QApplication::sendEvent(d, &down);
            QCOMPARE(d->editIndex(), 2);
            // Focus goes to edit 4 while the knob's index stays at 2. CLEAR must empty edit 2 and
            // leave 50002 alone.
            d->edits().at(4)->setFocus();   // a touch elsewhere
            buttonNamed(d, "CLEAR")->click();
            QVERIFY(d->edits().at(2)->text().isEmpty());
            QCOMPARE(d->edits().at(4)->text(), QStringLiteral("50002"));
            QWheelEvent up(QPointF(0, 0), QPointF(0, 0), QPoint(0, 0), QPoint(0, 1), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
            // Three steps up from 2 go 1, 0 and then 5, the last of the six edits.
            for (int i = 0; i < 3; ++i)
                QApplication::sendEvent(d, &up);
            QCOMPARE(d->editIndex(), 5);   // wrapped past the first
        });
    }
};

KR_TEST_MAIN_GUI(TestDialogWfserverSetting)
#include "tst_dialogwfserversetting.moc"
