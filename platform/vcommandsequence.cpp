/*
 * Gathers queue entries into a list, hands them to a command queue as one block at start() and
 * emits finished() once when the last of them has reported. Each entry carries a callback that
 * counts down m_outstanding, whether it ran, was skipped or was cancelled. Entries have to be
 * added before start(); later ones are ignored.
 */
#include "vcommandsequence.h"

#include <QCoreApplication>
#include <QTimer>

VCommandSequence::VCommandSequence(const QStringList& lines, int ms, QObject* parent)
    : VCommandSequence(nullptr, lines, ms, parent)
{
}

VCommandSequence::VCommandSequence(VCommandQueue* queue, const QStringList& lines, int ms, QObject* parent)
    : QObject(parent)
    , m_queue(queue ? queue : new VCommandQueue(QStringLiteral("sequence"), this))
    , timeoutMs(ms)
{
    for (const QString& l : lines)
        m_entries << VCommandQueue::line(l, {}, timeoutMs);
}

VCommandSequence::~VCommandSequence()
{
    // What has not started never will; a running command stays with the
    // queue (a private one hands it to the application as it goes).
    if (m_queue)
        m_queue->cancel(this);
}

VCommandSequence* VCommandSequence::runDetached(const QStringList& lines, int ms)
{
    return runDetached(nullptr, lines, ms);
}

// The sequence deletes itself after finished(), so the returned pointer must not be used beyond
// that signal.
VCommandSequence* VCommandSequence::runDetached(VCommandQueue* queue, const QStringList& lines, int ms)
{
    auto* sequence = new VCommandSequence(queue, lines, ms, QCoreApplication::instance());
    connect(sequence, &VCommandSequence::finished, sequence, &QObject::deleteLater);
    sequence->start();
    return sequence;
}

void VCommandSequence::appendLine(const QString& line, VCommandQueue::Guard guard)
{
    append(VCommandQueue::line(line, std::move(guard), timeoutMs));
}

void VCommandSequence::appendSwitchOff(const QString& line, VCommandQueue::Guard guard)
{
    append(VCommandQueue::switchOffLine(line, std::move(guard), timeoutMs));
}

void VCommandSequence::appendArgs(const QString& program, const QStringList& arguments, VCommandQueue::Guard guard)
{
    append(VCommandQueue::args(program, arguments, std::move(guard), timeoutMs));
}

void VCommandSequence::appendStep(VCommandQueue::Step step, VCommandQueue::Guard guard)
{
    append(VCommandQueue::call(std::move(step), std::move(guard)));
}

void VCommandSequence::append(VCommandQueue::Entry entry)
{
    if (!started)
        m_entries << std::move(entry);
}

void VCommandSequence::start()
{
    if (started)
        return;
    started = true;
    if (m_entries.isEmpty() || cancelled || !m_queue) {
        // The caller connects after start() as well as before.
        QTimer::singleShot(0, this, [this] { finish(); });
        return;
    }
    // Set before append(), so the count is in place when the first entry reports: three entries
    // give 3, 2, 1, 0 and then finish().
    m_outstanding = m_entries.size();
    for (VCommandQueue::Entry& e : m_entries) {
        const bool command = e.kind != VCommandQueue::Entry::Kind::Call;
        e.owner = this;
        // Tells an owner that has gone from none at all: the owner pointer reads null in both
        // cases.
        e.owned = true;
        e.done = [this, command](VCommandQueue::Outcome outcome, const vcommand_result_t& result) {
            entryEnded(outcome, result, command);
        };
    }
    const QList<VCommandQueue::Entry> entries = m_entries;
    m_entries.clear();
    m_queue->append(entries);
}

// Before start() only the flag is set, and start() then goes on to finish() without queueing
// anything. Afterwards a command already running still ends and reports before finished() comes.
void VCommandSequence::cancel()
{
    if (done)
        return;
    cancelled = true;
    if (started && m_queue)
        m_queue->cancel(this);   // each dropped entry reports, then finished()
}

void VCommandSequence::entryEnded(VCommandQueue::Outcome outcome, const vcommand_result_t& result, bool command)
{
    // Steps, skipped and cancelled entries add no result, so positions in resultList need not
    // match the entries: with the second of three lines skipped it holds two.
    if (outcome == VCommandQueue::Outcome::Ran && command)
        resultList.append(result);
    if (--m_outstanding <= 0)
        finish();
}

void VCommandSequence::finish()
{
    if (done)
        return;
    done = true;
    emit finished();
}
