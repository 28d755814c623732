/*
 * Checks a notification center keyed by name. An observer registers a name, a context QObject that
 * bounds its life, a callback and, optionally, a sender to match. post then calls the matching
 * callbacks synchronously with the name, the sender and userInfo. The cases cover the sender
 * filter, removal by id or by context and name, observers whose context is destroyed, changes made
 * during a delivery, and the single default center.
 */
#include "platform/foundation/NotificationCenter.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_NotificationCenter : public QObject
{
    Q_OBJECT
private slots:
    void deliversSynchronouslyWithObjectAndUserInfo()
    {
        NotificationCenter center;
        QObject context;
        QObject sender;
        QList<Notification> seen;
        center.addObserver(u"LogoutRequired"_s, &context, [&](const Notification &n) { seen << n; });
        // A post under another name reaches no one, so seen holds only the second post.
        center.post(u"Other"_s);
        center.post(u"LogoutRequired"_s, &sender, {{u"k"_s, 1}});
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].name, u"LogoutRequired"_s);
        QCOMPARE(seen[0].object, &sender);
        QCOMPARE(seen[0].userInfo.value(u"k"_s).toInt(), 1);
    }

    void objectFilter()
    {
        NotificationCenter center;
        QObject context, a, b;
        int count = 0;
        // With a sender given, only posts from that object match. A post from another object, or
        // with no object, is skipped, so count ends at 1.
        center.addObserver(u"N"_s, &context, [&](const Notification &) { ++count; }, &a);
        center.post(u"N"_s, &b);
        center.post(u"N"_s);
        center.post(u"N"_s, &a);
        QCOMPARE(count, 1);
    }

    void destroyedContextIsNeverCalled()
    {
        NotificationCenter center;
        int count = 0;
        {
            QObject context;
            center.addObserver(u"N"_s, &context, [&](const Notification &) { ++count; });
            center.post(u"N"_s);
        }
        center.post(u"N"_s);
        QCOMPARE(count, 1);
        // The observer of a destroyed context is removed, not merely skipped, so the count for the
        // name drops to 0.
        QCOMPARE(center.observerCount(u"N"_s), 0);
    }

    void explicitRemoval()
    {
        NotificationCenter center;
        QObject context;
        int a = 0, b = 0;
        const auto id = center.addObserver(u"A"_s, &context, [&](const Notification &) { ++a; });
        center.addObserver(u"B"_s, &context, [&](const Notification &) { ++b; });
        center.removeObserver(id);
        center.post(u"A"_s);
        center.post(u"B"_s);
        QCOMPARE(a, 0);
        QCOMPARE(b, 1);
        // Removing by context and name leaves that context's other names alone. Here only B was
        // left to remove.
        center.removeObserver(&context, u"B"_s);
        center.post(u"B"_s);
        QCOMPARE(b, 1);
    }

    void observerRemovingAnotherDuringDelivery()
    {
        NotificationCenter center;
        QObject first, second;
        int secondCalls = 0;
        // A removal during delivery takes effect at once: second is never called, although it was
        // registered before the post.
        center.addObserver(u"N"_s, &first, [&](const Notification &) { center.removeObserver(&second); });
        center.addObserver(u"N"_s, &second, [&](const Notification &) { ++secondCalls; });
        center.post(u"N"_s);
        QCOMPARE(secondCalls, 0);
    }

    void observerAddedDuringDeliveryWaitsForNextPost()
    {
        NotificationCenter center;
        QObject context;
        int inner = 0;
        // An observer added during a delivery misses that post and gets the next one. The outer
        // observer adds another on every post. So after the second post, inner is 1, from the
        // first one added only.
        center.addObserver(u"N"_s, &context, [&](const Notification &) {
            center.addObserver(u"N"_s, &context, [&](const Notification &) { ++inner; });
        });
        center.post(u"N"_s);
        QCOMPARE(inner, 0);
        center.post(u"N"_s);
        QCOMPARE(inner, 1);
    }

    void defaultCenterIsOne()
    {
        // Each call returns the same object.
        QCOMPARE(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    }
};

QTEST_APPLESS_MAIN(tst_NotificationCenter)
#include "tst_NotificationCenter.moc"
