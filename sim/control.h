#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;

// The control line protocol, on a Unix stream socket (<sysroot>/sim.ctl) and
// on standard input. One command per line, words separated by blanks; each
// command answers exactly one line, "OK ..." or "ERR ...".
class SimControl : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<QString(const QStringList& args)>;

    explicit SimControl(QObject* parent = nullptr);
    ~SimControl() override;

    // Registers a command (its first word); usage is shown by "help".
    void addCommand(const QString& name, const QString& usage, Handler handler);
    QString execute(const QString& line);

    bool listen(const QString& socketPath, QString* error);
    void watchStdin();

signals:
    void quitRequested();

private:
    void onNewConnection();
    void onSocketData(QLocalSocket* socket);
    void onStdin();

    struct Command
    {
        QString usage;
        Handler handler;
    };
    QMap<QString, Command> m_commands;
    QLocalServer* m_server = nullptr;
    QSocketNotifier* m_stdin = nullptr;
    QByteArray m_stdinBuf;
};

// Shared helpers for command handlers.
namespace simctl {
QString ok(const QString& text = QString());
QString err(const QString& text);
bool toInt(const QString& s, qint64* v);   // decimal or 0x hex
}
