/*
 * Runs a private D-Bus daemon inside the test sysroot and, on it, python-dbusmock processes that
 * play BlueZ and NetworkManager. start() brings up the daemon, then this object's own named
 * connection, then the chosen mocks; stop() takes them down again. Tests shape a mock and read its
 * call log through blocking calls that nearly all pass through call(), which leaves the reason for
 * a failure in m_error. The processes can also be frozen, thawed and restarted to imitate a
 * service that hangs or goes away. placeCall() turns the direction round and lets a mock call the
 * code under test.
 */
#include "mockbus.h"

#include "childprocess.h"
#include "krtest.h"
#include "vsystembus.h"

#include <QAtomicInt>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>

// The field order is the wire order of the D-Bus structure, so it must stay the same as in
// operator>> below and as dbusmock expects it in AddObject.
QDBusArgument& operator<<(QDBusArgument& arg, const krtest::MockMethod& m)
{
    arg.beginStructure();
    arg << m.name << m.inSignature << m.outSignature << m.code;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, krtest::MockMethod& m)
{
    arg.beginStructure();
    arg >> m.name >> m.inSignature >> m.outSignature >> m.code;
    arg.endStructure();
    return arg;
}

namespace krtest {

namespace {
const char kMockIface[] = "org.freedesktop.DBus.Mock";
const char kDaemon[] = "/usr/bin/dbus-daemon";
const char kPython[] = "/usr/bin/python3";
// Shared by all MockBus objects of the process, so that no two starts use the same connection
// name.
QAtomicInt g_starts;

QString readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).trimmed();
}

