// The Bluetooth panel's construction, list, scans, power switch and keys.
#include "dialogbluetoothsetting.h"

#include "dialogbtexec.h"
#include "dialogexecutecmd.h"
#include "htmldelegate.h"
#include "vbluetoothbase.h"
#include "vcommandqueue.h"
#include "vmoduleswitch.h"
#include "vparamadmin.h"
#include "vpressedkeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTimer>
#include <QWheelEvent>

namespace {

const QString kWparam = QStringLiteral("wparam");
// Private-use code points: they show as icons only in an icon font, which buildPanel() sets on the
// power switch and getDisplayHeader() names in its markup.
const QChar kToggleOn(0xF205);
const QChar kToggleOff(0xF204);
const QChar kBluetoothGlyph(0xF293);

// Positions in functionButtons. They follow the order of the labels given to
// createFunctionButtons() in buildPanel(), so the two lists change together.
enum Button { ScanButton = 0, ConnectButton = 1, PowerButton = 2, BlankButton = 3, ExitButton = 4 };

void post_kevent_to(QWidget* target, QKeyEvent* event)
{
    if (!target)
        return;
    // postEvent() takes ownership and delivers later, so it gets a copy: the event wheelEvent()
    // passes in lives on its stack and is gone by then.
    QCoreApplication::postEvent(target, VPressedKeys::handOnCopy(*event));
}

} // namespace

DialogBluetoothSetting::DialogBluetoothSetting(QWidget* parent, VParamAdmin* store, int x, int y, int width,
                                               int height, const DialogBluetoothProfile& panelProfile)
    : VPanel(parent, store, x, y, width, height)
    , profile(panelProfile)
{
    titleLabel->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14, QFont::Normal));
    titleLabel->setStyleSheet(QStringLiteral("QLabel{border: 0px;color: white; background-color: rgb(64,64,64);}"));
    setObjectName(QStringLiteral(" BLUETOOTH SETTING"));
    setPanelTitle(tr(" BLUETOOTH SETTING"));

    // The main window (the opener's parent) owns the manager; it exists from
    // the delayed initialisation on, so it may be missing.
    QWidget* mainWindow = parent ? parent->parentWidget() : nullptr;
    // Without a parent or a manager the panel still opens; the later uses of `manager` test for
    // that.
    if (mainWindow)
        manager = mainWindow->findChild<VBluetoothBase*>(QString(), Qt::FindDirectChildrenOnly);
    if (manager) {
        connect(manager, &VBluetoothBase::sig_updateDeviceList, this, &DialogBluetoothSetting::slot_receiveScanResult);
        connect(manager, &VBluetoothBase::sig_discoveryStateChanged, this,
                &DialogBluetoothSetting::slot_onDiscoveryResultChanged);
        connect(manager, &VBluetoothBase::sig_connectionStateChanged, this,
                &DialogBluetoothSetting::slot_onConnectionStateChanged);
        connect(manager, &VBluetoothBase::sig_pairingRequest, this, &DialogBluetoothSetting::slot_pairingRequest);
        connect(manager, &VBluetoothBase::sig_pairingRequestEnded, this,
                &DialogBluetoothSetting::slot_pairingRequestEnded);
        // The pairing attempt is over (bonded, failed, timed out).
        connect(manager, &VBluetoothBase::sig_pairingWindowClosed, this,
                &DialogBluetoothSetting::sig_closePopupDialog);
    }
}

DialogBluetoothSetting::~DialogBluetoothSetting()
{
    // The manager belongs to the main window, so a scan started from this panel could otherwise go
    // on after the panel is gone.
    if (manager)
        manager->stopDiscovering();
}

int DialogBluetoothSetting::wparam(const QString& name) const
{
    return paramAdmin ? paramAdmin->paramItem(kWparam, name).value.toInt() : 0;
}

bool DialogBluetoothSetting::managerReady() const
{
    return manager && manager->isReady();
}

int DialogBluetoothSetting::exec()
{
    // hideEvent() sets this when the panel closes. Left set from an earlier run, it would make
    // runCommandBox() and startDiscovering() return at once.
    exitRequested = false;
    buildPanel();
    updateStatus();
    if (model->rowCount() > 0)
        listView->setCurrentIndex(model->index(0, 0));
    // The switch-on and the first scan open boxes that block, so they wait for the first tick,
    // which arrives inside the event loop of QDialog::exec() below.
    scanTimer = new QTimer(this);
    connect(scanTimer, &QTimer::timeout, this, &DialogBluetoothSetting::slot_scanTiming);
    scanTimer->start(timerInterval);
    return QDialog::exec();
}

