#include "mainwidgettest.h"

#include "mainwidgetform.h"
#include "panelround.h"
#include "xvfbrun.h"

#include <QApplication>

// The knob after a panel closed over the window: the window takes the input
// back, its menu key the focus, and the knob the key's parameter. Runs under
// a private X server without a window manager, where nothing else hands the
// activation back (offscreen without xvfb-run).
class TestMainWidgetPanelFocus : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWidget> w;

private slots:
    void initTestCase()
    {
        w = std::make_unique<MainWidget>();
        w->delayInitTimer->stop();
        QVERIFY(krtest::showActive(w.get()));
    }
    void cleanupTestCase() { w.reset(); }

    void knobSetsTheKeysParameterAfterAPanel_data() { krtest::addPanelRounds(); }
    void knobSetsTheKeysParameterAfterAPanel()
    {
        QFETCH(krtest::PanelRound, round);
        QFETCH(int, key);
        w->paramAdmin->setParamItem("wparam", "ks", 15);
        QVERIFY(krtest::runPanelRound(w.get(), round, key));
        krtest::checkKnobAfterPanel(w.get(), w->paramAdmin, [this] { return w->mfkIndex(); },
                                    w->ui->pushButton_F2);
    }
};

KR_TEST_MAIN_XVFB(TestMainWidgetPanelFocus, "KR_PANELFOCUS_XVFB")

#include "tst_mainwidgetpanelfocus.moc"
