#include "vcommandsequence.h"

#include <QCoreApplication>
#include <QTimer>

VCommandSequence::VCommandSequence(const QStringList& lines, int ms, QObject* parent)
    : QObject(parent)
    , pending(lines)
    , timeoutMs(ms)
{
}

VCommandSequence::~VCommandSequence()
{
    VCommandJob::abandon(job.data(), this);
}

VCommandSequence* VCommandSequence::runDetached(const QStringList& lines, int ms)
{
    auto* sequence = new VCommandSequence(lines, ms, QCoreApplication::instance());
    connect(sequence, &VCommandSequence::finished, sequence, &QObject::deleteLater);
    sequence->start();
    return sequence;
}

void VCommandSequence::start()
{
    if (started)
        return;
    started = true;
    if (pending.isEmpty()) {
        // The caller connects after start() as well as before.
        QTimer::singleShot(0, this, [this] { finish(); });
        return;
    }
    next();
}

void VCommandSequence::cancel()
{
    if (done)
        return;
    pending.clear();
    cancelled = true;
    if (started && !job)
        QTimer::singleShot(0, this, [this] { finish(); });
}

void VCommandSequence::next()
{
    if (pending.isEmpty()) {
        finish();
        return;
    }
    job = VCommandRunner::startLine(pending.takeFirst(), timeoutMs, this);
    if (!job) {
        vcommand_result_t failed;
        failed.error = QStringLiteral("could not be started");
        lineFinished(failed);
        return;
    }
    if (job->isFinished()) {
        // Answered before a connection could exist (refused at once): from
        // the event loop, so a long list of refusals does not recurse.
        const vcommand_result_t result = job->result();
        QTimer::singleShot(0, this, [this, result] { lineFinished(result); });
        return;
    }
    connect(job.data(), &VCommandJob::finished, this, &VCommandSequence::lineFinished);
}

void VCommandSequence::lineFinished(const vcommand_result_t& result)
{
    resultList.append(result);
    if (job) {
        job->disconnect(this);
        job->deleteLater();
        job.clear();
    }
    next();
}

void VCommandSequence::finish()
{
    if (done)
        return;
    done = true;
    emit finished();
}
