// Every fixed label of the main window shows its whole text: the text, in
// the fonts it is drawn with (the label's own and those its rich text asks
// for, as the repository's font configuration resolves them), fits the
// label's contents rectangle, for the longest values the label shows.
#include "mainwidgettest.h"

#include "keynode.h"

#include "mainwidgetform.h"
#include "vclocktick.h"
#include "vradioinputdev.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QTextDocument>

#include <cstring>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mwtest;

namespace {

// The size the label's text needs, laid out as QLabel lays it out.
QSize textSize(QLabel* label)
{
    label->ensurePolished();
    const QString text = label->text();
    if (Qt::mightBeRichText(text)) {
        QTextDocument doc;
        doc.setDocumentMargin(0);
        doc.setDefaultFont(label->font());
        doc.setHtml(text);
        doc.setTextWidth(-1);
        return QSize(qCeil(doc.idealWidth()), qCeil(doc.size().height()));
    }
    return QFontMetrics(label->font()).boundingRect(QRect(), Qt::AlignCenter, text).size();
}

QString fitProblem(QLabel* label)
{
    const QSize need = textSize(label);
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                      -label->margin());
    // The label's own size hint (its border and padding included) too.
    const QSize hint = label->sizeHint();
    if (need.width() <= room.width() && need.height() <= room.height() && hint.width() <= label->width()
        && hint.height() <= label->height())
        return QString();
    return QStringLiteral("%1 needs %2x%3 for \"%4\", has %5x%6")
        .arg(label->objectName())
        .arg(need.width())
        .arg(need.height())
        .arg(QTextDocumentFragment::fromHtml(label->text()).toPlainText().replace('\n', " / "))
        .arg(room.width())
        .arg(room.height());
}

} // namespace

class TestMainWidgetLabels : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWidget> w;
    std::unique_ptr<krtest::KeyNode> m_keys;   // the front panel's key node

private slots:
    void initTestCase()
    {
        seedStore([](VParamAdmin& s) {
            s.setParamItem("wparam", "vi", 0);
            s.setParamItem("vfoa", "mode", 2);
        });
        // The key node the input device reads, before the window opens it.
        m_keys.reset(new krtest::KeyNode);
        QVERIFY(m_keys->isOpen());
        w = std::make_unique<MainWidget>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanupTestCase()
    {
        w.reset();
        m_keys.reset();
    }

    // Volume, squelch and RF gain at their widest values.
    void knobLabel_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("mode");
        QTest::newRow("volume") << "rxvol" << 0 << 2;
        QTest::newRow("squelch") << "sqlthr" << 1 << 2;
        QTest::newRow("squelch FM") << "sqlthr_fm" << 1 << 8;
        QTest::newRow("RF gain") << "rfg" << 2 << 2;
    }
    void knobLabel()
    {
        QFETCH(QString, item);
        QFETCH(int, function);
        QFETCH(int, mode);
        // The knob's function steps on each press of its key.
        QVERIFY(w->inputDevice);
        for (int i = 0; i < 3 && w->inputDevice->knobFunction() != function; ++i) {
            const int before = w->inputDevice->knobFunction();
            QVERIFY(m_keys->press(212));
            QVERIFY(krtest::waitFor([&] { return w->inputDevice->knobFunction() != before; }));
        }
        QCOMPARE(w->inputDevice->knobFunction(), function);
        const vnnamespace::vparam_item_t it = w->paramAdmin->paramItem("wparam", item);
        for (const QVariant& v : {it.min, it.max}) {
            w->paramAdmin->setParamItem("wparam", item, v);
            w->dispItem.front.mode = mode;
            w->updateVolumeLabel(true, true);
            QVERIFY(w->ui->labelVolum->text().contains(QStringLiteral(">%1</span>").arg(v.toInt())));
            const QString problem = fitProblem(w->ui->labelVolum);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }

    // The multi-function knob's label for every item of every knob menu,
    // at the item's lowest and highest value.
    void knobMenuLabel()
    {
        QStringList problems;
        int checked = 0;
        for (const mfkgroup_t& group : qAsConst(w->mfkGroups)) {
            for (const mfkitem_t& entry : group.items) {
                const QStringList parts = entry.key.split(',');
                if (parts.size() != 2 || parts[0] != "wparam" || parts[1].isEmpty())
                    continue;
                const vnnamespace::vparam_item_t it = w->paramAdmin->paramItem("wparam", parts[1]);
                if (it.name.isEmpty())
                    continue;
                for (const QVariant& v : {it.min, it.max}) {
                    w->paramAdmin->setParamItem("wparam", parts[1], v);
                    w->paramAdmin->mfkKey = "wparam:" + parts[1];
                    w->mfkLabelKey = w->paramAdmin->mfkKey;
                    w->drawKnobMenuLabel();
                    const QString problem = fitProblem(w->ui->labelMFK);
                    if (!problem.isEmpty())
                        problems << problem;
                    ++checked;
                }
                w->paramAdmin->setParamItem("wparam", parts[1], it.value);
            }
        }
        QVERIFY(checked > 20);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void clock()
    {
        // The window's own tick, at the widest digits of any hour.
        QDateTime now;
        VClockTick::Hooks hooks;
        hooks.now = [&now] { return now; };
        hooks.runCommand = [](const QString&) {};
        hooks.writeBack = [] { return true; };
        w->clockTick.reset(new VClockTick(w->paramAdmin, hooks));
        for (const QTime& t : {QTime(23, 59, 58), QTime(0, 0, 0), QTime(18, 48, 48)}) {
            now = QDateTime(QDate(2026, 12, 12), t, Qt::UTC);
            w->slot_rtcUpdate();
            QVERIFY(w->ui->labelTime->text().contains(t.toString("hh:mm")));
            const QString problem = fitProblem(w->ui->labelTime);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }

    void ritAndXit()
    {
        const vnnamespace::vparam_item_t rit = w->paramAdmin->paramItem("wparam", "rit");
        const vnnamespace::vparam_item_t xit = w->paramAdmin->paramItem("wparam", "xit");
        for (int tx : {0, 1}) {
            for (int v : {rit.min.toInt(), rit.max.toInt(), xit.min.toInt(), xit.max.toInt()}) {
                w->dispRitXitLabel(tx, v, v);
                const QString problem = fitProblem(w->ui->labelRitXit);
                QVERIFY2(problem.isEmpty(), qPrintable(problem));
            }
        }
    }

    void flags()
    {
        for (QLabel* l : {w->ui->labelFullbandTxe, w->ui->labelRxMuteFlag}) {
            const QString problem = fitProblem(l);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetLabels)
#include "tst_mainwidgetlabels.moc"
