#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrlQuery>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

// One request as it arrived on the wire.
struct RecordedRequest
{
    QByteArray method;
    QByteArray target;     // request target as sent: raw path + "?" + raw query
    QByteArray version;    // "HTTP/1.1", "HTTP/1.0"
    QByteArray path;       // raw path, percent-escapes and double slashes kept
    QByteArray query;      // raw query without "?", empty when none
    bool hasQuery = false;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int connection = 0;    // which TCP connection carried it
    int sequence = 0;      // arrival order over the server's life, from 0

    [[nodiscard]] std::optional<QByteArray> header(const QByteArray &name) const;
    [[nodiscard]] bool hasHeader(const QByteArray &name) const { return header(name).has_value(); }
    // Query pairs with their values percent-decoded ("+" stays "+").
    [[nodiscard]] QMap<QString, QString> queryItems() const;
    [[nodiscard]] QJsonObject jsonBody() const;
    [[nodiscard]] bool bodyIsJsonObject() const;
};

// What the server sends back for one request.
struct ScriptedAnswer
{
    // How the end of the body is told: by its announced length, as chunks
    // ("Transfer-Encoding: chunked"), or by closing the connection after it.
    enum class Framing { Length, Chunked, UntilClose };
    // Where the connection is reset (RST, not an orderly close) instead of
    // ending the answer.
    enum class Reset { None, AfterHead, MidBody };

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;              // wait this long before answering (or dropping)
    bool dropConnection = false;  // reset the connection instead of answering
    bool hangUp = false;          // close the connection in order instead of answering
    bool neverAnswer = false;     // keep the connection open and silent
    bool closeMidBody = false;    // send the head and half the body, then close
    bool stallMidBody = false;    // send the head and half the body, then nothing more on it
    Reset reset = Reset::None;    // send the head (and half the body), then reset the connection
    int bodyParts = 1;            // send the body in this many parts...
    int partIntervalMs = 0;       // ...one every this long, the first with the head
    Framing framing = Framing::Length;
    bool held = false;            // kept back until the test releases it
    QList<int> interimStatuses;   // interim heads (1xx) that go first, in turn
    int interimLeadMs = 0;        // how long before the rest they go, on their own (0: in the same write)
    QByteArray statusLine;        // sent as is for the final status line, when set
    QByteArray rawTail;           // after the body, sent as is (see thenRaw())...
    QByteArray floodPiece;        // ...then this, again and again (see flooded())
    int floodPiecesPerWrite = 1;
    qint64 floodPieces = -1;      // -1: without end
    QByteArray floodEnding;       // after the last piece, as is
    bool floodInHead = false;     // the pieces go right after the status line (see headFlooded())

