// The control server against client sockets on 127.0.0.1: discovery answers
// that name the asking client, the byte-exact login response to any login,
// the token request logged and unanswered, silence for everything else, and
// a log that never shows the password.
#include "udppeer.h"
#include "vradioudp.h"

using namespace udptest;

namespace {

// The server answers this and nothing else carries it: it ends a batch.
QByteArray sentinel()
{
    // The identifier 0x5E5E5E5E is used by no data row as its own, so a reply that carries it back
    // can only belong to a sentinel.
    return ctl(3, 0, 0x5E5E5E5E, 0);
}

bool isSentinelReply(const QByteArray& d)
{
    // Both the type and the echoed identifier must match. The "are you there" row is also answered
    // with type 4, but carries 0x11223344 at offset 12, so it stays in the batch as a result.
    return d.size() == 16 && get16(d, 4) == 4 && get32(d, 12) == 0x5E5E5E5E;
}

// Text longer than 16 bytes is cut and shorter text keeps its zero padding, so a full field has no
// terminator. Bytes 8 to 11 stay zero: the request names no sender identifier.
QByteArray loginRequest(const QByteArray& user, const QByteArray& password, const QByteArray& host,
                        quint32 token)
{
    QByteArray p(128, '\0');
    put32(p, 0, 128);
    put32(p, 28, token);
    // As many bytes are removed as are inserted, which keeps the array at 128 bytes and the later
    // offsets valid.
    p.replace(64, qMin(16, user.size()), user.left(16));
    p.replace(80, qMin(16, password.size()), password.left(16));
    p.replace(96, qMin(16, host.size()), host.left(16));
    // Something in the bytes a login answer must not echo.
    for (int i = 112; i < 128; ++i)
        p[i] = char(0xA0 + i - 112);
    return p;
}

// Builds the whole datagram, zeros included, so that comparing against it also catches a stray
// byte copied from the request.
QByteArray expectedLoginResponse(quint32 ownId, quint32 remoteId)
{
    QByteArray p(96, '\0');
    put32(p, 0, 96);
    put32(p, 8, ownId);
    put32(p, 12, remoteId);
    p[20] = char(0x50);
    p[21] = char(0x02);
    p[26] = char(0x23);
    p[27] = char(0x69);
    p[28] = char(0xE2);
    p[29] = char(0x19);
    p[30] = char(0x3C);
    p[31] = char(0x5A);
    p[64] = 'F';
    p[65] = 'T';
    p[66] = 'T';
    p[67] = 'H';
    return p;
}

} // namespace

// One server and one client socket serve the test functions, and the server remembers the last
// remote identifier between them. A test that depends on that identifier must first set it with a
// control packet.
class TestVRadioUdp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before each data row too, not just once per function.
    void init() { LogCapture::clear(); }
    void answers_data();
    void answers();
    void answersGoToTheSender();
    void loginLogKeepsPasswordOut();
    void initLogsAddresses();

private:
    VRadioUdp* m_server = nullptr;
    Peer m_client;
};

void TestVRadioUdp::initTestCase()
{
    LogCapture::install();
    m_server = new VRadioUdp(this);
    // Port 0 lets the system pick a free port, so the client's target can be set only after this
    // call.
    m_server->init(0, QHostAddress::LocalHost);
    QVERIFY(m_server->localPort() != 0);
    QCOMPARE(m_server->ownIdentifier() & 0xFFFFu, quint32(m_server->localPort()));
    QVERIFY(m_client.bind());
    m_client.target = m_server->localPort();
}

void TestVRadioUdp::initLogsAddresses()
{
    // A second server is needed because init() has already cleared what the shared one logged at
    // start.
    VRadioUdp other;
    other.init(0, QHostAddress::LocalHost);
    QVERIFY(!LogCapture::find(QStringLiteral("IP Address Num :")).isEmpty());
    QVERIFY(!LogCapture::find(QStringLiteral("IP Address List:")).isEmpty());
    QCOMPARE(LogCapture::find(QStringLiteral("IP Address Num :")).section(QLatin1Char(':'), 0, 0),
             QStringLiteral("default"));
}

