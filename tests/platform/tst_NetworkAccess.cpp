// The app's shared network managers and the application's end.

#include "platform/http/NetworkAccess.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTest>

class tst_NetworkAccess : public QObject
{
    Q_OBJECT

private slots:
    // Each manager goes while the application still stands, as its
    // threads deliver their last events to it; for two applications in a
    // row, as tests make them.
    void managersGoBeforeTheApplication()
    {
        for (int round = 0; round < 2; ++round) {
            int argc = 1;
            char name[] = "tst_platform_NetworkAccess";
            char *argv[] = {name, nullptr};
            QStringList appAtEnd;
            {
                QCoreApplication app(argc, argv);
                const auto watch = [&appAtEnd](QNetworkAccessManager *manager, const QString &which) {
                    QObject::connect(manager, &QObject::destroyed, [&appAtEnd, which] {
                        appAtEnd << which + (QCoreApplication::instance() ? u":standing"_qs : u":gone"_qs);
                    });
                };
                watch(NetworkAccess::shared(), u"shared"_qs);
                watch(NetworkAccess::oneShot(), u"one-shot"_qs);
            }
            appAtEnd.sort();
            QCOMPARE(appAtEnd, (QStringList{u"one-shot:standing"_qs, u"shared:standing"_qs}));
        }
    }
};

QTEST_APPLESS_MAIN(tst_NetworkAccess)
#include "tst_NetworkAccess.moc"
