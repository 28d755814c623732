/*
 * Checks how ApiAnswer turns a callback's optional data object and error into one answer for a
 * scene. A data-driven table feeds pairs of data and error through the constructor. It compares
 * the failure flag, the message, the error code, the success-without-data flag and, on success,
 * the data itself. Two more tests map the answer's data object into a small struct through its
 * JsonMap binding: once from a success, and once from a failure, where the struct keeps its
 * defaults.
 */
#include "core/AppError.h"
#include "network/ApiAnswer.h"
#include "network/NetworkRequestConstants.h"
#include "platform/foundation/JsonMapper.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Target for ApiAnswer::map. Its mapping binds the keys "message" and "count" to the two fields,
// so a test can see which JSON values reached them. An extra key in the source must leave them
// undisturbed.
struct Reply
{
    QString message;
    // Starts at 0, which aFailureMapsToDefaults expects back when a failure maps nothing into it.
    int count = 0;

    void mapping(JsonMap &map)
    {
        map.bind("message", message);
        map.bind("count", count);
    }
};

// What the request execution gives for "success" under a 2xx status without data.
AppErrorPtr nothingToTell()
{
    // Code 0 and the text "No Data" with the flag set is the one shape the table reads as a
    // success without data. The same error without the flag stays a refusal, as the next rows
    // show.
    AppErrorPtr error = AppError::make(0, u"No Data"_s);
    error->setSuccessWithoutData(true);
    return error;
}

} // namespace

// The answer rule every scene applies to a callback: the error's text, then
// the data object, then the generic text.
class tst_ApiAnswer : public QObject
{
    Q_OBJECT
private slots:
    void followsTheRuleInOrder_data()
    {
        QTest::addColumn<std::optional<QJsonObject>>("data");
        QTest::addColumn<AppErrorPtr>("error");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<int>>("errorCode");
        QTest::addColumn<bool>("withoutData");

        // The generic text an answer falls back on when there is neither an error text nor a data
        // object.
        const QString wrong = NetworkRequestConstants().WrongMSG();
        const QJsonObject reply{{u"message"_s, u"Cancelled"_s}, {u"count"_s, 3}};
        // An error text is the message and makes the answer a failure. The next row shows it wins
        // even when a data object is also present, and its code, here 500, is reported.
        QTest::newRow("server-text") << std::optional<QJsonObject>() << AppError::make(4001, u"Not verified"_s) << true
                                     << u"Not verified"_s << std::optional<int>(4001) << false;
        QTest::newRow("server-text-wins-over-data")
            << std::optional<QJsonObject>(reply) << AppError::make(500, u"Broken"_s) << true << u"Broken"_s
            << std::optional<int>(500) << false;
        // Only the flagged error from nothingToTell reads as a success without data. It still
        // counts as a failure, with code 0 and the message "No Data".
        QTest::newRow("no-data") << std::optional<QJsonObject>() << nothingToTell() << true << u"No Data"_s
                                 << std::optional<int>(0) << true;
        // A refusal whose text happens to be "No Data" is a refusal.
        QTest::newRow("no-data-refusal-without-code")
            << std::optional<QJsonObject>() << AppError::make(0, u"No Data"_s) << true << u"No Data"_s
            << std::optional<int>(0) << false;
        // Code 1005 with the text "No Data" and no flag is an ordinary failure that reports its
        // code.
        QTest::newRow("no-data-with-a-code-is-a-failure")
            << std::optional<QJsonObject>() << AppError::make(1005, u"No Data"_s) << true << u"No Data"_s
            << std::optional<int>(1005) << false;
        // Data with an error whose text is empty, or with no error at all (next row), is a
        // success: no message and no error code.
        QTest::newRow("data") << std::optional<QJsonObject>(reply) << AppError::make(0, QString()) << false << QString()
                              << std::optional<int>() << false;
        QTest::newRow("data-without-error") << std::optional<QJsonObject>(reply) << AppErrorPtr() << false << QString()
                                            << std::optional<int>() << false;
        // No text and no data falls to the generic text. The error's 204 is not reported as an
        // error code, so errorCode stays empty.
        QTest::newRow("empty-error-and-nothing") << std::optional<QJsonObject>() << AppError::make(204, QString())
                                                 << true << wrong << std::optional<int>() << false;
        QTest::newRow("nothing-at-all") << std::optional<QJsonObject>() << AppErrorPtr() << true << wrong
                                        << std::optional<int>() << false;
    }
    void followsTheRuleInOrder()
    {
        QFETCH(std::optional<QJsonObject>, data);
        QFETCH(AppErrorPtr, error);
        QFETCH(bool, failure);
        QFETCH(QString, message);
        QFETCH(std::optional<int>, errorCode);
        QFETCH(bool, withoutData);

        // Built from the fetched pair exactly as a scene would build it from a callback's
        // arguments.
        const ApiAnswer answer(data, error);
        QCOMPARE(answer.isFailure(), failure);
        QCOMPARE(answer.message(), message);
        QCOMPARE(answer.errorCode(), errorCode);
        QCOMPARE(answer.isSuccessWithoutData(), withoutData);
        // data() is only compared on success. A failing row may carry no data object to
        // dereference.
        if (!failure)
            QCOMPARE(answer.data(), *data);
    }

    void mapsTheDataObjectStraight()
    {
        const ApiAnswer answer(QJsonObject{{u"message"_s, u"Scheduled"_s}, {u"count"_s, 2}, {u"extra"_s, true}},
                               AppError::make(0, QString()));
        // The source object carries an "extra" key that Reply does not bind; only the two bound
        // fields are checked.
        const Reply reply = answer.map<Reply>();
        QCOMPARE(reply.message, u"Scheduled"_s);
        QCOMPARE(reply.count, 2);
    }

    void aFailureMapsToDefaults()
    {
        // A failure has no data object, so mapping leaves every field of Reply at its default.
        const Reply reply = ApiAnswer(std::nullopt, AppError::make(500, u"Broken"_s)).map<Reply>();
        QVERIFY(reply.message.isEmpty());
        QCOMPARE(reply.count, 0);
    }
};

QTEST_GUILESS_MAIN(tst_ApiAnswer)
#include "tst_ApiAnswer.moc"
