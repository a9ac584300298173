/*
 * Edits a server's rig name, login and ports in an INI file, and starts or stops the server
 * through a control script. The constructor loads the fields, first writing defaults if there is
 * no file; after that SAVE and DEFAULT write it. From exec() on, a one-second poll of the pid file
 * sets the running flag, which decides the title, the first key's caption and whether that key
 * starts or stops. The wheel, CLEAR and the virtual keyboard all act on the field that currentEdit
 * selects in editOrder. DEFAULT rewrites the file in a background sequence, and a SAVE pressed
 * meanwhile waits for its end.
 */
#include "dialogwfserversetting.h"

#include "dialogexecutecmd.h"
#include "dialogsystemstyle.h"
#include "vcommandrunner.h"
#include "vcommandsequence.h"
#include "vlogcategories.h"
#include "vparamadmin.h"
#include "vwindowfocus.h"
#include "vpaths.h"
#include "vvirtualkeyboard.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QUuid>
#include <QWheelEvent>

namespace {

const char* const kIniFile = "/etc/vavided/wfserver.ini";
const char* const kPidFile = "/var/run/wfserver.pid";
const char* const kControlScript = "/usr/share/support/wfserverd";
// Has to equal the length of editOrder and of the label list: both are indexed with at(), which
// does no wrapping of its own.
constexpr int kEditCount = 6;

QLabel* makeLabel(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setFixedSize(150, 30);
    l->setStyleSheet(QStringLiteral("QLabel{color:white;}"));
    l->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 16, QFont::Bold));
    return l;
}

QLineEdit* makeEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setFixedSize(300, 30);
    e->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 16, QFont::Normal));
    return e;
}

// Accepts 1 and 65535 themselves. Empty text and "50001x" fail the conversion; "70000" converts
// but fails the range.
bool isPort(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

} // namespace

DialogWfserverSetting::DialogWfserverSetting(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h,
                                             const QString& rigName)
    : VPanel(parent, admin, x, y, w, h)
    , modelName(rigName)
{
    applySystemDialogTitle(this, titleLabel, tr(" WFSERVER SETTING"));
    area = new QWidget(this);
    // Both corners lie inside the rectangle, hence w - 21: with w = 800 it covers x 20 to 779,
    // leaving 20 pixels free on each side.
    area->setGeometry(QRect(QPoint(20, 50), QPoint(w - 21, 399)));
    grid = new QGridLayout(area);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(6);

    labelRig = makeLabel(area, tr("RIG NAME"));
    labelUser = makeLabel(area, tr("USER NAME"));
    labelPassword = makeLabel(area, tr("PASSWORD"));
    labelCtrl = makeLabel(area, tr("CTRL PORT"));
    labelCiv = makeLabel(area, tr("CIV PORT"));
    labelAudio = makeLabel(area, tr("AUDIO PORT"));
    editRig = makeEdit(area);
    editUser = makeEdit(area);
    editPassword = makeEdit(area);
    editCtrl = makeEdit(area);
    editCiv = makeEdit(area);
    editAudio = makeEdit(area);
    // Top to bottom as on the screen, and in step with the labels below. keyReleaseEvent() relies
    // on the three text fields coming first and the three ports last.
    editOrder = {editRig, editUser, editPassword, editCtrl, editCiv, editAudio};
    const QList<QLabel*> labels = {labelRig, labelUser, labelPassword, labelCtrl, labelCiv, labelAudio};
    for (int i = 0; i < kEditCount; ++i) {
        grid->addWidget(labels.at(i), i, 0);
        grid->addWidget(editOrder.at(i), i, 1);
    }
    labelAck = new QLabel(area);
    labelAck->setStyleSheet(QStringLiteral("QLabel{color:white;}"));
    labelAck->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 16, QFont::Normal));
    labelAck->setMinimumHeight(135);
    labelAck->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    labelAck->setWordWrap(true);
    labelAck->setText(tr("The remote-control server is free software by its own authors; thanks to them."));
    // The fields take rows 0 to 5; this text starts under them and spans both columns.
    grid->addWidget(labelAck, 6, 0, 2, 2, Qt::AlignLeft | Qt::AlignVCenter);

    // Only created here. exec() starts it, once the function keys exist.
    pollTimer = new QTimer(this);
    connect(pollTimer, &QTimer::timeout, this, &DialogWfserverSetting::slot_timeout);
    // Needs the edits in place, as it fills them. It is also what creates the file on a first use.
    parseSetting(false);
}

