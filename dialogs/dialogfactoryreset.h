#pragma once

#include "vairguard.h"
#include "vcommandqueue.h"
#include "vpanel.h"

#include <QList>

#include <functional>

class QLabel;

// Erases the stored data and settings and reboots after two presses of OK;
// any other button disarms, CANCEL closes. The erase's steps are given by the
// opener (each program erases its own files). From the second OK the erase
// holds the air (refused and told while a transmission is kept) until its
// last step, the reboot, has ended; the panel says it runs and takes no
// further press, so nothing erases twice and nothing closes it under way.
class DialogFactoryReset : public VPanel
{
    Q_OBJECT
public:
    using EraseSteps = std::function<QList<VCommandQueue::Entry>(VParamAdmin* store)>;

    DialogFactoryReset(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);
    ~DialogFactoryReset() override;

    void setEraseSteps(const EraseSteps& steps) { erase = steps; }
    int exec() override;
    bool armed() const { return armedFlag != 0; }
    bool erasing() const { return erasingFlag; }
    QString warning() const;

public slots:
    void slot_pushButtonClicked(bool flag) override;

private:
    // Disarms and says why the erase may not start.
    void refuse(VAirGuard::Refusal why);

    QLabel* warningLabel = nullptr;
    int armedFlag = 0;
    bool erasingFlag = false;
    EraseSteps erase;
};
