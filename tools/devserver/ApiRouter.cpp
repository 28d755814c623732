/*
 * Routes each HTTP request to a handler and writes the handler's ApiResult into the JSON envelope.
 * handle splits the raw path into decoded segments and passes the "geo", "tiles" and "static"
 * prefixes to their own handlers. Any other path is looked up in the route table built by the
 * constructor, by path and then by method. For protected routes the token is resolved through
 * DevStore before the handler runs, and every POST body is parsed into the ApiCall first. Slow
 * handlers get an ApiReply that writes the envelope whenever they call it; the rest answer at
 * once.
 */
#include "ApiRouter.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrl>

#include "AccountEndpoints.h"
#include "DevStore.h"
#include "GeoEndpoints.h"
#include "OrderEndpoints.h"
#include "SupportEndpoints.h"
#include "TileEndpoints.h"
#include "Workers.h"

using namespace Qt::StringLiterals;

namespace {

// Splits "/a//b/c/" into decoded segments {"a", "", "b", "c"}: leading
// slashes are dropped, one trailing slash is optional.
QStringList segmentsOf(const QByteArray &rawPath)
{
    // Works on a copy, so the request's path is not changed; every leading slash goes but only one
    // trailing slash, so "a//" gives {"a", ""}.
    QByteArray path = rawPath;
    while (path.startsWith('/'))
        path.remove(0, 1);
    if (path.endsWith('/'))
        path.chop(1);
    // A path of only slashes, or none, has no segments; every route pattern has at least one, so
    // it ends in 404.
    if (path.isEmpty())
        return {};
    QStringList segments;
    // Segments are percent-decoded after the split, so an encoded "%2F" stays inside its segment
    // instead of making a new one.
    for (const QByteArray &segment : path.split('/'))
        segments.append(QUrl::fromPercentEncoding(segment));
    return segments;
}

} // namespace

// m_account is given *m_workers, which already exists because m_workers is declared, and so made,
// before m_account.
ApiRouter::ApiRouter(DevStore &store)
    : m_store(store)
    , m_workers(std::make_unique<Workers>())
    , m_account(std::make_unique<AccountEndpoints>(store, *m_workers))
    , m_orders(std::make_unique<OrderEndpoints>(store))
    , m_support(std::make_unique<SupportEndpoints>(store))
    , m_geo(std::make_unique<GeoEndpoints>(store.map()))
    , m_tiles(std::make_unique<TileEndpoints>(store.map()))
{
    // The lambdas capture these references, so each route calls the endpoint object owned by the
    // matching unique_ptr for as long as the router lives.
    AccountEndpoints &account = *m_account;
    OrderEndpoints &orders = *m_orders;
    SupportEndpoints &support = *m_support;

    // Account: only the signed-in receiver's own endpoints need a token; those
    // that hash a password answer from the workers.
    addSlow("POST", u"user"_s, false, [&](ApiCall &call, ApiReply reply) { account.signUp(call, std::move(reply)); });
    addSlow("POST", u"login"_s, false, [&](ApiCall &call, ApiReply reply) { account.signIn(call, std::move(reply)); });
    add("POST", u"login/refresh"_s, false, [&](ApiCall &call) { return account.refresh(call); });
    add("GET", u"register/otp"_s, false, [&](ApiCall &call) { return account.requestSignUpCode(call); });
    add("POST", u"register/otp"_s, false, [&](ApiCall &call) { return account.verifySignUpCode(call); });
    add("POST", u"password/reset"_s, false, [&](ApiCall &call) { return account.requestResetCode(call); });
    add("POST", u"password/otp"_s, false, [&](ApiCall &call) { return account.requestResetCode(call); });
    addSlow("POST", u"password"_s, false, [&](ApiCall &call, ApiReply reply) { account.resetPassword(call, std::move(reply)); });
    addSlow("POST", u"profile/password"_s, true, [&](ApiCall &call, ApiReply reply) { account.changePassword(call, std::move(reply)); });
    add("GET", u"profile"_s, true, [&](ApiCall &call) { return account.profile(call); });
    add("POST", u"profile"_s, true, [&](ApiCall &call) { return account.saveSettings(call); });

    // Orders
    add("GET", u"orders/inprogress"_s, true, [&](ApiCall &call) { return orders.list(call, false); });
    add("GET", u"orders/completed"_s, true, [&](ApiCall &call) { return orders.list(call, true); });
    add("GET", u"order"_s, true, [&](ApiCall &call) { return orders.detail(call); });
    add("GET", u"geofence"_s, true, [&](ApiCall &call) { return orders.geofence(call); });
    add("GET", u"timeslot"_s, true, [&](ApiCall &call) { return orders.timeSlots(call); });
    add("POST", u"schedule"_s, true, [&](ApiCall &call) { return orders.schedule(call); });
    // "{}" matches any one segment; its decoded text reaches the handler through call.pathArgs, in
    // order.
    add("GET", u"track/{}/status"_s, true, [&](ApiCall &call) { return orders.tracking(call); });
    add("POST", u"cancel/{}"_s, true, [&](ApiCall &call) { return orders.cancel(call); });

    // Support
    add("GET", u"appupdate"_s, false, [&](ApiCall &call) { return support.appUpdate(call); });
    add("POST", u"device"_s, false, [&](ApiCall &call) { return support.registerDevice(call); });
    add("POST", u"devicetoken"_s, true, [&](ApiCall &call) { return support.registerDeviceToken(call); });
    add("GET", u"countries"_s, false, [&](ApiCall &call) { return support.countries(call); });
}