DialogWfserverSetting::~DialogWfserverSetting() = default;

QString DialogWfserverSetting::iniPath()
{
    return VPaths::map(QString::fromLatin1(kIniFile));
}

QString DialogWfserverSetting::title() const
{
    return titleLabel->text();
}

// Goes by the existence of the pid file alone; neither its content nor the process is looked at.
bool DialogWfserverSetting::isWfServerStart()
{
    return QFile::exists(VPaths::map(QString::fromLatin1(kPidFile)));
}

int DialogWfserverSetting::exec()
{
    createFunctionButtons({tr("START"), tr("DEFAULT"), tr("CLEAR"), tr("SAVE"), tr("EXIT")});
    // Called once directly so that title and first key are right from the start, not a second
    // later. It has to follow createFunctionButtons(), whose first key it relabels.
    slot_timeout();
    pollTimer->start(1000);
    return VPanel::exec();
}

void DialogWfserverSetting::slot_timeout()
{
    running = isWfServerStart();
    titleLabel->setText(running ? tr(" WFSERVER SETTING (server running)") : tr(" WFSERVER SETTING (server stopped)"));
    // The caption only tells the operator what the key will do. Both words lead to the same branch
    // of slot_pushButtonClicked(), which takes the direction from the running flag.
    if (QPushButton* f1 = functionButton(0))
        f1->setText(running ? QStringLiteral("STOP") : tr("START"));
}

// Runs the script in a command box, then stores the request as 1 or 0. EXIT pressed in the box
// closes this panel too; otherwise the focus returns to the current field. Both paths return true,
// which says nothing of the script's outcome.
bool DialogWfserverSetting::setWfServer(bool on)
{
    auto* box = new DialogExecuteCmd(this);
    box->cmdList << QString::fromLatin1(kControlScript) + (on ? QStringLiteral(" start") : QStringLiteral(" stop"));
    box->execCommand(20, QString());
    const bool exit = box->exitPressed();
    box->deleteLater();
    // The command runs on after EXIT: the stored switch follows the request.
    if (paramAdmin)
        paramAdmin->setParamItem(QStringLiteral("wparam"), QStringLiteral("wfserver_enable"), on ? 1 : 0);
    if (exit) {
        close();
        return true;
    }
    VWindowFocus::restore(this, editOrder.value(currentEdit));
    return true;
}

void DialogWfserverSetting::setDefaultSettings(QSettings& s)
{
    writeDefaultSettings(s, modelName);
}

