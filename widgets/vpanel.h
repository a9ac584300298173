#pragma once

#include <QDialog>
#include <QList>
#include <QPalette>
#include <QStringList>

class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QPushButton;
class VParamAdmin;

// Base of every function-key dialog: a blue title line, a content rectangle
// and a bar of up to five function buttons pressed by the front-panel keys
// F1..F5 (on release). Keys the panel does not use, and the radio keys'
// clicks and long presses, are posted on to the parent, so the radio keeps
// reacting while a panel is open.
class VPanel : public QDialog
{
    Q_OBJECT
public:
    VPanel(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);
    ~VPanel() override;

    void setPanelTitle(const QString& title);
    QString panelTitle() const;
    QRect userGeometry();
    void createFunctionButtons(const QStringList& labels);
    void cleanButtons();
    QPushButton* functionButton(int index) const;
    void selectFunctionButton(int index);
    bool setPushButton(QKeyEvent* event);
    void setFunctionButtonText(int index, const QString& html);
    void setFunctionButtonText(int index, const QString& line1, const QString& line2);
    void setAllButtonsEnable(bool enable);

protected:
    void customEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

public slots:
    virtual void slot_pushButtonClicked(bool flag);

protected:
    QLabel* titleLabel = nullptr;
    VParamAdmin* paramAdmin = nullptr;
    QFrame* functionBar = nullptr;
    int margin = 4;
    int functionBarHeight = 49;
    int exitButton = -1;
    int exitKey = 0;
    int selectedButton = -1;
    QHBoxLayout* functionBarLayout = nullptr;
    QList<QPushButton*> functionButtons;
    QList<uint> functionKeys;
    QPalette initialPalette;

private:
    void placeFunctionBar();
};