void DialogBluetoothSetting::buildPanel()
{
    // Runs once. Until then updateStatus() and updateDeviceList() return early, because the
    // manager's signals are connected in the constructor and may arrive before the widgets exist.
    if (built)
        return;
    built = true;
    functionBarHeight = 49;
    createFunctionButtons({tr("SCAN"), tr("CONNECT"), tr("ON"), QStringLiteral(" "), tr("EXIT")});
    // Each entry has three characters, so the SCANNING label keeps its length while the dots
    // change.
    dots = QStringList{QStringLiteral("   "), QStringLiteral(".  "), QStringLiteral(".. "), QStringLiteral("...")};

    // The list view shows column 0, the markup; currentAddress() reads the address from column 1
    // of the same row.
    model = new QStandardItemModel(0, 3, this);
    model->setHorizontalHeaderLabels({QStringLiteral("DISPLAY"), QStringLiteral("ADDRESS"), QStringLiteral("NAME")});

    const QRect area = userGeometry();
    listView = new QListView(this);
    listView->setStyleSheet(QStringLiteral("QListView{background-color: black;}"));
    listView->setGeometry(area.x(), area.y(), int(area.width() * 0.5), area.height());
    listView->setModel(model);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView->setItemDelegate(new HtmlDelegate(listView));
    connect(listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DialogBluetoothSetting::slot_listViewChanged);

    grid = new QGridLayout;
    grid->setSpacing(6);
    grid->setContentsMargins(6, 3, 3, 3);
    frame = new QFrame(this);
    const int listRight = listView->x() + listView->width();
    frame->setGeometry(listRight, area.y(), area.width() - listRight, area.height());
    frame->setLayout(grid);

    const QStringList labels{tr("Bluetooth")};
    for (int i = 0; i < labels.size(); ++i) {
        auto* label = new QLabel(labels.at(i), frame);
        label->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14, QFont::Normal));
        label->setStyleSheet(QStringLiteral("QLabel{color:white;}"));
        label->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(label, i, 0);
    }

    powerSwitch = new QPushButton(frame);
    const QFont switchFont(QStringLiteral("FontAwesome"), 28, QFont::Normal);
    powerSwitch->setFont(switchFont);
    const int lineHeight = QFontMetrics(switchFont).height();
    powerSwitch->setMinimumHeight(lineHeight);
    powerSwitch->setFixedHeight(int(lineHeight * 1.2));
    powerSwitch->setFixedWidth(55);
    powerSwitch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Tab reaches the switch, but a mouse click leaves the keyboard focus where it was.
    powerSwitch->setFocusPolicy(Qt::TabFocus);
    powerSwitch->setStyleSheet(QStringLiteral("QPushButton{border:0px;color:rgb(0,200,255);background:rgba(0,0,0,0);}"));
    connect(powerSwitch, &QPushButton::clicked, this, &DialogBluetoothSetting::slot_powerSwitchClicked);
    grid->addWidget(powerSwitch, 0, 1);
    // The two expanding spacers take up the spare width and height, which keeps the label and the
    // switch in the top left corner.
    grid->addItem(new QSpacerItem(100, 1, QSizePolicy::Expanding, QSizePolicy::Preferred), 0, 2);
    grid->addItem(new QSpacerItem(1, 1000, QSizePolicy::Preferred, QSizePolicy::Expanding), 1, 0);
}

// The address in the selected row, or an empty text without a list, a row or a selection. Callers
// take the empty text as "no device" and leave the CONNECT label or the connection alone.
QString DialogBluetoothSetting::currentAddress() const
{
    if (!model || !listView || model->rowCount() == 0 || !listView->currentIndex().isValid())
        return QString();
    return model->index(listView->currentIndex().row(), 1).data().toString();
}

