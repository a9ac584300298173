/*
 * Records a message into a file and plays the same file back, both from one set of function keys;
 * neither starts while the other is active. The recorder's signals bring audio buffers, durations,
 * states and statuses, which feed the level, the progress bar and a clock that measures the time
 * since the last data. A 250 ms timer reads that clock and ends a recording that has gone quiet.
 * Playback goes through an audio output that may be absent, and its state changes drive the
 * indicator and the keys. voiceFile has to be set before the first recording, since the file's
 * location goes to the recorder only then.
 */
#include "dialogvoicerec.h"

#include "dialogsystemstyle.h"
#include "vbarmeter.h"
#include "voiceoutput.h"
#include "vpaths.h"
#include "vthreadedrecorder.h"
#include "vvoicewavheader.h"

#include <QAudioBuffer>
#include <QAudioOutput>
#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// The values are positions in the key list that exec() creates, and slot_pushButtonClicked()
// switches on the same positions. Reordering one means reordering the other; Unused stands for the
// blank fourth key.
enum Button { Record = 0, Play, Stop, Unused, Exit };

// Font and colour travel inside the rich text, so the same mark can go on a function key and on
// the indicator label.
QString markText(ushort glyph, const char* colour)
{
    return QStringLiteral("<p align=center><span style=\"font-family:fontAwesome;font-weight:normal;"
                          "font-size:20pt;color:%1;\">%2</span></p>")
        .arg(QLatin1String(colour), QString(QChar(glyph)));
}

QString recordMark() { return markText(0xF111, "red"); }
QString playMark() { return markText(0xF04B, "white"); }

} // namespace

// Outside the anonymous namespace: the resource's initialiser is a global.
static void initVoiceResources()
{
    // The function-local static runs the registration at the first call only, however many panels
    // are built later.
    static const bool done = [] {
        Q_INIT_RESOURCE(voicemessages);
        return true;
    }();
    Q_UNUSED(done);
}