// Blocks for up to 15 seconds: ten for the process to end on SIGTERM, then five after SIGKILL. A
// process stopped by SIGSTOP does not act on SIGTERM until it is continued, so callers thaw it
// first. The pointer is null afterwards, and a null pointer is accepted.
void endProcess(std::unique_ptr<QProcess>& p)
{
    if (!p)
        return;
    if (p->state() != QProcess::NotRunning) {
        p->terminate(); // SIGTERM to this child's id only
        if (!p->waitForFinished(10000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    p.reset();
}
} // namespace

// QtDBus can only marshal a custom type that is registered. The list needs its own registration,
// because addObject() sends the methods as one QList inside a QVariant.
MockBus::MockBus()
{
    qDBusRegisterMetaType<MockMethod>();
    qDBusRegisterMetaType<QList<MockMethod>>();
}

MockBus::~MockBus() { stop(); }

// Ends everything, not just the part that failed: a mock that does not come up takes the bus and
// the other mock with it.
void MockBus::fail(const QString& what)
{
    m_error = what;
    stop();
    // Set again because stop() thaws the processes, and signalMock() overwrites the message when a
    // mock has already ended.
    m_error = what;
}

bool MockBus::isRunning() const { return m_daemon && m_daemon->state() == QProcess::Running; }

QDBusConnection MockBus::connection() const
{
    // Without a name this is an unconnected QDBusConnection, on which calls fail.
    return m_connName.isEmpty() ? QDBusConnection(QString()) : QDBusConnection(m_connName);
}

// `services` is a bit mask of Service values, and 0 starts a bus without mocks. `timeoutMs` bounds
// each wait separately, so the whole start can take several times as long. A failed check before
// the daemon starts only sets the error; later failures go through fail() and leave nothing
// running.
bool MockBus::start(int services, int timeoutMs)
{
    stop();
    // Cleared after stop(), which can leave a message of its own while thawing.
    m_error.clear();
    if (krtest::sysroot().isEmpty()) {
        m_error = QStringLiteral("MockBus needs the test sysroot (KR_TEST_MAIN)");
        return false;
    }
    if (!QFile::exists(QLatin1String(kDaemon))) {
        m_error = QStringLiteral("%1 is missing: install the Debian package \"dbus\"").arg(QLatin1String(kDaemon));
        return false;
    }
    if (!QFile::exists(QLatin1String(kPython))) {
        m_error = QStringLiteral("%1 is missing: install the Debian package \"python3\"").arg(QLatin1String(kPython));
        return false;
    }

    m_socket = VSystemBus::socketPath();
    QDir().mkpath(QFileInfo(m_socket).path());
    // A socket file left by an earlier daemon would keep the new one from binding to the path.
    QFile::remove(m_socket);
    m_address = QString::fromLocal8Bit(VSystemBus::rootedAddress());
    // Before any bus use: every connection of this process (Qt's, GLib's)
    // reads the variable when it first connects.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toLocal8Bit());

    const QString tmp = krtest::sysroot() + QStringLiteral("/tmp");
    const QString daemonErr = tmp + QStringLiteral("/dbus-daemon.err");
    m_daemon = std::make_unique<ChildProcess>();
    m_daemon->setProgram(QLatin1String(kDaemon));
    // --nofork keeps the daemon the direct child of this process, so that its state, its process
    // id and the signals sent to it are the daemon's own. --print-address=1 writes the address to
    // standard output, which the loop below reads.
    m_daemon->setArguments({QStringLiteral("--config-file=%1/tests/support/dbus-system.conf").arg(QStringLiteral(KR_SOURCE_DIR)),
                            QStringLiteral("--address=") + m_address, QStringLiteral("--nofork"),
                            QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    // Kept in a file so that a failure message can quote it.
    m_daemon->setStandardErrorFile(daemonErr);
    m_daemon->start(QIODevice::ReadOnly);
    if (!m_daemon->waitForStarted(timeoutMs)) {
        fail(QStringLiteral("dbus-daemon did not start: %1").arg(m_daemon->errorString()));
        return false;
    }
    // The daemon prints its address once it listens.
    QElapsedTimer t;
    t.start();
    QByteArray out;
    // Waits for a whole line, since the address can arrive in pieces. A single pass waits 200 ms
    // at most, so the deadline and the daemon's state are looked at about five times a second.
    while (!out.contains('\n')) {
        if (t.elapsed() > timeoutMs || m_daemon->state() != QProcess::Running) {
            fail(QStringLiteral("dbus-daemon did not get ready: %1").arg(readFile(daemonErr)));
            return false;
        }
        m_daemon->waitForReadyRead(200);
        out += m_daemon->readAllStandardOutput();
    }

    // QtDBus keeps connections by name and hands back the existing one for a known name; a fresh
    // name ensures a new connection to this daemon.
    m_connName = QStringLiteral("krtest-mockbus-%1").arg(g_starts.fetchAndAddOrdered(1));
    QDBusConnection conn = QDBusConnection::connectToBus(m_address, m_connName);
    if (!conn.isConnected()) {
        fail(QStringLiteral("cannot connect to the private bus %1: %2").arg(m_address, conn.lastError().message()));
        return false;
    }

    // startMock() has already reported the error and stopped everything when it returns false.
    if ((services & BlueZ) && !startMock(QStringLiteral("bluez5"), QLatin1String(BluezName), timeoutMs))
        return false;
    if ((services & NetworkManager)
        && !startMock(QStringLiteral("networkmanager"), QLatin1String(NetworkManagerName), timeoutMs))
        return false;
    return true;
}

// Only stores the text: a mock reads it when its process starts, so call this before start(),
// restart() or startLater(). The values survive stop(), and an empty string leaves the option out.
// Unlike freeze() or restart(), this takes both services at once.
void MockBus::setParameters(Service service, const QString& json)
{
    if (service & BlueZ)
        m_bluezParameters = json;
    if (service & NetworkManager)
        m_nmParameters = json;
}

// Starts one dbusmock process and returns once it owns `name` on the bus. Any template other than
// "bluez5" is handled as NetworkManager's, both for the parameters and for the member that keeps
// the process.
bool MockBus::startMock(const QString& tmpl, const QString& name, int timeoutMs)
{
    const QString errFile = krtest::sysroot() + QStringLiteral("/tmp/dbusmock-%1.err").arg(tmpl);
    std::unique_ptr<QProcess> p = std::make_unique<ChildProcess>();
    p->setProgram(QLatin1String(kPython));
    // --system makes dbusmock use the system bus address, which start() has pointed at the private
    // daemon.
    QStringList args = {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                        QStringLiteral("--template"), tmpl};
    const QString& parameters = tmpl == QLatin1String("bluez5") ? m_bluezParameters : m_nmParameters;
    if (!parameters.isEmpty())
        args << QStringLiteral("--parameters") << parameters;
    p->setArguments(args);
    // dbusmock logs every call on standard output; GetCalls is what tests read.
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(errFile);
    p->start();
    if (!p->waitForStarted(timeoutMs)) {
        fail(QStringLiteral("%1 -m dbusmock did not start: %2").arg(QLatin1String(kPython), p->errorString()));
        return false;
    }
    // Ownership moves to the member before the wait, so that fail() and stop() find the process
    // and end it. The raw pointer stays valid only until then.
    QProcess* raw = p.get();
    if (tmpl == QLatin1String("bluez5"))
        m_bluez = std::move(p);
    else
        m_nm = std::move(p);
    return waitForName(name, raw, errFile, timeoutMs);
}

// Polls the bus every 50 ms until the name has an owner. fail() destroys the process behind
// `proc`, so neither branch may touch it after that call.
bool MockBus::waitForName(const QString& name, QProcess* proc, const QString& errFile, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    QDBusConnection conn = connection();
    for (;;) {
        // Asked first, so a name that appears just as the time runs out still counts as success.
        if (conn.interface()->isServiceRegistered(name).value())
            return true;
        if (proc->state() != QProcess::Running) {
            proc->waitForFinished(1000);
            QString err = readFile(errFile);
            if (err.contains(QLatin1String("No module named dbusmock")))
                err = QStringLiteral("python3-dbusmock is not installed (Debian package \"python3-dbusmock\"): ") + err;
            fail(QStringLiteral("the %1 mock exited: %2").arg(name, err));
            return false;
        }
        if (t.elapsed() > timeoutMs) {
            fail(QStringLiteral("%1 did not appear on the private bus within %2 ms: %3")
                     .arg(name).arg(timeoutMs).arg(readFile(errFile)));
            return false;
        }
        QThread::msleep(50);
    }
}

// Takes a single service: anything other than BlueZ selects NetworkManager, even both bits
// together.
bool MockBus::signalMock(Service service, int signum)
{
    const std::unique_ptr<QProcess>& p = service == BlueZ ? m_bluez : m_nm;
    if (!p || p->state() != QProcess::Running) {
        m_error = QStringLiteral("the mock is not running");
        return false;
    }
    return signalChild(*p, signum);
}

// A stopped process keeps its connection and its bus name but answers nothing, so callers see a
// service that is present and hangs, not one that is gone. The signal takes effect asynchronously;
// isFrozen() tells when it has.
bool MockBus::freeze(Service service) { return signalMock(service, SIGSTOP); }

bool MockBus::thaw(Service service) { return signalMock(service, SIGCONT); }

// Stops message delivery for everyone on this bus. The blocking helpers of this class also get no
// answer until thawBus(), and call() gives up after 30 seconds.
bool MockBus::freezeBus()
{
    if (!m_daemon || m_daemon->state() != QProcess::Running) {
        m_error = QStringLiteral("the bus is not running");
        return false;
    }
    return signalChild(*m_daemon, SIGSTOP);
}

bool MockBus::thawBus()
{
    if (!m_daemon || m_daemon->state() != QProcess::Running) {
        m_error = QStringLiteral("the bus is not running");
        return false;
    }
    return signalChild(*m_daemon, SIGCONT);
}

// Replaces the process by a new one with the same template and the parameters stored now. Objects,
// properties, added methods and the call log lived in the old process and are gone. It refuses
// when the mock is not running; startLater() is for that case.
bool MockBus::restart(Service service, int timeoutMs)
{
    std::unique_ptr<QProcess>& p = service == BlueZ ? m_bluez : m_nm;
    const QString name = QLatin1String(service == BlueZ ? BluezName : NetworkManagerName);
    if (!p || p->state() != QProcess::Running) {
        m_error = QStringLiteral("the mock is not running");
        return false;
    }
    // A frozen mock would leave SIGTERM pending, and endProcess() would wait its full ten seconds
    // before killing it.
    thaw(service);
    endProcess(p);
    // The new process must not find the old owner still on the name.
    QDBusConnection conn = connection();
    QElapsedTimer t;
    t.start();
    // The daemon drops the name only when it notices the closed connection, which can be after the
    // process has ended. Without this wait, waitForName() could take the old owner for the new
    // mock.
    while (conn.interface()->isServiceRegistered(name).value()) {
        if (t.elapsed() > timeoutMs) {
            fail(QStringLiteral("%1 stayed on the bus after its mock ended").arg(name));
            return false;
        }
        QThread::msleep(50);
    }
    return startMock(service == BlueZ ? QStringLiteral("bluez5") : QStringLiteral("networkmanager"), name, timeoutMs);
}

// Brings up a service that was left out of start() or has ended since, for tests in which it
// appears while the code under test is already running. If the mock does not come up, the whole
// bus is stopped, as in start().
bool MockBus::startLater(Service service, int timeoutMs)
{
    const std::unique_ptr<QProcess>& p = service == BlueZ ? m_bluez : m_nm;
    if (!m_daemon || (p && p->state() == QProcess::Running)) {
        m_error = QStringLiteral("no bus, or the mock runs already");
        return false;
    }
    return service == BlueZ ? startMock(QStringLiteral("bluez5"), QLatin1String(BluezName), timeoutMs)
                            : startMock(QStringLiteral("networkmanager"), QLatin1String(NetworkManagerName), timeoutMs);
}

// 0 when the bus is not running.
qint64 MockBus::busProcessId() const
{
    return m_daemon && m_daemon->state() == QProcess::Running ? m_daemon->processId() : 0;
}

// Reads the process state from the kernel, because QProcess still reports a stopped child as
// running.
bool MockBus::isFrozen(Service service) const
{
    const std::unique_ptr<QProcess>& p = service == BlueZ ? m_bluez : m_nm;
    if (!p || p->state() != QProcess::Running)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(p->processId()));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (comm) S ...": the state follows the last ')'.
    const QByteArray line = stat.readAll();
    // The command name may itself hold spaces or parentheses, hence the last ')'. In "1234
    // (python3) T 1" it is at index 13, so the state letter is at 15; T means stopped by a signal.
    const int close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "T";
}

// Adds a method that stops the mock's own process from within the call, so the freeze falls
// exactly between the arrival of the call and its reply. `then` is Python code that runs after
// thaw(), and until then the caller waits. The method returns no value, as its output signature is
// empty.
bool MockBus::freezeOnCall(Service service, const QString& path, const QString& interface, const QString& name,
                           const QString& inSignature, const QString& then)
{
    const QString owner = QLatin1String(service == BlueZ ? BluezName : NetworkManagerName);
    return addMethod(owner, path, interface, name, inSignature, QString(),
                     QStringLiteral("__import__('os').kill(__import__('os').getpid(), __import__('signal').SIGSTOP)\n")
                         + then);
}

// Can be called at any stage of a start, and repeatedly, since each part is tested before it is
// taken down. The stored parameters are kept for the next start().
void MockBus::stop()
{
    // A frozen mock would not hear the end it is sent.
    if (m_bluez)
        thaw(BlueZ);
    if (m_nm)
        thaw(NetworkManager);
    if (m_daemon)
        thawBus();
    // With the name cleared, call() and placedReply() return at once instead of using a closed
    // connection.
    if (!m_connName.isEmpty()) {
        QDBusConnection::disconnectFromBus(m_connName);
        m_connName.clear();
    }
    // The mocks end before the daemon, while the bus they are connected to is still there.
    endProcess(m_bluez);
    endProcess(m_nm);
    endProcess(m_daemon);
    if (!m_socket.isEmpty())
        QFile::remove(m_socket);
}

// Returns the first output argument only. A method without output gives an invalid QVariant on
// success too, so callers that need the outcome must look at `ok` or m_error. `ok` may be null; it
// is set to false first, so that each early return counts as a failure.
QVariant MockBus::call(const QString& service, const QString& path, const QString& interface,
                       const QString& method, const QVariantList& args, bool* ok)
{
    if (ok)
        *ok = false;
    if (m_connName.isEmpty()) {
        m_error = QStringLiteral("%1: the mock bus is not running").arg(method);
        return QVariant();
    }
    QDBusMessage msg = QDBusMessage::createMethodCall(service, path, interface, method);
    msg.setArguments(args);
    // QDBus::Block runs no event loop while waiting. A mock method that needs an answer from an
    // object in this thread would therefore stall here, which is why placeCall() works
    // asynchronously.
    const QDBusMessage reply = connection().call(msg, QDBus::Block, 30000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("%1 on %2 %3: %4").arg(method, service, path, reply.errorMessage());
        return QVariant();
    }
    if (ok)
        *ok = true;
    // value(0) yields an invalid QVariant for an empty list, where at(0) would be out of range.
    return reply.arguments().value(0);
}

// Sent to the template's root object, since the new object does not exist yet. A service other
// than BlueZ's is taken to be NetworkManager, whose root is /org/freedesktop.
bool MockBus::addObject(const QString& service, const QString& path, const QString& interface,
                        const QVariantMap& properties, const QList<MockMethod>& methods)
{
    bool ok = false;
    const QString root = service == QLatin1String(BluezName) ? QStringLiteral("/") : QStringLiteral("/org/freedesktop");
    call(service, root, QLatin1String(kMockIface), QStringLiteral("AddObject"),
         {path, interface, properties, QVariant::fromValue(methods)}, &ok);
    return ok;
}

// Sent to the object that gets the method, which must exist, not to the root. `code` is Python
// that runs in the mock with `self` and `args` at hand.
bool MockBus::addMethod(const QString& service, const QString& path, const QString& interface,
                        const QString& name, const QString& inSignature, const QString& outSignature,
                        const QString& code)
{
    bool ok = false;
    call(service, path, QLatin1String(kMockIface), QStringLiteral("AddMethod"),
         {interface, name, inSignature, outSignature, code}, &ok);
    return ok;
}

// Passes several properties of one interface in a single call, whereas setProperty() changes one.
bool MockBus::updateProperties(const QString& service, const QString& path, const QString& interface,
                               const QVariantMap& properties)
{
    bool ok = false;
    call(service, path, QLatin1String(kMockIface), QStringLiteral("UpdateProperties"), {interface, properties}, &ok);
    return ok;
}

bool MockBus::addProperty(const QString& service, const QString& path, const QString& interface,
                          const QString& name, const QVariant& value)
{
    bool ok = false;
    // The QDBusVariant wrapper sends the value as a D-Bus variant. A plain QVariant in the
    // argument list would go out as the type it holds.
    call(service, path, QLatin1String(kMockIface), QStringLiteral("AddProperty"),
         {interface, name, QVariant::fromValue(QDBusVariant(value))}, &ok);
    return ok;
}

// The path travels as an object path here, while addObject() passes it as a plain string; D-Bus
// treats the two as different types.
bool MockBus::removeObject(const QString& service, const QString& path)
{
    bool ok = false;
    const QString root = service == QLatin1String(BluezName) ? QStringLiteral("/") : QStringLiteral("/org/freedesktop");
    call(service, root, QLatin1String(kMockIface), QStringLiteral("RemoveObject"), {QVariant::fromValue(QDBusObjectPath(path))}, &ok);
    return ok;
}

// Uses the standard Properties interface, as an ordinary client would, and not dbusmock's control
// interface.
bool MockBus::setProperty(const QString& service, const QString& path, const QString& interface,
                          const QString& name, const QVariant& value)
{
    bool ok = false;
    call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
         {interface, name, QVariant::fromValue(QDBusVariant(value))}, &ok);
    return ok;
}

bool MockBus::emitSignal(const QString& service, const QString& path, const QString& interface,
                         const QString& name, const QString& signature, const QVariantList& args)
{
    // EmitSignal takes its arguments as "av": a QVariantList marshals so,
    // each element in a variant carrying its own type.
    bool ok = false;
    call(service, path, QLatin1String(kMockIface), QStringLiteral("EmitSignal"),
         {interface, name, signature, QVariant(args)}, &ok);
    return ok;
}

// An empty list means either that nothing was logged or that the query failed; m_error has the
// reason in the second case. Calls come in the order in which the mock returns them.
QList<MockCall> MockBus::getCalls(const QString& service, const QString& path)
{
    QList<MockCall> calls;
    bool ok = false;
    const QVariant v = call(service, path, QLatin1String(kMockIface), QStringLiteral("GetCalls"), {}, &ok);
    if (!ok)
        return calls;
    // Must be const: on a non-const QDBusArgument, beginStructure() would choose the overload that
    // writes. The reply is an array of structures of time, method name and an array of variants,
    // and each begin needs its matching end in that nesting.
    const QDBusArgument arg = v.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        MockCall c;
        arg.beginStructure();
        arg >> c.time >> c.method;
        arg.beginArray();
        while (!arg.atEnd()) {
            QDBusVariant dv;
            arg >> dv;
            c.args << dv.variant();
        }
        arg.endArray();
        arg.endStructure();
        calls << c;
    }
    arg.endArray();
    return calls;
}

// Compares the method name only, so methods of the same name on different interfaces of the object
// are not told apart. The order is kept.
QList<MockCall> MockBus::getCalls(const QString& service, const QString& path, const QString& method)
{
    QList<MockCall> all = getCalls(service, path);
    QList<MockCall> some;
    for (const MockCall& c : all) {
        if (c.method == method)
            some << c;
    }
    return some;
}

namespace {

const char kCallerIface[] = "org.freedesktop.DBus.Mock.Caller";

// Runs in the mock (python-dbusmock's method code: `self`, `args`). The
// arguments arrive as variants; re-making each value drops its variant level
// so the signature given marshals it. Answers are kept on the object by id.
const char kPlaceCallCode[] = R"py(
replies = self.__dict__.setdefault('placed_replies', {})
key = int(args[0])
replies.pop(key, None)
def answered(*values, _key=key, _replies=replies):
    _replies[_key] = ('', '', list(values))
def refused(e, _key=key, _replies=replies):
    _replies[_key] = (e.get_dbus_name() or '', e.get_dbus_message() or '', [])
self.connection.call_async(str(args[1]), str(args[2]), str(args[3]), str(args[4]), str(args[5]),
                           [type(a)(a) for a in args[6]], answered, refused, timeout=int(args[7]) / 1000.0)
)py";

// dbusmock returns what the code assigns to `ret`. The first value tells whether an answer is
// there; an error answer has its name and message next and no values. The array signature is
// spelled out because dbus-python cannot infer a type from an empty list. The entry stays stored,
// so the same id can be asked for repeatedly.
const char kPlacedReplyCode[] = R"py(
r = self.__dict__.get('placed_replies', {}).get(int(args[0]))
if r is None:
    ret = (False, '', '', dbus.Array([], signature='v'))
else:
    ret = (True, r[0], r[1], dbus.Array(r[2], signature='v'))
)py";