void TestVRadioUdp::answers_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");   // empty: no answer
    QTest::addColumn<quint32>("remote");   // the receiver identifier of the answer
    QTest::addColumn<QString>("logged");

    // The identifiers in the expected packet are left at 0 here; answers() fills them in, since
    // the server's own is known only at run time.
    QTest::newRow("are you there") << ctl(3, 0x1234, 0x11223344, 0) << ctl(4, 0, 0, 0) << 0x11223344u << QString();
    QTest::newRow("are you ready") << ctl(6, 9, 0x55667788, 7) << ctl(6, 0, 0, 0) << 0x55667788u << QString();
    // The word "login" is a marker that makes answers() build the full response. The remote
    // identifier is the sentinel's, because the request brings none.
    QTest::newRow("login") << loginRequest("admin", "pw", "host", 0xDEADBEEF) << QByteArray("login")
                           << 0x5E5E5E5Eu << QStringLiteral("Token   : DEADBEEF");
    // Even the length field is zero here, yet an answer is expected: 128 bytes are enough to make
    // a login.
    QTest::newRow("login of zeros") << QByteArray(128, '\0') << QByteArray("login") << 0x5E5E5E5Eu
                                    << QStringLiteral("**** Login Request ****");
    QByteArray token(64, '\0');
    // The low byte comes first, so CD AB is logged as ABCD.
    token[32] = char(0xCD);
    token[33] = char(0xAB);
    QTest::newRow("token request") << token << QByteArray() << 0u << QStringLiteral("authstartid: ABCD");
    QTest::newRow("control type 0") << ctl(0, 1, 1, 1) << QByteArray() << 0u << QString();
    QTest::newRow("control type 7") << ctl(7, 1, 1, 1) << QByteArray() << 0u << QString();
    QTest::newRow("15 bytes") << ctl(3, 0, 1, 0).left(15) << QByteArray() << 0u << QString();
    QTest::newRow("17 bytes") << ctl(3, 0, 1, 0) + 'x' << QByteArray() << 0u << QString();
    QTest::newRow("127 bytes") << QByteArray(127, '\x01') << QByteArray() << 0u << QString();
    QTest::newRow("144 bytes") << QByteArray(144, '\x01') << QByteArray() << 0u << QString();
    QTest::newRow("empty") << QByteArray("") << QByteArray() << 0u << QString();
}

// Sends the input between two sentinels and collects what arrives before the second one's reply.
// Silence is thus proved by an empty list rather than by waiting for a timeout.
void TestVRadioUdp::answers()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QFETCH(quint32, remote);
    QFETCH(QString, logged);

    // Each case starts from the sentinel's identifier as the remote one.
    m_client.drain();
    m_client.send(sentinel());
    bool ok = false;
    m_client.receiveUntil(isSentinelReply, &ok);
    QVERIFY(ok);
    LogCapture::clear();

    m_client.send(in);
    m_client.send(sentinel());
    const QList<QByteArray> got = m_client.receiveUntil(isSentinelReply, &ok);
    QVERIFY2(ok, "the server stopped answering");

    const quint32 own = m_server->ownIdentifier();
    QList<QByteArray> expected;
    if (out == "login") {
        expected << expectedLoginResponse(own, remote);
    } else if (!out.isEmpty()) {
        put32(out, 8, own);
        put32(out, 12, remote);
        expected << out;
    }
    // Comparing whole lists also fails on a duplicate or additional answer.
    QCOMPARE(got, expected);
    if (!logged.isEmpty())
        QVERIFY2(!LogCapture::find(logged).isEmpty(), qPrintable(LogCapture::texts().join('\n')));
    if (in.size() != 128)
        QCOMPARE(LogCapture::count(QStringLiteral("Login Request")), 0);
}

// The remote identifier is shared by all clients while the address is taken per datagram: the
// second peer sets 0x0BADF00D, and the first then gets a login response carrying it at its own
// socket.
void TestVRadioUdp::answersGoToTheSender()
{
    Peer second;
    QVERIFY(second.bind());
    second.target = m_server->localPort();
    m_client.drain();
    second.send(ctl(3, 0, 0x0BADF00D, 0));
    QCOMPARE(second.receive(), ctl(4, 0, m_server->ownIdentifier(), 0x0BADF00D));
    m_client.send(loginRequest("u", "p", "h", 1));
    QCOMPARE(m_client.receive(), expectedLoginResponse(m_server->ownIdentifier(), 0x0BADF00D));
    QVERIFY(!second.socket.hasPendingDatagrams());
}

void TestVRadioUdp::loginLogKeepsPasswordOut()
{
    m_client.drain();
    // A host name that fills its field and is followed by more text, with
    // control characters in it.
    m_client.send(loginRequest("admin", "s3cret!", QByteArray("my\x01pc\nABCDEFGHIJKLMNOP"), 0x01020304));
    QVERIFY(!m_client.receive().isNull());

    // The host name has 22 bytes, of which 16 fit: six up to the newline, then A to J. Control
    // characters appear as escapes, so a name cannot break the log line.
    QCOMPARE(LogCapture::find(QStringLiteral("HostName:")),
             QStringLiteral("default: HostName: my\\x01pc\\x0AABCDEFGHIJ"));
    QCOMPARE(LogCapture::find(QStringLiteral("UserName:")),
             QStringLiteral("default: UserName: 61 64 6D 69 6E 00 00 00 00 00 00 00 00 00 00 00 "));
    QCOMPARE(LogCapture::find(QStringLiteral("Password:")), QStringLiteral("default: Password: (7 bytes)"));
    QCOMPARE(LogCapture::find(QStringLiteral("Token   :")), QStringLiteral("default: Token   : 01020304"));
    const QString all = LogCapture::texts().join('\n');
    QVERIFY(!all.contains(QLatin1String("s3cret")));
    QVERIFY(!all.contains(QLatin1String("73 33 63 72 65 74")));
    // The password is sought as text, as spaced hex like the user name's line, and as unspaced
    // hex.
    QVERIFY(!all.contains(QLatin1String("733363726574"), Qt::CaseInsensitive));
}

KR_TEST_MAIN_CORE(TestVRadioUdp)
#include "tst_vradioudp.moc"
