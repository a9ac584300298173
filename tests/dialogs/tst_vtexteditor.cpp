// The text-macro editor: how each function key and key acts on the field,
// and the result its opener stores by.

#include "dialogtest.h"
#include "vtexteditor.h"
#include "vvirtualkeyboard.h"

#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QtTest>

namespace {

enum Step { F1, F2, F3, F4, F5, KeyF5, Type };

// One step on the open editor: a function key (press and release, as the
// front panel sends them), or typing "x" straight into the field.
void apply(VTextEditor* e, int step)
{
    // Typing goes to the field itself and so bypasses the editor's function keys; the other steps
    // are sent to the editor.
    if (step == Type) {
        QTest::keyClick(e->textEdit, Qt::Key_X, Qt::NoModifier);
    } else if (step == KeyF5) {
        dlgtest::tapKey(e, Qt::Key_F5);
    } else {
        // Relies on F1 to F5 standing first in Step, in key order: F3 is 2, and Qt::Key_F1 + 2 is
        // Qt::Key_F3. A new step belongs after them.
        dlgtest::tapKey(e, Qt::Key_F1 + step);
    }
    // DELETE and SPACE reach the field as posted keys.
    QCoreApplication::processEvents();
}

} // namespace

// The steps column holds a QList<int>, and QTest::addColumn needs a type the meta-type system
// knows.
Q_DECLARE_METATYPE(QList<int>)