void DialogBluetoothSetting::updateStatus()
{
    if (!built)
        return;
    QPushButton* scan = functionButton(ScanButton);
    QPushButton* connectKey = functionButton(ConnectButton);
    QPushButton* power = functionButton(PowerButton);
    // The state shown is the store's "bten", not an answer from the adapter. The switch glyph
    // shows the state, while the function key names what a press will do: OFF while Bluetooth is
    // on.
    if (wparam(QStringLiteral("bten")) != 0) {
        powerSwitch->setText(kToggleOn);
        scan->setEnabled(true);
        connectKey->setEnabled(true);
        power->setText(tr("OFF"));
        const QString address = currentAddress();
        if (!address.isEmpty())
            connectKey->setText(manager && manager->isDeviceConnected(address) ? tr("DISCONNECT") : tr("CONNECT"));
    } else {
        powerSwitch->setText(kToggleOff);
        scan->setEnabled(false);
        connectKey->setText(tr("CONNECT"));
        connectKey->setEnabled(false);
        power->setText(tr("ON"));
    }
    if (profile.refreshAsksAddress)
        controllerAddress = manager ? manager->defaultControllerMac() : QString();
    if (controllerAddress.isEmpty())
        setPanelTitle(tr(" BLUETOOTH SETTING: NO CONTROLLER"));
    else
        setPanelTitle(tr(" BLUETOOTH SETTING: MAC ") + controllerAddress);
}

// Brings the rows in line with the map, in its key order. Existing rows are overwritten rather
// than the model cleared, so the current row stays selected through a refresh.
void DialogBluetoothSetting::updateDeviceList(QMap<QString, btdevice_info_t>& list)
{
    if (!built)
        return;
    int row = 0;
    for (auto it = list.begin(); it != list.end(); ++it, ++row) {
        const QString header = getDisplayHeader(*it);
        if (row < model->rowCount()) {
            model->setData(model->index(row, 0), header, Qt::EditRole);
            model->setData(model->index(row, 1), it->address, Qt::EditRole);
            model->setData(model->index(row, 2), it->name, Qt::EditRole);
        } else {
            model->appendRow({new QStandardItem(header), new QStandardItem(it->address), new QStandardItem(it->name)});
        }
    }
    // With 5 rows and 3 devices, rows 0 to 2 have been rewritten and removeRows(3, 2) drops the
    // rest. An empty map empties the list.
    if (model->rowCount() > list.size())
        model->removeRows(list.size(), model->rowCount() - list.size());
    // The first device to arrive becomes current, so CONNECT has a target before the operator
    // picks one.
    if (model->rowCount() > 0 && !listView->currentIndex().isValid())
        listView->setCurrentIndex(model->index(0, 0));
}

// Builds the markup for column 0: the glyph and the name, then a second line with the state, for
// instance "paired, connected". The alias stands in for an empty name.
QString DialogBluetoothSetting::getDisplayHeader(btdevice_info_t& device)
{
    // Names come from the air: shown as text, never as markup.
    const QString name = (device.name.isEmpty() ? device.alias : device.name).toHtmlEscaped();
    QString html = QStringLiteral("<span style= \"font:fontawesome;font-size:28pt;color:#3f3fff;\">") + kBluetoothGlyph
                   + QStringLiteral("</span>")
                   + QStringLiteral("<span style= \"font:DejaVu Sans Mono;font-size:16pt;color:#ffffff;\"> ") + name
                   + QStringLiteral("</span>");
    const QString status = QStringLiteral("<span style= \"font:DejaVu Sans Mono;font-size:12pt;color:#00ff00;\"><br>");
    if (device.paired) {
        html += status + QStringLiteral("paired");
        if (device.connection == 1)
            html += QStringLiteral(", connected");
        html += QStringLiteral("</span>");
    } else {
        if (device.connection == 1)
            html += status + QStringLiteral("connected");
        html += QStringLiteral("</span>");
    }
    return html;
}

void DialogBluetoothSetting::slot_receiveScanResult(QMap<QString, btdevice_info_t>& list)
{
    updateDeviceList(list);
    // Rewriting a row's data does not count as a change of selection, so slot_listViewChanged()
    // stays silent and the CONNECT label has to be refreshed here.
    updateStatus();
}

void DialogBluetoothSetting::slot_listViewChanged(const QItemSelection&)
{
    const QString address = currentAddress();
    if (address.isEmpty())
        return;
    // Only this label depends on the selected row, so it is set directly, without the controller
    // query and title of updateStatus().
    if (QPushButton* connectKey = functionButton(ConnectButton))
        connectKey->setText(manager && manager->isDeviceConnected(address) ? tr("DISCONNECT") : tr("CONNECT"));
}

void DialogBluetoothSetting::slot_onDiscoveryResultChanged(qint32& state)
{
    // Logged only: the SCAN label follows scanState, which startDiscovering() sets itself.
    qDebug() << this << "discovery state changed," << state;
}

