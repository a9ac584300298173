// The one-page parameter menu with the older look's frame options: icon keys
// that step (and repeat while held), stepping by the Alt knob only, red
// values, only the transmit power kept current, the selected cell kept in a
// work parameter. The menu is shown without blocking, as the older window
// shows it.
#include "../widgets/keyrecorder.h"
#include "../widgets/lookscope.h"
#include "dialogtest.h"
#include "vrichtextpushbutton.h"
#include "vsinglepageframe.h"
#include "vtransmitkeyrule.h"

#include <QFontInfo>
#include <QImage>
#include <QLayout>

#include <QScopeGuard>

#include <atomic>
#include <memory>

using namespace uitest;

namespace {

const QString W = QStringLiteral("wparam");
const QString kIndexParam = QStringLiteral("menuidx_key");
// Keys of the newer table whose steps the cases know: rit by 10, kr by 0.1.
const QStringList kSeven = {"rit", "xit", "kr", "ks", "km", "cwtone", "rxvol"};

class Frame : public VSinglePageFrame
{
public:
    Frame(QWidget* parent, VParamAdmin* store, const QStringList& keys, int rows, int closeKey = 0)
        : VSinglePageFrame(parent, store, 0, 0, 800, 480, QStringLiteral("TEST MENU"), keys, kIndexParam, rows,
                           closeKey)
    {
    }
    using VFrame::buttonCount;
    using VFrame::functionButtons;
    using VFrame::refreshTimer;
    using VFrame::titleLabel;
    VRichTextPushButton* cell(int i) const { return qobject_cast<VRichTextPushButton*>(itemButton(i)); }
};

} // namespace

class TestVSinglePageFrame : public QObject
{
    Q_OBJECT
    // The older look for every case; the store and the parent the menus sit on.
    std::unique_ptr<LookScope> look;
    std::unique_ptr<VParamAdmin> store;
    std::unique_ptr<KeyRecorder> parent;

    // A menu shown over the parent, as the older window opens it.
    QPointer<Frame> open(const QStringList& keys, int rows = 2, int closeKey = 0)
    {
        auto* frame = new Frame(parent.get(), store.get(), keys, rows, closeKey);
        frame->show();
        return frame;
    }
    static bool closes(QPointer<Frame>& frame)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return frame.isNull();
    }
    QVariant value(const QString& name) const { return store->paramItem(W, name).value; }

