#pragma once

#include "vparamrecords.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;
class VParamAdmin;
class VRefusalTitle;

// The memory channels 1..200, four rows at a time. Any knob moves the
// selected row (wrapping from the last channel to the first and back), Enter
// pages by whole screens in the direction the knob last went. F1 names the
// selected channel, F2 recalls it into both VFOs (or, as MARK, makes it the
// home channel), F3 erases it, F4 stores the present VFOs into it and F5
// closes. It does not block: the main window
// stays usable and gets the key presses the panel does not use, and the
// release of each key whose press it got.
class VRadioChSetting : public QDialog
{
    Q_OBJECT
public:
    // What F2 does to an occupied channel.
    enum class SecondKey
    {
        MemToVfo,   // "MEM TO VFO": recall it into both VFOs
        Mark,       // "MARK": make it the home channel (the house glyph)
    };

    VRadioChSetting(QWidget* parent, VParamAdmin* admin, int x, int y, int width, int height,
                    SecondKey secondKey = SecondKey::MemToVfo);
    ~VRadioChSetting() override;

    // Rereads the four rows, the selected channel, the buttons and the title.
    void updateChList();
    // Takes the activation back, with the focus on the selected row (after
    // a panel opened over the list closed). False when the list is not shown.
    bool reactivate();

    static int instanceCounter;
    static constexpr int channelCount = 200;

public slots:
    void slot_buttonClick();
    void slot_textReceiver(const QString& text);

protected:
    // The key table's clicks and long presses that change nothing on the
    // air (the backlight key and the like) go on to the parent.
    void customEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // Channel index (0..199) of the selected row.
    int selectedChannel() const { return firstChannel + selectedRow; }
    // The text of a row for a channel record (rich text when occupied), with
    // the store's mode names.
    QString rowText(int channel, const vparam_memo_t& memo) const;

    int pagingDirection = 1;
    int firstChannel = 0;
    int selectedRow = 0;
    int lastFocusedRow = -1;
    int borderWidth = 4;
    VParamAdmin* paramAdmin = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QLabel* titleLabel = nullptr;
    VRefusalTitle* refusalTitle = nullptr;   // the title line while a refusal is told in it
    QList<QLabel*> rowLabels;
    QList<QPushButton*> functionButtons;
    vparam_memo_t currentRecord;
    SecondKey secondKey = SecondKey::MemToVfo;

private:
    // Keys (code and text) whose press went on to the parent and whose
    // release has not come yet.
    QSet<QPair<int, QString>> handedOn;

    void recallIntoVfos(int channel);
    // A save, erase or recall the store refused: the title says so while
    // the transmission that held it lasts.
    void refused();
    void pageByScreen();
    void focusSelectedRow();
};