QString mockRoot(const QString& service)
{
    return service == QLatin1String(MockBus::BluezName) ? QStringLiteral("/") : QStringLiteral("/org/freedesktop");
}

} // namespace

// Makes the mock call a method at `destination`, so the call comes from the service's own
// connection. It returns as soon as the mock has sent the call, leaving this thread free to run
// the event loop and answer it. The result is an id for placedReply(), or 0 on failure.
// `timeoutMs` limits the wait inside the mock, which divides it by 1000: 2500 becomes 2.5 seconds.
int MockBus::placeCall(const QString& service, const QString& destination, const QString& path,
                       const QString& interface, const QString& method, const QString& signature,
                       const QVariantList& args, int timeoutMs)
{
    // Added each time: a reset of the mock drops added methods.
    const QString root = mockRoot(service);
    // The input signature names eight arguments: the id (u), five strings from the destination to
    // the signature (sssss), the arguments as variants (av) and the timeout (i). The list sent
    // below must keep this order.
    if (!addMethod(service, root, QLatin1String(kCallerIface), QStringLiteral("PlaceCall"), QStringLiteral("usssssavi"),
                   QString(), QLatin1String(kPlaceCallCode))
        || !addMethod(service, root, QLatin1String(kCallerIface), QStringLiteral("PlacedReply"), QStringLiteral("u"),
                      QStringLiteral("bssav"), QLatin1String(kPlacedReplyCode)))
        return 0;
    // Incremented before use, and also used up by a call that then fails, so a late answer cannot
    // be mistaken for that of a later call.
    const int id = ++m_placedCalls;
    bool ok = false;
    call(service, root, QLatin1String(kCallerIface), QStringLiteral("PlaceCall"),
         {uint(id), destination, path, interface, method, signature, QVariant(args), timeoutMs}, &ok);
    return ok ? id : 0;
}

