#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class FwLoaderEntry;
class QKeyEvent;
class QStandardItemModel;
class QWheelEvent;
class Ui_UiFwUpgrade;

// Dialog that replaces the baseband firmware: the user picks an image from
// the firmware directory, and a worker thread drives the board's boot loader
// over the report line, which the main window pauses for the duration.
class UiFwUpgrade : public QDialog
{
    Q_OBJECT
public:
    // Gives the report line's descriptor as it is now, negative (or 0)
    // while the line is not open. Asked each time a run starts, never kept
    // between runs: the line may be lost and opened again meanwhile, under
    // another number.
    using PortSource = std::function<int()>;

    // The newer board: the report line, paused by the window for the run
    // (sig_uartSuspend).
    UiFwUpgrade(QWidget* parent, PortSource port);
    // A board whose loader entry brings its own descriptor and pauses its
    // own reader; `port`, when given, says whether the line is open before
    // a run starts.
    UiFwUpgrade(QWidget* parent, std::shared_ptr<FwLoaderEntry> entry, PortSource port = {});
    ~UiFwUpgrade() override;

    // Why a run may not start now (a transmission is kept: the boot loader
    // would reset the board under it), empty when it may. Asked as each run
    // starts; none set: always may.
    using AirCheck = std::function<QString()>;
    void setAirCheck(AirCheck check) { m_airCheck = std::move(check); }

    int exec() override;
    void setTitle(const QString& state);
    // Starts an upgrade with the named file of the firmware directory;
    // ignored while one runs. With the report line not open nothing is
    // started and the dialog says so.
    void upgradeFirmware(const QString& name);
    // True when no upgrade runs.
    bool isReady() const { return m_ready; }
    // True after a run that failed, until the next run starts: the board
    // is left in its boot loader and sends no reports.
    bool hasFailed() const { return m_failed; }

    Ui_UiFwUpgrade* ui;

public slots:
    virtual void slot_pushButtonClicked(bool checked);
    void slot_updateProgress(int percent);
    // Seconds left before the wait for the boot loader gives up.
    void slot_timeLeft(int seconds);
    void slot_upgradeFinished(int result);
    void slot_receiveCommandEx(quint32 cmd);
    // Closing is possible only while no upgrade runs.
    void reject() override;

signals:
    void sig_startUpgrade(QByteArray image, qint32 fd);
    void sig_uartSuspend(bool state);
    void sig_sendCommand(quint32 cmd);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void setButtonsEnabled(bool on);
    void labelUpgradeButton();
    QString text(const char* source) const;
    void showMessage(const QString& message);

    QString m_firmwareDir;
    QStandardItemModel* m_model;
    AirCheck m_airCheck;
    bool m_ready = true;
    bool m_failed = false;
    bool m_writing = false;
    std::shared_ptr<FwLoaderEntry> m_entry;
    PortSource m_port;
};
