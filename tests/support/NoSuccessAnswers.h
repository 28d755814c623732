#pragma once

// Answers that may look like a success but are none, for the tables of every
// road that has a success without data: "success" under a status outside
// 2xx (with nothing, null or even data), and a refusal whose error text is
// "No Data" without a code. Each comes with the message the app shows for
// it: the server's error text when there is one, else the generic text.

#include "kit/StringHelpers.h"
#include "support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace SceneTest {

struct NoSuccessAnswer
{
    QByteArray tag;
    ScriptedAnswer answer;
    QString message;
};

inline QList<NoSuccessAnswer> noSuccessAnswers()
{
    const QString generic = StringHelpers::localized(QStringLiteral("SOMETHING_WENT_WRONG_MSG"));
    const QString status = QStringLiteral("status");
    const QString success = QStringLiteral("success");
    const QString data = QStringLiteral("data");
    return {
        {"success-under-500", ScriptedAnswer::json(500, QJsonObject{{status, success}}), generic},
        {"success-data-null-under-503", ScriptedAnswer::json(503, QJsonObject{{status, success}, {data, QJsonValue::Null}}),
         generic},
        {"success-with-data-under-500",
         ScriptedAnswer::json(500, QJsonObject{{status, success},
                                               {data, QJsonObject{{QStringLiteral("message"), QStringLiteral("Done")}}}}),
         generic},
        {"refusal-no-data-without-code",
         ScriptedAnswer::json(400, QJsonObject{{status, QStringLiteral("error")},
                                               {data, QJsonObject{{QStringLiteral("error"), QStringLiteral("No Data")}}}}),
         QStringLiteral("No Data")},
    };
}

} // namespace SceneTest
