// The message keys as the operator uses them: menu 3's first page edits the
// text macros, the store keeps what SAVE accepted; menu 1's VOICE CALL plays
// a voice message with the transmitter keyed.

#include "../audio/audiotestutil.h"
#include "dialogvoicecall.h"
#include "dialogvoicerec.h"
#include "mainwidgetform.h"
#include "mainwidgettest.h"
#include "vbandscope.h"
#include "vpaths.h"
#include "vtexteditor.h"
#include "vthreadedplayer.h"

#include <QAudioOutput>
#include <QDataStream>
#include <QDir>
#include <QWheelEvent>

#include <QPushButton>
#include <QTextEdit>
#include <QScopeGuard>
#include <QTimer>

#include <functional>

using namespace mwtest;

namespace {

QPushButton* functionKey(MainWidget& w, int i)
{
    return w.getFunctionKey(i);
}

// Releases function key `key` of menu 3's text page and runs `steps` on the
// editor it opens; returns whether an editor was seen.
bool editMacro(MainWidget& w, int key, const std::function<void(VTextEditor*)>& steps)
{
    w.mfkMenuIndex = 3;
    w.mfkGroups[3].page = 0;
    bool seen = false;
    QTimer::singleShot(0, &w, [&] {
        auto* editor = w.findChild<VTextEditor*>();
        if (!editor)
            return;
        seen = true;
        // Steps on a window that never showed would test nothing.
        if (!QTest::qWaitForWindowExposed(editor)) {
            QTest::qFail("the editor's window was never exposed", __FILE__, __LINE__);
            editor->reject();
            return;
        }
        steps(editor);
        if (editor->isVisible())
            editor->reject();
    });
    emit functionKey(w, key)->released();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seen && !w.findChild<VTextEditor*>();
}

void tap(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), false, 1);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), false, 1);
    QApplication::sendEvent(target, &release);
    QCoreApplication::processEvents();
}

// A voice message of `frames` samples of silence with its canonical header.
void writeVoiceMessage(int n, int frames)
{
    const QString dir = VPaths::appDir() + QStringLiteral("/voice");
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/voice_msg0%1").arg(n));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + 2 * frames);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(16000) << quint32(32000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(2 * frames);
    out.writeRawData(QByteArray(2 * frames, '\0').constData(), 2 * frames);
}

QList<int> mtxPosts(const QSignalSpy& spy)
{
    QList<int> out;
    for (const Post& p : posts(spy))
        if (p.first == QLatin1String("mtx"))
            out << p.second.toInt();
    return out;
}

QString macro(MainWidget& w, int n)
{
    return w.paramAdmin->paramItem("wparam", QStringLiteral("msg0%1").arg(n)).value.toString();
}

} // namespace

