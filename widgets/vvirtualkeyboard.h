#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// One key of a key set: what it shows and what it types.
struct vvkb_key_info_t
{
    vvkb_key_info_t(const QString& keyLabel, const QString& keyValue);

    QString label;   // empty: the key is hidden
    QString value;   // text typed; also the key button's object name
    int code;        // key code sent: first UTF-16 unit of value, -1 when empty
};

// The on-screen keyboard: a text line, 4 x 13 character keys and five
// function buttons (F1..F5). Any knob moves the selected key, the front-panel
// Enter types it; F1 switches the key set, F2 erases, F3 sends Enter, F4
// cancels and F5 closes with the text (sig_textChanged).
class VVirtualKeyboard : public QDialog
{
    Q_OBJECT
public:
    enum KeyType { Number = 0, Alphabet = 1, IPv4 = 2, Invalid = 3 };
    Q_ENUM(KeyType)

    explicit VVirtualKeyboard(QWidget* parent = nullptr);

    void setText(const QString& text);
    void setReceiveWidget(QWidget* widget);
    void setAcceptEnter(bool enable);
    void setKeyboardType(KeyType type);
    // A line above the text saying what is asked (a keyboard opened by a
    // request rather than by the operator). Shown as plain text, so names
    // from outside never become markup. Empty hides it.
    void setPrompt(const QString& text);
    QString prompt() const;
    // Height of the prompt's line: a keyboard with a prompt is made this much
    // taller, upwards, so its keys keep their size.
    static constexpr int PromptHeight = 40;
    void loadKeys(QList<vvkb_key_info_t>& keys);
    void updateKeys();
    int exec() override;
    // The keyboard at the foot of a panel typing into one of its fields,
    // run to its end; the panel then has the activation and the field its
    // focus frame back, so that the knob and ENTER go on where they were.
    static void typeInto(QWidget* panel, QLineEdit* field, KeyType type);

public slots:
    void slot_buttonClicks();
    void slot_textChanged(const QString& text);

signals:
    void sig_textChanged(const QString& text);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void selectKey(int index);

    int typeIndex = 0;
    int keyIndex = 0;
    QPointer<QWidget> receiveWidget;   // may go away while the keyboard runs
    QLineEdit* textLine = nullptr;
    QLineEdit* textBuffer = nullptr;
    KeyType keyType = Invalid;
    QList<vvkb_key_info_t> numberKeys;
    QList<vvkb_key_info_t> alphabetKeys;
    QList<vvkb_key_info_t> ipv4Keys;
    QList<QPushButton*> keyButtons;
    QList<QPushButton*> functionButtons;
    QList<KeyType> keyTypes;
    QVBoxLayout* mainLayout = nullptr;
    QHBoxLayout* functionLayout = nullptr;
    QGridLayout* keyLayout = nullptr;
    QLabel* promptLabel = nullptr;   // created by the first setPrompt
};
