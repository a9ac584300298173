#include "dialogvoicecall.h"

#include "dialogsystemstyle.h"
#include "vlogcategories.h"
#include "voiceoutput.h"
#include "vpaths.h"
#include "vradioevent.h"
#include "vvoicewavheader.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>

namespace {

const QString kStopped = QStringLiteral(" VOICE CALL: Stopped");

QString noAudioTitle()
{
    return QStringLiteral(" VOICE CALL: ") + DialogVoiceCall::tr("No audio, transmission stopped");
}

} // namespace

DialogVoiceCall::DialogVoiceCall(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h)
    : VPanel(parent, admin, x, y, w, h)
{
    applySystemDialogTitle(this, titleLabel, kStopped);
    buttonTemplate = QStringLiteral(
        "<p align=center><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:16pt;"
        "color:white;\">%1</span><br/><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;"
        "font-size:14pt;color:#ff0000;\">%2</span></p>");
    for (int n = 1; n <= 5; ++n)
        files << VPaths::appDir() + QStringLiteral("/voice/voice_msg%1").arg(n, 2, 10, QLatin1Char('0'));

    output = createVoiceOutput(this);
    if (output) {
        connect(output, &QAudioOutput::stateChanged, this, &DialogVoiceCall::playStateChanged);
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &DialogVoiceCall::timerUpdate);
        timer->start(50);
    }
}

DialogVoiceCall::~DialogVoiceCall()
{
    // Stopping is immediate; the panel goes at once and the transmitter
    // is released whatever state playback was in.
    if (output) {
        output->disconnect(this);
        output->stop();
        // Deleted while the panel is whole: the output's own teardown runs
        // pending events.
        delete output;
        output = nullptr;
    }
    clip.close();
    keyed = false;
    emit sig_postTrx(0);
}

int DialogVoiceCall::exec()
{
    createFunctionButtons({QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "),
                           QStringLiteral(" ")});
    updateVoiceFiles();
    return VPanel::exec();
}

void DialogVoiceCall::updateVoiceFiles()
{
    for (int i = 0; i < files.size(); ++i) {
        const QString name = QStringLiteral("VOICE MSG %1").arg(i + 1);
        QString length = QStringLiteral("NO DATA");
        QFile f(files.at(i));
        VVoiceWavHeader header;
        // A file too short for its header holds no message.
        const bool ok = f.open(QIODevice::ReadOnly) && header.read(&f);
        if (ok)
            length = QStringLiteral("%1 s").arg(header.lengthSeconds());
        const QString label = buttonTemplate.arg(name, length);
        while (labels.size() <= i)
            labels << QString();
        labels[i] = label;
        if (QPushButton* button = functionButton(i)) {
            button->setEnabled(ok);
            setFunctionButtonText(i, label);
        }
    }
}

void DialogVoiceCall::slot_pushButtonClicked(bool)
{
    const int index = functionButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    if (index < 0 || index >= files.size())
        return;
    if (!output) {
        qDebug() << "can't play" << files.at(index) << ": no playback device";
        return;
    }
    const bool playing = output->state() != QAudio::StoppedState;
    if (playing && noAudio) {
        // Given up on while its device takes nothing: stopping it now would
        // wait on that device. It stops once the device moves again.
        qCWarning(logAudio) << "voice call: playback device still takes no audio," << files.at(index) << "not sent";
        return;
    }
    if (playing) {
        // The same key stops its message; another key stops it and starts
        // its own, the transmitter released in between.
        output->stop();
        if (index == current)
            return;
    }
    current = index;
    play(files.at(index));
}

void DialogVoiceCall::play(const QString& fileName)
{
    if (!output)
        return;
    // A file in another format, or none, keys nothing (logged).
    QByteArray samples;
    if (!readVoiceMessage(fileName, samples))
        return;
    clip.close();
    clip.setData(samples);
    clip.open(QIODevice::ReadOnly);
    output->start(&clip);
    if (output->state() == QAudio::StoppedState || output->error() == QAudio::OpenError) {
        qDebug() << "can't play" << fileName << ": playback device error" << output->error();
        output->stop();
        clip.close();
        return;
    }
    // Keyed only once audio is on its way.
    noAudio = false;
    watch.start();
    keyed = true;
    emit sig_postTrx(1);
}

