/*
 * Takes command lines from a local socket and from standard input and answers each with one line.
 * Both readers cut their input at newlines and pass every line to execute(), which finds the
 * handler by the first word. Handlers run directly in the event loop, so a slow one holds up every
 * client.
 */
#include "control.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

namespace {
// A control line longer than this is refused and the client dropped.
constexpr int kMaxLine = 4096;
}

namespace simctl {
QString ok(const QString& text) { return text.isEmpty() ? QStringLiteral("OK") : QStringLiteral("OK ") + text; }
QString err(const QString& text) { return QStringLiteral("ERR ") + text; }
// Hexadecimal needs 0x, and -0x10 gives -16; everything else is read as decimal, so 010 is ten. *v
// is written only on success, so a caller's default survives bad input, and v may be null.
bool toInt(const QString& s, qint64* v)
{
    bool good = false;
    qint64 r = 0;
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        r = s.mid(2).toLongLong(&good, 16);
    else if (s.startsWith(QLatin1String("-0x"), Qt::CaseInsensitive))
        r = -s.mid(3).toLongLong(&good, 16);
    else
        r = s.toLongLong(&good, 10);
    if (good && v)
        *v = r;
    return good;
}
} // namespace simctl

SimControl::SimControl(QObject* parent) : QObject(parent)
{
    // The names are read when help runs, so commands added later are listed too.
    addCommand(QStringLiteral("help"), QStringLiteral("help"), [this](const QStringList&) {
        return simctl::ok(QStringList(m_commands.keys()).join(QLatin1Char(' ')));
    });
    addCommand(QStringLiteral("usage"), QStringLiteral("usage <command>"), [this](const QStringList& a) {
        if (a.size() != 1 || !m_commands.contains(a[0]))
            return simctl::err(QStringLiteral("usage: usage <command>"));
        return simctl::ok(m_commands.value(a[0]).usage);
    });
    addCommand(QStringLiteral("ping"), QStringLiteral("ping"), [](const QStringList&) {
        return simctl::ok(QStringLiteral("pong"));
    });
    addCommand(QStringLiteral("quit"), QStringLiteral("quit"), [this](const QStringList&) {
        // A directly connected slot runs before the answer is returned, so it must not delete this
        // object.
        emit quitRequested();
        return simctl::ok(QStringLiteral("bye"));
    });
}

SimControl::~SimControl()
{
    if (m_server)
        m_server->close();
}

void SimControl::addCommand(const QString& name, const QString& usage, Handler handler)
{
    m_commands.insert(name, Command{usage, std::move(handler)});
}

// Words are cut at spaces and empty ones dropped, so an argument cannot contain a space. For
// "status set 5" the handler gets set and 5.
QString SimControl::execute(const QString& line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return simctl::err(QStringLiteral("empty command"));
    const auto it = m_commands.constFind(words[0]);
    if (it == m_commands.constEnd())
        return simctl::err(QStringLiteral("unknown command ") + words[0]);
    QString answer = it->handler(words.mid(1));
    // A newline marks the end of an answer, so one inside the text would look like a second
    // answer.
    answer.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return answer;
}

bool SimControl::listen(const QString& socketPath, QString* error)
{
    // A socket file left behind by an earlier run would make listen() fail.
    QLocalServer::removeServer(socketPath);
    m_server = new QLocalServer(this);
    // Has to be set before listen(); it limits access to the user running the process.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath)) {
        if (error)
            *error = QStringLiteral("control socket ") + socketPath + QStringLiteral(": ") + m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SimControl::onNewConnection);
    return true;
}

void SimControl::onNewConnection()
{
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::readyRead, this, [this, s] { onSocketData(s); });
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    }
}

void SimControl::onSocketData(QLocalSocket* s)
{
    // Each answer leaves at once: a client that half-closes after its
    // command makes the socket drop whatever is still buffered when it sees
    // the end of input, and the command has run by then.
    while (s->canReadLine()) {
        const QByteArray line = s->readLine(kMaxLine + 2).trimmed();
        s->write(execute(QString::fromUtf8(line)).toUtf8() + '\n');
        s->flush();
    }
    // Whole lines have been taken by now, so what remains is the start of an unfinished one, which
    // could otherwise grow without limit.
    if (s->bytesAvailable() > kMaxLine) {
        s->write(simctl::err(QStringLiteral("line too long")).toUtf8() + '\n');
        s->flush();
        s->disconnectFromServer();
    }
}

void SimControl::watchStdin()
{
    m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_stdin, &QSocketNotifier::activated, this, &SimControl::onStdin);
}

void SimControl::onStdin()
{
    char buf[1024];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        // End of input (e.g. started with </dev/null): keep serving the socket.
        m_stdin->setEnabled(false);
        return;
    }
    m_stdinBuf.append(buf, int(n));
    int nl;
    // One read may bring several lines or part of one; the part waits in the buffer for the next
    // read.
    while ((nl = m_stdinBuf.indexOf('\n')) >= 0) {
        const QByteArray line = m_stdinBuf.left(nl).trimmed();
        m_stdinBuf.remove(0, nl + 1);
        const QByteArray answer = execute(QString::fromUtf8(line)).toUtf8() + '\n';
        // Standard output may be gone (the starter read "ready" and left).
        if (::write(STDOUT_FILENO, answer.constData(), size_t(answer.size())) < 0) {
        }
    }
    // Standard input has no client to disconnect, so an overlong unfinished line is just thrown
    // away.
    if (m_stdinBuf.size() > kMaxLine)
        m_stdinBuf.clear();
}