class TestMainWidgetMessages : public QObject
{
    Q_OBJECT
private slots:
    void textKeysEditTheirMacro_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typed");   // what the field holds when the key is pressed
        QTest::addColumn<int>("leaveKey");    // F4 (SAVE) or F5 (EXIT)
        QTest::addColumn<QString>("stored");
        QTest::newRow("F1 saves MSG 1") << 0 << "CQ CQ DE BH1ABC" << int(Qt::Key_F4) << "CQ CQ DE BH1ABC";
        QTest::newRow("F5 saves MSG 5") << 4 << "73 TU" << int(Qt::Key_F4) << "73 TU";
        QTest::newRow("an empty text is stored") << 2 << "" << int(Qt::Key_F4) << "";
        QTest::newRow("EXIT stores nothing") << 1 << "CHANGED" << int(Qt::Key_F5) << "OLD 2";
    }

    void textKeysEditTheirMacro()
    {
        QFETCH(int, key);
        QFETCH(QString, typed);
        QFETCH(int, leaveKey);
        QFETCH(QString, stored);
        MainWidget w;
        for (int n = 1; n <= 5; ++n)
            w.paramAdmin->setParamItem("wparam", QStringLiteral("msg0%1").arg(n), QStringLiteral("OLD %1").arg(n));
        QString title;
        QString shown;
        int cursor = -1;
        QVERIFY(editMacro(w, key, [&](VTextEditor* e) {
            title = e->findChild<QLabel*>()->text();
            shown = e->textEdit->toPlainText();
            cursor = e->textEdit->textCursor().position();
            e->textEdit->setPlainText(typed);
            tap(e, leaveKey);
        }));
        QCOMPARE(title, QStringLiteral(" MSG %1").arg(key + 1));
        QCOMPARE(shown, QStringLiteral("OLD %1").arg(key + 1));
        QCOMPARE(cursor, shown.size());
        QCOMPARE(macro(w, key + 1), stored);
        for (int n = 1; n <= 5; ++n)
            if (n != key + 1)
                QCOMPARE(macro(w, n), QStringLiteral("OLD %1").arg(n));
    }

    void quotedMacroSurvivesARestart()
    {
        const QString text = QStringLiteral("He said \"QRZ?\" it's C:\\RIG\\ ok");
        {
            MainWidget w;
            w.mfkMenuIndex = 3;
            w.mfkGroups[3].page = 0;
            w.redrawFunctionKeys(3);
            const qint64 before = functionKey(w, 1)->icon().cacheKey();
            QVERIFY(editMacro(w, 1, [&](VTextEditor* e) {
                e->textEdit->clear();
                // Typed as keys, as the on-screen keyboard posts them.
                QTest::keyClicks(e->textEdit, text);
                tap(e, Qt::Key_F4);
            }));
            QCOMPARE(macro(w, 2), text);
            // The key was redrawn with the new text's start.
            QVERIFY(functionKey(w, 1)->icon().cacheKey() != before);
            QString tag, value;
            w.functionKeyTexts(w.mfkGroups.at(3), 1, &tag, &value);
            QCOMPARE(value, text.left(8) + QStringLiteral("..."));
            QVERIFY(w.paramAdmin->syncDatabase());
        }
        MainWidget again;
        QCOMPARE(macro(again, 2), text);
        QString tag, value;
        again.functionKeyTexts(again.mfkGroups.at(3), 1, &tag, &value);
        QCOMPARE(value, QStringLiteral("He said ..."));
    }

    void voiceCallKeysTheTransmitterWhilePlaying()
    {
        // Long enough that the window keys before it ends, on a loaded
        // machine under the thread checker too: a key-on that comes after the
        // message's end keys nothing.
        audiotest::writeControl(QStringLiteral("speed 1\n"));
        writeVoiceMessage(1, 5 * 16000);
        MainWidget w;
        w.show();
        w.mfkMenuIndex = 1;
        w.mfkLastMenuIndex = 1;
        w.paramAdmin->setVfoFront("freq", 14200000);
        auto spy = postSpy(&w);
        QRect geometry;
        int scopeX = -1;
        QList<int> mtxWhilePlaying;
        QList<int> mtxAfterEnd;
        bool closedByKey = false;
        QTimer::singleShot(0, &w, [&] {
            auto* panel = w.findChild<DialogVoiceCall*>();
            QVERIFY(panel);
            // A check that fails below returns from here: the panel is
            // closed then, or its loop would hold the test until its limit.
            auto closeOnFailure = qScopeGuard([panel] {
                if (QTest::currentTestFailed() && panel->isVisible())
                    panel->reject();
            });
            if (!QTest::qWaitForWindowExposed(panel)) {
                QTest::qFail("the panel's window was never exposed", __FILE__, __LINE__);
                panel->close();
                return;
            }
            geometry = panel->geometry();
            scopeX = w.bandScope->x();
            tap(panel, Qt::Key_F1);
            // The output runs in its own thread: the panel keys once it plays.
            QVERIFY2(krtest::waitFor([&] { return !mtxPosts(*spy).isEmpty(); }, 60000), "the message keyed");
            mtxWhilePlaying = mtxPosts(*spy);
            QVERIFY2(krtest::waitFor([panel] { return panel->audioPlayer()->stopped(); }, 60000),
                     "the message played to its end");
            QVERIFY2(krtest::waitFor([&] { return mtxPosts(*spy).size() >= 2; }, 60000), "the end released");
            mtxAfterEnd = mtxPosts(*spy);
            // The tuning knob still tunes the radio.
            QWheelEvent turn(QPointF(), QPointF(), QPoint(), QPoint(0, -3), Qt::NoButton, Qt::AltModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(panel, &turn);
            QKeyEvent ctrl4(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier, QStringLiteral("^4"));
            QApplication::sendEvent(panel, &ctrl4);
            closedByKey = !panel->isVisible();
            if (!closedByKey)
                panel->reject();
        });
        emit functionKey(w, 2)->released();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY(!w.findChild<DialogVoiceCall*>());
        QCOMPARE(geometry.y(), 380);
        QCOMPARE(geometry.size(), QSize(800, w.height() - 380));
        // The offscreen platform keeps a window's 2-pixel frame on the screen.
        QVERIFY(geometry.x() >= scopeX && geometry.x() <= scopeX + 2);
        QCOMPARE(mtxWhilePlaying, QList<int>({1}));
        QCOMPARE(mtxAfterEnd, QList<int>({1, 0}));
        QVERIFY(closedByKey);
        // The main window acted on the key that closed the panel and on the knob.
        QCOMPARE(w.mfkMenuIndex, 3);
        QVERIFY(w.paramAdmin->vfoFront("freq").value.toInt() != 14200000);
        QCOMPARE(mtxPosts(*spy).last(), 0);
    }

    void voicePageRecordsItsMessage()
    {
        MainWidget w;
        w.mfkMenuIndex = 3;
        w.mfkGroups[3].page = 1;
        auto spy = postSpy(&w);
        QString file;
        QStringList recePosts;
        QRect geometry;
        QTimer::singleShot(0, &w, [&] {
            auto* panel = w.findChild<DialogVoiceRec*>();
            QVERIFY(panel);
            file = panel->voiceFile;
            geometry = panel->geometry();
            for (const Post& p : posts(*spy))
                if (p.first == QLatin1String("rece"))
                    recePosts << QStringLiteral("rece=%1").arg(p.second.toInt());
            tap(panel, Qt::Key_F5);
        });
        emit functionKey(w, 2)->released();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w.findChild<DialogVoiceRec*>());
        QCOMPARE(file, QStringLiteral("voice_msg03"));
        QCOMPARE(geometry.size(), w.size());
        // Recording mode while the panel is open, and only then.
        QCOMPARE(recePosts, QStringList({"rece=1"}));
        QStringList all;
        for (const Post& p : posts(*spy))
            if (p.first == QLatin1String("rece"))
                all << QStringLiteral("rece=%1").arg(p.second.toInt());
        QCOMPARE(all, QStringList({"rece=1", "rece=0"}));
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetMessages)
#include "tst_mainwidgetmessages.moc"
