// audiofixture.h names a member "signals": it goes before any Qt header.
#include "audiotestutil.h"
#include "ft8signal.h"

#include "mainwidgettest.h"


#include "ftxmodemworker.h"
#include "vbandscope.h"
#include "vftxmodem.h"

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

using namespace mwtest;

// Menu 1 F4 switches the FT8 decoder: one decoder while "ft8_decoder" is on,
// its box opened with "FT8 DECODER" and its lines appended; none while off.
class TestMainWidgetFt8 : public QObject
{
    Q_OBJECT

    static void releaseF4(MainWidget& w)
    {
        w.selectFunctionMenu(1);
        QPushButton* key = w.getFunctionKey(3);
        QVERIFY(key);
        emit key->released();
    }

    static QString firstLine(const MainWidget& w)
    {
        return w.ft8TextBox->toPlainText().section(QLatin1Char('\n'), 0, 0);
    }

private slots:
    void f4TogglesDecoder()
    {
        seedStore([](VParamAdmin& s) { s.setParamItem("wparam", "ft8_decoder", 0); });
        MainWidget w;
        QVERIFY(!w.ft8Modem);

        releaseF4(w);
        QCOMPARE(w.paramAdmin->paramItem("wparam", "ft8_decoder").value.toInt(), 1);
        QVERIFY(w.ft8Modem);
        QVERIFY(!w.ft8TextBox->isHidden());
        QCOMPARE(firstLine(w), QString("FT8 DECODER"));

        // A pass's lines, as the worker sends them, land in the box.
        emit w.ft8Modem->decoderWorker->decodeMessage({ "12:00:00 -10 +0.48 1523 ~  CQ K1ABC FN42" });
        QVERIFY(krtest::waitFor([&] { return w.ft8TextBox->toPlainText().contains("CQ K1ABC FN42"); }));

        releaseF4(w);
        QCOMPARE(w.paramAdmin->paramItem("wparam", "ft8_decoder").value.toInt(), 0);
        QVERIFY(!w.ft8Modem);
        QVERIFY(w.ft8TextBox->isHidden());
        QCOMPARE(w.findChildren<VFTxModem*>().size(), 0);

        releaseF4(w);
        QVERIFY(w.ft8Modem);
        QCOMPARE(w.findChildren<VFTxModem*>().size(), 1);
        QVERIFY(!w.ft8TextBox->isHidden());
        QCOMPARE(firstLine(w), QString("FT8 DECODER"));
        QVERIFY(!w.ft8TextBox->toPlainText().contains("CQ K1ABC FN42"));
        // The window goes with the decoder running: its threads are joined.
    }

    // The scope's info line (its level text, and a lost board's red warning)
    // and the box never cover each other, in each layout of the scope.
    void infoLineClearOfTheBox_data()
    {
        QTest::addColumn<int>("scopeStyle");
        QTest::addColumn<bool>("compact");
        QTest::newRow("band scope alone") << 0 << false;
        QTest::newRow("beside the audio scope") << 1 << false;
        QTest::newRow("above the modem panel") << 0 << true;
    }

    void infoLineClearOfTheBox()
    {
        QFETCH(int, scopeStyle);
        QFETCH(bool, compact);
        seedStore([&](VParamAdmin& s) {
            s.setParamItem("wparam", "ft8_decoder", 0);
            s.setParamItem("wparam", "scope_style", scopeStyle);
        });
        MainWidget w;
        w.updateScopeLayout(compact);
        releaseF4(w);
        QVERIFY(!w.ft8TextBox->isHidden());
        QVERIFY(!w.bandScope->isHidden());
        // What shows of the line: the part inside the scope.
        const QRect line = QRect(w.infoLine->mapTo(&w, QPoint(0, 0)), w.infoLine->size()) & w.bandScope->geometry();
        QVERIFY(!line.isEmpty());
        const QRect box = w.ft8TextBox->geometry();
        QVERIFY2(!line.intersects(box), qPrintable(QStringLiteral("info line %1,%2 %3x%4; FT8 box %5,%6 %7x%8")
                                                       .arg(line.x())
                                                       .arg(line.y())
                                                       .arg(line.width())
                                                       .arg(line.height())
                                                       .arg(box.x())
                                                       .arg(box.y())
                                                       .arg(box.width())
                                                       .arg(box.height())));
    }

    // A message in the receive audio: its decode line reaches the box.
    void fixtureLinesReachTheBox()
    {
        kraudio::FixtureSpec spec;
        spec.seconds = 18.75;
        spec.add(std::make_shared<ft8signal::Ft8Signal>(
            ft8signal::Ft8Signal::fromText("K1ABC W9XYZ EN37", 1200, 0.5, 0.05)));
        spec.snr(0, 2500);
        audiotest::layFixture(spec);
        audiotest::writeControl("speed 4\n");
        seedStore([](VParamAdmin& s) { s.setParamItem("wparam", "ft8_decoder", 0); });
        MainWidget w;
        releaseF4(w);
        QVERIFY(w.ft8Modem);
        QVERIFY(krtest::waitFor([&] { return w.ft8TextBox->toPlainText().contains("K1ABC W9XYZ EN37"); }, 120000));
        QCOMPARE(firstLine(w), QString("FT8 DECODER"));
        audiotest::writeControl("speed 1\n");
    }

    // With "ft8_decoder" on, the delayed initialisation creates the decoder.
    void delayedInitCreatesDecoder()
    {
        seedStore([](VParamAdmin& s) {
            s.setParamItem("wparam", "ft8_decoder", 1);
            s.setParamItem("wparam", "inter_wifi_bt", 0);
        });
        MainWidget w;
        QVERIFY(!w.ft8Modem);
        w.slot_delayInitProcess();
        QVERIFY(w.ft8Modem);
        QCOMPARE(firstLine(w), QString("FT8 DECODER"));
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetFt8)
#include "tst_mainwidgetft8.moc"
