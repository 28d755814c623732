#pragma once

#include <QString>
#include <QUrl>

// The activity type of a web page opened in the app.
inline const QString NSUserActivityTypeBrowsingWeb = QStringLiteral("NSUserActivityTypeBrowsingWeb");

// A user activity handed to the app, such as a web link to continue.
struct UserActivity
{
    QString activityType;
    QUrl webpageURL;
};
