#pragma once

// Calls to the development server for the end-to-end tests: one request and
// its whole answer, and the shape of a JSON answer as the tests compare it.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>
#include <memory>

inline constexpr auto DemoEmail = "demo@zuvel.test";
inline constexpr auto DemoPassword = "Demo@1234";

// Why a refusal's text would not read well in the app's alert, which shows it
// as it comes in a narrow card: empty when it is one or two short sentences
// a person can read, without the request's keys, quotes or codes.
inline QString notASentence(const QString &text)
{
    static const QRegularExpression sentences(QStringLiteral("\\A\\p{Lu}[^\"_{}\\[\\]<>=\\\\]*\\.\\z"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    if (text.size() > 120)
        return QStringLiteral("longer than 120 characters: ") + text;
    if (!sentences.match(text).hasMatch())
        return QStringLiteral("not a sentence: \"") + text + u'"';
    return {};
}

struct Answer
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray cacheControl;
    QJsonDocument json;

    [[nodiscard]] QJsonObject data() const { return json.object().value(u"data").toObject(); }
    [[nodiscard]] QString code() const { return data().value(u"code").toString(); }
    [[nodiscard]] QString error() const { return data().value(u"error").toString(); }
    [[nodiscard]] bool isSuccess() const { return json.object().value(u"status").toString() == u"success"; }
};

inline Answer send(QNetworkAccessManager &network, const QByteArray &method, const QUrl &url, const QByteArray &body = {},
                   const QByteArray &authorization = {})
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Accept", "application/json");
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    std::unique_ptr<QNetworkReply> reply(body.isNull() && method == "GET" ? network.get(request)
                                                                          : network.sendCustomRequest(request, method, body));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(15000);
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    answer.cacheControl = reply->rawHeader("Cache-Control");
    answer.json = QJsonDocument::fromJson(answer.body);
    return answer;
}

inline QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline QByteArray bearer(const QString &token)
{
    return "QVX " + token.toUtf8();
}

// A part of a JSON value, reached by a path of keys and list indexes ("features/0/geometry").
inline QJsonValue partOf(QJsonValue value, const QString &path)
{
    for (const QString &step : path.split(u'/', Qt::SkipEmptyParts)) {
        bool isIndex = false;
        const int index = step.toInt(&isIndex);
        value = isIndex ? value.toArray().at(index) : value.toObject().value(step);
    }
    return value;
}

// An object's keys, each with the JSON kind of its value: s text, b true/false,
// n number, o object, a list; sorted.
inline QStringList shapeOf(const QJsonObject &object)
{
    QStringList found;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue item = it.value();
        const char kind = item.isString() ? 's' : item.isBool() ? 'b' : item.isDouble() ? 'n' : item.isObject() ? 'o' : item.isArray() ? 'a' : '?';
        found.append(it.key() + u':' + QLatin1Char(kind));
    }
    found.sort();
    return found;
}
