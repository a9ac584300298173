// The older main window's layout steps: where the display widgets sit on the
// 800 x 480 window relative to the form, and the meters' scales.
#include "mainwidget.h"

#include "glwidgets.h"
#include "kr530params.h"
#include "mainwidgetform.h"
#include "vbarmeter.h"
#include "vdrawscopegl.h"
#include "vparamadmin.h"
#include "vscopegl.h"
#include "vvfofrequencywidget.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace kr530 {

namespace {

// Last pixel row and column, as the layout counts them.
int bottomOf(const QWidget* w) { return w->y() + w->height() - 1; }
int rightOf(const QWidget* w) { return w->x() + w->width() - 1; }

// A button at least as wide as the widest of the texts it shows, in its own
// font: a font wider than the radio's (a substitute on another machine)
// would otherwise have the row squeeze the text under the form's minimum.
void widenForTexts(QPushButton* button, const QStringList& texts)
{
    const QFontMetrics metrics(button->font());
    int width = button->minimumWidth();
    for (const QString& text : texts)
        width = qMax(width, metrics.horizontalAdvance(text));
    button->setMinimumWidth(qMin(width, button->maximumWidth()));
}

} // namespace

void MainWidget::layoutStatusIcons()
{
    for (QWidget* w : {ui->horizontalLayoutWidget, ui->horizontalLayoutWidget_2, ui->horizontalLayoutWidget_3,
                       ui->horizontalLayoutWidget_4, static_cast<QWidget*>(ui->labelVolum),
                       static_cast<QWidget*>(ui->labelMFK), static_cast<QWidget*>(ui->frameBackVFO),
                       static_cast<QWidget*>(ui->labelFullbandTxe), static_cast<QWidget*>(ui->labelTime),
                       static_cast<QWidget*>(ui->labelRitXit)})
        w->raise();
    for (QPushButton* b : {ui->pushButton_WiFi, ui->pushButton_USB, ui->pushButton_Bluetooth, ui->pushButton_Time,
                           ui->pushButton_Battery, ui->pushButton_SP})
        b->hide();
    ui->pushButton_WiFi->setText(QString(QChar(0xF1EB)));
    ui->pushButton_USB->setText(QString(QChar(0xF287)));
    ui->pushButton_Bluetooth->setText(QString(QChar(0xF293)));
    // The clock is shown in labelTime; pushButton_Time stays hidden.
    ui->pushButton_Charge->setText(QString());
    ui->pushButton_Charge->show();
}

void MainWidget::layoutFrontVfo()
{
    QLabel* volume = ui->labelVolum;
    volume->move(0, 35);
    ui->labelMFK->move(0, volume->y() + volume->height() + 15);

    mainVfoDisplay = new VVFOFrequencyWidget(this, 8);
    mainVfoDisplay->posX = rightOf(volume) + 21;
    mainVfoDisplay->posY = volume->y();
    mainVfoDisplay->setFont(QFont(QStringLiteral("Bahnschrift SemiBold SemiConden"), 42, QFont::Bold));
    mainVfoDisplay->spacing = 5;
    mainVfoDisplay->updateSize();
    mainVfoDisplay->setFrequency(0);
    mainVfoDisplay->setTuneStep(0);
    mainVfoDisplay->raise();

    const QRect vfo(mainVfoDisplay->posX, mainVfoDisplay->posY, mainVfoDisplay->totalWidth,
                    mainVfoDisplay->totalHeight);
    // As wide as the display, and never narrower than its buttons need for
    // every text they show.
    QStringList modes, agcs;
    const VParamAdmin* store = paramAdmin();
    for (int mode = 0; store && mode < store->profile().modeNames.size(); ++mode)
        modes << store->modeIndexToName(mode);
    for (int agc = 0; agc <= 4; ++agc)
        agcs << agcName(agc);
    widenForTexts(ui->pushButton_frontMode, modes);
    widenForTexts(ui->pushButton_frontAGC, agcs);
    QWidget* row = ui->horizontalLayoutWidget_3;
    row->setGeometry(vfo.x(), vfo.bottom() + 1 + 5, qMax(vfo.width(), row->minimumSizeHint().width()), 25);
    memoLabel = new QLabel(this);
    memoLabel->hide();
    memoLabel->setGeometry(vfo);
    memoLabel->setText(QString());
}

