#pragma once

#include "vtwinfilter.h"

#include <QDialog>
#include <QList>
#include <QRect>
#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class VParamAdmin;
class VTwinFilterWidget;

// The twin audio filter of the current mode: bandwidth, shift and number of
// the selected filter over a drawing of both passbands. The multi-function
// knob (or Up/Down) moves the selected passband, Enter swaps which passband
// moves, F1..F3 choose the filter and F4 restores its default passbands.
// Everything it does not use (the tuning knob, other keys, front-panel key
// events) goes on to the parent, so the radio stays tunable while it is open.
class VRadioFilterSetting : public QDialog
{
    Q_OBJECT
public:
    // In CW the drawing spans the filter's centre (plus its offset) +- cwHalfSpan Hz.
    VRadioFilterSetting(QWidget* parent, VParamAdmin* admin, int x, int y, int width, int height,
                        float cwHalfSpan = 1200.0f);
    ~VRadioFilterSetting() override;

    // Builds the button bar, then runs modally.
    int exec() override;

    static int instanceCount;

public slots:
    void updateFilter();
    void updateDispEdge();
    void updateFunctionButtons();
    void slot_pushButtonClicked(bool flag);

signals:
    void sig_setFunctionButtons(int fbidx, QString tag, QString param);

protected:
    void customEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    VParamAdmin* paramAdmin = nullptr;
    QHBoxLayout* buttonLayout = nullptr;
    QFrame* buttonBar = nullptr;
    QList<QPushButton*> functionButtons;
    QList<unsigned int> functionKeys;
    int areaWidth = 400;
    int areaHeight = 200;
    QRect area;
    QLabel* bwLabel = nullptr;
    QLabel* shiftLabel = nullptr;
    QLabel* filterLabel = nullptr;
    VTwinFilterWidget* graphic = nullptr;
    float cwHalfSpan = 1200.0f;

private:
    void setCwRange(const vnnamespace::vtwinfilter_t& f);
    void createButtonBar();
    int buttonIndexOfKey(int key) const;
};
