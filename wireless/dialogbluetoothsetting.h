#pragma once

#include "btdeviceinfo.h"
#include "dialogbluetoothprofile.h"
#include "vpanel.h"

#include <QItemSelection>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

class DialogBtExec;
class QFrame;
class QGridLayout;
class QListView;
class QPushButton;
class QStandardItemModel;
class QTimer;
class VBluetoothBase;

// The BLUETOOTH page of the system menu: switches Bluetooth ("bten") and the
// built-in radio module, scans, lists the devices the Bluetooth manager has
// seen and connects or disconnects the selected one. The manager is the
// main window's (the parent's parent); without one the panel only switches
// "bten". CONNECT opens the manager's pairing window for the device, and each
// pairing request then asks the operator (YES on F1, NO on F5, or the typed
// passkey). What a model does its own way (the environment commands, the
// boxes' linger, readiness tests, the title's address, the extra key) comes
// from the opener's profile. Form, list and keys: dialogbluetoothsetting.cpp;
// the operator's pairing answer: dialogbluetoothsetting_pairing.cpp.
class DialogBluetoothSetting : public VPanel
{
    Q_OBJECT
public:
    DialogBluetoothSetting(QWidget* parent, VParamAdmin* store, int x, int y, int width, int height,
                           const DialogBluetoothProfile& profile = DialogBluetoothProfile::standard());
    ~DialogBluetoothSetting() override;

    int exec() override;

    void updateStatus();
    void updateDeviceList(QMap<QString, btdevice_info_t>& list);
    QString getDisplayHeader(btdevice_info_t& device);
    void startDiscovering(int seconds);
    void setBluetoothEnv();
    void waitMsgbox(int seconds);

signals:
    void sig_closePopupDialog();

public slots:
    void slot_receiveScanResult(QMap<QString, btdevice_info_t>& list);
    void slot_onConnectionStateChanged(qint32& state);
    void slot_onDiscoveryResultChanged(qint32& state);
    void slot_pushButtonClicked(bool flag) override;

private slots:
    void slot_scanTiming();
    void slot_listViewChanged(const QItemSelection& selection);
    void slot_powerSwitchClicked();
    void slot_pairingRequest(const QString& name, int kind, const QString& code);
    void slot_pairingRequestEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // Builds the function keys, the list and the switch (the first part of exec).
    void buildPanel();
    int wparam(const QString& name) const;
    bool managerReady() const;
    // The address of the current row, empty without one.
    QString currentAddress() const;
    void connectOrDisconnect();
    // Runs the shell-command box over fixed command lines on the module's
    // queue (nothing once the panel has closed); the box stays `lingerTicks`
    // after the last one.
    // keepOnExit: EXIT closes the box without dropping its queued lines;
    // switchesOff: the lines are switch-offs, which a quit lets finish.
    void runCommandBox(const QStringList& commands, int lingerTicks, bool keepOnExit = false,
                       bool switchesOff = false);
    // The manager's power-on lines behind their box (or, while the manager
    // runs them itself, the box waiting for them), then its
    // setPowerState(true).
    void switchManagerOn();
    // EXIT over a "Please Wait" box: what the box waited for is called off
    // by the caller, which goes no further, and the panel closes.
    void exitOverBox();
    // The operator's answer to one pairing request (a modal prompt).
    void askOperator(const QString& name, int kind, const QString& code);

    DialogBluetoothProfile profile;
    QPointer<VBluetoothBase> manager;
    QFrame* frame = nullptr;
    QGridLayout* grid = nullptr;
    QPushButton* powerSwitch = nullptr;
    QStringList dots;
    QListView* listView = nullptr;
    QStandardItemModel* model = nullptr;
    QTimer* scanTimer = nullptr;
    int timerInterval = 100;
    int scanState = 0; // 0 idle, 2 scanning, 3 scan finished
    int dotIndex = 0;
    bool firstTick = true;
    QString controllerAddress;
    bool built = false;

    // The panel closed (EXIT over it or over one of its boxes): nothing more starts.
    bool exitRequested = false;
    // The connection pop-up while it is open, and the pairing prompt over it.
    // The attempt ended by itself (a state report, the pairing window closed).
    QPointer<DialogBtExec> connectionPopup;
    bool attemptEnded = false;
    QPointer<QDialog> pairingPrompt;
};