void MainWidget::layoutMeters()
{
    const QWidget* row = ui->horizontalLayoutWidget_3;
    const uint white = 0xFFFFFF, yellow = 0xFFFF00, red = 0xFF0000;

    levelMeter = new VBarMeter(this, row->x(), bottomOf(row) + 1 + 10, 230, 22);
    levelMeter->setRange(0, 100);
    rxTicks = {0.0f, 0.11f, 0.22f, 0.33f, 0.44f, 0.54f, 0.63f, 0.73f, 0.82f, 0.91f, 1.0f};
    rxTickLabels = QStringList{QStringLiteral("S"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7"),
                               QStringLiteral("9"), QStringLiteral(" "), QStringLiteral("+20"), QStringLiteral(" "),
                               QStringLiteral("+40"), QStringLiteral(" "), QStringLiteral("+60")};
    txTicks = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
    txTickLabels = QStringList{QStringLiteral("P"), QStringLiteral("1"), QStringLiteral(" "), QStringLiteral("3"),
                               QStringLiteral(" "), QStringLiteral("5"), QStringLiteral(" "), QStringLiteral("7"),
                               QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("10")};
    // One set of colours serves both scales.
    QList<uint> levelColours = {white, white, white, white, white, white, yellow, white, yellow, white, red};
    levelMeter->setTicks(rxTicks);
    levelMeter->setTickString(rxTickLabels);
    levelMeter->setTickColor(levelColours);
    levelMeter->replot();

    // The SWR meter and the centre-zero meter share a place right of the
    // level meter's tick strip.
    const int x = levelMeter->tickLabel->x() + levelMeter->tickLabel->width() + 20;
    const int y = levelMeter->bar->y();
    swrMeter = new VBarMeter(this, x, y, 120, 22);
    swrMeter->setRange(0, 100);
    swrMeter->setBarProps(QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("3"),
                          QStringLiteral("rgb(255,100,0)"), QStringLiteral("3"), QStringLiteral("0"));
    QList<float> swrTicks = {0.0f, 0.25f, 0.5f, 1.0f};
    QStringList swrLabels = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral(">5")};
    QList<uint> swrColours = {white, yellow, red, red};
    swrMeter->setTicks(swrTicks);
    swrMeter->setTickString(swrLabels);
    swrMeter->setTickColor(swrColours);
    swrMeter->hide();

    centreMeter = new VBarMeter(this, x, y, 120, 22);
    centreMeter->setRange(-50, 50);
    QList<float> centreTicks = {0.0f, 0.5f, 1.0f};
    QStringList centreLabels = {QStringLiteral("-100"), QStringLiteral("0"), QStringLiteral("+100")};
    QList<uint> centreColours = {white, white, white};
    centreMeter->setTicks(centreTicks);
    centreMeter->setTickString(centreLabels);
    centreMeter->setTickColor(centreColours);
}

