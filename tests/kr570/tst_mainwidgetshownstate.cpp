// What the main window shows after a start on a damaged store and after a
// language switch: the real values, never zeros or the form's placeholders.
#include "mainwidgetform.h"
#include "mainwidgettest.h"
#include "storefault.h"
#include "vpaths.h"

#include <QLabel>
#include <QPushButton>

#include <initializer_list>

using namespace mwtest;

class TestMainWidgetShownState : public QObject
{
    Q_OBJECT

private slots:
    // A damaged store is rebuilt from the defaults and the operator is told
    // once, in the info label; a sound store says nothing.
    void damagedStoreStartsFromDefaultsWithAMessage()
    {
        const QString db = VPaths::appDir() + "/vparam.db";
        QVERIFY(writeSysrootFile(db.mid(krtest::sysroot().size()), krtest::garbageBytes()));
        {
            MainWidget w;
            QCOMPARE(w.paramAdmin->vfoFront("freq").value.toInt(), 14270000);
            QVERIFY(!w.infoLabel->isHidden());
            QVERIFY2(w.infoLabel->text().contains("SETTINGS FILE DAMAGED"), qPrintable(w.infoLabel->text()));
            QVERIFY(QFile::exists(w.paramAdmin->damagedCopy()));
        }
        {
            MainWidget w;
            QVERIFY(!w.paramAdmin->rebuiltFromDefaults());
            QVERIFY(w.infoLabel->isHidden());
        }
    }

    // A write-back that does not reach the file (here from the input
    // thread, as the power key's) is told in the info label; a retry that
    // fails again is not told twice.
    void failedWriteBackIsToldOnce()
    {
        MainWidget w;
        w.show();
        QVERIFY(w.infoLabel->isHidden());
        QVERIFY(krtest::dropStoreTable(w.paramAdmin->databasePath(), "vfob"));
        QVERIFY(!krtest::writeBackInThread(w.paramAdmin));
        QTRY_VERIFY_WITH_TIMEOUT(!w.infoLabel->isHidden(), 20000);
        QCOMPARE(w.infoLabel->text(), QStringLiteral("SETTINGS COULD NOT BE SAVED"));
        w.slot_infoLabelHide();
        QVERIFY(!w.paramAdmin->syncDatabase());
        QCoreApplication::processEvents();
        QVERIFY(w.infoLabel->isHidden());
    }

    // The form's placeholders ("USB", "FL1", "AGC-S", empty icons) never
    // replace what the window drew: after a switch to Chinese and back, every
    // label that the window draws reads as before.
    void languageSwitchKeepsTheDrawnLabels()
    {
        seedStore([](VParamAdmin& s) {
            s.setParamItem("wparam", "language", 0);
            s.setParamItem("wparam", "vi", 0);
            s.setParamItem("wparam", "vm", 0);
            s.setParamItem("vfoa", "mode", 4);
            s.setParamItem("vfoa", "agc", 2);
            s.setParamItem("vfoa", "pre", 1);
            s.setParamItem("vfob", "mode", 6);
            s.setTwinFilterGroupIndex(1);
            s.setParamItem("wparam", "rit", 120);
        });
        MainWidget w;
        auto texts = [&w] {
            QStringList out;
            for (QObject* o : std::initializer_list<QObject*>{
                     w.ui->pushButton_frontMode, w.ui->pushButton_frontFilter, w.ui->pushButton_frontAGC,
                     w.ui->pushButton_frontVI, w.ui->pushButton_backVI, w.ui->pushButton_backMode,
                     w.ui->pushButton_PRE, w.ui->pushButton_ATT, w.ui->labelRitXit, w.ui->labelVolum,
                     w.ui->labelMFK, w.ui->pushButton_Bluetooth, w.ui->pushButton_USB, w.ui->pushButton_WiFi,
                     w.ui->pushButton_SP, w.ui->pushButton_F1})
                out << o->objectName() + "=" + o->property("text").toString();
            return out;
        };
        QTRY_VERIFY_WITH_TIMEOUT(w.ui->pushButton_frontFilter->text() == "FIL2", 20000);
        QTRY_VERIFY(w.ui->labelRitXit->text().contains("+120 Hz"));
        const QStringList before = texts();
        QVERIFY2(before.contains("pushButton_frontMode=CW") && before.contains("pushButton_frontAGC=AGC-F"),
                 qPrintable(before.join(' ')));

        // Right after the change, before any tick: nothing shows a placeholder.
        w.displayTimer->stop();
        w.slot_languageChanged("zh_CN");
        QTRY_VERIFY(w.languageChanged);
        QCOMPARE(w.ui->pushButton_frontFilter->text(), QString("FIL2"));
        QCOMPARE(w.ui->pushButton_frontMode->text(), QString("CW"));
        QVERIFY(w.ui->labelRitXit->text().contains("+120 Hz"));
        w.displayTimer->start();
        QTRY_VERIFY(!w.languageChanged);
        QCOMPARE(w.ui->pushButton_frontFilter->text(), QString("FIL2"));
        QVERIFY(w.ui->pushButton_frontAGC->text() != "AGC-S");
        QVERIFY(w.ui->labelRitXit->text().contains("+120 Hz"));

        w.displayTimer->stop();
        w.slot_languageChanged("en_US");
        QTRY_VERIFY(w.languageChanged);
        w.displayTimer->start();
        QTRY_VERIFY(!w.languageChanged);
        QTest::qWait(100);
        QCOMPARE(texts(), before);
        seedStore([](VParamAdmin& s) {
            s.setParamItem("wparam", "rit", 0);
            s.setParamItem("vfoa", "pre", 0);
            s.setTwinFilterGroupIndex(0);
        });
    }

};

KR_TEST_MAIN_GUI(TestMainWidgetShownState)
#include "tst_mainwidgetshownstate.moc"