// Asks once, without waiting for the answer. It does not use call(), which would drop three of the
// four output values. A default PlacedReply comes back for an invalid id, a stopped bus or a
// failed query; only the last sets m_error.
PlacedReply MockBus::placedReply(const QString& service, int id)
{
    PlacedReply r;
    if (m_connName.isEmpty() || id <= 0)
        return r;
    QDBusMessage msg =
        QDBusMessage::createMethodCall(service, mockRoot(service), QLatin1String(kCallerIface), QStringLiteral("PlacedReply"));
    msg.setArguments({uint(id)});
    const QDBusMessage reply = connection().call(msg, QDBus::Block, 30000);
    // The size check also protects the fixed indexes 0 to 3 below.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 4) {
        m_error = QStringLiteral("PlacedReply: %1").arg(reply.errorMessage());
        return r;
    }
    const QVariantList a = reply.arguments();
    r.done = a[0].toBool();
    r.errorName = a[1].toString();
    r.errorMessage = a[2].toString();
    QVariantList values;
    // The array of variants may arrive still marshalled or as a finished list, whose elements may
    // be wrapped in QDBusVariant. Both ways end in plain values.
    if (a[3].canConvert<QDBusArgument>()) {
        const QDBusArgument arg = a[3].value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            QDBusVariant dv;
            arg >> dv;
            values << dv.variant();
        }
        arg.endArray();
    } else {
        for (const QVariant& v : a[3].toList())
            values << (v.canConvert<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v);
    }
    r.values = values;
    return r;
}