void DialogBluetoothSetting::slot_onConnectionStateChanged(qint32& state)
{
    qDebug() << this << "connection state changed," << state;
    // A new device is asked to pair only once its link is up: while the
    // manager's pairing window is open, "connected" is not the end.
    const bool pairing = manager && manager->isPairingWindowOpen();
    // Ends the wait in connectOrDisconnect(). For a device being paired, state 1 arrives with the
    // window open and is passed over; sig_pairingWindowClosed then ends the wait. State 0 ends it
    // in either case.
    if (state == 0 || (state == 1 && !pairing))
        emit sig_closePopupDialog();
}

// Does two jobs: the first tick carries out the start-up work that exec() put off, and later ticks
// animate the SCAN label.
void DialogBluetoothSetting::slot_scanTiming()
{
    if (firstTick) {
        firstTick = false;
        // The boxes below run event loops of their own, in which a running timer would go on
        // ticking; it starts again once they are done.
        scanTimer->stop();
        if (wparam(QStringLiteral("bten")) != 0) {
            // Each call below may return after the panel was closed or even deleted inside a box.
            // `self` is tested first because exitRequested is a member and must not be read from a
            // deleted panel.
            QPointer<DialogBluetoothSetting> self(this);
            switchManagerOn();
            if (!self || exitRequested)
                return;
            setBluetoothEnv();
            if (!self || exitRequested)
                return;
            startDiscovering(5);
            if (!self || exitRequested)
                return;
            scanTimer->start(timerInterval);
        }
        if (!profile.scanStepOnFirstTick)
            return;
    }
    // startDiscovering() sets 2 while its pop-up is open and 3 afterwards. Ticks delivered during
    // the pop-up move the dots, index 3 wrapping to 0 by (3 + 1) % 4; state 3 restores the label
    // once and falls to 0, where ticks change nothing.
    if (scanState == 2) {
        dotIndex = (dotIndex + 1) % dots.size();
        functionButton(ScanButton)->setText(tr("SCANNING") + dots.at(dotIndex));
    } else if (scanState == 3) {
        dotIndex = 0;
        functionButton(ScanButton)->setText(tr("SCAN"));
        scanState = 0;
    }
}

// Runs command lines through the module's queue under a box and returns when the box is done. EXIT
// over the box closes the whole panel, so callers have to check that the panel still exists, and
// exitRequested, before they go on.
void DialogBluetoothSetting::runCommandBox(const QStringList& commands, int lingerTicks, bool keepOnExit,
                                           bool switchesOff)
{
    // A panel closed meanwhile starts nothing.
    if (exitRequested)
        return;
    QPointer<DialogExecuteCmd> box = new DialogExecuteCmd(this);
    box->cmdList = commands;
    // Behind whatever switches the module already.
    box->queue = VCommandQueue::module();
    box->switchesOff = switchesOff;
    // Lines kept past EXIT carry a guard on "bten": they run later only if the store still says on
    // when their turn comes.
    if (keepOnExit) {
        box->keepQueuedOnExit = true;
        box->guard = VModuleSwitch::whileSet(paramAdmin, "bten");
    }
    box->execCommand(lingerTicks, QString());
    // The box is a child of the panel. If it is gone, the panel may be gone too, so no member is
    // touched on this path.
    if (!box)
        return;
    const bool exit = box->exitPressed();
    box->deleteLater();
    if (exit)
        exitOverBox();
}

void DialogBluetoothSetting::exitOverBox()
{
    qDebug() << this << "EXIT over a Please Wait box";
    // Set before close(), so that the functions still on the call stack find it when they resume
    // and start nothing further.
    exitRequested = true;
    close();
}

void DialogBluetoothSetting::setBluetoothEnv()
{
    QPointer<DialogBluetoothSetting> self(this);
    // With the switch named "inter_wifi_bt" reading 0, the off lines run, flagged as a switch-off
    // and not kept past EXIT. With an empty name or a nonzero item the on lines run and are kept.
    const bool on = profile.environmentSwitch.isEmpty() || wparam(profile.environmentSwitch) != 0;
    // Switching on, its lines are part of the switch-on the store records:
    // EXIT over the box while they wait does not drop them.
    runCommandBox(on ? profile.environmentOn : profile.environmentOff, profile.lingerTicks, on, !on);
    if (self)
        controllerAddress = manager ? manager->defaultControllerMac() : QString();
}