void MainWidget::layoutRightHandArea()
{
    QFrame* frame = ui->frameBackVFO;
    const int top = mainVfoDisplay->posY;
    // Half the height between the frame's form position and the band scope.
    const int bottom = top + (scopeRect.top() - frame->y()) / 2 - 5;
    frame->setGeometry(QRect(QPoint(525, top), QPoint(669, bottom)));

    backVfoDisplay = new VVFOFrequencyWidget(this, 8);
    backVfoDisplay->posX = frame->x() + 5;
    backVfoDisplay->posY = frame->y() + 5;
    backVfoDisplay->setFont(QFont(QStringLiteral("Bahnschrift SemiBold SemiConden"), 18, QFont::Normal));
    backVfoDisplay->updateSize();
    backVfoDisplay->setTuneStep(-1);
    backVfoDisplay->raise();
    // Digits placed now; the display tick keeps them current.
    mainVfoDisplay->redraw();
    backVfoDisplay->redraw();

    const int backBottom = backVfoDisplay->posY + backVfoDisplay->totalHeight - 1;
    ui->pushButton_backVI->move(backVfoDisplay->posX, backBottom + 1 + 10);
    ui->pushButton_backMode->move(rightOf(ui->pushButton_backVI) + 1 + 10, ui->pushButton_backVI->y());
    ui->pushButton_backVI->raise();
    ui->pushButton_backMode->raise();

    ui->labelTime->setGeometry(QRect(QPoint(rightOf(frame) + 1 + 5, frame->y()), QPoint(797, bottomOf(frame))));
    ui->labelRitXit->resize(ui->labelTime->size());
    ui->labelRitXit->move(ui->labelTime->x(), bottomOf(ui->labelTime) + 1 + 4);
}

void MainWidget::layoutTopRows()
{
    for (QLabel* l : {ui->labelMFK, ui->labelVolum}) {
        l->setFont(QFont(QStringLiteral("Bahnschrift"), 16));
        l->setAlignment(Qt::AlignCenter);
    }
    ui->horizontalLayoutWidget_2->setGeometry(mainVfoDisplay->posX, 2, mainVfoDisplay->totalWidth, 30);
    ui->labelFullbandTxe->move(5, 5);
    ui->labelFullbandTxe->setVisible(paramAdmin()->bandPlan.fullbandTx());
}

void MainWidget::layoutTwinFilterDisplay()
{
    const QFrame* frame = ui->frameBackVFO;
    twinFilterDisplay = new VTwinFilterWidget(this);
    twinFilterDisplay->setGeometry(frame->x(), bottomOf(frame) + 1 + 4, frame->width(), frame->height());
    twinFilterDisplay->showIndex = false;
    twinFilterDisplay->showEdges = false;
    twinFilterDisplay->showTitle = false;

    const vnnamespace::vtwinfilter_t f = paramAdmin()->twinFilter();
    twinFilterDisplay->minFreq = f.limits.lo;
    twinFilterDisplay->maxFreq = f.limits.hi;
    twinFilterDisplay->setFpass(1, f.passband[0].lo, f.passband[0].hi);
    twinFilterDisplay->setFpass(2, f.passband[1].lo, f.passband[1].hi);
    twinFilterDisplay->setTitle(f.name);
}

} // namespace kr530

namespace kr530 {

void MainWidget::layoutScopes()
{
    // 4. The band scope on the scope rectangle: nine vertical grid lines
    // and four horizontal ones (spread again on each resize).
    bandScope = new VScopeGL(this, scopeRect.x(), scopeRect.y(), scopeRect.width(), scopeRect.height());
    for (int i = 1; i <= 9; ++i)
        bandScope->vGrid.append(float(i * bandScope->width() / 10));
    for (int j = 1; j <= 4; ++j)
        bandScope->hGrid.append(float(j * bandScope->height() / 5));

    // 5. The audio scope on its rectangle, and the waveform plot directly
    // below it.
    audioScope = new VDrawScope(this, audioScopeRect.x(), audioScopeRect.y(), audioScopeRect.width(),
                                audioScopeRect.height());
    audioScope->refLevel = -20.0f;
    audioScope->dbPerDiv = 5.0f;
    audioScope->divisions = 8.0f;
    audioScope->sampleRate = 16000.0f;
    xyPlot = new XYPlot(this, audioScopeRect.x(), audioScopeRect.bottom() + 2, audioScopeRect.width(),
                        audioScopeRect.height());
    xyPlot->update();
}

} // namespace kr530
