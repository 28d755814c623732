/*
 * Checks DeviceInfo in two ways: modelName's table from a hardware identifier to a display name,
 * and the dictionary sent at registration. The dictionary test sets the user's country code before
 * building a DeviceInfo and changes it right after. It expects the value captured at construction:
 * kept as given in device_region() and upper-cased in the dictionary. The dictionary must have a
 * fixed set of six keys, whose other values are compared with what the running system reports.
 */
#include "core/UserCurrentCountryCode.h"
#include "network/DeviceInfo.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The device description sent at registration.
class tst_DeviceInfo : public QObject
{
    Q_OBJECT
private slots:
    void modelNames_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("name");
        // Both simulator identifiers, 32-bit and 64-bit, map to one name.
        QTest::newRow("simulator-32") << u"i386"_s << u"Simulator"_s;
        QTest::newRow("simulator-64") << u"x86_64"_s << u"Simulator"_s;
        QTest::newRow("iphone-6") << u"iPhone7,2"_s << u"iPhone 6"_s;
        QTest::newRow("iphone-6-plus") << u"iPhone7,1"_s << u"iPhone 6 Plus"_s;
        QTest::newRow("iphone-se") << u"iPhone8,4"_s << u"iPhone SE"_s;
        // Same prefix as the iPad 2 row below: only the number after the comma picks the name.
        QTest::newRow("ipad-mini-not-ipad-2") << u"iPad2,5"_s << u"iPad Mini"_s;
        QTest::newRow("ipad-2") << u"iPad2,4"_s << u"iPad 2"_s;
        QTest::newRow("apple-tv") << u"AppleTV5,3"_s << u"Apple TV"_s;
        // Matching is case-sensitive. An identifier that is known apart from its case comes back
        // unchanged, as any unknown or empty one does.
        QTest::newRow("close-but-unknown") << u"iphone7,2"_s << u"iphone7,2"_s;
        QTest::newRow("unknown") << u"aarch64"_s << u"aarch64"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void modelNames()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, name);
        QCOMPARE(DeviceInfo::modelName(identifier), name);
    }

    void dictionary_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<QString>("sent");
        // The region is recorded as given but sent upper-cased, so "om" is sent as "OM". An
        // unknown country stays empty in both.
        QTest::newRow("lower-case-sent-upper") << u"om"_s << u"om"_s << u"OM"_s;
        QTest::newRow("not-yet-known") << QString() << QString() << QString();
    }
    void dictionary()
    {
        QFETCH(QString, country);
        QFETCH(QString, recorded);
        QFETCH(QString, sent);
        setUserCurrentCountryCode(country);
        // The country code is read at construction, so the change on the next line must not reach
        // this object.
        const DeviceInfo info;
        setUserCurrentCountryCode(u"AE"_s);  // a record, once made, keeps its value

        QCOMPARE(info.device_region(), recorded);
        const auto dictionary = info.toDictionary();
        // The exact six keys, in this order, and no others.
        QCOMPARE(dictionary.keys(), (QStringList{u"device_language"_s, u"device_memory"_s, u"device_model"_s,
                                                 u"device_os"_s, u"device_region"_s, u"phone_model"_s}));
        QCOMPARE(dictionary.value(u"device_region"_s), sent);
        // device_model is a fixed maker name, while phone_model carries modelName's result for
        // this machine.
        QCOMPARE(dictionary.value(u"device_model"_s), u"Apple"_s);
        QVERIFY(dictionary.value(u"device_os"_s).startsWith(u"ios "_s));
        QVERIFY(!dictionary.value(u"device_language"_s).isEmpty());
        const QString memory = dictionary.value(u"device_memory"_s);
        // Memory may be unknown and then empty; when known it is the positive number systemSize
        // gives.
        QVERIFY(memory.isEmpty() || memory.toLongLong() > 0);
        QCOMPARE(memory, DeviceInfo::systemSize() ? QString::number(*DeviceInfo::systemSize()) : QString());
        QCOMPARE(dictionary.value(u"phone_model"_s), DeviceInfo::modelName());
    }
};

QTEST_GUILESS_MAIN(tst_DeviceInfo)
#include "tst_DeviceInfo.moc"