    [[nodiscard]] static ScriptedAnswer json(int status, const QJsonDocument &document);
    [[nodiscard]] static ScriptedAnswer json(int status, const QJsonObject &object) { return json(status, QJsonDocument(object)); }
    [[nodiscard]] static ScriptedAnswer json(int status, const QByteArray &rawJson);
    [[nodiscard]] static ScriptedAnswer raw(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
    [[nodiscard]] static ScriptedAnswer empty(int status);
    [[nodiscard]] static ScriptedAnswer drop();
    // What a server does when a kept-alive connection times out just as a
    // request comes in: reads it, then closes without a word (FIN, not RST).
    [[nodiscard]] static ScriptedAnswer hangUpWithoutAnswer();
    [[nodiscard]] static ScriptedAnswer silence();
    // The same answer, no sooner than that many milliseconds after the
    // request came.
    [[nodiscard]] ScriptedAnswer after(int milliseconds) const;
    // The same answer, kept back until the test lets it go (release()): what
    // must happen while a request is out is then seen however slow the
    // machine, not within a time.
    [[nodiscard]] ScriptedAnswer heldBack() const;
    // The same answer, announced in full but closed half-way through its body.
    [[nodiscard]] ScriptedAnswer cutShort() const;
    // The same answer, announced in full, its body stopping half-way while
    // the connection stays open (a server that hangs, a network gone):
    // nothing more comes on that connection until the client drops it.
    [[nodiscard]] ScriptedAnswer stalled() const;
    // The same answer, announced in full, the connection reset once its
    // head has gone out, or half its body: the client has had part of the
    // answer, then the connection fails under it (a network that drops, a
    // server that crashes).
    [[nodiscard]] ScriptedAnswer resetAfterHead() const;
    [[nodiscard]] ScriptedAnswer resetMidBody() const;
    // The same answer, announced in full, its body sent in parts of about
    // equal size: the first with the head, each next one intervalMs later
    // (a slow server).
    [[nodiscard]] ScriptedAnswer inParts(int parts, int intervalMs) const;
    // The same answer with no length announced: its body in chunks, or
    // ended by closing the connection; sent with the head in one write
    // unless inParts() says otherwise.
    [[nodiscard]] ScriptedAnswer chunked() const;
    // The same answer after an interim head of that status (103 Early
    // Hints, with a Link), times over, in the same write and after those
    // it already has: only the final head answers. Sent to any client, one
    // of HTTP/1.0 included, as some servers do.
    [[nodiscard]] ScriptedAnswer afterInterim(int status, int times = 1) const;
    // The same answer with its interim heads sent on their own as soon as
    // the request came, and the rest milliseconds later (or after its delay,
    // when that is longer): a server that hints while it makes the answer.
    [[nodiscard]] ScriptedAnswer hintedAhead(int milliseconds) const;
    // The same answer under that final status line, as it is (no CRLF).
    [[nodiscard]] ScriptedAnswer underStatusLine(const QByteArray &line) const;
    [[nodiscard]] ScriptedAnswer untilClose() const;
    // The same answer, its body framed as it says but its end never told
    // (no last chunk), then bytes as they are, on the wire past any
    // framing; then the connection closes, unless flooded() goes on. Sent
    // by a thread of the server's own, as flooded() is; not over TLS.
    [[nodiscard]] ScriptedAnswer thenRaw(const QByteArray &bytes) const;
    // The same answer, its end never told, then (past thenRaw()'s bytes)
    // piece after piece as they are, piecesPerWrite of them in each write,
    // pieces in all (-1: for as long as the client takes them), then
    // ending as it is: a server that floods. Written by a thread of the
    // server's own, each write sent at once (no Nagle) as fast as the
    // client reads, whatever the test's event loop does; not through the
    // link's rate. The connection closes once the ending went, or once the
    // client has closed it.
    [[nodiscard]] ScriptedAnswer flooded(const QByteArray &piece, int piecesPerWrite, qint64 pieces = -1,
                                         const QByteArray &ending = {}) const;
    // The same, the pieces sent right after the final status line, as lines
    // of its head (its fields and the rest never go): a head that floods.
    [[nodiscard]] ScriptedAnswer headFlooded(const QByteArray &piece, int piecesPerWrite, qint64 pieces = -1) const;
};

// An HTTP/1.1 server on 127.0.0.1 at a random port for tests. It keeps
// connections alive unless a request says "Connection: close", records every
// request and answers from a per-test script of routes (method + raw path);
// a route may answer a limited number of times, after which later routes for
// the same request apply. An answer may come after a while (never sooner) or
// be held back until the test releases it. A request no route takes is
// answered 599, recorded as unexpected and reported with qCritical; check
// unexpectedRequests() in cleanup() (LOOPBACK_VERIFY_NO_UNEXPECTED) so the
// test fails loudly. Runs on the test's own event loop: nothing is answered
// while the test does not run it.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    using Responder = std::function<ScriptedAnswer(const RecordedRequest &)>;
    static constexpr int Unlimited = -1;

    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;
    Q_DISABLE_COPY_MOVE(LoopbackHttpServer)

    // Starts listening on 127.0.0.1 at a free port; true when listening.
    [[nodiscard]] bool listen();
    // On address instead (QHostAddress::AnyIPv4: every address of the
    // machine, loopback included), for a test that must reach it by
    // another name than loopback; baseUrl() still names 127.0.0.1.
    [[nodiscard]] bool listen(const QHostAddress &address);
    [[nodiscard]] quint16 port() const;
    // "http://127.0.0.1:<port>/", or https once encrypted
    [[nodiscard]] QString baseUrl() const;
    // Serves over TLS with configuration's certificate and key (see
    // LoopbackTls.h) instead; before listen().
    void encryptWith(const QSslConfiguration &configuration);

    void on(const QByteArray &method, const QByteArray &path, const ScriptedAnswer &answer, int times = Unlimited);
    void on(const QByteArray &method, const QByteArray &path, Responder responder, int times = Unlimited);
    // Takes every path that starts with pathPrefix (a folder of files, such
    // as map tiles); the responder sees the whole path.
    void onPathsUnder(const QByteArray &method, const QByteArray &pathPrefix, Responder responder);
    // Drops routes, records and unexpected requests, and closes open connections.
    void reset();
    // Stops listening and closes open connections: a client's connection is
    // refused until listenAgain() takes the same port again.
    void refuseConnections();
    [[nodiscard]] bool listenAgain();
    // From now on every answer's bytes go out through one link of
    // bytesPerSecond that all connections share, in small writes taken by
    // turns every 10 ms, as a slow network hands them over (0: as fast as
    // they go). An answer's end (a close included) waits for its bytes.
    void setLinkRate(int bytesPerSecond);