// waitFor() processes events between the polls, which lets an object in this thread answer the
// placed call. On timeout the last poll is returned, with `done` false. The limit is stretched by
// scaledMs(), unlike the other timeouts of this class.
PlacedReply MockBus::waitForPlacedReply(const QString& service, int id, int timeoutMs)
{
    PlacedReply r;
    waitFor(
        [&] {
            r = placedReply(service, id);
            return r.done;
        },
        timeoutMs);
    return r;
}

// Goes to the template's root object and so concerns the whole mock, not a single object.
bool MockBus::reset(const QString& service)
{
    bool ok = false;
    const QString root = service == QLatin1String(BluezName) ? QStringLiteral("/") : QStringLiteral("/org/freedesktop");
    call(service, root, QLatin1String(kMockIface), QStringLiteral("Reset"), {}, &ok);
    return ok;
}

// The log is kept per object, so this clears only the one at `path`.
bool MockBus::clearCalls(const QString& service, const QString& path)
{
    bool ok = false;
    call(service, path, QLatin1String(kMockIface), QStringLiteral("ClearCalls"), {}, &ok);
    return ok;
}

// Returns the object path of the new adapter. An empty string can also mean that the adapter
// exists but the filter or the clearing of its log failed.
QString MockBus::addAdapter(const QString& deviceName, const QString& systemName)
{
    const QString path = call(QLatin1String(BluezName), QStringLiteral("/"), QStringLiteral("org.bluez.Mock"),
                              QStringLiteral("AddAdapter"), {deviceName, systemName})
                             .toString();
    if (path.isEmpty())
        return path;
    // The template's StartDiscovery reads a "DiscoveryFilter" property that
    // only SetDiscoveryFilter creates: an empty filter makes it usable. The
    // call is then cleared from the log, so tests see only their own.
    bool ok = false;
    call(QLatin1String(BluezName), path, QStringLiteral("org.bluez.Adapter1"), QStringLiteral("SetDiscoveryFilter"),
         {QVariantMap()}, &ok);
    if (!ok || !clearCalls(QLatin1String(BluezName), path))
        return QString();
    return path;
}

