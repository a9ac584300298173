#include "krtest.h"

#include "mainwidget.h"
#include "mainwidgetform.h"
#include "panelround.h"
#include "vlook.h"
#include "xvfbrun.h"

#include <QApplication>

#include <memory>

using kr530::MainWidget;

// The older window after a panel closed over it: it takes the input back,
// its menu key the focus, and the knob the key's parameter rather than the
// knob label's item. Runs under a private X server without a window manager
// (offscreen without xvfb-run).
class TestKr530PanelFocus : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWidget> w;

private slots:
    void initTestCase()
    {
        VLook::setCurrent(VLook::older());
        w = std::make_unique<MainWidget>();
        w->displayTimer->stop();
        QVERIFY(krtest::showActive(w.get()));
    }
    void cleanupTestCase() { w.reset(); }

    void knobSetsTheKeysParameterAfterAPanel_data() { krtest::addPanelRounds(); }
    void knobSetsTheKeysParameterAfterAPanel()
    {
        QFETCH(krtest::PanelRound, round);
        QFETCH(int, key);
        // The knob label shows an item too: the turn must not go there.
        w->paramAdmin()->mfkKey = QStringLiteral("txpwr");
        w->paramAdmin()->setParamItem("wparam", "ks", 15);
        QVERIFY(krtest::runPanelRound(w.get(), round, key));
        krtest::checkKnobAfterPanel(w.get(), w->paramAdmin(), [this] { return w->mfkIndex(); },
                                    w->getFunctionKey(1));
    }
};

KR_TEST_MAIN_XVFB(TestKr530PanelFocus, "KR_KR530PANELFOCUS_XVFB")

#include "tst_kr530panelfocus.moc"
