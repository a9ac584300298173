/*
 * Shows messages over a bare 800 x 480 parent and checks the label's size and place, the restarted
 * timer and the final hide. The parent is never shown, so the tests ask isHidden(), which reports
 * the label's own state; isVisible() would be false throughout.
 */
#include "krtest.h"
#include "vinfopopup.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

// The main window's pop-up message: placement, repeated shows and the hide.
class TestVInfoPopup : public QObject
{
    Q_OBJECT
private slots:
    void centredAndSizedToText()
    {
        QWidget window;
        window.resize(800, 480);
        VInfoPopup popup(&window);
        QVERIFY(popup.label()->isHidden());
        // The timer does not exist until a message is first shown.
        QVERIFY(!popup.timer());
        popup.show(QStringLiteral("ATU TIMEOUT"), 1000);
        const QRect text = QFontMetrics(popup.label()->font())
                               .boundingRect(QRect(), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("ATU TIMEOUT"));
        // For a text of 80 x 14 the label is 101 x 35, and the integer division puts it at x = 699
        // / 2 - 1 = 348 and y = 445 / 2 - 1 = 221.
        QCOMPARE(popup.label()->size(), QSize(text.width() + 21, text.height() + 21));
        QCOMPARE(popup.label()->x(), (800 - popup.label()->width()) / 2 - 1);
        QCOMPARE(popup.label()->y(), (480 - popup.label()->height()) / 2 - 1);
        QVERIFY(!popup.label()->isHidden());
        QVERIFY(popup.timer()->isActive());
        QCOMPARE(popup.timer()->interval(), 1000);
    }

    // A message repeated faster than its time stays up; after the last
    // repeat it goes by itself.
    void repeatedShowsKeepItUp()
    {
        QWidget window;
        window.resize(800, 480);
        VInfoPopup popup(&window);
        QSignalSpy hidden(&popup, &VInfoPopup::hidden);
        for (int i = 0; i < 10; ++i) {
            popup.show(QStringLiteral("BACK LIGHT: %1/10").arg(i), 1000);
            // Each show restarts the full time.
            QVERIFY(!popup.label()->isHidden());
            QVERIFY(popup.timer()->isActive());
            QCOMPARE(popup.timer()->interval(), 1000);
            QTest::qWait(50);
        }
        QCOMPARE(popup.label()->text(), QStringLiteral("BACK LIGHT: 9/10"));
        // Far longer than the 1000 ms needed, so a slow machine does not fail it.
        QTRY_VERIFY_WITH_TIMEOUT(popup.label()->isHidden(), 10000);
        QVERIFY(!popup.timer()->isActive());
        QVERIFY(hidden.count() >= 1);
    }
};

KR_TEST_MAIN_GUI(TestVInfoPopup)
#include "tst_vinfopopup.moc"
