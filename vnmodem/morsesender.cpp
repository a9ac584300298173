#include "morsesender.h"

#include "morsetable.h"
#include "vpoweroffmark.h"

#include <QDebug>

#include <chrono>
#include <map>

namespace {

// The senders alive in the process by their ids, for every stop.
struct Registry
{
    std::mutex mutex;
    std::map<MorseSender::Id, MorseSender*> senders;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// The last id given: ids start at 1.
std::atomic<MorseSender::Id> g_lastId{0};

// Senders holding their keying line: each keeps a transmission from its
// line's request to its release.
std::atomic<int> g_keying{0};

} // namespace

MorseSender::MorseSender(QObject* parent)
    : QObject(parent)
    , m_id(++g_lastId)
    , m_lineFactory([] { return VKeyingLine::create(); })
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.senders.emplace(m_id, this);
}

MorseSender::~MorseSender()
{
    {
        // Waits for a stop in progress; none reaches this sender after.
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.senders.erase(m_id);
    }
    qDebug() << "MorseSender Destroyed";
}

bool MorseSender::keying()
{
    return g_keying.load() > 0;
}

bool MorseSender::stop(Id id)
{
    Registry& r = registry();
    // Held while stopping: a sender leaves the registry before it goes.
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto found = r.senders.find(id);
    if (found == r.senders.end())
        return false;
    found->second->requestStop();
    return true;
}

int MorseSender::stopAll()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& s : r.senders)
        s.second->requestStop();
    return int(r.senders.size());
}

void MorseSender::requestStop()
{
    qDebug() << "stop morse sender";
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        stop_requested = true;
    }
    m_stopWake.notify_all();
}

bool MorseSender::pause(int ms)
{
    if (m_sleep) {
        m_sleep(ms);
        return !stop_requested.load();
    }
    std::unique_lock<std::mutex> lock(m_stopMutex);
    return !m_stopWake.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0),
                                [this] { return stop_requested.load(); });
}

void MorseSender::fail(const QString& reason)
{
    emit sig_failed(reason);
    emit sig_finish();
}

bool MorseSender::keyCharacter(VKeyingLine& line, char c, int u)
{
    const QString elements = MorseTable::toMorseCode(c);
    for (const QChar e : elements) {
        // A stop that came after the last pause keys nothing more, nor does
        // anything once the power key's sequence began (its stop follows).
        if (stop_requested.load() || VPowerOffMark::isSet())
            return false;
        line.setValue(0);
        const bool keyed = pause(e == '-' ? 3 * u : u);
        // Let go whether the element ran out or was stopped.
        line.setValue(1);
        if (!keyed || !pause(u))
            return false;
    }
    return true;
}

void MorseSender::slot_worker(QString msg)
{
    text = msg;
    qDebug() << "morse text:" << text;
    std::unique_ptr<VKeyingLine> line = m_lineFactory();
    if (!line || !line->openChip(kChip)) {
        qDebug() << "can't open chip" << kChip;
        fail(QString("can't open chip %1").arg(kChip));
        return;
    }
    if (!line->getLine(kLine)) {
        qDebug() << "can't get gpio line" << kLine;
        line->closeChip();
        fail(QString("can't get gpio line %1").arg(kLine));
        return;
    }
    if (!line->requestOutput(kConsumer, 1)) {
        qDebug() << "can't request line direction";
        line->release();
        line->closeChip();
        fail(QStringLiteral("can't request line direction"));
        return;
    }

    ++g_keying;
    const int u = unit_ms.load();
    while (!text.isEmpty() && !stop_requested.load()) {
        const ushort code = text.at(0).unicode();
        text.remove(0, 1);
        const char c = code > 255 ? char(0) : char(code);
        if (c == ' ') {
            if (!pause(7 * u))
                break;
            emit sig_sentChar(c);
            continue;
        }
        if (!keyCharacter(*line, c, u))
            break;
        qDebug() << "morse char:" << c;
        emit sig_sentChar(c);
        if (!pause(3 * u))
            break;
    }
    if (stop_requested.load())
        qDebug() << "morse sender stopped," << text.size() << "characters left";
    line->release();
    --g_keying;
    line->closeChip();
    emit sig_finish();
}