// `adapter` is the device name given to addAdapter(), such as hci0, not the object path it
// returned. The result is the device's object path, empty on failure.
QString MockBus::addDevice(const QString& adapter, const QString& address, const QString& alias)
{
    return call(QLatin1String(BluezName), QStringLiteral("/"), QStringLiteral("org.bluez.Mock"),
                QStringLiteral("AddDevice"), {adapter, address, alias}).toString();
}

// The third argument is fixed, so all devices paired through this helper get the same value.
bool MockBus::pairDevice(const QString& adapter, const QString& address)
{
    bool ok = false;
    call(QLatin1String(BluezName), QStringLiteral("/"), QStringLiteral("org.bluez.Mock"), QStringLiteral("PairDevice"),
         {adapter, address, 5898764}, &ok);
    return ok;
}

// Acts on the mock's side only: it changes the state the mock reports, as if the device had
// connected by itself. An error reply from the template gives false, with its text in m_error.
bool MockBus::connectDevice(const QString& adapter, const QString& address)
{
    bool ok = false;
    call(QLatin1String(BluezName), QStringLiteral("/"), QStringLiteral("org.bluez.Mock"),
         QStringLiteral("ConnectDevice"), {adapter, address}, &ok);
    return ok;
}

bool MockBus::disconnectDevice(const QString& adapter, const QString& address)
{
    bool ok = false;
    call(QLatin1String(BluezName), QStringLiteral("/"), QStringLiteral("org.bluez.Mock"),
         QStringLiteral("DisconnectDevice"), {adapter, address}, &ok);
    return ok;
}

