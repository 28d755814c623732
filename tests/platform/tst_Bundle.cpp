/*
 * Checks that localized() returns an unknown key unchanged and an empty key as empty, and that a
 * resource absent from the main bundle has an empty path.
 */
#include "platform/foundation/Bundle.h"

#include <QTest>

class tst_Bundle : public QObject
{
    Q_OBJECT
private slots:
    void missingKeyComesBackUnchanged()
    {
        QCOMPARE(localized(QStringLiteral("No_Such_Key_In_Any_Table")), QStringLiteral("No_Such_Key_In_Any_Table"));
        QCOMPARE(localized(QString()), QString());
    }
    void missingResourceHasNoPath()
    {
        QVERIFY(Bundle::main().pathForResource(QStringLiteral("nothing"), QStringLiteral("json")).isEmpty());
    }
};

QTEST_APPLESS_MAIN(tst_Bundle)
#include "tst_Bundle.moc"
