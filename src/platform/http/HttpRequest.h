#pragma once

#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// One HTTP request as the client sends it: method, address, headers, body.
// A value; adapters return a changed copy.
class HttpRequest
{
public:
    enum class ParameterEncoding {
        UrlQuery,   // key=value pairs appended to the address, percent-escaped
        JsonBody,   // one JSON object as the body
    };

    HttpRequest() = default;
    HttpRequest(QByteArray method, const QString &urlString);

    // Builds a request from an address text, parameters and headers. Query
    // pairs are sorted by key; every value is percent-escaped, so "+" goes out
    // as %2B and cannot turn into a blank on the server. Absent parameters
    // leave the address unchanged and the body empty.
    [[nodiscard]] static HttpRequest make(const QByteArray &method, const QString &urlString,
                                          const std::optional<QJsonObject> &parameters,
                                          ParameterEncoding encoding,
                                          const QList<QPair<QByteArray, QByteArray>> &headers = {});

    // The query text (no leading "?") for parameters, as make() writes it.
    [[nodiscard]] static QByteArray percentEncodedQuery(const QJsonObject &parameters);

    [[nodiscard]] const QByteArray &method() const { return m_method; }
    void setMethod(const QByteArray &method) { m_method = method; }

    // The address text as given; url() is the parsed form (invalid when unusable).
    [[nodiscard]] const QString &urlString() const { return m_urlString; }
    [[nodiscard]] QUrl url() const;
    void setUrlString(const QString &urlString) { m_urlString = urlString; }

    // Header names compare without regard to letter case.
    [[nodiscard]] const QList<QPair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray &name) const;
    void setHeader(const QByteArray &name, const QByteArray &value);
    void removeHeader(const QByteArray &name);

    [[nodiscard]] const std::optional<QByteArray> &body() const { return m_body; }
    void setBody(const std::optional<QByteArray> &body) { m_body = body; }

    // Whether the answer's body is read by the mapper's own reader (a JSON
    // object then arrives as HttpResponse::object, not parsed by Qt); off by
    // default. Never sent.
    [[nodiscard]] bool readsJsonText() const { return m_readsJsonText; }
    void setReadsJsonText(bool reads) { m_readsJsonText = reads; }

    // The whole answer within this many seconds of the first send, every
    // send again and every hold of the retrier included; then the request
    // fails as timed out, and nothing sends it again. 0: none beyond the
    // client's own time-outs. Never sent.
    [[nodiscard]] double answerDeadline() const { return m_answerDeadline; }
    void setAnswerDeadline(double seconds) { m_answerDeadline = seconds > 0 ? seconds : 0; }

    // Marks for the adapter and the retrier; never sent.
    [[nodiscard]] QVariant userInfo(const QString &key) const { return m_userInfo.value(key); }
    void setUserInfo(const QString &key, const QVariant &value) { m_userInfo.insert(key, value); }

private:
    QByteArray m_method = QByteArrayLiteral("GET");
    QString m_urlString;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    std::optional<QByteArray> m_body;
    QVariantMap m_userInfo;
    bool m_readsJsonText = false;
    double m_answerDeadline = 0;
};
