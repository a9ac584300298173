#include "dialogvoicecall.h"

#include "dialogsystemstyle.h"
#include "vlogcategories.h"
#include "voiceoutput.h"
#include "vparamadmin.h"
#include "vpaths.h"
#include "vthreadedplayer.h"
#include "vtransmitkeyrule.h"
#include "vvoicewavheader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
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
    , limitMs(qint64(VVoiceWavHeader::kMaxSeconds) * 1000)
{
    applySystemDialogTitle(this, titleLabel, kStopped);
    buttonTemplate = QStringLiteral(
        "<p align=center><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:16pt;"
        "color:white;\">%1</span><br/><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;"
        "font-size:14pt;color:#ff0000;\">%2</span></p>");
    for (int n = 1; n <= 5; ++n)
        files << VPaths::appDir() + QStringLiteral("/voice/voice_msg%1").arg(n, 2, 10, QLatin1Char('0'));

    player = createVoicePlayer(this);
    if (player) {
        connect(player, &VThreadedPlayer::stateChanged, this, &DialogVoiceCall::playStateChanged);
        connect(player, &VThreadedPlayer::ended, this, &DialogVoiceCall::playEnded);
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &DialogVoiceCall::timerUpdate);
        timer->start(50);
    }
}

DialogVoiceCall::~DialogVoiceCall()
{
    // The transmitter goes first; the output's thread stops it afterwards
    // and is waited for only briefly (a stalled device holds it longer).
    keyed = false;
    emit sig_postTrx(0);
    grant.release();
    if (player) {
        player->disconnect(this);
        delete player;
        player = nullptr;
    }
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
    if (!player) {
        qDebug() << "can't play" << files.at(index) << ": no playback device";
        return;
    }
    if (wanted) {
        // The same key stops its message; another key stops it and starts
        // its own, the transmitter released in between.
        stopMessage();
        if (index == current)
            return;
    }
    current = index;
    play(files.at(index));
}

void DialogVoiceCall::play(const QString& fileName)
{
    if (!player)
        return;
    // A file in another format, or none, keys nothing (logged).
    QByteArray samples;
    if (!readVoiceMessage(fileName, samples))
        return;
    // The message asks the owner of the air before it plays: on another
    // source's transmission it plays nothing and the title says why.
    // Held to the message's end: another source asking meanwhile is
    // refused, and a board loss ends the message.
    if (paramAdmin) {
        grant.release();
        grant = paramAdmin->airGuard.acquire(VAirGuard::Message, "voice message",
                                             [this](VAirGuard::Refusal why) { grantTakenBack(why); });
        if (!grant) {
            setPanelTitle(QStringLiteral(" VOICE CALL: ") + VTransmitKeyRule::refusalText(grant.refusal()));
            return;
        }
    }
    noAudio = false;
    wanted = true;
    // Keyed once the output has started (playStateChanged).
    player->setLimits(limitMs);
    player->play(samples);
}

void DialogVoiceCall::setTransmitEndHook(std::function<void()> hook)
{
    endHook = hook;
    if (player)
        player->setEndHook(std::move(hook));
}

void DialogVoiceCall::grantTakenBack(VAirGuard::Refusal why)
{
    if (endHook)
        endHook();
    QMetaObject::invokeMethod(this, [this, why] {
        if (!wanted || grant.held())
            return;
        stopMessage();
        setPanelTitle(QStringLiteral(" VOICE CALL: ") + VTransmitKeyRule::endedText(why));
    }, Qt::QueuedConnection);
}

void DialogVoiceCall::playStateChanged(QAudio::State state)
{
    if (!wanted)
        return;
    switch (state) {
    case QAudio::ActiveState:
    case QAudio::IdleState:
        if (!keyed) {
            // Keyed only once audio is on its way, and only while the
            // message is still on the air: its end may have come in the
            // output's thread since this report left it.
            if (!paramAdmin || grant.held())
                player->keyWhilePlaying([this] {
                    keyOnBase = keyOnCount ? keyOnCount() : 0;
                    keyed = true;
                    emit sig_postTrx(1);
                });
        }
        break;
    case QAudio::StoppedState:
        wanted = false;
        if (keyed && (player->error() == QAudio::IOError || player->error() == QAudio::FatalError)) {
            // The output gave up on its own: a write failed.
            giveUp(QStringLiteral("playback failed (%1)").arg(int(player->error())));
            break;
        }
        if (!keyed && player->error() != QAudio::NoError)
            qDebug() << "can't play" << files.value(current) << ": playback device error" << player->error();
        setPanelTitle(noAudio ? noAudioTitle() : kStopped);
        release();
        grant.release();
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

void DialogVoiceCall::stopMessage()
{
    wanted = false;
    release();
    grant.release();
    setPanelTitle(kStopped);
    // What the thread reports of this message from here is not waited for.
    if (player)
        player->stop();
}

void DialogVoiceCall::giveUp(const QString& why)
{
    qCWarning(logAudio).noquote() << QStringLiteral("voice call: %1, transmission stopped").arg(why);
    noAudio = true;
    stopMessage();
    setPanelTitle(noAudioTitle());
}

void DialogVoiceCall::playEnded(VThreadedPlayer::End why)
{
    if (!wanted)
        return;
    // The output's thread has ended the message and run the end hook; the
    // panel's own release and title follow. A message played out, or whose
    // write failed, is settled by the stopped state that comes next.
    if (why == VThreadedPlayer::End::Stalled)
        giveUp(QStringLiteral("no audio for %1 ms").arg(player->quietMs()));
    else if (why == VThreadedPlayer::End::Limit)
        stopMessage();
}

void DialogVoiceCall::timerUpdate()
{
    if (!player || !wanted || !keyed || player->error() != QAudio::NoError)
        return;
    // Calling only from its key-on being on the board.
    if (keyOnCount && keyOnCount() <= keyOnBase)
        return;
    setPanelTitle(QStringLiteral(" VOICE CALL: Calling %1").arg(player->processedUSecs() / 1000000));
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