// Takes the rig name as a parameter instead of reading a member, so that DEFAULT's sequence can
// call it after the panel is gone.
void DialogWfserverSetting::writeDefaultSettings(QSettings& s, const QString& rig)
{
    s.setValue(QStringLiteral("AudioSystem"), QStringLiteral("0"));
    // Numbered keys next to a "size" entry are the layout QSettings uses for arrays: one radio, at
    // index 1. The users in the Server group are stored the same way.
    s.beginGroup(QStringLiteral("Radios"));
    s.setValue(QStringLiteral("1/AudioInput"), QStringLiteral("mixcapture"));
    s.setValue(QStringLiteral("1/AudioOutput"), QStringLiteral("mixplayback"));
    s.setValue(QStringLiteral("1/ForceRTSasPTT"), QStringLiteral("false"));
    // A new identifier each time the defaults are written, so two default files differ in this
    // entry.
    s.setValue(QStringLiteral("1/GUID"), QUuid::createUuid().toString());
    s.setValue(QStringLiteral("1/RigCIVuInt"), QStringLiteral("0"));
    s.setValue(QStringLiteral("1/RigName"), rig);
    s.setValue(QStringLiteral("1/SerialPortBaud"), QStringLiteral("115200"));
    s.setValue(QStringLiteral("1/SerialPortRadio"), QStringLiteral("ttyVirtual0"));
    s.setValue(QStringLiteral("1/WaterfallFormat"), QStringLiteral("1"));
    s.setValue(QStringLiteral("size"), QStringLiteral("1"));
    s.endGroup();
    // The login and the three ports stand as literals in the DEFAULT branch of
    // slot_pushButtonClicked() too. Change both together, or the panel shows other values than the
    // file holds.
    s.beginGroup(QStringLiteral("Server"));
    s.setValue(QStringLiteral("ServerAudioPort"), QStringLiteral("50003"));
    s.setValue(QStringLiteral("ServerCivPort"), QStringLiteral("50002"));
    s.setValue(QStringLiteral("ServerControlPort"), QStringLiteral("50001"));
    s.setValue(QStringLiteral("ServerEnabled"), QStringLiteral("true"));
    s.setValue(QStringLiteral("Users/1/Password"), QStringLiteral("941"));
    s.setValue(QStringLiteral("Users/1/UserType"), QStringLiteral("0"));
    s.setValue(QStringLiteral("Users/1/Username"), QStringLiteral("user"));
    s.setValue(QStringLiteral("Users/size"), QStringLiteral("1"));
    s.endGroup();
}

// Moves the values between the file and the fields: into the fields with save false, into the file
// with save true.
void DialogWfserverSetting::parseSetting(bool save)
{
    const QString path = iniPath();
    if (path.isEmpty())
        return;
    const bool existed = QFile::exists(path);
    // When the file is missing, the defaults go into this same object, so the loop below already
    // reads them back. They reach the disk when the object is destroyed at the latest.
    QSettings s(path, QSettings::IniFormat);
    if (!existed)
        setDefaultSettings(s);

    struct field_t
    {
        const char* group;
        const char* key;
        QLineEdit* edit;
        bool port;
    };
    // Each row ties a key inside its group to an edit. The port flag makes the text pass isPort()
    // before it is saved.
    const field_t fields[] = {
        {"Radios", "1/RigName", editRig, false},
        {"Server", "Users/1/Username", editUser, false},
        {"Server", "Users/1/Password", editPassword, false},
        {"Server", "ServerAudioPort", editAudio, true},
        {"Server", "ServerCivPort", editCiv, true},
        {"Server", "ServerControlPort", editCtrl, true},
    };
    for (const field_t& f : fields) {
        // Opened and closed within each pass: a group left open would become a prefix of the next
        // one.
        s.beginGroup(QString::fromLatin1(f.group));
        const QString key = QString::fromLatin1(f.key);
        if (!save) {
            // A key missing from the file leaves the field's text as it is.
            if (s.contains(key))
                f.edit->setText(s.value(key).toString());
        } else {
            const QString text = f.edit->text();
            // An empty field is skipped, so CLEAR followed by SAVE keeps the stored value. A
            // refused port also keeps its old value, and the remaining fields are still saved.
            if (!text.isEmpty()) {
                // The daemon cannot listen on anything but a port number.
                if (f.port && !isPort(text))
                    qCWarning(logSystem).noquote()
                        << QStringLiteral("[WARN] wfserver: %1 \"%2\" is not a port 1..65535, not saved")
                               .arg(key, text);
                else
                    s.setValue(key, text);
            }
        }
        s.endGroup();
    }
}

// Wraps round at both ends: from 5 a step of 1 gives 6 and goes to 0, from 0 a step of -1 goes to
// 5.
void DialogWfserverSetting::changeEditIndex(int step)
{
    currentEdit += step;
    if (currentEdit < 0)
        currentEdit = kEditCount - 1;
    else if (currentEdit >= kEditCount)
        currentEdit = 0;
    editOrder.at(currentEdit)->setFocus(Qt::OtherFocusReason);
}

