#include "support/PlainTileFetch.h"

#include "support/LoopbackHttpServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <vector>

LinkTrace fetchPlainly(LoopbackHttpServer &server, const QList<QByteArray> &paths, const QList<qint64> &sizes,
                       int lanes, qint64 capMs)
{
    constexpr int connectionsPerLane = 6;
    LinkTrace trace;
    trace.connections = lanes * connectionsPerLane;
    trace.answers.resize(paths.size());
    QElapsedTimer clock;
    const auto now = [&clock] { return double(clock.nsecsElapsed()) / 1e6; };

    QEventLoop loop;
    int ended = 0;
    QObject::connect(&server, &LoopbackHttpServer::requestReceived, &loop, [&](const RecordedRequest &request) {
        const qsizetype i = paths.indexOf(request.path);
        if (i < 0 || trace.answers.at(i).servedMs >= 0)
            return;
        trace.answers[i].servedMs = now();
        trace.answers[i].connection = request.connection;
    });

    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    for (int lane = 0; lane < lanes; ++lane)
        managers.push_back(std::make_unique<QNetworkAccessManager>());
    QList<QNetworkReply *> replies;
    clock.start();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        AnswerTrace &answer = trace.answers[i];
        answer.path = QString::fromLatin1(paths.at(i));
        answer.bytes = sizes.value(i);
        answer.lane = int(i % lanes);
        QNetworkRequest request(QUrl(server.baseUrl() + QString::fromLatin1(paths.at(i).mid(1))));
        request.setRawHeader("Accept-Encoding", "identity");
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        QNetworkReply *reply = managers.at(size_t(answer.lane))->get(request);
        answer.askedMs = now();
        replies.append(reply);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&, i, reply] {
            if (trace.answers.at(i).headMs < 0 && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                trace.answers[i].headMs = now();
        });
        const auto read = [&, i, reply] {
            const qint64 count = reply->readAll().size();
            if (count > 0)
                trace.answers[i].arrivals.append(LinkArrival{now(), count});
        };
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, read);
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, i, reply, read] {
            read();
            AnswerTrace &done = trace.answers[i];
            done.endMs = now();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            done.whole = reply->error() == QNetworkReply::NoError && status == 200 && done.bytesCame() == done.bytes;
            if (!done.whole)
                done.error = reply->error() != QNetworkReply::NoError
                                 ? reply->errorString()
                                 : QStringLiteral("status %1, %2 of %3 bytes").arg(status).arg(done.bytesCame()).arg(done.bytes);
            if (++ended == paths.size())
                loop.quit();
        });
    }
    QTimer cap;
    cap.setSingleShot(true);
    QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
    cap.start(int(capMs));
    if (ended < paths.size())
        loop.exec();
    trace.endMs = now();
    for (QNetworkReply *reply : std::as_const(replies)) {
        reply->disconnect(&loop);
        delete reply;
    }
    return trace;
}
