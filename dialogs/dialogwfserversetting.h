#pragma once

#include "vpanel.h"

#include <QList>
#include <QPointer>

class QGridLayout;
class QLabel;
class QLineEdit;
class QSettings;
class QTimer;
class VCommandSequence;

// Settings of the remote-control server (a separate daemon): rig name, the
// one user's name and password and the three ports in its INI file; starts
// and stops the daemon and shows every second whether it runs.
class DialogWfserverSetting : public VPanel
{
    Q_OBJECT
public:
    // `rigName` is the model name a new INI file and DEFAULT give the rig: it
    // is needed already while constructing, which writes a missing file.
    DialogWfserverSetting(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h,
                          const QString& rigName = QStringLiteral("KR570"));
    ~DialogWfserverSetting() override;

    int exec() override;
    static bool isWfServerStart();
    bool setWfServer(bool on);
    void parseSetting(bool save);
    void setDefaultSettings(QSettings& settings);
    // The defaults of a new INI file, `rig` as the rig name.
    static void writeDefaultSettings(QSettings& settings, const QString& rig);
    void changeEditIndex(int step);

    // The INI file's path (mapped under a sysroot).
    static QString iniPath();
    // The model name written as the rig name.
    QString rigName() const { return modelName; }

    QList<QLineEdit*> edits() const { return editOrder; }
    int editIndex() const { return currentEdit; }
    bool serverRunning() const { return running; }
    QString title() const;

public slots:
    void slot_pushButtonClicked(bool flag) override;
    void slot_timeout();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    const QString modelName;
    // DEFAULT's removal of the INI file, its defaults and the flush, still
    // running: a SAVE asked meanwhile follows them.
    QPointer<VCommandSequence> defaultsWriting;
    QList<QLineEdit*> editOrder;
    QLabel* labelUser = nullptr;
    QLabel* labelRig = nullptr;
    QLabel* labelPassword = nullptr;
    QLabel* labelCtrl = nullptr;
    QLabel* labelCiv = nullptr;
    QLabel* labelAudio = nullptr;
    QLabel* labelAck = nullptr;
    QLineEdit* editUser = nullptr;
    QLineEdit* editRig = nullptr;
    QLineEdit* editPassword = nullptr;
    QLineEdit* editCtrl = nullptr;
    QLineEdit* editCiv = nullptr;
    QLineEdit* editAudio = nullptr;
    QWidget* area = nullptr;
    QGridLayout* grid = nullptr;
    int currentEdit = 0;
    QTimer* pollTimer = nullptr;
    bool running = false;
};
