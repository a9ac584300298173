#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QAbstractButton;
class QKeyEvent;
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
//
// The record holds only keys still down for the window. Keys are told apart
// by code and text: the front ENTER ("ENTER") and the hand microphone's
// ("HMIC-Enter") share one code. A key is forgotten when the window hides;
// when the same key is pressed anew in another window (its release went
// elsewhere and the key was let go), unless that window is one this one is a
// panel of, where the press may be the copy this one handed on; and when its
// release reached another window: at once when that window is not one of
// this one's panels, otherwise once the copy that panel (and each one
// between) may hand on has had its turn and none came here. A window is not
// made to forget by losing activation alone: a key held while a panel opens
// over it is still down for it, and its release comes by way of that panel.
// A held key's repeats make no window forget it, and a desktop keyboard's
// auto-repeated releases leave it down.
class VPressedKeys : public QObject
{
    Q_OBJECT
public:
    enum Unseen { ToParent, Dropped };

    // Watches `window` for as long as it lives (the guard is its child).
    static VPressedKeys* guard(QWidget* window, Unseen unseen = ToParent);
    ~VPressedKeys() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Whether the window saw this key pressed and it is still down for it.
    bool isDown(int key, const QString& text) const;

    // The window draws buttons[i] down at a press of key firstKey + i (its
    // function keys): each goes up again when that key is forgotten, as
    // its release will not come here to do it.
    void drawUpWhenForgotten(const QList<QAbstractButton*>& buttons, int firstKey);

    // A copy of a key event that a window hands on to another (its parent),
    // marked as handed on; a held key's repeat stays one. The receiver
    // handles it after the handler that posts it has returned.
    static QKeyEvent* handOnCopy(const QKeyEvent& event);
    // Whether a key event is a copy a window handed on rather than a key of
    // the window it reached. A window that acts only on its own keys (the
    // main window's function buttons) asks this at the press and release.
    static bool isHandedOn(const QKeyEvent& event);

signals:
    // A key the window saw pressed is no longer down for it, and its release
    // will not come here (a button drawn down for it goes up).
    void forgotten(int key, const QString& text);

private:
    using Key = QPair<int, QString>;
    friend class VPressedKeysWatch;

    VPressedKeys(QWidget* window, Unseen unseen);
    void forget(const Key& key);
    void forgetAll();

    QWidget* window;
    Unseen unseen;
    // Each key still down, with the number of the release awaited from a
    // panel above (0: none).
    QHash<Key, quint64> pressed;
};
