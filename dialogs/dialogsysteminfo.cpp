/*
 * Fills a read-only text panel with heading lines and, when asked for, the network addresses.
 * Running the panel lays out the text area, appends the headings and starts the address command,
 * whose lines are appended from its finished signal while the panel is open. The job pointer is
 * the shared state: non-null while the command runs, cleared when it ends, whether or not it
 * succeeded. Replacement lines and font must be set before running, as they are read only then.
 */
#include "dialogsysteminfo.h"

#include "basecommiic.h"
#include "dialogsystemstyle.h"
#include "sysinfotext.h"
#include "vcommandrunner.h"
#include "vlogcategories.h"
#include "vparamadmin.h"
#include "vqrc.h"

#include <QDebug>
#include <QKeyEvent>
#include <QTextBrowser>

DialogSystemInfo::DialogSystemInfo(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h)
    : VPanel(parent, admin, x, y, w, h)
{
    applySystemDialogTitle(this, titleLabel, tr(" SYSTEM INFO"));
    textBrowser = new QTextBrowser(this);
    textBrowser->setStyleSheet(QStringLiteral("QTextBrowser{color: rgb(0,255,0);background-color: black;}"));
}

DialogSystemInfo::~DialogSystemInfo()
{
    // A command still running is killed with its job.
    delete networkJob.data();
}

void DialogSystemInfo::setContent(const QStringList& lines, const QFont& font, bool network)
{
    givenLines = lines;
    linesGiven = true;
    textFont = font;
    listNetwork = network;
}

QString DialogSystemInfo::appLine(VParamAdmin* store)
{
    // Each program compiles in its own version text.
    const QString version = VQRC::getQssFromQrcFile(QStringLiteral(":/version")).remove(QLatin1Char('\n'));
    // The stamp is the compile time of this source file, so it changes only when this file is
    // recompiled.
    QString app = tr("APP     : ")
        + QStringLiteral("V%1 %2").arg(version, QStringLiteral(__DATE__ "," __TIME__));
    // Without a store the line simply goes without the suffix.
    if (store && store->bandPlan.bandsCfg() == 1)
        app += QStringLiteral("(J)");
    return app;
}

QStringList DialogSystemInfo::headingLines() const
{
    // The flag decides, not the list's size: an empty list handed in shows no headings at all.
    if (linesGiven)
        return givenLines;
    const sysinfo::baseband_texts_t board = sysinfo::basebandTexts(BaseCommIIC::basebandInfo());
    return {appLine(paramAdmin),
            tr("FIRMWARE: ") + QStringLiteral("V%1 %2").arg(board.firmware, board.build),
            tr("FPGA    : ") + QStringLiteral("V%1").arg(board.fpga),
            tr("HARDWARE: ") + QStringLiteral("V%1").arg(board.hardware),
            tr("NETWORK:")};
}

void DialogSystemInfo::fillLines()
{
    for (const QString& line : headingLines())
        textBrowser->append(line);
    if (!listNetwork)
        return;
    // The command may take long on a busy system: the headings show at once
    // and the addresses follow when it ends.
    networkJob = VCommandRunner::startLine(QStringLiteral("ip addr show"), kNetworkTimeoutMs, this);
    connect(networkJob.data(), &VCommandJob::finished, this, &DialogSystemInfo::networkFinished);
}

void DialogSystemInfo::networkFinished(const vcommand_result_t& result)
{
    // Deleted later because the job is still emitting the signal that called this.
    if (networkJob)
        networkJob->deleteLater();
    // Cleared before the failure check, so networkDone() turns true after a failure too.
    networkJob = nullptr;
    if (!result.started || result.timedOut) {
        qCWarning(logSystem).noquote() << "[WARN] system info: \"ip addr show\" failed:"
                                       << (result.timedOut ? QStringLiteral("timed out") : result.error);
        return;
    }
    for (const QString& line : sysinfo::networkLines(result.output)) {
        qDebug().noquote() << line;
        textBrowser->append(line);
    }
}

int DialogSystemInfo::exec()
{
    createFunctionButtons({QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "),
                           tr("EXIT")});
    // Counted from 1: EXIT is the fifth label above.
    exitButton = 5;
    textBrowser->setGeometry(userGeometry());
    textBrowser->setFont(textFont);
    fillLines();
    return VPanel::exec();
}

void DialogSystemInfo::keyPressEvent(QKeyEvent* event)
{
    // Enter stops here and never reaches the base panel; Key_Return is a different key and still
    // does.
    if (event->key() == Qt::Key_Enter)
        return;
    VPanel::keyPressEvent(event);
}

void DialogSystemInfo::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Enter)
        return;
    VPanel::keyReleaseEvent(event);
}
