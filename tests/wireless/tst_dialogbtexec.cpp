#include "dialogbtexec.h"
#include "exitkeycases.h"
#include "krtest.h"
#include "translations.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

// The "Please Wait" pop-up: its countdown in ticks, its frames, closing
// early, where it stands and its Chinese text.
class TestDialogBtExec : public QObject
{
    Q_OBJECT

    // Every distinct text the box shows while popUp(seconds) runs. The box
    // sets its text only in its own tick (an event) and before its loop
    // starts, so the text read before each event this thread delivers, and
    // once at the end, is every text it set: a timer that sampled it could
    // miss one when a late tick is followed by the next at once.
    class TextRecorder : public QObject
    {
    public:
        explicit TextRecorder(DialogBtExec& box)
            : m_box(box)
        {
            qApp->installEventFilter(this);
        }
        ~TextRecorder() override { qApp->removeEventFilter(this); }

        void note()
        {
            const QString t = m_box.text();
            if (!t.isEmpty() && (seen.isEmpty() || seen.last() != t))
                seen << t;
        }

        bool eventFilter(QObject*, QEvent*) override
        {
            note();
            return false;
        }

        QStringList seen;

    private:
        DialogBtExec& m_box;
    };

    static QStringList textsDuring(DialogBtExec& box, int seconds, int closeAfterMs = -1)
    {
        TextRecorder recorder(box);
        if (closeAfterMs >= 0)
            QTimer::singleShot(closeAfterMs, &box, &QDialog::close);
        box.popUp(seconds);
        recorder.note();
        return recorder.seen;
    }

private slots:
    void zeroSecondsClosesAfterTwoTicks()
    {
        QWidget parent;
        parent.setGeometry(100, 50, 800, 480);
        DialogBtExec box(&parent);
        QCOMPARE(box.size(), QSize(400, 200));
        QCOMPARE(box.geometry().center(), parent.geometry().center());
        const QStringList seen = textsDuring(box, 0);
        QCOMPARE(seen, QStringList({"Please Wait   ", "Please Wait.  "}));
        QVERIFY(!box.isVisible());
    }

    void framesRepeatInOrder()
    {
        DialogBtExec box(nullptr);
        // Created without a parent: centred on the screen.
        QCOMPARE(box.geometry().center(), QGuiApplication::primaryScreen()->geometry().center());
        const QStringList seen = textsDuring(box, 1);
        QVERIFY(seen.size() >= 10);
        const QStringList frames{"   ", ".  ", ".. ", "..."};
        for (int i = 0; i < seen.size(); ++i)
            QCOMPARE(seen[i], "Please Wait" + frames[i % 4]);
    }

    void closeEndsTheCountdown()
    {
        DialogBtExec box(nullptr);
        QElapsedTimer t;
        t.start();
        const QStringList seen = textsDuring(box, 120, 300);
        // Far below the two minutes the countdown would take.
        QVERIFY2(t.elapsed() < 60000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!seen.isEmpty());
        QVERIFY(!box.isVisible());
    }

    void chineseText()
    {
        initTranslations();
        QTranslator zh;
        QVERIFY(zh.load(":/zh_CN.qm"));
        QCoreApplication::installTranslator(&zh);
        DialogBtExec box(nullptr);
        const QStringList seen = textsDuring(box, 0);
        QCoreApplication::removeTranslator(&zh);
        QCOMPARE(seen.value(0), QString::fromUtf8("请稍候   "));
    }

    // EXIT ends the box and says so; other keys, and EXIT's auto-repeat, do
    // not.
    void exitEndsTheBox_data()
    {
        krtest::addExitKeyRows();
    }
    void exitEndsTheBox()
    {
        DialogBtExec box(nullptr);
        krtest::ExitKeyProbe probe = krtest::ExitKeyProbe::fromRow();
        QTimer poll;
        connect(&poll, &QTimer::timeout, &box, [&] {
            if (!box.text().isEmpty())
                probe.tick(&box, [&] { box.close(); });
        });
        poll.start(20);
        box.popUp(120);
        QVERIFY(probe.sent);
        QCOMPARE(box.exitPressed(), probe.ends);
        QCOMPARE(probe.stayed, !probe.ends);
        QVERIFY(!box.expired());
    }
};

KR_TEST_MAIN_GUI(TestDialogBtExec)
#include "tst_dialogbtexec.moc"