void DialogWfserverSetting::slot_pushButtonClicked(bool)
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    // The key is recognised by a word in its caption, English or Chinese and in either case, not
    // by its position. A caption that is changed or translated has to keep one of the words tested
    // below.
    const QString text = button->text();
    auto has = [&text](const char* english, const char* chinese) {
        return text.contains(QString::fromLatin1(english), Qt::CaseInsensitive)
            || text.contains(QString::fromUtf8(chinese), Qt::CaseInsensitive);
    };
    if (has("EXIT", "退出")) {
        close();
    } else if (has("DEFAULT", "默认")) {
        // The fields show the defaults at once, before the file has been replaced.
        editRig->setText(modelName);
        editUser->setText(QStringLiteral("user"));
        editPassword->setText(QStringLiteral("941"));
        editCtrl->setText(QStringLiteral("50001"));
        editCiv->setText(QStringLiteral("50002"));
        editAudio->setText(QStringLiteral("50003"));
        // The removal and the flush can take seconds: not on the window's
        // thread. The new file is written between them, whether or not the
        // panel is still open by then.
        if (!defaultsWriting) {
            // Owned by the application, not by the panel, so closing the panel doesn't end it. The
            // test above keeps a second press from starting another sequence while this one
            // exists.
            defaultsWriting = new VCommandSequence({QStringLiteral("rm /etc/vavided/wfserver.ini")},
                                                   VCommandRunner::kDefaultTimeoutMs, QCoreApplication::instance());
            // Path and rig name are captured by value, so the step doesn't touch the panel. The
            // settings object ends with the step and writes the file out then, ahead of the sync.
            defaultsWriting->appendStep([path = iniPath(), rig = modelName] {
                QSettings s(path, QSettings::IniFormat);
                writeDefaultSettings(s, rig);
            });
            defaultsWriting->appendLine(QStringLiteral("sync"));
            connect(defaultsWriting.data(), &VCommandSequence::finished, defaultsWriting.data(), &QObject::deleteLater);
            defaultsWriting->start();
        }
    } else if (has("CLEAR", "清除")) {
        // Empties the field only; the file is not touched.
        editOrder.at(currentEdit)->clear();
    } else if (has("START", "开始") || has("STOP", "停止")) {
        // The poll rests while the command runs, so that no tick changes the running flag and the
        // caption under it. The state is read anew right afterwards.
        pollTimer->stop();
        setWfServer(!running);
        slot_timeout();
        pollTimer->start(1000);
    } else if (has("SAVE", "保存")) {
        // After DEFAULT's new file, never under it.
        if (defaultsWriting)
            connect(defaultsWriting.data(), &VCommandSequence::finished, this, [this] { parseSetting(true); });
        else
            parseSetting(true);
    }
}

void DialogWfserverSetting::wheelEvent(QWheelEvent* event)
{
    // A sideways turn counts when there is no vertical one. Each event moves one field, however
    // large its delta: up to the previous field, down to the next.
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta > 0)
        changeEditIndex(-1);
    else if (delta < 0)
        changeEditIndex(1);
}

void DialogWfserverSetting::keyReleaseEvent(QKeyEvent* event)
{
    // Qt::Key_Enter is the keypad's key; the main Return key has a code of its own and goes to
    // VPanel with the rest.
    if (event->key() != Qt::Key_Enter) {
        VPanel::keyReleaseEvent(event);
        return;
    }
    // Indices 0 to 2 are the name, user and password and get letters; 3 to 5 are the ports and get
    // the IPv4 layout.
    VVirtualKeyboard::typeInto(this, editOrder.at(currentEdit),
                               currentEdit <= 2 ? VVirtualKeyboard::Alphabet : VVirtualKeyboard::IPv4);
}