    [[nodiscard]] const QList<RecordedRequest> &requests() const { return m_requests; }
    [[nodiscard]] QList<RecordedRequest> requests(const QByteArray &method, const QByteArray &path) const;
    [[nodiscard]] int requestCount() const { return static_cast<int>(m_requests.size()); }
    // The connections open now (as RecordedRequest::connection names them),
    // a client's kept-alive ones included, in the order they came.
    [[nodiscard]] QList<int> openConnections() const;
    // Waits (running the event loop) until at least count requests arrived.
    [[nodiscard]] bool waitForRequests(int count, int timeoutMs = 5000);
    // Answers held back so far (heldBack()), for method and path or all of
    // them; release() lets them go in the order their requests came (those
    // whose client is still there are sent) and says how many there were.
    [[nodiscard]] int heldBackCount(const QByteArray &method = {}, const QByteArray &path = {}) const;
    int release(const QByteArray &method = {}, const QByteArray &path = {});
    [[nodiscard]] const QStringList &unexpectedRequests() const { return m_unexpected; }

signals:
    void requestReceived(const RecordedRequest &request);

private:
    struct Route
    {
        QByteArray method;
        QByteArray path;
        Responder responder;
        int remaining = Unlimited;
        bool prefix = false;
    };
    struct Connection
    {
        int id = 0;
        QByteArray buffer;
        bool busy = false;  // an answer is pending; later bytes wait
        bool closeAfterAnswer = false;  // the pending request said "Connection: close"
        QByteArray unsent;  // waiting for the link
        std::optional<bool> finishWhenSent;  // the answer's end, closing or not, once unsent is out
        bool resetWhenSent = false;  // or a reset, once unsent is out
    };
    // The writer of an answer's raw tail and flood, on a descriptor of its
    // own for the connection (the socket's, duplicated), which it closes as
    // it ends.
    struct Flood
    {
        std::thread writer;
        std::atomic<bool> stop{false};
    };
    struct HeldAnswer
    {
        QPointer<QTcpSocket> socket;
        QByteArray method;
        QByteArray path;
        ScriptedAnswer answer;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void processBuffer(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const RecordedRequest &request);
    // Writes the answer, after its delay if it has one.
    void send(QTcpSocket *socket, const ScriptedAnswer &answer);
    void write(QTcpSocket *socket, const ScriptedAnswer &answer);
    // The rest of an answer sent in parts, from part on; then as write()
    // ends an answer.
    void writeParts(QTcpSocket *socket, const QByteArray &body, int parts, int part, int intervalMs, bool close);
    void finishAnswer(QTcpSocket *socket, bool close);
    // Resets the connection once what was written of the answer is out.
    void resetOnceSent(QTcpSocket *socket);
    // Writes bytes at once, or through the link when it has a rate.
    void put(QTcpSocket *socket, const QByteArray &bytes);
    // Hands the link's share of the last moments to the connections by turns.
    void pace();
    [[nodiscard]] bool closeAfterAnswer(QTcpSocket *socket) const;
    // Hands the connection to a writer of its own for the rest of the
    // answer: what precedes it, its raw tail and its flood.
    void flood(QTcpSocket *socket, const QByteArray &head, const ScriptedAnswer &answer);
    // Stops every such writer and waits for it.
    void stopFloods();

    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;  // kept while connections are refused
    QHostAddress m_address{QHostAddress::LocalHost};
    bool m_encrypted = false;
    QList<Route> m_routes;
    QList<RecordedRequest> m_requests;
    QStringList m_unexpected;
    QHash<QTcpSocket *, Connection> m_connections;
    QList<HeldAnswer> m_held;
    int m_nextConnection = 1;
    int m_linkRate = 0;
    QTimer *m_link = nullptr;
    QElapsedTimer m_linkClock;
    double m_linkCredit = 0;
    int m_linkTurn = 0;
    std::vector<std::unique_ptr<Flood>> m_floods;
};

#define LOOPBACK_VERIFY_NO_UNEXPECTED(server) \
    QVERIFY2((server).unexpectedRequests().isEmpty(), qPrintable((server).unexpectedRequests().join(u'\n')))
