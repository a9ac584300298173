#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class SimPtyNode;

// The optional wide-band receiver module: a USB serial device offered as a
// pseudo-terminal at <sysroot>/dev/<ttyACM name> while plugged, answering its
// AT commands with "OK" (or "ERROR" for a malformed or refused one). It can
// be unplugged, told to go silent, or told to refuse one command.
class SimWbrModule : public QObject
{
    Q_OBJECT
public:
    explicit SimWbrModule(const QString& sysroot, QObject* parent = nullptr);
    ~SimWbrModule() override;

    bool plug(const QString& name, QString* error);
    void unplug();
    bool plugged() const { return bool(m_node); }

    void setSilent(bool on) { m_silent = on; }
    void setRefused(const QString& command) { m_refused = command; }

    QString status() const;
    QStringList lines() const { return m_lines; }
    void clearLines() { m_lines.clear(); }

    // The reply to one command line (without its line end).
    QByteArray answer(const QString& line);

private:
    void onInput(const QByteArray& data);

    QString m_sysroot;
    QString m_name;
    std::unique_ptr<SimPtyNode> m_node;
    QByteArray m_buffer;
    QStringList m_lines;
    bool m_silent = false;
    QString m_refused;
    bool m_initialised = false;
    qint64 m_frequency = 0;
    int m_bypass = 0;
};
