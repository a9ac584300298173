#pragma once

#include "vpanel.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>

class QFrame;
class QGridLayout;
class QPushButton;

namespace NetworkManager {
class WirelessDevice;
}

// The system menu: a grid of large buttons, one per system dialog. The knob
// moves the selection, Enter or a touch opens the entry. Which dialog an
// entry opens is given by the menu's creator as a table from the entry's
// English word ("TIME", "INFO", ...) to an opener, so another program can
// put other dialogs behind the same menu.
class VRadioSystemSetting : public VPanel
{
    Q_OBJECT
public:
    // Runs the dialog of one entry with the menu as its parent.
    using Opener = std::function<void(VRadioSystemSetting* menu)>;

    VRadioSystemSetting(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);
    ~VRadioSystemSetting() override;

    void createMenu(const QStringList& entries);
    void cleanMenuButtons();
    void setWifiDevice(NetworkManager::WirelessDevice* device);
    void setOpeners(const QMap<QString, Opener>& openers);
    void setOpener(const QString& word, const Opener& opener);

    // The entry word whose English or Chinese word the text contains, in
    // the fixed matching order; empty when none.
    static QString matchEntry(const QString& text);

    // Where the firmware upgrade asks for the report link's descriptor when
    // a run starts (the line may be lost and opened again while the menu is
    // open); without one the descriptor is -1.
    void setPortSource(std::function<int()> source) { portAsk = std::move(source); }
    std::function<int()> portSource() const { return portAsk; }
    int portDescriptor() const { return portAsk ? portAsk() : -1; }

    void setExitKey(int key) { exitKey = key; }

    VParamAdmin* store() const { return paramAdmin; }
    QWidget* mainWindow() const { return parentWindow; }
    QList<QPushButton*> buttons() const { return menuButtons; }
    int selectedIndex() const { return selected; }
    QFrame* area() const { return menuArea; }
    NetworkManager::WirelessDevice* wifiDevice() const { return wirelessDevice; }

signals:
    void sig_languageChanged(QString lan);
    // Relays of the firmware upgrade to the main window.
    void sig_uartSuspend(bool suspend);
    void sig_sendCommand(quint32 cmd);

public slots:
    void slot_menuButtonClicked(bool checked);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QWidget* parentWindow = nullptr;
    QFrame* menuArea = nullptr;
    NetworkManager::WirelessDevice* wirelessDevice = nullptr;
    QGridLayout* gridLayout = nullptr;
    QList<QPushButton*> menuButtons;
    int selected = 0;
    QMap<QString, Opener> entryOpeners;
    std::function<int()> portAsk;
};