// Powers the adapter on in two stages: the manager's command lines go through the module's queue,
// under a box where possible, and setPowerState(true) is queued behind them. If the manager is
// already powering on, its lines are not queued a second time.
void DialogBluetoothSetting::switchManagerOn()
{
    if (!manager)
        return;
    QPointer<DialogBluetoothSetting> self(this);
    if (manager->isPoweringOn()) {
        // The manager's own power-on runs: its box waits for it.
        runCommandBox(QStringList(), 0);
    } else {
        const QStringList lines = manager->powerOnCommands();
        // "bten" already says on: EXIT closes the box, and the switch-on it
        // waits for still runs (unless Bluetooth is switched off again before
        // its turn), so the module ends as the store says. After EXIT over
        // an earlier box it runs without one.
        if (exitRequested)
            VModuleSwitch::runInBackground(lines, VModuleSwitch::whileSet(paramAdmin, "bten"));
        else if (!lines.isEmpty())
            runCommandBox(lines, 0, true);
    }
    // The box's event loop may have outlasted the panel or the manager. EXIT alone does not return
    // here, so the adapter step below is still queued.
    if (!self || !manager)
        return;
    // The adapter follows "bten" even when EXIT closed the box: behind the
    // module's lines, should they still wait, and only while it is wanted.
    VCommandQueue::module()->appendStep(
        [m = manager] {
            // May run after the panel is gone, so it uses the captured manager and nothing of the
            // panel.
            if (m)
                m->setPowerState(true);
        },
        VModuleSwitch::whileSet(paramAdmin, "bten"));
}

void DialogBluetoothSetting::waitMsgbox(int seconds)
{
    // The pause is itself a queued command line, so waitMsgbox(2) begins its "sleep 2" only after
    // the lines ahead of it in the queue.
    runCommandBox({QStringLiteral("sleep %1").arg(seconds)}, profile.lingerTicks);
}

// Scans for as long as the pop-up stays open, `seconds` being the time handed to it. The call
// blocks, so discovery is stopped and the state moved on right after it returns.
void DialogBluetoothSetting::startDiscovering(int seconds)
{
    if (exitRequested || (profile.checksReadiness && !managerReady()))
        return;
    QPointer<DialogBluetoothSetting> self(this);
    if (manager)
        manager->startDiscovering();
    scanState = 2;
    QPointer<DialogBtExec> popup = new DialogBtExec(this);
    popup->popUp(seconds);
    const bool exit = popup && popup->exitPressed();
    if (popup)
        popup->deleteLater();
    // The pop-up is a child of the panel and may have gone with it, hence separate checks for the
    // two. Members are used again only below this line.
    if (!self)
        return;
    if (manager)
        manager->stopDiscovering();
    scanState = 3;
    if (exit)
        exitOverBox();
}

void DialogBluetoothSetting::slot_powerSwitchClicked()
{
    if (!paramAdmin)
        return;
    QPointer<DialogBluetoothSetting> self(this);
    // The store changes first and is read back, and the branch follows the new value. Steps still
    // queued under the "bten" guard see it as well, so a switch-off cancels a switch-on that is
    // waiting.
    paramAdmin->modifyParamItem(kWparam, QStringLiteral("bten"), 1, -1, vnnamespace::VRadioModifyByFlag);
    if (wparam(QStringLiteral("bten")) != 0) {
        setBluetoothEnv();
        if (!self)
            return;
        switchManagerOn();
        if (!self)
            return;
        if (!exitRequested)
            startDiscovering(5);
    } else {
        if (manager)
            manager->stopDiscovering();
        // Keeps a pause between the end of the scan and the adapter's power-off.
        waitMsgbox(2);
        if (!self)
            return;
        // Also done after EXIT over the box: the store already says off, and the adapter has to
        // follow it.
        if (manager)
            manager->setPowerState(false);
    }
    if (self)
        updateStatus();
}

void DialogBluetoothSetting::slot_pushButtonClicked(bool)
{
    // indexOf() gives -1 for a sender that is not a function button; that and the blank key end in
    // the default branch.
    const int index = functionButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    switch (index) {
    case ScanButton:
        if (wparam(QStringLiteral("bten")) != 0)
            startDiscovering(10);
        break;
    case ConnectButton:
        connectOrDisconnect();
        break;
    case PowerButton:
        // Goes through the switch's own click, so the key and the switch share
        // slot_powerSwitchClicked().
        if (powerSwitch)
            powerSwitch->click();
        break;
    case ExitButton:
        close();
        break;
    default:
        break;
    }
}

