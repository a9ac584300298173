// The main window's layout steps: the display widgets, where they sit on the
// 800 x 480 window relative to the form, and the scales of the two meters.
#include "mainwidget.h"

#include "mainwidgetform.h"
#include "spectrogramwidget.h"
#include "vbandscope.h"
#include "vbarmeter.h"
#include "vdrawscope.h"
#include "vinfopopup.h"
#include "vlabelfit.h"
#include "vmeter.h"
#include "vmetertickitem.h"
#include "vparamadmin.h"
#include "vtwinfilterwidget.h"
#include "vvfofreqwidget.h"
#include "vvfofrequencywidget.h"
#include "xyplot.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>

namespace {

// The zero alpha in both label backgrounds leaves the trace under the text visible.
const char* const kScopeLabelStyle = "QLabel{border:0px;color:rgb(0,255,0);background:rgba(0,0,0,0);}";
const char* const kDecodeLabelStyle = "QLabel{border:0px;color:rgb(255,255,255);background:rgba(0,0,0,0);}";
const char* const kFt8BoxStyle =
    "QTextEdit{background-color:rgba(255,255,255,50);color:white;}QScrollBar{background-color:rgba(255,255,255,50);}";

// Last pixel row and column, as the layout counts them.
int bottomOf(const QWidget* w) { return w->y() + w->height() - 1; }
// Like QRect::right(), this names the last column inside the widget: x 525 and width 145 give 669.
// Code that adds n to it therefore leaves n - 1 clear pixels, so + 11 means a gap of ten.
int rightOf(const QWidget* w) { return w->x() + w->width() - 1; }

// Fractions run from 0 to 1 along the scale. Every tick shares one font and size, and only the
// weight can be chosen.
vmeter_tickitem_t tick(const QString& text, double fraction, double widthShift, const QColor& colour,
                       int weight = QFont::Normal)
{
    vmeter_coordinate_t c;
    c.fraction = fraction;
    c.widthShift = widthShift;
    return vmeter_tickitem_t(c, text, colour, QFont(QStringLiteral("DIN"), 10, weight));
}

// A label handed to the band scope: no parent until the scope adopts it.
QLabel* makeScopeLabel(const char* name, const QRect& geometry, const char* style)
{
    auto* label = new QLabel(nullptr);
    label->setObjectName(QString::fromLatin1(name));
    // The rectangle is meant in the scope's coordinates, not the window's; layoutFt8TextBox() adds
    // scopeRect.top() to it for that reason.
    label->setGeometry(geometry);
    label->setStyleSheet(QString::fromLatin1(style));
    label->setFont(QFont(QStringLiteral("Ununtu"), 12, QFont::Normal));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(QString());
    return label;
}

} // namespace

void MainWidget::layoutFormAdjustments()
{
    // Shown by the clock tick while the remote-server daemon runs, and by
    // the receiver switching while the wide-band module is online.
    ui->pushButton_WfServer->hide();
    ui->pushButton_WBR->hide();
}

// Needs scopeRect, and has to run before layoutFt8TextBox(), which reads infoLine's geometry.
void MainWidget::layoutBandScope()
{
    bandScope = new VBandScope(this);
    bandScope->hide();   // placed and shown by the scope layout

    infoLine = makeScopeLabel("bandScopeLabel_1", QRect(10, 25, 200, 60), kScopeLabelStyle);
    bandScope->addLabel(*infoLine);
    infoLine->raise();

    spectrogram = new SpectrogramWidget(this);
    spectrogram->hide();

    // Placed from the bottom edge, so the line follows the scope's height: a scopeRect 245 rows
    // high puts it at y 200.
    decodeLine = makeScopeLabel("decodeText", QRect(10, scopeRect.height() - 45, 640, 60), kDecodeLabelStyle);
    bandScope->addLabel(*decodeLine);
    decodeLine->raise();
}

// Has to run before layoutBackVfoFrame(), which uses the scope's y position even though the scope
// is still hidden.
void MainWidget::layoutAudioScopes()
{
    audioScope = new VDrawScope(this, audioScopeRect.x(), audioScopeRect.y(), audioScopeRect.width(),
                                audioScopeRect.height());
    audioScope->hide();
    audioScope->divisions = 8.0f;
    audioScope->dbPerDiv = 5.0f;
    audioScope->refLevel = -20.0f;
    audioScope->sampleRate = 16000.0f;

    // The plot takes the same size as the scope and sits under it with two clear rows between
    // them.
    xyPlot = new XYPlot(this, audioScope->x(), audioScope->y() + audioScope->height() + 2, audioScopeRect.width(),
                        audioScopeRect.height());
    xyPlot->hide();
    xyPlot->update();
}

