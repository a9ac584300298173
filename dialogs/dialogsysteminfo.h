#pragma once

#include "vpanel.h"

#include "vcommandrunner.h"

#include <QFont>
#include <QPointer>
#include <QStringList>

class QTextBrowser;

// Read-only list of the program's version, the baseband board's firmware,
// FPGA and hardware texts, and the addresses of the network interfaces.
// Another board's program hands in its own lines, font and whether the
// addresses follow (`setContent`).
class DialogSystemInfo : public VPanel
{
    Q_OBJECT
public:
    DialogSystemInfo(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);
    ~DialogSystemInfo() override;

    int exec() override;

    // Lines shown instead of this board's headings, the text's font, and
    // whether the network addresses follow them. Before `exec`.
    void setContent(const QStringList& lines, const QFont& font, bool listNetwork);

    // "APP     : V<version> <build date>,<build time>", "(J)" appended with
    // the Japanese band plan. The version is the program's ":/version".
    static QString appLine(VParamAdmin* store);

    // The heading lines (version, firmware, FPGA, hardware, "NETWORK:"), or
    // the lines handed in.
    QStringList headingLines() const;
    bool listsNetwork() const { return listNetwork; }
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
    QStringList givenLines;
    bool linesGiven = false;
    QFont textFont{QStringLiteral("DejaVu Sans Mono"), 16, QFont::Normal};
    bool listNetwork = true;
};