void DialogBluetoothSetting::connectOrDisconnect()
{
    // Held as a copy, because scan results may rewrite the rows while the pop-up is open and a
    // cancel must reach the device the attempt began with.
    QString address = currentAddress();
    if (address.isEmpty())
        return;
    qDebug() << this << "(DIS)CONNECT TO:" << address;
    if (!manager || (profile.checksReadiness && !manager->isReady())) {
        functionButton(ConnectButton)->setText(tr("CONNECT"));
        return;
    }
    // Decided once, before the request: the connection state changes while the pop-up is open, and
    // the cancel below needs to know what was asked for.
    const bool connecting = !manager->isDeviceConnected(address);
    if (!connecting) {
        manager->disconnectDevice(address);
    } else {
        // Pairing is accepted only for this device, and only while this
        // attempt runs.
        manager->openPairingWindow(address);
        // Comes after the window is opened: slot_onConnectionStateChanged() must find it open when
        // a new device's link comes up, or state 1 would end the wait before pairing.
        manager->connectDevice(address);
    }
    QPointer<DialogBluetoothSetting> self(this);
    QPointer<DialogBtExec> popup = new DialogBtExec(this);
    connect(this, &DialogBluetoothSetting::sig_closePopupDialog, popup.data(), &DialogBtExec::close);
    attemptEnded = false;
    // Tells an end reported by the manager from a pop-up closed by the operator. The pop-up is the
    // connection's context, so the connection goes when the pop-up is deleted.
    connect(this, &DialogBluetoothSetting::sig_closePopupDialog, popup.data(), [this] { attemptEnded = true; });
    connectionPopup = popup;
    // Blocks until the attempt ends, the operator closes the pop-up or the 120 seconds run out.
    popup->popUp(120);
    const bool expired = popup && popup->expired();
    const bool exit = popup && popup->exitPressed();
    if (popup)
        popup->deleteLater();
    if (!self)
        return;
    // Closed by the operator (EXIT, or the pop-up's own close) while the
    // attempt ran: a device that connected but never bonded would otherwise
    // hold its link, so the attempt is called off.
    const bool cancelled = !attemptEnded && !expired;
    // An attempt that never reported its end: no pairing after it.
    if (manager)
        manager->closePairingWindow();
    if (!self)
        return;
    // EXIT after 10 seconds leaves attemptEnded and expired false, so a connecting attempt is
    // undone. A reported end or a run-out time leaves the link as it is, and a cancelled
    // disconnect has nothing to undo. `cancelled` was settled before closePairingWindow(), since
    // an end signal arriving then would set attemptEnded.
    if (cancelled && connecting && manager) {
        qDebug() << this << "connection attempt cancelled:" << address;
        manager->disconnectDevice(address);
    }
    if (exit)
        exitOverBox();
    else
        updateStatus();
}

void DialogBluetoothSetting::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Other keys stop here, Escape included unless panelKey claims it, so QDialog's own handling
    // of Escape does not close the panel.
    if ((key >= Qt::Key_F1 && key <= Qt::Key_F5) || (profile.panelKey && profile.panelKey(*event))) {
        VPanel::keyPressEvent(event);
        return;
    }
    event->ignore();
}

void DialogBluetoothSetting::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    // panelKey is asked for presses only; the release of such a key is ignored like the others.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F5) {
        VPanel::keyReleaseEvent(event);
        return;
    }
    event->ignore();
}

void DialogBluetoothSetting::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // Accepted before the checks, so a turn that moves nothing, such as one with Ctrl held, is not
    // passed on to the parent either.
    event->accept();
    if (event->modifiers() != Qt::NoModifier || delta == 0 || !listView)
        return;
    // One event moves one row whatever its size: a delta of 120 and one of 240 both become a
    // single Up. The list view handles the key itself, and the new selection then updates the
    // CONNECT label.
    QKeyEvent step(QEvent::KeyPress, delta > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
    post_kevent_to(listView, &step);
}

void DialogBluetoothSetting::hideEvent(QHideEvent* event)
{
    // However the panel closes (its EXIT key, a box's EXIT, its opener),
    // what its set-up or a key started goes no further.
    if (!event->spontaneous())
        exitRequested = true;
    VPanel::hideEvent(event);
}
