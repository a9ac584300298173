#include "morsesender.h"

#include "morsetable.h"

#include <QDebug>
#include <QThread>

MorseSender::MorseSender(QObject* parent)
    : QObject(parent)
    , m_sleep([](int ms) { QThread::msleep(static_cast<unsigned long>(ms > 0 ? ms : 0)); })
    , m_lineFactory([] { return VKeyingLine::create(); })
{
}

MorseSender::~MorseSender()
{
    qDebug() << "MorseSender Destroyed";
}

void MorseSender::slot_stop()
{
    qDebug() << "stop morse sender";
    stop_requested = true;
}

void MorseSender::fail(const QString& reason)
{
    emit sig_failed(reason);
    emit sig_finish();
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

    const int u = unit_ms.load();
    while (!text.isEmpty() && !stop_requested.load()) {
        const ushort code = text.at(0).unicode();
        text.remove(0, 1);
        const char c = code > 255 ? char(0) : char(code);
        if (c == ' ') {
            m_sleep(7 * u);
        } else {
            const QString elements = MorseTable::toMorseCode(c);
            for (const QChar e : elements) {
                line->setValue(0);
                m_sleep(e == '-' ? 3 * u : u);
                line->setValue(1);
                m_sleep(u);
            }
            qDebug() << "morse char:" << c;
            m_sleep(3 * u);
        }
        emit sig_sentChar(c);
    }
    line->release();
    line->closeChip();
    emit sig_finish();
}