void MainWidget::layoutStatusIcons()
{
    ui->horizontalLayoutWidget->raise();
    ui->pushButton_WiFi->hide();
    ui->pushButton_USB->hide();
    ui->pushButton_Bluetooth->hide();
    ui->pushButton_Battery->hide();
    // These two get no glyph here; showIconSpeakPhone() and showIconLock() set their text.
    ui->pushButton_SP->hide();
    ui->pushButton_Lock->hide();
    // The codes lie in Unicode's private use area, so they need a button font that carries these
    // icons; an ordinary text font has no glyph for them.
    ui->pushButton_WiFi->setText(QString(QChar(0xF1EB)));
    ui->pushButton_USB->setText(QString(QChar(0xF287)));
    ui->pushButton_Bluetooth->setText(QString(QChar(0xF293)));
    ui->pushButton_Charge->setText(QString());
    ui->pushButton_Charge->show();
}

// The volume label is the anchor of the upper layout: the front frequency display takes its
// position from it, and the rows and meters follow from that display. Run this step before them.
// Only positions change here, the sizes stay as the form gives them.
void MainWidget::layoutLeftColumn()
{
    ui->labelVolum->move(0, 35);
    ui->labelMFK->move(0, bottomOf(ui->labelVolum) + 16);
}

void MainWidget::layoutFrontFrequencyDisplay()
{
    frontFreqDisplay = new VVFOFrequencyWidget(this, 8);
    frontFreqDisplay->hide();
    // Later steps read posX and posY, not the widget's own x() and y(), so these must be set
    // before any of them runs.
    frontFreqDisplay->posX = rightOf(ui->labelVolum) + 21;
    frontFreqDisplay->posY = ui->labelVolum->y();
    frontFreqDisplay->geometryPending = true;
    frontFreqDisplay->setFont(QFont(QStringLiteral("Bahnschrift SemiBold SemiConden"), 42, 75));
    frontFreqDisplay->spacing = 5;
    // Font and spacing go in before this call, and totalWidth and totalHeight are read only after
    // it, because the row and the memo label below are sized from them.
    frontFreqDisplay->updateSize();
    frontFreqDisplay->setFrequency(0);
    frontFreqDisplay->setTuneStep(0);
    frontFreqDisplay->raise();

    const int x = frontFreqDisplay->posX;
    const int y = frontFreqDisplay->posY;
    // Five clear rows separate the display from this row: with y 35 and a total height of 60 it
    // starts at 100.
    ui->horizontalLayoutWidget_3->setGeometry(x, y + frontFreqDisplay->totalHeight + 5, frontFreqDisplay->totalWidth,
                                              25);
    memoLabel = new QLabel(this);
    memoLabel->hide();
    // Covers exactly the rectangle of the frequency display, so the memo text can stand in its
    // place.
    memoLabel->setGeometry(x, y, frontFreqDisplay->totalWidth, frontFreqDisplay->totalHeight);
    memoLabel->setText(QString());
}