ApiRouter::~ApiRouter() = default;

void ApiRouter::add(const QByteArray &method, const QString &path, bool needsAccess, std::function<ApiResult(ApiCall &)> handler)
{
    // The pattern is split on '/' like the request path, so a route can only match a path with the
    // same segment count; the slow slot is left empty.
    m_routes.append(Route{method, path.split(u'/'), needsAccess, std::move(handler), {}});
}

void ApiRouter::addSlow(const QByteArray &method, const QString &path, bool needsAccess, std::function<void(ApiCall &, ApiReply)> handler)
{
    m_routes.append(Route{method, path.split(u'/'), needsAccess, {}, std::move(handler)});
}

// failed() looks only at the code, so a result with an error status but an empty code is still
// sent as a success carrying its data.
HttpResponse ApiRouter::envelope(const ApiResult &result)
{
    QJsonObject body;
    if (result.failed()) {
        body.insert(u"status"_s, u"error"_s);
        body.insert(u"data"_s, QJsonObject{{u"error"_s, result.error}, {u"code"_s, result.code}});
    } else {
        body.insert(u"status"_s, u"success"_s);
        body.insert(u"data"_s, result.data);
    }
    return HttpResponse{result.status, "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

// Maps an early refusal's HTTP status to an API code: 413 gives "4013", 408 "4008", 503 "5003",
// and every other status, 400 for one, "4000".
HttpResponse ApiRouter::refusal(int status, const QString &reason)
{
    const QString code = status == 413 ? ErrorCode::TooLarge
                       : status == 408 ? ErrorCode::TimedOut
                       : status == 503 ? ErrorCode::Busy
                                       : ErrorCode::BadRequest;
    return envelope(ApiResult::failure(status, code, reason));
}

void ApiRouter::handle(const HttpRequest &request, const HttpResponder &respond)
{
    const QStringList segments = segmentsOf(request.rawPath);

    // These three prefixes skip the route table and the router's token check; their handlers get
    // the segments after the prefix, and tiles answers through respond itself.
    if (!segments.isEmpty() && segments.first() == u"geo")
        return respond(m_geo->handle(request, segments.mid(1)));
    if (!segments.isEmpty() && segments.first() == u"tiles")
        return m_tiles->handle(request, segments.mid(1), respond);
    if (!segments.isEmpty() && segments.first() == u"static") {
        if (request.method != "GET")
            return respond(envelope(ApiResult::failure(405, ErrorCode::MethodNotAllowed, u"This action is not possible here."_s)));
        return respond(staticPage(segments.mid(1)));
    }

    // pathKnown notes that some route has this path even if its method differs, so a wrong method
    // gets 405 rather than 404.
    const Route *found = nullptr;
    bool pathKnown = false;
    QStringList args;
    for (const Route &route : m_routes) {
        if (route.pattern.size() != segments.size())
            continue;
        QStringList matched;
        bool same = true;
        for (qsizetype i = 0; i < segments.size() && same; ++i) {
            if (route.pattern.at(i) == u"{}")
                matched.append(segments.at(i));
            else
                same = route.pattern.at(i) == segments.at(i);
        }
        if (!same)
            continue;
        pathKnown = true;
        // The first route in table order with both the path and the method wins; literal segments
        // must match exactly, case included.
        if (route.method == request.method) {
            found = &route;
            args = matched;
            break;
        }
    }
    if (!found) {
        if (pathKnown)
            return respond(envelope(ApiResult::failure(405, ErrorCode::MethodNotAllowed, u"This action is not possible here."_s)));
        return respond(envelope(ApiResult::failure(404, ErrorCode::NotFound, u"What you asked for could not be found."_s)));
    }

    // Email and token stay empty unless the route needs access.
    ApiCall call{request, {}, args, {}, {}};

    if (found->needsAccess) {
        // "Authorization: QVX <token>"; a missing, unknown or expired token is an expired access.
        const QByteArray authorization = request.header("authorization");
        const QString token = authorization.startsWith("QVX ") ? QString::fromLatin1(authorization.mid(4)) : QString();
        const std::optional<QString> owner = token.isEmpty() ? std::nullopt : m_store.accessOwner(token);
        const Account *account = owner ? m_store.account(*owner) : nullptr;
        if (!account)
            return respond(envelope(ApiResult::failure(401, ErrorCode::AccessExpired, u"Your session has expired. Please sign in again."_s)));
        // A known token on an unverified account gets 400 with code 4001 rather than 401, so the
        // app does not take it as expired access.
        if (!account->verified)
            return respond(envelope(ApiResult::failure(400, ErrorCode::NotVerified, u"Your phone number is not verified yet."_s)));
        call.email = *owner;
        call.accessToken = token;
    }

    // Only POST bodies are parsed, and other methods keep an empty body; a POST body that is not a
    // JSON object, an array for one, is refused before any handler runs.
    if (request.method == "POST") {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            return respond(envelope(ApiResult::failure(400, ErrorCode::BadRequest, u"What was sent could not be read. Please try again."_s)));
        call.body = document.object();
    }

    if (found->slowHandler)
        return found->slowHandler(call, [respond](const ApiResult &result) { respond(envelope(result)); });
    respond(envelope(found->handler(call)));
}

HttpResponse ApiRouter::staticPage(const QStringList &segments) const
{
    // Only the bundled pages, by exact name: nothing from the request reaches a file path.
    static const QStringList pages = {u"about.html"_s, u"en_support.html"_s, u"privacy.html"_s, u"privacy_policy.html"_s,
                                     u"terms.html"_s};
    // The name is only compared against the fixed list, so a deeper path such as "x/about.html" or
    // any unlisted name gets 404.
    if (segments.size() != 1 || !pages.contains(segments.first()))
        return envelope(ApiResult::failure(404, ErrorCode::NotFound, u"This page could not be found."_s));
    // Pages come from the Qt resource system; a listed page missing from the resources also gives
    // 404.
    QFile file(u":/devserver/static/"_s + segments.first());
    if (!file.open(QIODevice::ReadOnly))
        return envelope(ApiResult::failure(404, ErrorCode::NotFound, u"This page could not be found."_s));
    return HttpResponse{200, "text/html; charset=utf-8", file.readAll()};
}
