#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

#include "ApiResult.h"
#include "HttpTypes.h"

class DevStore;
class AccountEndpoints;
class OrderEndpoints;
class SupportEndpoints;
class GeoEndpoints;
class TileEndpoints;
class Workers;

// Turns a request into an answer: finds the endpoint by method and path,
// checks the access token where one is needed, parses the JSON body, and
// writes the endpoint's result into the answer envelope. Paths are matched
// after any leading slashes, so "//login/refresh/" reaches "login/refresh/".
// Endpoints that hash passwords, and map tiles, answer later, from pools of
// worker threads; the store is only ever touched on the main thread.
class ApiRouter
{
    Q_DISABLE_COPY_MOVE(ApiRouter)

public:
    explicit ApiRouter(DevStore &store);
    ~ApiRouter();

    void handle(const HttpRequest &request, const HttpResponder &respond);

    // The failure envelope for a request refused before routing.
    [[nodiscard]] static HttpResponse refusal(int status, const QString &reason);
    [[nodiscard]] static HttpResponse envelope(const ApiResult &result);

private:
    struct Route
    {
        QByteArray method;
        QStringList pattern; // "{}" matches one segment
        bool needsAccess;
        std::function<ApiResult(ApiCall &)> handler;
        std::function<void(ApiCall &, ApiReply)> slowHandler; // instead of handler, for answers given later
    };

    void add(const QByteArray &method, const QString &path, bool needsAccess, std::function<ApiResult(ApiCall &)> handler);
    void addSlow(const QByteArray &method, const QString &path, bool needsAccess, std::function<void(ApiCall &, ApiReply)> handler);
    [[nodiscard]] HttpResponse staticPage(const QStringList &segments) const;

    DevStore &m_store;
    // Made before the endpoints that use it; destroyed after them, and with it
    // any continuation of slow work not yet run.
    std::unique_ptr<Workers> m_workers;
    std::unique_ptr<AccountEndpoints> m_account;
    std::unique_ptr<OrderEndpoints> m_orders;
    std::unique_ptr<SupportEndpoints> m_support;
    std::unique_ptr<GeoEndpoints> m_geo;
    std::unique_ptr<TileEndpoints> m_tiles;
    QList<Route> m_routes;
};
