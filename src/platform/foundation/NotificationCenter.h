#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

// One posted notification: its name, the optional posting object and the
// optional user information.
struct Notification
{
    QString name;
    QObject *object = nullptr;
    QVariantMap userInfo;
};

// Named in-process notifications, posted and observed on the main thread.
// Delivery is synchronous, in the order observers were added. An observer is tied to a context
// object: once the context is destroyed it is never called again. Observers
// may add or remove observers (themselves included) while being called.
//
//   auto &center = NotificationCenter::defaultCenter();
//   center.addObserver(u"LogoutRequired"_s, this, [this](const Notification &) { signOut(); });
//   center.post(u"LogoutRequired"_s);
//   center.removeObserver(this);                    // or removeObserver(id)
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification &)>;
    using ObserverId = quint64;

    NotificationCenter() = default;
    Q_DISABLE_COPY_MOVE(NotificationCenter)

    static NotificationCenter &defaultCenter();

    // Calls handler for every post of name. With a non-null object, only posts
    // made with that same object are delivered. context must not be null.
    ObserverId addObserver(const QString &name, QObject *context, Handler handler,
                           const QObject *object = nullptr);
    void removeObserver(ObserverId id);
    // Removes every observation made with context (for any name, or for name).
    void removeObserver(const QObject *context);
    void removeObserver(const QObject *context, const QString &name);

    void post(const QString &name, QObject *object = nullptr, const QVariantMap &userInfo = {});

    [[nodiscard]] int observerCount(const QString &name) const;

private:
    struct Entry
    {
        ObserverId id = 0;
        QString name;
        QPointer<QObject> context;
        const QObject *object = nullptr;
        Handler handler;
    };

    [[nodiscard]] bool isRegistered(ObserverId id) const;

    std::vector<Entry> m_entries;
    ObserverId m_nextId = 1;
};