// The widgets are built from the top down because each takes its geometry from the ones before it:
// the meter from the level label, the progress bar from the meter, the time label from the
// progress bar.
DialogVoiceRec::DialogVoiceRec(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h)
    : VPanel(parent, admin, x, y, w, h)
{
    initVoiceResources();
    applySystemDialogTitle(this, titleLabel, title);

    labelLevel = new QLabel(QStringLiteral("LEVEL"), this);
    labelLevel->setStyleSheet(QStringLiteral("QLabel{border:0px;color:white;}"));
    labelLevel->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 20, QFont::Bold));
    labelLevel->setGeometry(50, 100, 100, 25);

    // The label starts at 50 and is 100 wide, so the meter starts at 150 and is 600 wide.
    // timerUpdate() scales the level by meterWidth, which is 600 too: a change of this geometry
    // has to be made there as well.
    const int meterX = labelLevel->x() + labelLevel->width();
    meter = new VBarMeter(this, meterX, labelLevel->y(), 750 - meterX, 25);
    meter->bar->setRange(0, 750 - meterX);
    meter->setValue(0);
    QList<float> ticks;
    // Ticks, texts and colours are three lists of eleven entries that belong together by index:
    // entry 6 is the tick at 0.6, the text "60" and yellow. Only the last entry is red.
    for (int i = 0; i <= 10; ++i)
        ticks << float(i) / 10.0f;
    meter->setTicks(ticks);
    QStringList tickTexts = {"0", "", "20", "", "40", "", "60", "", "80", "", "100"};
    meter->setTickString(tickTexts);
    QList<uint> colours;
    for (int i = 0; i <= 10; ++i)
        colours << (i == 10 ? 0xFF0000u : (i == 6 || i == 8) ? 0xFFFF00u : 0xFFFFFFu);
    meter->setTickColor(colours);
    meter->replot();
    meter->show();

    labelIndicator = new QLabel(this);
    labelIndicator->setStyleSheet(labelLevel->styleSheet());
    labelIndicator->setFont(QFont(QStringLiteral("FontAwesome"), 20));
    labelIndicator->setGeometry(labelLevel->x(), labelLevel->y() + 100, labelLevel->width(), labelLevel->height());

    progress = new QProgressBar(this);
    progress->setTextVisible(false);
    QFile style(QStringLiteral(":/vprogbar_style01.qss"));
    if (style.open(QIODevice::ReadOnly))
        progress->setStyleSheet(QString::fromLatin1(style.readAll()));
    // The progress bar gives up the time label's width and a 10 pixel gap, so the time label ends
    // at the x where the meter's bar ends. The height reaches to the bottom of the tick texts;
    // QRect's bottom() is the last row inside the rectangle, hence the + 1.
    const QRect bar = meter->bar->geometry();
    const int stripBottom = meter->tickLabel ? meter->tickLabel->geometry().bottom() : bar.bottom();
    progress->setGeometry(bar.x(), bar.y() + 100, bar.width() - labelIndicator->width() - 10,
                          stripBottom - bar.y() + 1);
    progress->setRange(0, int(maxLength));
    progress->setValue(0);

    labelTime = new QLabel(this);
    labelTime->setStyleSheet(QStringLiteral("QLabel{border:0px;color:white;qproperty-alignment: AlignRight;}"));
    labelTime->setFont(labelLevel->font());
    labelTime->setGeometry(progress->x() + progress->width() + 10, progress->y(), labelIndicator->width(),
                           labelIndicator->height());
    setTimeLabel(int(maxLength));

    // A directory that can't be created is only logged, and the panel is still built.
    dir = VPaths::appDir() + QStringLiteral("/voice");
    if (QDir(dir).exists()) {
        qDebug() << "check" << dir << ", ok";
    } else if (QDir().mkpath(dir)) {
        qDebug() << "create" << dir << ", ok";
    } else {
        qDebug() << "can't create" << dir;
    }

    settings.setCodec(codec);
    settings.setSampleRate(16000);
    settings.setChannelCount(1);
    settings.setQuality(QMultimedia::NormalQuality);
    settings.setEncodingMode(QMultimedia::ConstantQualityEncoding);

    recorder = new VThreadedRecorder(this);
    connect(recorder, &VThreadedRecorder::audioBufferProbed, this, &DialogVoiceRec::processBuffer);
    connect(recorder, &VThreadedRecorder::durationChanged, this, &DialogVoiceRec::updateProgress);
    connect(recorder, &VThreadedRecorder::statusChanged, this, &DialogVoiceRec::updateStatus);
    connect(recorder, &VThreadedRecorder::stateChanged, this, &DialogVoiceRec::onStateChanged);
    // The name error is both a getter and a signal of the recorder, so connect() has to be told
    // which overload is meant.
    connect(recorder, QOverload<QMediaRecorder::Error>::of(&VThreadedRecorder::error), this,
            &DialogVoiceRec::displayErrorMessage);
    stallTimer = new QTimer(this);
    connect(stallTimer, &QTimer::timeout, this, &DialogVoiceRec::checkCaptureStall);
    // Runs for the whole life of the panel; checkCaptureStall() returns at once when nothing is
    // being recorded. A stall is noticed at the first tick past its allowance, not at the exact
    // millisecond.
    stallTimer->start(250);

    // May be null. The output is then never used: play() returns at once and the other users test
    // the pointer first.
    output = createVoiceOutput(this);
    if (output) {
        connect(output, &QAudioOutput::stateChanged, this, &DialogVoiceRec::playStateChanged);
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &DialogVoiceRec::timerUpdate);
        timer->start(50);
    }
}

DialogVoiceRec::~DialogVoiceRec()
{
    setRecorder(false);
    if (output) {
        // Deleted while the panel is whole: the output's own teardown runs
        // pending events.
        output->disconnect(this);
        output->stop();
        delete output;
        output = nullptr;
    }
    // Closed after the output is gone, because the output reads from this file while it plays.
    file.close();
    // Cut before the delete, so that nothing signalled during the recorder's teardown reaches a
    // panel that is being destroyed.
    recorder->disconnect(this);
    // Waits for the recorder's thread with a deadline, never for the pipeline.
    delete recorder;
    recorder = nullptr;
    meter->deleteLater();
}

