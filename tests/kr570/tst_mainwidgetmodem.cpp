// Menu 1 F1 opens the modem panel: the break-in time while it is open, the
// restore after, and its transmit request posted as "mtx".

#include "dialogmodem.h"
#include "mainwidget.h"
#include "mainwidgetform.h"
#include "mainwidgettest.h"
#include "vbandscope.h"
#include "vparamadmin.h"

#include <QPushButton>
#include <QTimer>

class TestMainWidgetModem : public QObject
{
    Q_OBJECT
private slots:
    // The break-in time while open: five dot lengths, as far as its item
    // reaches (at 5 WPM they would be 1200 ms).
    void menuOneF1OpensModemPanel_data()
    {
        QTest::addColumn<int>("ks");
        QTest::addColumn<int>("qsk");
        QTest::newRow("20 WPM") << 20 << 300;
        QTest::newRow("5 WPM") << 5 << 1000;
    }

    void menuOneF1OpensModemPanel()
    {
        QFETCH(int, ks);
        QFETCH(int, qsk);
        MainWidget w;
        w.paramAdmin->setParamItem("wparam", "ks", ks);
        w.paramAdmin->setParamItem("wparam", "qsktime", 700);
        auto spy = mwtest::postSpy(&w);
        w.mfkMenuIndex = 1;

        bool seen = false;
        int qskWhileOpen = -1;
        QTimer::singleShot(200, &w, [&] {
            auto* panel = w.findChild<DialogModem*>();
            QVERIFY(panel);
            seen = true;
            qskWhileOpen = w.paramAdmin->paramItem("wparam", "qsktime").value.toInt();
            QCOMPARE(panel->width(), 800);
            emit panel->sig_setTrxStatus(1);
            panel->close();
        });
        emit w.ui->pushButton_F1->released();
        // The panel goes by deleteLater, telling the window to receive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w.findChild<DialogModem*>());
        QVERIFY(seen);
        QCOMPARE(qskWhileOpen, qsk);
        QCOMPARE(w.paramAdmin->paramItem("wparam", "qsktime").value.toInt(), 700);
        QList<int> mtx;
        for (const mwtest::Post& p : mwtest::posts(*spy))
            if (p.first == "mtx")
                mtx << p.second.toInt();
        QVERIFY(mtx.contains(1));
        QCOMPARE(mtx.last(), 0);
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetModem)
#include "tst_mainwidgetmodem.moc"
