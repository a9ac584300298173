#pragma once

#include "vlook.h"
#include "vrefusaltitle.h"

#include <QDialog>
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>

class QGridLayout;
class QHBoxLayout;
class QPushButton;
class VParamAdmin;
class VRichTextPushButton;

// Table and item name of one menu cell's parameter.
struct v_dbkey_t
{
    QString table;
    QString name;
};

// One page of a paged parameter menu.
struct VFrameSettingParam
{
    QString title;       // title line while the page is shown (already translated)
    QStringList keys;    // one parameter key per cell, row-major; "" leaves a cell empty
    QString pageName;    // settings group of the page's remembered cell
    int buttonIndex = 0; // selected cell of the page
};

// Base of the paged parameter menus: a grid of parameter cells under a blue
// title line with five function buttons below. The multi-function knob moves
// the selection, the main tuning knob steps the selected value; F1 resets it,
// F2/F3 turn pages, F4 hands the key to the multi-function knob, F5 leaves.
// The page shown and each page's selected cell are remembered in
// "/etc/vavided/mcontext.conf". The menu deletes itself when it is left.
class VFrame : public QDialog
{
    Q_OBJECT
public:
    VFrame(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);
    ~VFrame() override;

    void appendParamList(const VFrameSettingParam& page);
    void genLayout(int rows, int columns, const QStringList& labels);
    void genLayout(int rows, int columns);
    void updateLayout(const QStringList& keys);
    int exec() override;

    v_dbkey_t pharseParamString(int index) const;
    void changeIndex(int direction);
    void setButtonIndex(int index);
    void changeParam(int count);
    void resetParam();
    void checkParam(const v_dbkey_t& key);
    // A cell's change the store refused because a transmission is kept
    // (PTT MODE, split, XIT): told in the title line until it ends.
    void tellIfHeld(const v_dbkey_t& key);
    void postPushButton(QPushButton* button);
    QPushButton* itemButton(int index) const;

    void moveDown();
    bool moveToClickIndex(int column);
    void setFunctionButtonsHide(bool hide);
    void removeLayout();
    static uint pharseColor(int code);

    void savePageIndex(uint page);
    void saveButtonIndex(const QString& pageName, int index);
    uint loadPageIndex();
    int loadButtonIndex(const QString& pageName);

    virtual void functionButtonClickEvent(QPushButton* button);
    virtual void paramChanged(const QString& table, const QString& name);

public slots:
    void slot_funcButtonClick();
    void slot_timeOut();
    void slot_redrawButtons();
    void slot_destroyEvent(QObject* obj);

protected:
    // The key table's clicks and long presses that change nothing on the
    // air (the backlight key and the like) go on to the parent.
    void customEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // Key of a cell of the page shown ("" when the cell has none).
    QString cellKey(int index) const;
    void showCell(int index);
    void showPage(int page);
    void clampSelection();
    void forgetValues();
    // Without a refresh of every cell: finds the transmit-power cell of the
    // page shown and runs the refresh timer only while there is one.
    void watchPowerCell();
    void refreshPowerCell();

    QLabel titleLabel;
    // The title line while a refusal is told in it.
    VRefusalTitle refusalTitle{&titleLabel};
    QStringList pageKeys;
    QGridLayout* gridLayout = nullptr;
    QStringList functionLabels;
    QList<VFrameSettingParam> pages;
    int currentPage = 0;
    int columns = 5;
    int rows = 3;
    uint valueColor = 0xFFFFFFFF;
    QTimer refreshTimer;
    int margin = 4;
    int currentButton = 0;
    int buttonCount = 0;
    QHBoxLayout* functionBarLayout = nullptr;
    VParamAdmin* paramAdmin = nullptr;
    QList<QPushButton*> functionButtons;
    QList<VRichTextPushButton*> paramButtons;
    // Value last seen per cell of the page shown; invalid = not seen yet.
    QVector<QVariant> lastValues;
    // How this menu behaves, from the look current when it was built.
    VFrameOptions options;
    int powerIndex = -1;    // cell of "txpwr" on the page shown, -1 when none
    QVariant lastPower;     // its value last shown

private:
    // Set once exec() has read the remembered page and cells; a menu that
    // never ran has nothing of its own to remember.
    bool contextLoaded = false;
};
