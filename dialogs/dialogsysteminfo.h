#pragma once

#include "vpanel.h"

#include "vcommandrunner.h"

#include <QPointer>

class QTextBrowser;



// Read-only list of the program's version, the baseband board's firmware,
// FPGA and hardware texts, and the addresses of the network interfaces.
class DialogSystemInfo : public VPanel
{
    Q_OBJECT
public:
    DialogSystemInfo(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);
    ~DialogSystemInfo() override;

    int exec() override;

    // The heading lines (version, firmware, FPGA, hardware, "NETWORK:").
    QStringList headingLines() const;
    QTextBrowser* browser() const { return textBrowser; }
    // True once the network lines are in (or their command failed).
    bool networkDone() const { return !networkJob; }

    static constexpr int kNetworkTimeoutMs = 30000;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void fillLines();
    void networkFinished(const vcommand_result_t& result);

    QTextBrowser* textBrowser = nullptr;
    QPointer<VCommandJob> networkJob;
};
