#pragma once

#include <QDialog>
#include <QStringList>
#include <QTimer>

class QKeyEvent;
class QLabel;

// The Bluetooth panel's "Please Wait" box: popUp(n) blocks for about
// n s + 0.2 s while three dots animate; close() ends it at once (the panel
// connects it to the connection's end). It runs no commands. EXIT (F5)
// ends it too, and says so: the panel calls off what it waited for and
// closes.
class DialogBtExec : public QDialog
{
    Q_OBJECT
public:
    explicit DialogBtExec(QWidget* parent);
    ~DialogBtExec() override;

    // `seconds` >= 0; a negative value counts as 0.
    void popUp(int seconds);

    QString text() const;
    // The last popUp() ended by its own time, not by close().
    bool expired() const { return timedOut; }
    // The last popUp() ended by the operator's EXIT.
    bool exitPressed() const { return exitKey; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void slot_timeOut();

private:
    QStringList dots;
    int dotIndex = 0;
    int countdown = 0;
    int stage = 0; // 0 first tick, 2 counting down
    bool timedOut = false;
    bool exitKey = false;
    QLabel* label = nullptr;
    QTimer timer;
};
