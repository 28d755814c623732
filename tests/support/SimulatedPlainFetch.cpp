/*
 * Simulates plain HTTP tile fetches over a TcpLinkModel so the result can be compared with
 * measured runs. Answers are spread over lanes by turns. Each lane opens up to six connections,
 * and each connection asks for its lane's next queued answer once the current one ends. The
 * Listener callbacks turn the model's deliveries into head, body and end times in a LinkTrace,
 * which fetchPlainlyOverModel() fills with the link's settings and counts.
 */
#include "SimulatedPlainFetch.h"

#include <deque>
#include <map>

namespace {

// About what Qt's request for a tile and a loopback server's head take.
constexpr qint64 requestBytes = 250;
constexpr qint64 headBytes = 150;
// This limit is per lane, so at most lanes × 6 connections are open at once.
constexpr int connectionsPerLane = 6;

class PlainClient : public TcpLinkModel::Listener
{
public:
    PlainClient(const TcpLinkModel::Settings &settings, const QList<qint64> &sizes, int lanes)
        : m_link(settings, *this)
        , m_sizes(sizes)
        , m_lanes(lanes)
    {
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            AnswerTrace answer;
            answer.path = QStringLiteral("/%1").arg(i);
            answer.bytes = sizes.at(i);
            // Answer i goes to lane i % lanes. With 10 sizes and 3 lanes, lane 0 queues 0, 3, 6
            // and 9, and every answer counts as asked at 0 ms.
            answer.lane = int(i % lanes);
            answer.askedMs = 0;
            trace.answers.append(answer);
            m_queued[int(i % lanes)].push_back(int(i));
        }
    }

    void run(qint64 capMs)
    {
        for (int lane = 0; lane < m_lanes; ++lane) {
            // A lane with fewer queued answers than six opens only that many connections.
            for (int c = 0; c < connectionsPerLane && !m_queued[lane].empty(); ++c) {
                const TcpLinkModel::Connection connection = m_link.connect(0);
                m_channels[connection].lane = lane;
                // The map has just grown by one, so connections are numbered 0, 1, 2… in the order
                // they opened.
                m_channels[connection].connection = int(m_channels.size()) - 1;
                next(connection, 0);
            }
        }
        while (m_ended < m_sizes.size()) {
            const qint64 at = m_link.nextEventAt();
            // Stops once no event is left (at < 0) or the next one is past capMs, even if some
            // answers have not ended.
            if (at < 0 || at > capMs)
                break;
            m_link.runUntil(at);
        }
        double last = 0;
        bool all = true;
        for (const AnswerTrace &answer : std::as_const(trace.answers)) {
            all = all && answer.whole;
            last = std::max(last, answer.endMs);
        }
        // If any answer is not whole, lost or unfinished, the run's end is capMs rather than the
        // latest end.
        trace.endMs = all ? last : double(capMs);
        trace.linkSentBytes = m_link.statistics().wireBytes;
        trace.linkSentPackets = m_link.statistics().packets;
        trace.linkDropped = m_link.statistics().dropped;
    }

    LinkTrace trace;

private:
    struct Channel
    {
        int lane = 0;
        int connection = 0;
        // -1 marks an idle connection with nothing to fetch.
        int answer = -1;
        qint64 requestBytes = 0;  // of the request in hand, at the server
        qint64 received = 0;      // of the answer in hand
    };

    void next(TcpLinkModel::Connection connection, qint64 nowMs)
    {
        Channel &channel = m_channels[connection];
        std::deque<int> &queue = m_queued[channel.lane];
        channel.answer = -1;
        // A connection whose lane queue is empty stays idle for the rest of the run.
        if (queue.empty())
            return;
        channel.answer = queue.front();
        queue.pop_front();
        channel.requestBytes = 0;
        channel.received = 0;
        trace.answers[channel.answer].connection = channel.connection;
        m_link.clientWrite(connection, nowMs, requestBytes);
    }

    void serverReceived(TcpLinkModel::Connection connection, qint64 nowMs, qint64 bytes) override
    {
        Channel &channel = m_channels[connection];
        channel.requestBytes += bytes;
        // The answer is written only once a whole 250-byte request has arrived. Bytes beyond it
        // carry over to the next request.
        if (channel.answer < 0 || channel.requestBytes < requestBytes)
            return;
        channel.requestBytes -= requestBytes;
        trace.answers[channel.answer].servedMs = double(nowMs);
        // The head and the body go out as one write.
        m_link.serverWrite(connection, nowMs, headBytes + m_sizes.at(channel.answer));
    }

    void clientReceived(TcpLinkModel::Connection connection, qint64 nowMs, qint64 bytes) override
    {
        Channel &channel = m_channels[connection];
        if (channel.answer < 0)
            return;
        AnswerTrace &answer = trace.answers[channel.answer];
        const qint64 before = channel.received;
        channel.received += bytes;
        if (before < headBytes && channel.received >= headBytes)
            answer.headMs = double(nowMs);
        // Only bytes beyond the head count as body. If 100 bytes came before and 200 arrive now,
        // received is 300 and body is 300 − 150 = 150; if 200 came before and 100 arrive, body is
        // 100.
        const qint64 body = channel.received - std::max(before, headBytes);
        if (body > 0)
            answer.arrivals.append(LinkArrival{double(nowMs), body});
        if (channel.received >= headBytes + answer.bytes) {
            answer.endMs = double(nowMs);
            answer.whole = true;
            ++m_ended;
            // The next request goes on the same connection at the same moment.
            next(connection, nowMs);
        }
    }

    void failedToConnect(TcpLinkModel::Connection connection, qint64 nowMs) override { lost(connection, nowMs); }
    void clientReset(TcpLinkModel::Connection connection, qint64 nowMs) override { lost(connection, nowMs); }

    // A lost answer still counts as ended, so run() does not wait for it. The connection is never
    // given another answer, which leaves the lane's remaining queue to its other connections.
    void lost(TcpLinkModel::Connection connection, qint64 nowMs)
    {
        Channel &channel = m_channels[connection];
        if (channel.answer < 0)
            return;
        AnswerTrace &answer = trace.answers[channel.answer];
        answer.endMs = double(nowMs);
        answer.error = QStringLiteral("connection lost");
        ++m_ended;
        channel.answer = -1;
    }

    TcpLinkModel m_link;
    QList<qint64> m_sizes;
    int m_lanes;
    std::map<int, std::deque<int>> m_queued;
    std::map<TcpLinkModel::Connection, Channel> m_channels;
    qsizetype m_ended = 0;
};

} // namespace

LinkTrace fetchPlainlyOverModel(const TcpLinkModel::Settings &settings, const QList<qint64> &sizes, int lanes,
                                qint64 capMs)
{
    PlainClient client(settings, sizes, lanes);
    // bytesPerMs × 1000 gives bytes a second, truncated to int.
    client.trace.rate = int(settings.bytesPerMs * 1000);
    client.trace.queueMs = int(settings.queueMs);
    // The nominal count of lanes × 6, even when a lane opened fewer connections.
    client.trace.connections = lanes * connectionsPerLane;
    client.run(capMs);
    return client.trace;
}