class TestVTextEditor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        parent = new QWidget;
        parent->resize(800, 480);
        parent->show();
    }
    void cleanupTestCase() { delete parent; }

    void titleAndLayout()
    {
        auto* e = new VTextEditor(parent, nullptr, 0, 0, 800, 480);
        // Before setTitle the object name holds the default title, with the same leading blank
        // that the label shows below.
        QCOMPARE(e->objectName(), QStringLiteral(" Untitled"));
        e->setTitle(QStringLiteral("MSG 2"));
        QCOMPARE(e->findChild<QLabel*>()->text(), QStringLiteral(" MSG 2"));
        QStringList labels;
        QRect field;
        QRect title;
        // Geometry and labels are copied out while the editor is open, because the checks below
        // run after it has ended.
        dlgtest::run<VTextEditor>(e, [&](VTextEditor* d) {
            title = d->findChild<QLabel*>()->geometry();
            for (int i = 0; i < 5; ++i)
                labels << d->functionButton(i)->text();
            field = d->textEdit->geometry();
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d->textEdit));
            d->reject();
        });
        QCOMPARE(labels, QStringList({"KEYBOARD", "DELETE", "SPACE", "SAVE", "EXIT"}));
        // From just inside the side margin to above the function bar.
        QCOMPARE(field.left(), 5);
        // QRect::right() is the last column inside, so 794 leaves columns 795 to 799 free: a
        // margin of 5, as on the left.
        QCOMPARE(field.right(), 800 - 6);
        QCOMPARE(field.bottom(), 480 - 55);
        // bottom() is the title's last row, so + 2 leaves one free row between title and field.
        QCOMPARE(field.top(), title.bottom() + 2);
    }

    void keysActOnTheField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");   // -1: at the end
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("result");

        // Plain ints, since the result column is declared int and a streamed value must have
        // exactly the column's type.
        const int acc = QDialog::Accepted;
        const int rej = QDialog::Rejected;
        QTest::newRow("save keeps the text") << "CQ DE BH1ABC" << -1 << QList<int>{F4} << "CQ DE BH1ABC" << acc;
        // Two deletes empty "AB" and the third finds nothing to delete; saving the empty text
        // still counts as accepted.
        QTest::newRow("save an emptied text") << "AB" << -1 << QList<int>{F2, F2, F2, F4} << "" << acc;
        QTest::newRow("delete at the end") << "5NN" << -1 << QList<int>{F2, F4} << "5N" << acc;
        // DELETE takes the character before the cursor, so at position 0 it has nothing to take.
        QTest::newRow("delete at the start deletes nothing") << "TU" << 0 << QList<int>{F2, F4} << "TU" << acc;
        QTest::newRow("space inserts one blank") << "CQCQ" << 2 << QList<int>{F3, F4} << "CQ CQ" << acc;
        // Leaving does not undo the edit: the field still reads "Ax", and only the rejected result
        // tells the opener not to store it.
        QTest::newRow("typing then exit button") << "A" << -1 << QList<int>{Type, F5} << "Ax" << rej;
        QTest::newRow("the F5 key leaves") << "A" << -1 << QList<int>{F3, KeyF5} << "A " << rej;
    }

    void keysActOnTheField()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QList<int>, steps);
        QFETCH(QString, expected);
        QFETCH(int, result);

        auto* e = new VTextEditor(parent, nullptr, 0, 0, 800, 480);
        e->textEdit->setPlainText(text);
        QTextCursor c = e->textEdit->textCursor();
        c.setPosition(cursor < 0 ? text.size() : cursor);
        e->textEdit->setTextCursor(c);
        // Queued before exec(), which blocks: the timer fires inside the dialog's own event loop
        // and plays the steps there.
        QTimer::singleShot(0, e, [&] {
            if (!QTest::qWaitForWindowExposed(e)) {
                // Recorded with qFail so that done() can still run; a QVERIFY would leave the
                // lambda at once and exec() would go on waiting.
                QTest::qFail("the editor's window was never exposed", __FILE__, __LINE__);
                e->done(-1);
                return;
            }
            for (int step : steps)
                apply(e, step);
            if (e->isVisible())
                e->done(-1);   // the steps should have ended it
        });
        const int got = e->exec();
        QCOMPARE(got, result);
        // The field is read after exec() has returned, so the editor must outlive its closing; it
        // is deleted by hand below.
        QCOMPARE(e->textEdit->toPlainText(), expected);
        delete e;
    }

    void keyboardTypesIntoTheField()
    {
        auto* e = new VTextEditor(parent, nullptr, 0, 0, 800, 480);
        e->textEdit->setPlainText(QStringLiteral("CQ "));
        e->textEdit->moveCursor(QTextCursor::End);
        QRect kbGeometry;
        bool opened = false;
        // Starts at a value the final check refuses, so a callback that never got to counting
        // cannot pass as "no keyboards left".
        int keyboards = -1;
        dlgtest::run<VTextEditor>(e, [&](VTextEditor* d) {
            // Set up before F1 is tapped, so that it can work the keyboard while that tap is still
            // being handled.
            QTimer::singleShot(0, d, [&, d] {
                auto* kb = d->findChild<VVirtualKeyboard*>();
                QVERIFY(kb);
                opened = true;
                if (!QTest::qWaitForWindowExposed(kb)) {
                    QTest::qFail("the keyboard's window was never exposed", __FILE__, __LINE__);
                    kb->close();
                    return;
                }
                kbGeometry = kb->geometry();
                // A key clicked on the keyboard is typed into the field.
                auto* key = kb->findChild<QPushButton*>(QStringLiteral("K"));
                QVERIFY(key);
                key->click();
                // Lets a posted key arrive in the field before the keyboard goes away.
                QCoreApplication::processEvents();
                kb->reject();
            });
            dlgtest::tapKey(d, Qt::Key_F1);
            QCOMPARE(d->textEdit->toPlainText(), QStringLiteral("CQ K"));
            // Carries out pending deleteLater() calls, so the count below sees only keyboards that
            // would really stay behind.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            keyboards = d->findChildren<VVirtualKeyboard*>().size();
            d->reject();
        });
        // A failed QVERIFY in a lambda leaves only that lambda; this check makes sure the keyboard
        // was found.
        QVERIFY(opened);
        QCOMPARE(kbGeometry, QRect(5, 239, 790, 240));
        QCOMPARE(keyboards, 0);
    }

    void textReceiverInsertsAtTheCursor()
    {
        VTextEditor e(parent, nullptr, 0, 0, 800, 480);
        e.textEdit->setPlainText(QStringLiteral("CQ DE"));
        QTextCursor c = e.textEdit->textCursor();
        c.setPosition(2);
        e.textEdit->setTextCursor(c);
        // With the cursor at 2, "CQ" + " CQ" + " DE" gives "CQ CQ DE"; the slot is called
        // directly, with no keyboard open.
        e.slot_textReceiver(QStringLiteral(" CQ"));
        QCOMPARE(e.textEdit->toPlainText(), QStringLiteral("CQ CQ DE"));
    }

private:
    QWidget* parent = nullptr;
};

KR_TEST_MAIN_GUI(TestVTextEditor)
#include "tst_vtexteditor.moc"