// Runs after layoutFrontFrequencyDisplay(), which places the row measured here, and before the two
// meter steps, which need meterRect.
void MainWidget::layoutBigFrequencyAndBar()
{
    bigFreqDisplay = new VVfoFreqWidget(this);
    bigFreqDisplay->setFont(QFont(QStringLiteral("PangMenZhengDao"), 38, QFont::Normal));
    bigFreqDisplay->setGeometry(bigFreqRect);

    const QWidget* row = ui->horizontalLayoutWidget_3;
    barMeter = new VBarMeter(this, row->x(), bottomOf(row) + 11, 230, 22);
    if (barMeter->peakMarker)
        barMeter->peakMarker->setRange(0, 100);
    if (barMeter->bar)
        barMeter->bar->setRange(0, 100);

    // Ticks, labels and colours are matched by index, so the three lists must stay eleven long.
    // Entry 6, for example, is 0.63, "+20" and yellow. A single space keeps the place of a tick
    // without a caption.
    barTicksS = {0.0f, 0.11f, 0.22f, 0.33f, 0.44f, 0.54f, 0.63f, 0.73f, 0.82f, 0.91f, 1.0f};
    barLabelsS = QStringList{QStringLiteral("S"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7"),
                  QStringLiteral("9"), QStringLiteral(" "), QStringLiteral("+20"), QStringLiteral(" "),
                  QStringLiteral("+40"), QStringLiteral(" "), QStringLiteral("+60")};
    // The power scale is only stored in the members here; the bar meter itself is given the S
    // scale below.
    barTicksPower = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
    barLabelsPower = QStringList{QStringLiteral("P"), QStringLiteral("1"), QStringLiteral(" "), QStringLiteral("3"),
                      QStringLiteral(" "), QStringLiteral("5"), QStringLiteral(" "), QStringLiteral("7"),
                      QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("10")};
    const uint white = 0xFFFFFF, yellow = 0xFFFF00, red = 0xFF0000;
    QList<uint> colours = {white, white, white, white, white, white, yellow, white, yellow, white, red};
    barMeter->setTicks(barTicksS);
    barMeter->setTickString(barLabelsS);
    barMeter->setTickColor(colours);
    barMeter->hide();   // kept for its tick tables; never shown

    // Starts on the first row under the key row and five columns to its left. With the row's last
    // pixel row at 124, it covers rows 125 to 182. It may overlap the bar meter because that one
    // stays hidden.
    meterRect = QRect(row->x() - 5, bottomOf(row) + 1, 250, 58);
}

// Needs meterRect from layoutBigFrequencyAndBar(). The width and height are repeated as numbers,
// so a change to meterRect's size has to be made here too.
void MainWidget::layoutMainMeter()
{
    mainMeter = new VMeter(this, meterRect.x(), meterRect.y(), 250, 58);
    const QChar dot(0x00B7);
    // Each S unit takes 0.05, which puts S9 at 0.45; above it every 20 dB takes 0.15, so +20 lands
    // at 0.6 and +60 at 0.9.
    QList<vmeter_tickitem_t> top = {
        tick(QString(dot) + QStringLiteral(" 1"), 0.05, -0.65, Qt::white),
        tick(QString(dot) + QStringLiteral(" 3"), 0.15, -0.65, Qt::white),
        tick(QString(dot) + QStringLiteral(" 5"), 0.25, -0.65, Qt::white),
        tick(QString(dot) + QStringLiteral(" 7"), 0.35, -0.65, Qt::white),
        tick(QString(dot) + QStringLiteral(" 9"), 0.45, -0.65, Qt::white),
        tick(QStringLiteral("+20"), 0.6, -0.5, Qt::red),
        tick(QStringLiteral("+40"), 0.75, -0.5, Qt::red),
        tick(QStringLiteral("+60dB"), 0.9, -0.5, Qt::red),
    };
    // The power scale is linear, watts divided by 8: 0.5 W gives 0.0625 and 6 W gives 0.75. The
    // last mark is at 0.99 instead of 1.
    QList<vmeter_tickitem_t> bottom = {
        tick(QStringLiteral(".5"), 0.0625, -0.5, Qt::white),
        tick(QStringLiteral("2"), 0.25, -0.3, Qt::white),
        tick(QStringLiteral("4"), 0.5, -0.3, Qt::white),
        tick(QStringLiteral("6"), 0.75, -0.3, Qt::white),
        tick(QStringLiteral("8W"), 0.99, -0.85, Qt::white),
    };
    mainMeter->setTickItems(top, VMeter::Top);
    mainMeter->setTickItems(bottom, VMeter::Bottom);
    mainMeter->minimum = 0;
    mainMeter->maximum = 100;
    mainMeter->peakColor = 0xFFFFFF;
    mainMeter->onColor = 0x0064FF;
    mainMeter->offColor = 0x3F3F3F;
    // Two lines, one for each scale: S for the upper, Po for the lower.
    mainMeter->title = QStringLiteral("S\nPo");
    mainMeter->font = QFont(QStringLiteral("PFDinMono-Regular"), 14, QFont::Normal);
    // Kept after the ticks, range, title and font, so that the recalculation sees their final
    // values.
    mainMeter->recalcAll();
    mainMeter->raise();
    mainMeter->show();
}

// Sits ten clear columns right of the main meter and shares its top and height through meterRect.
void MainWidget::layoutSwrMeter()
{
    swrMeter = new VMeter(this, meterRect.right() + 11, meterRect.top(), 120, meterRect.height());
    // The upper side carries no values. Its middle caption names the meter, which is why the title
    // below is left empty.
    QList<vmeter_tickitem_t> top = {
        tick(QStringLiteral(" "), 0.0, 0.0, Qt::white),
        tick(QStringLiteral(" "), 0.25, 0.0, Qt::white),
        tick(QStringLiteral("SWR"), 0.5, -0.5, Qt::white),
        tick(QStringLiteral(" "), 0.75, 0.0, Qt::white),
        tick(QStringLiteral(" "), 0.99, 0.0, Qt::red, QFont::Bold),
    };
    // The position is (SWR - 1) / 4, so 2 falls at 0.25 and 4 at 0.75. The end mark stands for
    // everything above 5 and sits at 0.99.
    QList<vmeter_tickitem_t> bottom = {
        tick(QStringLiteral("1"), 0.0, 0.0, Qt::white),
        tick(QStringLiteral("2"), 0.25, -0.2, Qt::white),
        tick(QStringLiteral("3"), 0.5, -0.2, Qt::yellow),
        tick(QStringLiteral("4"), 0.75, -0.2, Qt::yellow),
        tick(QStringLiteral(">5"), 0.99, -0.85, Qt::red, QFont::Bold),
    };
    swrMeter->setTickItems(top, VMeter::Top);
    swrMeter->setTickItems(bottom, VMeter::Bottom);
    swrMeter->minimum = 0;
    swrMeter->maximum = 100;
    swrMeter->peakColor = 0xFFFFFF;
    swrMeter->onColor = 0x0064FF;
    swrMeter->offColor = 0x3F3F3F;
    swrMeter->title = QString();
    swrMeter->recalcAll();
    swrMeter->raise();
    swrMeter->show();
}

// Needs the front display and the audio scope in place. It reads the frame's form position before
// moving the frame, so a second call would start from the moved position and could give another
// height.
void MainWidget::layoutBackVfoFrame()
{
    QFrame* frame = ui->frameBackVFO;
    const int top = frontFreqDisplay->posY;
    // Half the height between the frame's form position and the audio scope.
    const int bottom = top + (audioScope->y() - frame->y()) / 2 - 5;
    // Both corners are inclusive, so the frame is 145 wide. With top and form y both 35 and the
    // scope at 275, bottom is 35 + 120 - 5 = 150. The equally high filter display then covers 155
    // to 270, just above the scope.
    backVfoRect = QRect(QPoint(525, top), QPoint(669, bottom));
    frame->setGeometry(backVfoRect);

    backFreqLabel = new QLabel(this);
    // The label is a child of the window, not of the frame, so the frame's position is added and
    // raise() is needed to keep it on top. Its right edge meets the frame's.
    backFreqLabel->setGeometry(frame->x() + 5, frame->y() + 5, frame->width() - 5, 22);
    backFreqLabel->setFont(QFont(QStringLiteral("PangMenZhengDao"), 17, QFont::Normal));
    backFreqLabel->raise();

    ui->pushButton_backVI->move(backFreqLabel->x(), bottomOf(backFreqLabel) + 11);
    ui->pushButton_backMode->move(rightOf(ui->pushButton_backVI) + 11, ui->pushButton_backVI->y());

    // Fills columns 675 to 797, which leaves two free at the edge of the 800 pixel window.
    ui->labelTime->setGeometry(QRect(QPoint(rightOf(frame) + 6, frame->y()), QPoint(797, bottomOf(frame))));
    // Copies the size of the time label, so it has to follow the line that sets it.
    ui->labelRitXit->resize(ui->labelTime->size());
    ui->labelRitXit->move(ui->labelTime->x(), bottomOf(ui->labelTime) + 5);
}

void MainWidget::layoutInfoLabel()
{
    infoPopup = new VInfoPopup(this);
    infoLabel = infoPopup->label();
}

void MainWidget::layoutKnobLabels()
{
    ui->labelMFK->setAlignment(Qt::AlignCenter);
    ui->labelVolum->setAlignment(Qt::AlignCenter);
}

// Needs the front display's position and total width. The tag row ends at row 31, just above the
// display's top at 35.
void MainWidget::layoutTopRows()
{
    QWidget* tags = ui->horizontalLayoutWidget_2;
    tags->setGeometry(frontFreqDisplay->posX, 2, frontFreqDisplay->totalWidth, 30);
    const int left = rightOf(tags) + 2;
    // Stretches to column 799, the window's last: a left of 500 gives a width of 300.
    ui->horizontalLayoutWidget_4->setGeometry(left, tags->y(), 799 - left + 1, 25);
}

void MainWidget::layoutCornerLabels()
{
    ui->labelRxMuteFlag->move(3, 5);
    ui->labelRxMuteFlag->hide();
    // Placed from the mute flag's width even while that flag is hidden, so the label does not
    // shift when the flag appears.
    ui->labelFullbandTxe->move(rightOf(ui->labelRxMuteFlag) + 6, 5);
    ui->labelFullbandTxe->setVisible(paramAdmin->bandPlan.fullbandTx());
    // The two flags keep their words whole in the fonts this machine has.
    VLabelFit::fitFont(ui->labelRxMuteFlag);
    VLabelFit::fitFont(ui->labelFullbandTxe);
}

// Runs after layoutBackVfoFrame(), since it copies the frame's final column and size.
void MainWidget::layoutTwinFilterDisplay()
{
    const QFrame* frame = ui->frameBackVFO;
    twinFilterDisplay = new VTwinFilterWidget(this);
    twinFilterDisplay->setGeometry(frame->x(), bottomOf(frame) + 5, frame->width(), frame->height());
    twinFilterDisplay->showIndex = false;
    twinFilterDisplay->showEdges = false;
    twinFilterDisplay->showTitle = false;

    const vnnamespace::vtwinfilter_t f = paramAdmin->twinFilter();
    // Leaves a margin of 600 beyond each limit, so limits of 300 and 3000 show a range from -300
    // to 3600.
    twinFilterDisplay->minFreq = f.limits.lo - 600.0f;
    twinFilterDisplay->maxFreq = f.limits.hi + 600.0f;
    // The display counts its filters from 1, the passband array from 0.
    twinFilterDisplay->setFpass(1, f.passband[0]);
    twinFilterDisplay->setFpass(2, f.passband[1]);
    twinFilterDisplay->title = f.name;
    twinFilterDisplay->subtitle = f.name;
}

// Needs infoLine from layoutBandScope(), and must run before updateFt8Decoder(), which shows,
// fills and hides the box.
void MainWidget::layoutFt8TextBox()
{
    ft8TextBox = new QTextEdit(this);
    ft8TextBox->hide();
    // Below the scope's info line (the level text, and a lost board's or a
    // low supply's warning, at the scope's top left), so neither covers the
    // other in any layout; the box ends where the scope's area does.
    const int top = scopeRect.top() + infoLine->geometry().bottom() + 3;
    // With infoLine ending at row 84 of the scope, the box covers rows 87 to 244 and is 158 high.
    // The 244 is a fixed offset, so it has to change with the scope's height.
    const int bottom = scopeRect.top() + 244;
    ft8TextBox->setGeometry(scopeRect.left() + 80, top, 510, bottom - top + 1);
    ft8TextBox->setStyleSheet(QString::fromLatin1(kFt8BoxStyle));
    ft8TextBox->setReadOnly(true);
    ft8TextBox->setUndoRedoEnabled(false);
    ft8TextBox->setFont(QFont(QStringLiteral("Ubuntu"), 14, QFont::Normal));
    // Once 50 lines are held, Qt drops the oldest for each new one, so long decoding runs cannot
    // grow the document without limit.
    ft8TextBox->document()->setMaximumBlockCount(50);
    ft8TextBox->setLineWrapMode(QTextEdit::NoWrap);
}

// Zero and nonzero select between two glyphs. Only the text changes; whether the button is visible
// is decided elsewhere.
void MainWidget::showIconSpeakPhone(int on)
{
    ui->pushButton_SP->setText(QString(QChar(on ? 0xF028 : 0xF025)));
}

// The off state writes a space and does not hide the button.
void MainWidget::showIconLock(int on)
{
    ui->pushButton_Lock->setText(on ? QString(QChar(0xF023)) : QStringLiteral(" "));
}
