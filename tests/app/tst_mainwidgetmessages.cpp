// Menu 3's keys as the operator uses them: the first page edits the text
// macros, the store keeps what SAVE accepted.

#include "mainwidgetform.h"
#include "mainwidgettest.h"
#include "vtexteditor.h"

#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <functional>

using namespace mwtest;

namespace {

// The index counts from 0 while the macros count from 1: key 0 edits msg01.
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
    // Queued before the key is released, because the steps have to run while released() is still
    // being handled: the timer fires in the event loop that turns while the editor is open.
    QTimer::singleShot(0, &w, [&] {
        auto* editor = w.findChild<VTextEditor*>();
        if (!editor)
            return;
        seen = true;
        QTest::qWaitForWindowExposed(editor);
        steps(editor);
        // An editor still open after the steps is rejected, so that the emit below can return.
        if (editor->isVisible())
            editor->reject();
    });
    emit functionKey(w, key)->released();
    // Pending deferred deletes are flushed by hand; otherwise findChild below could still see an
    // editor that is closed and only waiting to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // True also requires that the editor is gone, so one left behind fails the test.
    return seen && !w.findChild<VTextEditor*>();
}

// Sends press and release straight to the widget, whatever has the focus, then lets events posted
// by the handlers run before the caller goes on.
void tap(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), false, 1);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), false, 1);
    QApplication::sendEvent(target, &release);
    QCoreApplication::processEvents();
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
    // The key column is zero-based, so the row with key 4 works on msg05. Rows that save expect
    // the typed text, and the EXIT row expects the seeded one.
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
        // Each macro starts with its own text, so opening or saving the wrong one shows up in the
        // comparisons below.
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
            // This scope destroys the first window before the second is built, so the second has
            // to get the text from what was stored.
            MainWidget w;
            w.mfkMenuIndex = 3;
            w.mfkGroups[3].page = 0;
            w.redrawFunctionKeys(3);
            // Taken before the edit, since an icon that is set anew gets a different cacheKey.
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
            // The first 8 characters are "He said " with its space, so the key reads "He said
            // ...".
            QCOMPARE(value, text.left(8) + QStringLiteral("..."));
            QVERIFY(w.paramAdmin->syncDatabase());
        }
        MainWidget again;
        QCOMPARE(macro(again, 2), text);
        QString tag, value;
        again.functionKeyTexts(again.mfkGroups.at(3), 1, &tag, &value);
        QCOMPARE(value, QStringLiteral("He said ..."));
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetMessages)
#include "tst_mainwidgetmessages.moc"
