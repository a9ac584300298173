#pragma once

#include <QObject>
#include <QSet>

class QWidget;

// Lets a window act on a key's release only when it saw that key's press.
// The front panel's key events go to whichever window is active when each
// one is delivered, so a press that closes a panel (EXIT over the Bluetooth
// "Please Wait" box) leaves its release to the window beneath, which would
// act on it as on a key of its own: the system menu closed as well.
//
// A window that hands the keys it does not use to its parent hands on such a
// release too, unchanged: the window that saw the press may be there (one
// that was under a panel opened while the key was held), and the built-in PTT
// key's release must still reach the window that keyed the transmitter. A
// window that hands on no release, or has no parent, drops it.
class VPressedKeys : public QObject
{
public:
    enum Unseen { ToParent, Dropped };

    // Watches `window` for as long as it lives (the guard is its child).
    static void guard(QWidget* window, Unseen unseen = ToParent);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VPressedKeys(QWidget* window, Unseen unseen);

    QWidget* window;
    Unseen unseen;
    QSet<int> pressed;
};