// Takes the device name as well, not the object path.
bool MockBus::removeAdapter(const QString& deviceName)
{
    bool ok = false;
    call(QLatin1String(BluezName), QStringLiteral("/"), QStringLiteral("org.bluez.Mock"),
         QStringLiteral("RemoveAdapter"), {deviceName}, &ok);
    return ok;
}

// Shared by the two device kinds, whose template methods take the same arguments. The state is
// sent as a signed integer; D-Bus keeps signed and unsigned apart and does not convert between
// them.
QString MockBus::addNetworkDevice(const QString& method, const QString& deviceName, const QString& interfaceName,
                                  uint state)
{
    return call(QLatin1String(NetworkManagerName), QStringLiteral("/org/freedesktop"), QLatin1String(kMockIface),
                method, {deviceName, interfaceName, static_cast<int>(state)})
        .toString();
}

QString MockBus::addWiFiDevice(const QString& deviceName, const QString& interfaceName, uint state)
{
    return addNetworkDevice(QStringLiteral("AddWiFiDevice"), deviceName, interfaceName, state);
}

QString MockBus::addEthernetDevice(const QString& deviceName, const QString& interfaceName, uint state)
{
    return addNetworkDevice(QStringLiteral("AddEthernetDevice"), deviceName, interfaceName, state);
}