int DialogVoiceRec::exec()
{
    // The order here is that of the Button enum. The first key then gets its plain glyph replaced
    // by the red mark.
    createFunctionButtons({QString(QChar(0xF111)), QString(QChar(0xF04B)), QString(QChar(0xF04D)),
                           QStringLiteral(" "), QStringLiteral("EXIT")});
    setFunctionButtonText(Record, recordMark());
    showStatusBarMsg(QStringLiteral("Idle"));
    meter->setValue(0);
    return VPanel::exec();
}

// Minutes and seconds, two digits each: 90 gives 90 / 60 = 1 and 90 % 60 = 30, shown as "01:30".
void DialogVoiceRec::setTimeLabel(int seconds)
{
    labelTime->setText(QStringLiteral("%1:%2")
                           .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                           .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

// Returns -1 when the file can't be opened and 1 otherwise. The 1 says nothing of the header: one
// that can't be read is just not logged.
int DialogVoiceRec::fileInfo(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        qDebug() << "can't open" << fileName;
        return -1;
    }
    VVoiceWavHeader header;
    if (header.read(&f))
        qDebug().noquote() << header.describe();
    return 1;
}

// With voiceFile "voice_msg01" and the message "Idle" the title reads " VOICE RECORDER
// (voice_msg01): Idle".
void DialogVoiceRec::showStatusBarMsg(const QString& msg)
{
    setPanelTitle(QStringLiteral("%1 (%2): %3").arg(title, voiceFile, msg));
}

bool DialogVoiceRec::recorderFailed() const
{
    return recorder->error() != QMediaRecorder::NoError;
}

// A stall holds the title until setRecorder(true) clears the flag, so the status changes that
// follow the forced stop can't overwrite its report.
bool DialogVoiceRec::statusHeld() const
{
    return recorderFailed() || captureStalled;
}

void DialogVoiceRec::slot_pushButtonClicked(bool)
{
    // A sender that is not one of the function keys gives index -1 and ends in the default branch.
    const int index = functionButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    switch (index) {
    case Record:
        setRecorder(true);
        break;
    case Play:
        play();
        break;
    case Stop:
        // One key ends either activity: setRecorder(false) does nothing when no recording runs.
        setRecorder(false);
        if (output)
            output->stop();
        break;
    case Exit:
        close();
        break;
    default:
        break;
    }
}

// Starts or stops a recording. Both directions check the recorder's state first, so repeated
// calls, such as a duration reported again past the limit, have no further effect.
void DialogVoiceRec::setRecorder(bool start)
{
    if (!start) {
        if (recorder->state() != QMediaRecorder::StoppedState)
            recorder->stop();
        return;
    }
    if (recorder->state() != QMediaRecorder::StoppedState)
        return;
    // Never record over a message that is being played back.
    if (output && output->state() != QAudio::StoppedState)
        return;
    // Only the first recording of a panel passes a location; the later ones pass an empty URL.
    QUrl location;
    if (!outputLocationSet) {
        location = QUrl::fromLocalFile(dir + QLatin1Char('/') + voiceFile);
        outputLocationSet = true;
    }
    // Reset before record(), because the signals it sets off lead to startFirstDataClock(), which
    // starts the clock only if it is invalid and no stall is flagged.
    captureStalled = false;
    sinceData.invalidate();
    dataCame = false;
    grownTo = 0;
    // Needed only after a stall, which turned the recording mode off. The signal goes out before
    // the capture is started.
    if (boardReleased) {
        boardReleased = false;
        emit sig_recordingMode(true);
    }
    recorder->record(audioInput, settings, container, location);
    setTimeLabel(int(maxLength));
    progress->setRange(0, int(maxLength));
    progress->setValue(0);
}

void DialogVoiceRec::updateProgress(qint64 duration)
{
    // The duration is reported again while it stands still: only growth
    // counts as data.
    if (duration > grownTo) {
        grownTo = duration;
        noteCaptureData();
    }
    // Below two seconds the title keeps the text that updateStatus() gave it.
    if (statusHeld() || duration < 2000)
        return;
    // Whole seconds: 2500 ms shows 2. A report that jumps past the limit, say 92 s, is held to 90
    // on the bar and ends the recording.
    const qint64 s = duration / 1000;
    showStatusBarMsg(tr("Recorded %1 sec").arg(s));
    progress->setValue(int(std::min(s, maxLength)));
    if (s >= maxLength)
        setRecorder(false);
}

// Level goes to zero in the stopped and paused cases because it otherwise moves only when a buffer
// arrives, and the meter would stand at the last value.
void DialogVoiceRec::updateStatus(QMediaRecorder::Status status)
{
    QString msg;
    switch (status) {
    case QMediaRecorder::UnloadedStatus:
    case QMediaRecorder::LoadedStatus:
        msg = tr("Stopped");
        level = 0.0f;
        break;
    case QMediaRecorder::RecordingStatus:
        msg = tr("Preparing...");
        break;
    case QMediaRecorder::PausedStatus:
        msg = tr("Paused");
        level = 0.0f;
        break;
    default:
        break;
    }
    startFirstDataClock();
    if (!statusHeld())
        showStatusBarMsg(msg);
}

// Record and Play are blocked while recording; Stop and Exit stay usable.
void DialogVoiceRec::onStateChanged(QMediaRecorder::State state)
{
    const bool recording = state == QMediaRecorder::RecordingState;
    for (int i : {int(Record), int(Play)})
        if (QPushButton* b = functionButton(i))
            b->setEnabled(!recording);
    labelIndicator->setText(recording ? recordMark() : QString());
    startFirstDataClock();
}

void DialogVoiceRec::displayErrorMessage()
{
    // A pipeline that fails after a stall keeps the stall's report.
    if (!captureStalled)
        showStatusBarMsg(recorder->errorString());
    qDebug() << recorder->errorString();
}

// Restarts the clock at every sign of data, from a buffer or from a longer duration. Outside a
// recording, or after a stall, late signals are ignored. From the first data on,
// checkCaptureStall() allows kStallMs instead of kFirstDataMs.
void DialogVoiceRec::noteCaptureData()
{
    if (recorder->state() == QMediaRecorder::RecordingState && !captureStalled) {
        sinceData.start();
        dataCame = true;
    }
}

void DialogVoiceRec::startFirstDataClock()
{
    // The pipeline starts (it stays starting while its device delivers
    // nothing): from here a device that never delivers counts as stalled,
    // not only one that stops after its first data. State and status come
    // in either order.
    const QMediaRecorder::Status status = recorder->status();
    if ((status == QMediaRecorder::StartingStatus || status == QMediaRecorder::RecordingStatus)
        && recorder->state() == QMediaRecorder::RecordingState && !captureStalled && !sinceData.isValid())
        sinceData.start();
}

void DialogVoiceRec::checkCaptureStall()
{
    if (captureStalled || recorder->state() != QMediaRecorder::RecordingState || !sinceData.isValid())
        return;
    // Data the recorder's thread has taken counts from when it came, also
    // while its signal still waits behind this timer in a busy window.
    qint64 quiet = sinceData.elapsed();
    bool came = dataCame;
    // With 2600 ms on the panel's clock but data taken 300 ms ago by the recorder, quiet becomes
    // 300 and the recording goes on. A negative age is not used.
    const qint64 age = recorder->msSinceData();
    if (age >= 0 && age < quiet) {
        quiet = age;
        came = true;
    }
    if (quiet < (came ? kStallMs : kFirstDataMs))
        return;
    // The device stopped delivering: end the recording (the file is
    // finished at once and again once the pipeline lets go), say so, and
    // take the board out of recording mode.
    qDebug() << "voice recorder: no audio for" << quiet << "ms, recording stopped";
    // Set before stop(), so that the state and status changes it causes find the title held and
    // can't start the clock again.
    captureStalled = true;
    level = 0.0f;
    recorder->stop();
    labelIndicator->setText(QString());
    showStatusBarMsg(tr("No audio, recording stopped"));
    boardReleased = true;
    emit sig_recordingMode(false);
}

void DialogVoiceRec::processBuffer(const QAudioBuffer& buffer)
{
    // The buffer's peak, full scale 1.0; fast attack, slow release.
    float v = 0.0f;
    const QAudioFormat f = buffer.format();
    if (f.sampleSize() == 16 && f.sampleType() == QAudioFormat::SignedInt) {
        const qint16* data = buffer.constData<qint16>();
        const int count = buffer.sampleCount();
        int peak = 0;
        // The samples are widened to int before abs(), since the absolute value of -32768 doesn't
        // fit 16 bits. Such a sample gives exactly 1.0.
        for (int i = 0; i < count; ++i)
            peak = std::max(peak, std::abs(int(data[i])));
        v = float(peak) / 32768.0f;
    }
    // Counts for silence and for other sample formats too: what matters here is that a buffer
    // came, not what is in it.
    noteCaptureData();
    // From 0, a peak of 0.5 lifts the level to 0.45 with one buffer; a silent buffer after it
    // lowers it only to 0.36.
    if (v > level)
        level += 0.9f * (v - level);
    else
        level += 0.2f * (v - level);
}

void DialogVoiceRec::timerUpdate()
{
    meter->setValue(int(level * meterWidth));
    meter->replot();
    // The bar follows the output only during playback. While recording it belongs to
    // updateProgress().
    if (output && output->state() != QAudio::StoppedState && output->error() == QAudio::NoError)
        progress->setValue(int(output->processedUSecs() / 1000000));
}

void DialogVoiceRec::play()
{
    if (!output)
        return;
    // Nothing to play while recording, nor twice at once.
    if (recorder->state() != QMediaRecorder::StoppedState || output->state() != QAudio::StoppedState)
        return;
    const QString fileName = dir + QLatin1Char('/') + voiceFile;
    VVoiceWavHeader header;
    if (!openVoiceMessage(file, fileName, header))
        return;
    const int length = header.lengthSeconds();
    setTimeLabel(length);
    progress->setRange(0, length);
    progress->setValue(0);
    // Skips the header, so that the output gets samples from its first byte on.
    file.seek(VVoiceWavHeader::kSize);
    for (int i : {int(Record), int(Play)})
        if (QPushButton* b = functionButton(i))
            b->setEnabled(false);
    // The output pulls from the file as it plays, so the file stays open, as a member, until
    // StoppedState closes it.
    output->start(&file);
    // The size the device settled on, for telling underruns from a short buffer.
    qDebug() << "Actual QAudioOutput bufferSize:" << output->bufferSize();
}

void DialogVoiceRec::playStateChanged(QAudio::State state)
{
    qDebug() << "playback state" << state;
    switch (state) {
    // Idle means that the file has no more data. Stopping here leads on to StoppedState, so a
    // message played out and one cut short by the key are tidied up in the same place.
    case QAudio::IdleState:
        output->stop();
        break;
    case QAudio::StoppedState:
        if (file.isOpen())
            file.close();
        for (int i : {int(Record), int(Play)})
            if (QPushButton* b = functionButton(i))
                b->setEnabled(true);
        showStatusBarMsg(QStringLiteral("stopped"));
        labelIndicator->setText(QString());
        progress->setValue(0);
        break;
    case QAudio::ActiveState:
        showStatusBarMsg(QStringLiteral("playing"));
        labelIndicator->setText(playMark());
        break;
    default:
        break;
    }
    // With an error the keys come back whatever the state is, so a failed output doesn't leave
    // Record and Play blocked.
    if (output && output->error() != QAudio::NoError)
        for (int i : {int(Record), int(Play)})
            if (QPushButton* b = functionButton(i))
                b->setEnabled(true);
}

// Empty on purpose of effect: VPanel's wheel handling doesn't run while this panel has the knob.
void DialogVoiceRec::wheelEvent(QWheelEvent*)
{
}

void DialogVoiceRec::keyPressEvent(QKeyEvent* event)
{
    VPanel::keyPressEvent(event);
}

void DialogVoiceRec::keyReleaseEvent(QKeyEvent* event)
{
    VPanel::keyReleaseEvent(event);
}
