/*
 * Drives the language dialog with function keys and wheel events, then compares its highlight, its
 * result and the stored language index. One store and one parent widget serve all the tests, so
 * each test writes the language entry before it builds a dialog. Buttons are given by number, and
 * number n is sent as Qt::Key_F1 + n - 1.
 */
#include "dialoglanguagesetting.h"
#include "dialogtest.h"

#include <QListView>
#include <QWheelEvent>

using namespace dlgtest;

class TestDialogLanguageSetting : public QObject
{
    Q_OBJECT
    VParamAdmin* store = nullptr;
    QWidget* parent = nullptr;

    // Reads the store and not the dialog, so it shows whether a choice was really saved.
    int stored() const { return store->paramItem("wparam", "language").value.toInt(); }

private slots:
    void initTestCase()
    {
        store = new VParamAdmin;
        parent = new QWidget;
        parent->resize(800, 480);
    }
    void cleanupTestCase()
    {
        // The parent goes first, so a dialog it still owns is destroyed while the store exists.
        delete parent;
        delete store;
    }

    void highlightWraps_data()
    {
        QTest::addColumn<int>("storedIndex");
        QTest::addColumn<int>("key");   // 2 PREV, 3 NEXT
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("after");
        QTest::newRow("Chinese, NEXT wraps to English") << 1 << 3 << 1 << 0;
        QTest::newRow("English, PREV wraps to Chinese") << 0 << 2 << 0 << 1;
        QTest::newRow("English, NEXT") << 0 << 3 << 0 << 1;
    }
    void highlightWraps()
    {
        QFETCH(int, storedIndex);
        QFETCH(int, key);
        QFETCH(int, shown);
        QFETCH(int, after);
        store->setParamItem("wparam", "language", storedIndex);
        auto* dialog = new DialogLanguageSetting(parent, store, 0, 0, 800, 480);
        QCOMPARE(dialog->objectName(), QStringLiteral(" LANGUAGE"));
        run<DialogLanguageSetting>(dialog, [=](DialogLanguageSetting* d) {
            QCOMPARE(d->view()->currentIndex().isValid() ? d->view()->currentIndex().row() : -1, shown);
            // Button 3 becomes Key_F3. From stored index 1 the highlight then wraps to 0, because
            // the rows are 0 and 1.
            tapKey(d, Qt::Key_F1 + key - 1);
            QCOMPARE(d->currentIndex(), after);
            QCOMPARE(d->view()->currentIndex().row(), after);
        });
        // Moving the highlight alone must leave the stored index as it was.
        QCOMPARE(stored(), storedIndex);
    }

    void knobCountsForTwoKnobsOnly_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("after");
        QTest::newRow("multi-function knob up") << 0 << 1 << 1;
        QTest::newRow("main knob, any size") << 1 << 7 << 1;
        QTest::newRow("main knob down wraps") << 1 << -1 << 1;
        QTest::newRow("stepped knob ignored") << int(Qt::AltModifier) << 1 << 0;
    }
    void knobCountsForTwoKnobsOnly()
    {
        QFETCH(int, modifiers);
        QFETCH(int, delta);
        QFETCH(int, after);
        store->setParamItem("wparam", "language", 0);
        DialogLanguageSetting dialog(parent, store, 0, 0, 800, 480);
        // The modifiers tell the knobs apart and the delta travels in the vertical angle. With two
        // languages, one step up and one step down from 0 both end on 1.
        QWheelEvent e(QPointF(0, 0), QPointF(0, 0), QPoint(0, 0), QPoint(0, delta), Qt::NoButton,
                      Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
        QApplication::sendEvent(&dialog, &e);
        QCOMPARE(dialog.currentIndex(), after);
    }

    void okStoresCancelDoesNot_data()
    {
        QTest::addColumn<int>("storedIndex");
        QTest::addColumn<int>("key");   // 4 OK, 5 CANCEL
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("storedAfter");
        QTest::addColumn<QString>("locale");
        QTest::newRow("OK") << 0 << 4 << int(QDialog::Accepted) << 1 << "zh_CN";
        QTest::newRow("CANCEL announces the stored language") << 0 << 5 << int(QDialog::Rejected) << 0 << "en_US";
    }
    void okStoresCancelDoesNot()
    {
        QFETCH(int, storedIndex);
        QFETCH(int, key);
        QFETCH(int, result);
        QFETCH(int, storedAfter);
        QFETCH(QString, locale);
        store->setParamItem("wparam", "language", storedIndex);
        auto* dialog = new DialogLanguageSetting(parent, store, 0, 0, 800, 480);
        QString announced;
        QPointer<DialogLanguageSetting> guard(dialog);
        // exec() blocks, so the key presses are queued beforehand and run from its event loop. The
        // locals captured by reference stay alive because this function is still waiting in
        // exec().
        QTimer::singleShot(0, dialog, [&] {
            tapKey(guard, Qt::Key_F2);   // PREV: a choice other than the stored one
            tapKey(guard, Qt::Key_F1 + key - 1);
        });
        QCOMPARE(dialog->exec(), result);
        // Read before the delete, since the closed dialog itself gives the answer. After CANCEL
        // the highlight was on 1, yet en_US for stored index 0 is expected.
        announced = dialog->translateFileName();
        delete dialog;
        QCOMPARE(stored(), storedAfter);
        QCOMPARE(announced, locale);
    }
};

KR_TEST_MAIN_GUI(TestDialogLanguageSetting)
#include "tst_dialoglanguagesetting.moc"
