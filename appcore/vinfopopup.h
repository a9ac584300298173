#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QTimer;
class QWidget;

// The centred pop-up message of the main window: a hidden label over the
// window, shown with a text for a while. Each show restarts the time, so a
// message repeated faster than its time stays up until the last repeat's
// time has passed.
class VInfoPopup : public QObject
{
    Q_OBJECT
public:
    // The label is a child of `window`, hidden, with the window's pop-up style.
    explicit VInfoPopup(QWidget* window);

    // Sizes the label to the text plus 21 pixels each way, centres it on the
    // window, shows and raises it and (re)starts the hide timer with `ms`.
    void show(const QString& text, int ms);
    // Stops the timer and hides the label.
    void hide();

    QLabel* label() const { return m_label; }
    QTimer* timer() const { return m_timer; }   // null before the first show

signals:
    // Each show, with its text: a notice a later one replaced was still said.
    void shown(const QString& text);
    void hidden();

private:
    QWidget* m_window;
    QLabel* m_label;
    QTimer* m_timer = nullptr;
};