// fromValue() keeps the strength a D-Bus byte: a bare uchar would be promoted to int on its way
// into the QVariant and be sent as a 32-bit integer.
QString MockBus::addAccessPoint(const QString& devicePath, const QString& apName, const QString& ssid,
                                const QString& hwAddress, uint mode, uint frequency, uint rate, uchar strength,
                                uint security)
{
    return call(QLatin1String(NetworkManagerName), QStringLiteral("/org/freedesktop"), QLatin1String(kMockIface),
                QStringLiteral("AddAccessPoint"),
                {devicePath, apName, ssid, hwAddress, mode, frequency, rate, QVariant::fromValue(strength), security})
        .toString();
}

// Returns the path of the stored connection, which addActiveConnection() can take as its
// `connectionPath`.
QString MockBus::addWiFiConnection(const QString& devicePath, const QString& connectionName, const QString& ssid,
                                   const QString& keyMgmt)
{
    return call(QLatin1String(NetworkManagerName), QStringLiteral("/org/freedesktop"), QLatin1String(kMockIface),
                QStringLiteral("AddWiFiConnection"), {devicePath, connectionName, ssid, keyMgmt})
        .toString();
}

QString MockBus::addActiveConnection(const QStringList& devices, const QString& connectionPath,
                                     const QString& specificObject, const QString& name, uint state)
{
    return call(QLatin1String(NetworkManagerName), QStringLiteral("/org/freedesktop"), QLatin1String(kMockIface),
                QStringLiteral("AddActiveConnection"), {devices, connectionPath, specificObject, name, state})
        .toString();
}

// Goes through the template's own SetProperty on the root object, with the target path as an
// argument, whereas setProperty() addresses the target itself through the standard interface.
bool MockBus::setNetworkManagerProperty(const QString& path, const QString& interface, const QString& name,
                                        const QVariant& value)
{
    bool ok = false;
    call(QLatin1String(NetworkManagerName), QStringLiteral("/org/freedesktop"), QLatin1String(kMockIface),
         QStringLiteral("SetProperty"), {path, interface, name, QVariant::fromValue(QDBusVariant(value))}, &ok);
    return ok;
}

namespace {
const char kWirelessIface[] = "org.freedesktop.NetworkManager.Device.Wireless";
}

// Creates the property that setActiveAccessPoint() later changes, so it has to come first. The
// path "/" is NetworkManager's way of saying that there is no access point.
bool MockBus::addActiveAccessPoint(const QString& devicePath)
{
    return addProperty(QLatin1String(NetworkManagerName), devicePath, QLatin1String(kWirelessIface),
                       QStringLiteral("ActiveAccessPoint"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))));
}

bool MockBus::setActiveAccessPoint(const QString& devicePath, const QString& accessPointPath)
{
    // The value must remain an object path; sent as a string, it would give the property another
    // D-Bus type.
    return setNetworkManagerProperty(devicePath, QLatin1String(kWirelessIface), QStringLiteral("ActiveAccessPoint"),
                                     QVariant::fromValue(QDBusObjectPath(accessPointPath)));
}

// Accepts a map that is already decoded as well as one still marshalled in a QDBusArgument, as
// nested maps arrive from QtDBus. Other values give an empty map, which cannot be told from a map
// that really is empty.
QVariantMap MockBus::toMap(const QVariant& v)
{
    if (v.canConvert<QVariantMap>() && v.userType() != qMetaTypeId<QDBusArgument>())
        return v.toMap();
    QVariantMap m;
    if (v.userType() == qMetaTypeId<QDBusArgument>())
        v.value<QDBusArgument>() >> m;
    return m;
}

} // namespace krtest
