#include "krtest.h"
#include "vinfopopup.h"
#include "vsilencenotice.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

// The main window's pop-up message: placement, repeated shows and the hide;
// the no-reports notice on it.
class TestVInfoPopup : public QObject
{
    Q_OBJECT

    // A window of the radio's size with its pop-up.
    struct Window
    {
        Window() { widget.resize(800, 480); }
        QWidget widget;
        VInfoPopup popup{&widget};
    };

private slots:
    void centredAndSizedToText()
    {
        QWidget window;
        window.resize(800, 480);
        VInfoPopup popup(&window);
        QVERIFY(popup.label()->isHidden());
        QVERIFY(!popup.timer());
        popup.show(QStringLiteral("ATU TIMEOUT"), 1000);
        const QRect text = QFontMetrics(popup.label()->font())
                               .boundingRect(QRect(), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("ATU TIMEOUT"));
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
        QTRY_VERIFY_WITH_TIMEOUT(popup.label()->isHidden(), 10000);
        QVERIFY(!popup.timer()->isActive());
        QVERIFY(hidden.count() >= 1);
    }

    // Silence shorter than the grace shows nothing.
    void silenceNoticeWaitsForTheGrace()
    {
        Window w;
        VSilenceNotice notice(&w.popup, 60000);
        notice.step(true);
        notice.step(true);
        QVERIFY(w.popup.label()->isHidden());
        QVERIFY(!notice.shown());
    }

    // Past the grace the notice stays up as long as the silence (its shows
    // repeated on later steps), and goes at once when reports return.
    void silenceNoticeLastsAsLongAsTheSilence()
    {
        Window w;
        VSilenceNotice notice(&w.popup, 0);
        QTimer tick;
        bool silent = true;
        QObject::connect(&tick, &QTimer::timeout, [&] { notice.step(silent); });
        tick.start(50);
        QTRY_VERIFY_WITH_TIMEOUT(notice.shown(), 10000);
        QCOMPARE(w.popup.label()->text(), VSilenceNotice::text());
        // Over several of the pop-up's own times.
        QTest::qWait(3 * (VSilenceNotice::kRepeatMs + 500));
        QVERIFY(notice.shown());
        silent = false;
        QTRY_VERIFY_WITH_TIMEOUT(w.popup.label()->isHidden(), 10000);
        QVERIFY(!notice.shown());
    }

    // Reports returning take down the notice, not a message shown over it.
    void silenceNoticeLeavesOtherMessages()
    {
        Window w;
        VSilenceNotice notice(&w.popup, 0);
        notice.step(true);
        QVERIFY(notice.shown());
        w.popup.show(QStringLiteral("ATU TIMEOUT"), 60000);
        notice.step(false);
        QVERIFY(!w.popup.label()->isHidden());
        QCOMPARE(w.popup.label()->text(), QStringLiteral("ATU TIMEOUT"));
    }
};

KR_TEST_MAIN_GUI(TestVInfoPopup)
#include "tst_vinfopopup.moc"