void DialogVoiceCall::playStateChanged(QAudio::State state)
{
    switch (state) {
    case QAudio::IdleState:
        // The end of the file.
        output->stop();
        break;
    case QAudio::StoppedState:
        clip.close();
        if (keyed && (output->error() == QAudio::IOError || output->error() == QAudio::FatalError)) {
            // The output gave up on its own: a write failed.
            giveUp(QStringLiteral("playback failed (%1)").arg(int(output->error())));
            break;
        }
        setPanelTitle(noAudio ? noAudioTitle() : kStopped);
        release();
        break;
    default:
        break;
    }
}

void DialogVoiceCall::release()
{
    if (!keyed)
        return;
    keyed = false;
    emit sig_postTrx(0);
}

void DialogVoiceCall::giveUp(const QString& why)
{
    qCWarning(logAudio).noquote() << QStringLiteral("voice call: %1, transmission stopped").arg(why);
    noAudio = true;
    release();
    setPanelTitle(noAudioTitle());
}

void DialogVoiceCall::timerUpdate()
{
    if (!output || output->state() == QAudio::StoppedState)
        return;
    const qint64 played = output->processedUSecs();
    watch.took(played);
    if (noAudio) {
        // The device takes audio again: the rest of the message is not sent.
        if (!watch.stalled())
            output->stop();
        return;
    }
    if (watch.stalled()) {
        // Stopping waits on the device; the transmitter must not.
        giveUp(QStringLiteral("no audio for %1 ms").arg(watch.quietMs()));
        return;
    }
    // The clip holds at most the recorder's limit; a device that runs
    // behind still never keeps the transmitter longer, on its own clock or
    // the wall clock.
    const qint64 limitMs = qint64(VVoiceWavHeader::kMaxSeconds) * 1000;
    if (played >= limitMs * 1000 || watch.elapsedMs() >= limitMs) {
        output->stop();
        return;
    }
    if (output->error() != QAudio::NoError)
        return;
    setPanelTitle(QStringLiteral(" VOICE CALL: Calling %1").arg(played / 1000000));
}

void DialogVoiceCall::customEvent(QEvent* event)
{
    const int type = int(event->type());
    if (type != VRadioEvent::Clicked && type != VRadioEvent::LongPressed)
        return;
    if (QObject* p = parent())
        QCoreApplication::postEvent(p, new VRadioEvent(event->type(), static_cast<VRadioEvent*>(event)->code()));
}

void DialogVoiceCall::wheelEvent(QWheelEvent* event)
{
    QObject* p = parent();
    if (!p)
        return;
    // Knob turns are vertical wheel steps.
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    QCoreApplication::postEvent(p, new QWheelEvent(QPointF(event->position().toPoint()),
                                                   QPointF(event->globalPosition().toPoint()), QPoint(),
                                                   QPoint(0, delta), event->buttons(), event->modifiers(),
                                                   Qt::NoScrollPhase, false));
}

void DialogVoiceCall::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_L && event->modifiers() == Qt::ControlModifier
        && event->text() == QLatin1String("HMIC-LOCK")) {
        if (QObject* p = parent())
            QCoreApplication::postEvent(p, new QKeyEvent(event->type(), key, event->modifiers(), event->text(),
                                                         false, 1));
        event->accept();
        return;
    }
    // A front-panel direct-call key leaves the panel; the main window acts
    // on the same key (the base posts it on).
    if (event->modifiers() == Qt::ControlModifier && key >= Qt::Key_1 && key <= Qt::Key_6)
        close();
    VPanel::keyPressEvent(event);
}

void DialogVoiceCall::keyReleaseEvent(QKeyEvent* event)
{
    VPanel::keyReleaseEvent(event);
}