private slots:
    void initTestCase()
    {
        look.reset(new LookScope(true));
        store.reset(new VParamAdmin);
        parent.reset(new KeyRecorder);
        parent->setGeometry(0, 0, 800, 480);
        parent->show();
    }
    void init()
    {
        dlgtest::resetStore(store.get());
        store->mfkKey = QStringLiteral("txpwr");
        parent->keys.clear();
        parent->wheels = 0;
    }

    void layout_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("keyCount");
        QTest::newRow("2 x 5, three blank") << 2 << 7;
        QTest::newRow("3 x 5, one blank") << 3 << 14;
        QTest::newRow("3 x 5, ten blank") << 3 << 5;
    }
    void layout()
    {
        QFETCH(int, rows);
        QFETCH(int, keyCount);
        QStringList keys = kSeven;
        for (const char* k : {"nbw", "nbthr", "nrthr", "qsktime", "rfg", "sqlthr", "micsel"})
            keys << QString::fromLatin1(k);
        keys = keys.mid(0, keyCount);
        store->setParamItem(W, QStringLiteral("param_color"), 1);   // GREEN: the older menu draws red anyway
        QPointer<Frame> f = open(keys, rows);
        QVERIFY(QTest::qWaitForWindowExposed(f.data()));
        QCOMPARE(f->buttonCount, keyCount);
        for (int i = 0; i < rows * 5; ++i) {
            VRichTextPushButton* c = f->cell(i);
            QVERIFY(c);
            QCOMPARE(c->objectName(), QString::asprintf("PushButton_%02d_%02d", i / 5, i % 5));
            QCOMPARE(c->isEnabled(), i < keyCount);
            if (i < keyCount) {
                QCOMPARE(c->tag(), store->paramItem(W, keys.at(i)).tag);
                QCOMPARE(c->value(), store->paramItem(W, keys.at(i)).valueForDisp());
                QCOMPARE(c->valueRgb(), 0xFFFF0000u);
            } else {
                QCOMPARE(c->tag(), QString());
                QCOMPARE(c->value(), QString());
            }
        }
        QVERIFY(!f->cell(rows * 5));

        // Icon keys: refresh, minus, plus, check, exit; DEC and INC repeat.
        const ushort glyphs[5] = {0xF021, 0xF056, 0xF055, 0xF046, 0xF045};
        QCOMPARE(f->functionButtons.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QPushButton* b = f->functionButtons.at(i);
            QCOMPARE(b->objectName(), QStringLiteral("Button_F%1").arg(i + 1));
            QCOMPARE(b->text(), QString(QChar(glyphs[i])));
            QCOMPARE(b->font().family(), QStringLiteral("FontAwesome"));
            QCOMPARE(b->autoRepeat(), i == 1 || i == 2);
        }

        // Blank cells are never selected: the knob wraps over the keys only.
        f->setButtonIndex(keyCount - 1);
        turnKnob(f, -1);
        QCOMPARE(f->selectedIndex(), 0);
        turnKnob(f, 1);
        QCOMPARE(f->selectedIndex(), keyCount - 1);

        // The cells, their margins and spacing fit the given width.
        f->layout()->activate();
        QCOMPARE(f->width(), 800);
        QVERIFY(f->functionButtons.last()->geometry().right() < 800);
        delete f;
    }

    // The border goes round the whole frame: a repaint of a part of the menu
    // draws no line through its middle.
    void partialRepaintDrawsNoLineThroughTheMenu()
    {
        QPointer<Frame> f = open(kSeven);
        QImage whole(f->size(), QImage::Format_RGB32);
        whole.fill(Qt::white);
        f->render(&whole, QPoint(), QRegion(f->rect()), QWidget::DrawWindowBackground);
        const QRgb border = qRgb(0, 0, 0);
        const QRgb inside = qRgb(0, 32, 64);
        QCOMPARE(whole.pixel(1, 1), border);
        QCOMPARE(whole.pixel(f->width() - 2, f->height() - 2), border);
        QCOMPARE(whole.pixel(f->width() / 2, 6), inside);

        const QRect part(200, 150, 300, 120);
        QImage partial(f->size(), QImage::Format_RGB32);
        partial.fill(Qt::white);
        f->render(&partial, part.topLeft(), QRegion(part), QWidget::DrawWindowBackground);
        for (const QPoint& p : {part.topLeft() + QPoint(1, 1), part.topLeft() + QPoint(2, 40),
                                part.bottomRight() - QPoint(1, 1)})
            QCOMPARE(partial.pixel(p), inside);
        delete f;
    }

    void rememberedCell_data()
    {
        QTest::addColumn<int>("remembered");
        QTest::addColumn<int>("selected");
        QTest::newRow("in range") << 3 << 3;
        QTest::newRow("past the last key selects the last") << 42 << 6;
        QTest::newRow("first blank cell selects the last") << 7 << 6;
    }
    void rememberedCell()
    {
        QFETCH(int, remembered);
        QFETCH(int, selected);
        store->setParamItem(W, kIndexParam, remembered);
        QPointer<Frame> f = open(kSeven);
        QCOMPARE(f->selectedIndex(), selected);
        delete f;
    }

    void closingKeepsTheSelectedCell()
    {
        store->setParamItem(W, kIndexParam, 0);
        QPointer<Frame> f = open(kSeven);
        for (int i = 0; i < 4; ++i)
            turnKnob(f, -1);
        clickKey(f, Qt::Key_F5);
        QVERIFY(closes(f));
        QCOMPARE(value(kIndexParam).toInt(), 4);
        f = open(kSeven);
        QCOMPARE(f->selectedIndex(), 4);
        delete f;
    }

    // The multi-function knob moves the selection; only the Alt knob steps
    // the value; the main tuning knob (raw modifier 1) and others do nothing.
    void knob_data()
    {
        QTest::addColumn<int>("modifier");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("rit");
        QTest::newRow("no modifier, forward") << 0 << -1 << 1 << 0;
        QTest::newRow("no modifier, back wraps") << 0 << 1 << 6 << 0;
        QTest::newRow("Alt up by the item's step") << int(Qt::AltModifier) << -1 << 0 << 10;
        QTest::newRow("Alt down") << int(Qt::AltModifier) << 3 << 0 << -10;
        QTest::newRow("main tuning knob") << 1 << -1 << 0 << 0;
        QTest::newRow("Ctrl") << int(Qt::ControlModifier) << -1 << 0 << 0;
    }
    void knob()
    {
        QFETCH(int, modifier);
        QFETCH(int, delta);
        QFETCH(int, selected);
        QFETCH(int, rit);
        store->setParamItem(W, kIndexParam, 0);
        QPointer<Frame> f = open(kSeven);
        turnKnob(f, delta, modifier);
        QCOMPARE(f->selectedIndex(), selected);
        QCOMPARE(value("rit").toInt(), rit);
        QCOMPARE(f->cell(0)->value(), store->paramItem(W, "rit").valueForDisp());
        QCOMPARE(parent->wheels, 0);
        delete f;
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("rit");          // start 500
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("knobItem"); // the store's knob item afterwards
        QTest::addColumn<int>("copies");       // key events the parent got
        QTest::newRow("F1 DEFAULT") << int(Qt::Key_F1) << 0 << false << "txpwr" << 0;
        QTest::newRow("F2 DEC") << int(Qt::Key_F2) << 490 << false << "txpwr" << 0;
        QTest::newRow("F3 INC") << int(Qt::Key_F3) << 510 << false << "txpwr" << 0;
        QTest::newRow("F4 SELECT") << int(Qt::Key_F4) << 500 << true << "rit" << 0;
        QTest::newRow("Enter as SELECT") << int(Qt::Key_Enter) << 500 << true << "rit" << 1;
        QTest::newRow("F5 EXIT") << int(Qt::Key_F5) << 500 << true << "txpwr" << 0;
        QTest::newRow("built-in PTT") << int(Qt::Key_Play) << 500 << true << "txpwr" << 2;
        QTest::newRow("band up goes on") << int(Qt::Key_PageUp) << 500 << false << "txpwr" << 2;
        QTest::newRow("Ctrl+3 without a close key") << int(Qt::Key_3) << 500 << false << "txpwr" << 2;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, rit);
        QFETCH(bool, closes);
        QFETCH(QString, knobItem);
        QFETCH(int, copies);
        store->setParamItem(W, kIndexParam, 0);
        store->setParamItem(W, "rit", 500);
        QPointer<Frame> f = open(kSeven);
        dlgtest::tapKey(f, key, key == Qt::Key_3 ? Qt::ControlModifier : Qt::NoModifier);
        QCOMPARE(TestVSinglePageFrame::closes(f), closes);
        QCOMPARE(value("rit").toInt(), rit);
        QCOMPARE(store->mfkKey.load(), knobItem);
        QCoreApplication::processEvents();
        QCOMPARE(parent->keys.size(), copies);
        for (const KeyRecorder::Key& k : qAsConst(parent->keys))
            QCOMPARE(k.key, key);
        if (f) {
            QCOMPARE(f->cell(0)->value(), store->paramItem(W, "rit").valueForDisp());
            delete f;
        }
    }

    void closeKeyWithCtrl()
    {
        QPointer<Frame> f = open(kSeven, 2, Qt::Key_3);
        dlgtest::tapKey(f, Qt::Key_5, Qt::ControlModifier);
        QVERIFY(!closes(f));
        dlgtest::tapKey(f, Qt::Key_3);
        QVERIFY(!closes(f));
        dlgtest::tapKey(f, Qt::Key_3, Qt::ControlModifier);
        QVERIFY(closes(f));
    }

    // Held, INC keeps stepping until it is let go.
    void stepKeysRepeatWhileHeld()
    {
        store->setParamItem(W, kIndexParam, 0);
        QPointer<Frame> f = open(kSeven);
        uitest::sendKey(f, QEvent::KeyPress, Qt::Key_F3);
        QVERIFY(krtest::waitFor([this] { return value("rit").toInt() >= 30; }));
        uitest::sendKey(f, QEvent::KeyRelease, Qt::Key_F3);
        QVERIFY(!f->functionButtons.at(2)->isDown());
        const int released = value("rit").toInt();
        QCOMPARE(f->cell(0)->value(), store->paramItem(W, "rit").valueForDisp());
        // Let go, it stops: a few more passes of the loop change nothing.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(value("rit").toInt(), released);
        delete f;
    }

    // XIT moves the transmitted frequency: while a transmission is kept its
    // cell does not step, and the title says why for as long as the
    // transmission stays kept, then shows the menu's own title again.
    void heldCellToldUntilTheTransmissionEnds()
    {
        store->setParamItem(W, kIndexParam, 1);
        QPointer<Frame> f = open(kSeven);
        QCOMPARE(f->selectedIndex(), 1);
        const QString title = f->titleLabel.text();
        std::atomic<bool> kept{true};
        std::atomic<int> asked{0};
        store->airGuard.setKeptTest([&kept, &asked] {
            ++asked;
            return kept.load();
        });
        const auto unkept = qScopeGuard([this] { store->airGuard.setKeptTest(nullptr); });
        turnKnob(f, -1, int(Qt::AltModifier));
        QCOMPARE(value("xit").toInt(), 0);
        QCOMPARE(f->titleLabel.text(), VTransmitKeyRule::refusalText());
        // Still kept: the title goes on telling why, however often the
        // refusal's cause is asked meanwhile.
        const int asks = asked.load();
        krtest::waitFor([&] { return asked.load() >= asks + 10 || f->titleLabel.text() != VTransmitKeyRule::refusalText(); }, 30000);
        QCOMPARE(f->titleLabel.text(), VTransmitKeyRule::refusalText());
        kept = false;
        QTRY_COMPARE_WITH_TIMEOUT(f->titleLabel.text(), title, 30000);
        turnKnob(f, -1, int(Qt::AltModifier));
        QCOMPARE(value("xit").toInt(), 10);
        QCOMPARE(f->titleLabel.text(), title);
        delete f;
    }

    // A ceiling below the power shown (battery) reaches the cell while the
    // menu is open; a menu without the power cell runs no timer.
    void powerCellFollowsTheCeiling()
    {
        QPointer<Frame> quiet = open(kSeven);
        QVERIFY(!quiet->refreshTimer.isActive());
        delete quiet;

        store->setParamItem(W, "txpwr", 8.0f);
        QStringList keys = kSeven;
        keys.insert(3, QStringLiteral("txpwr"));
        QPointer<Frame> f = open(keys);
        QVERIFY(f->refreshTimer.isActive());
        QCOMPARE(f->cell(3)->value(), store->paramItem(W, "txpwr").valueForDisp());
        store->setTxPowerMax(3.0f);
        QVERIFY(vnnamespace::vEqual(value("txpwr"), QVariant(3.0f)));
        const QString lowered = store->paramItem(W, "txpwr").valueForDisp();
        QVERIFY(krtest::waitFor([&] { return f->cell(3)->value() == lowered; }));
        // Other cells are not refreshed behind the menu's back.
        const QString rit = f->cell(0)->value();
        store->setParamItem(W, "rit", 700);
        store->setTxPowerMax(2.0f);
        const QString lower = store->paramItem(W, "txpwr").valueForDisp();
        QVERIFY(krtest::waitFor([&] { return f->cell(3)->value() == lower; }));
        QCOMPARE(f->cell(0)->value(), rit);
        store->setTxPowerMax(10.0f);
        delete f;
    }
};

KR_TEST_MAIN_GUI(TestVSinglePageFrame)
#include "tst_vsinglepageframe.moc"
