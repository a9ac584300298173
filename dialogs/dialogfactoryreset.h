#pragma once

#include "vpanel.h"

#include <functional>

class QLabel;

// Erases the stored data and settings and reboots after two presses of OK;
// any other button disarms, CANCEL closes. The erase itself is given by the
// opener (each program erases its own files).
class DialogFactoryReset : public VPanel
{
    Q_OBJECT
public:
    using EraseSteps = std::function<void(VParamAdmin* store)>;

    DialogFactoryReset(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);
    ~DialogFactoryReset() override;

    void setEraseSteps(const EraseSteps& steps) { erase = steps; }
    int exec() override;
    bool armed() const { return armedFlag != 0; }
    QString warning() const;

public slots:
    void slot_pushButtonClicked(bool flag) override;

private:
    QLabel* warningLabel = nullptr;
    int armedFlag = 0;
    EraseSteps erase;
};
