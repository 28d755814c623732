/*
 * Table-driven cases for how HTTP status codes map to error types, the title and message each
 * error type carries, and how AppError holds and shares its code and message.
 */
#include "core/AppError.h"
#include "core/AppErrorType.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_AppError : public QObject
{
    Q_OBJECT
private slots:
    // Only 401 and 403 get their own types, and 500 to 599 maps to the server range; every other
    // status in these rows, including 204, 0, 600 and a negative one, lands in the 400 range.
    void typeForHTTPCode_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("type");
        QTest::newRow("401") << 401 << int(AppErrorType::http401Unuathorized);
        QTest::newRow("403") << 403 << int(AppErrorType::http403Forbidden);
        QTest::newRow("400") << 400 << int(AppErrorType::http400Range);
        QTest::newRow("404") << 404 << int(AppErrorType::http400Range);
        QTest::newRow("499") << 499 << int(AppErrorType::http400Range);
        QTest::newRow("500") << 500 << int(AppErrorType::http500Range);
        QTest::newRow("599") << 599 << int(AppErrorType::http500Range);
        QTest::newRow("600") << 600 << int(AppErrorType::http400Range);
        QTest::newRow("0") << 0 << int(AppErrorType::http400Range);
        QTest::newRow("204") << 204 << int(AppErrorType::http400Range);
        QTest::newRow("negative") << -1 << int(AppErrorType::http400Range);
    }

    void typeForHTTPCode()
    {
        QFETCH(int, status);
        QFETCH(int, type);
        // The result goes through its enum to int so it compares with the int column the rows were
        // stored in.
        QCOMPARE(int(AppErrorType::Value(AppErrorType::typeForHTTPCode(status))), type);
    }

    void texts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("204") << int(AppErrorType::http204NoResource) << u"Movrel says"_s << u"Information is empty"_s;
        QTest::newRow("401") << int(AppErrorType::http401Unuathorized) << u"Unauthorised"_s << u"You need to login agian"_s;
        QTest::newRow("403") << int(AppErrorType::http403Forbidden) << u"Unauthorised"_s << u"You need to login agian"_s;
        QTest::newRow("4xx") << int(AppErrorType::http400Range) << u"Something is not right"_s
                             << u"Information you seek, does not exist"_s;
        QTest::newRow("5xx") << int(AppErrorType::http500Range) << u"Something is not right"_s
                             << u"Information you seek, does not exist"_s;
    }

    void texts()
    {
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(QString, message);
        // Rebuilds the error type from the int column before asking for its texts; 401 and 403
        // share one title and message, and so do the 4xx and 5xx ranges.
        const AppErrorType t(static_cast<AppErrorType::Value>(type));
        QCOMPARE(t.title(), title);
        QCOMPARE(t.message(), message);
    }

    void errorValue()
    {
        // An error made from a message alone carries code 0.
        const AppError onlyMessage(u"m"_s);
        QCOMPARE(onlyMessage.code(), 0);
        QCOMPARE(onlyMessage.msg(), u"m"_s);

        // Copies of an AppErrorPtr share one error: the code and message set through the copy show
        // through the original.
        const AppErrorPtr shared = AppError::make(1005, u"expired"_s);
        const AppErrorPtr other = shared;
        other->setMsg(u"changed"_s);
        other->setCode(7);
        QCOMPARE(shared->msg(), u"changed"_s);
        QCOMPARE(shared->code(), 7);
    }
};

// Runs without an application object, since nothing here needs an event loop.
QTEST_APPLESS_MAIN(tst_AppError)
#include "tst_AppError.moc"
