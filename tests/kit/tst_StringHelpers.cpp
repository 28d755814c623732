/*
 * Pins down the behaviour of the StringHelpers free functions with Qt Test. Each private slot is
 * one test, and a slot with a matching _data slot runs once per row, with QFETCH reading that
 * row's columns by name. The rows fix key lookup, character counting, e-mail, number and pattern
 * checks, whitespace, Base64, URL and path helpers.
 */
#include "kit/StringHelpers.h"

#include <QTest>

using namespace StringHelpers;

class TestStringHelpers : public QObject
{
    Q_OBJECT
private slots:
    // localized gives back the key itself when no table holds it, and leaves null and empty
    // strings as they are.
    void localizedFallsBackToKey()
    {
        QCOMPARE(localized(u"Add_Button"_qs), u"Add"_qs);
        QCOMPARE(localized(u"No_Such_Key_In_Any_Table"_qs), u"No_Such_Key_In_Any_Table"_qs);
        QCOMPARE(localized(QString()), QString());
        QCOMPARE(localized(u""_qs), u""_qs);
    }

    // length counts whole characters, not UTF-16 units: a letter followed by the combining mark
    // 0x0301 counts as 1, where QString::size() would give 2.
    void length_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("ascii") << u"abc"_qs << 3;
        QTest::newRow("precomposed-e-acute") << QString(QChar(0x00E9)) << 1;
        QTest::newRow("e-plus-combining-acute") << (u"e"_qs + QChar(0x0301)) << 1;
        QTest::newRow("flag-emoji") << QString::fromUtf8("\xF0\x9F\x87\xB4\xF0\x9F\x87\xB2") << 1;
        QTest::newRow("arabic-word") << QString::fromUtf8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7") << 5;
    }
    void length()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(StringHelpers::length(text), expected);
    }

    void isEmail_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("plain") << u"a.b@example.com"_qs << true;
        QTest::newRow("single-letter-ending") << u"a@example.c"_qs << false;
        QTest::newRow("surrounded-by-spaces") << u"  a@b.co  "_qs << true;
        QTest::newRow("inside-words") << u"mail me at a@b.co please"_qs << true;
        QTest::newRow("two-at-signs-one-run") << u"x@@a@b.co"_qs << true;
        QTest::newRow("non-ascii-ending") << QString::fromUtf8("a@b.\xC3\xA9\xC3\xA9") << false;
        QTest::newRow("no-at") << u"ab.co"_qs << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("upper-case") << u"A@B.CO"_qs << true;
    }
    void isEmail()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(StringHelpers::isEmail(text), expected);
    }

    // isNumeric allows spaces and "+" among the digits, and passes the arabic-indic-digits row.
    // Any letter fails it, and so does text with no digit at all, such as punctuation only or an
    // empty string.
    void isNumeric_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("digits-with-spaces") << u"12 34 56"_qs << true;
        QTest::newRow("plus-and-digits") << u"+96812345"_qs << true;
        QTest::newRow("letter-inside") << u"12a4"_qs << false;
        QTest::newRow("letter-first") << u"a1"_qs << false;
        QTest::newRow("arabic-indic-digits") << QString::fromUtf8("\xD9\xA1\xD9\xA2\xD9\xA3") << true;
        QTest::newRow("punctuation-only") << u"+-.,"_qs << false;
        QTest::newRow("empty") << QString() << false;
    }
    void isNumeric()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(StringHelpers::isNumeric(text), expected);
    }

    // matches searches anywhere unless the pattern is anchored, and it is case-sensitive. By the
    // two one-character rows, \d and \w take non-ASCII digits and letters. An empty text or a
    // pattern that fails to compile gives false.
    void matches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("expected");
        QTest::newRow("found-inside") << u"order 42 ready"_qs << u"\\d+"_qs << true;
        QTest::newRow("arabic-indic-digit") << QString::fromUtf8("\xD9\xA4") << u"^\\d$"_qs << true;
        QTest::newRow("accented-word-character") << QString::fromUtf8("\xC3\xA9") << u"^\\w$"_qs << true;
        QTest::newRow("case-sensitive") << u"ABC"_qs << u"abc"_qs << false;
        QTest::newRow("empty-text") << QString() << u"."_qs << false;
        QTest::newRow("invalid-pattern") << u"abc"_qs << u"("_qs << false;
    }
    void matches()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, expected);
        QCOMPARE(StringHelpers::matches(text, pattern), expected);
    }

    // isAlphaNumeric needs at least one letter and one digit and nothing else, so "abc" fails.
    // isAlphabetic allows "-" but rejects digits.
    void isAlphaNumericAndAlphabetic()
    {
        QVERIFY(isAlphaNumeric(u"abc123"_qs));
        QVERIFY(!isAlphaNumeric(u"abc 123"_qs));
        QVERIFY(!isAlphaNumeric(u"abc-123"_qs));
        QVERIFY(!isAlphaNumeric(u"abc"_qs));
        QVERIFY(isAlphabetic(u"ab-c"_qs));
        QVERIFY(!isAlphabetic(u"ab1"_qs));
    }

    // Out-of-range indexes and empty text give an empty optional. Index 0 of "e"+0x0301+"z" is the
    // two-unit pair, and reversing keeps that pair in order.
    void charactersAndPositions()
    {
        QVERIFY(!characterAt(u"abc"_qs, -1));
        QVERIFY(!characterAt(u"abc"_qs, 3));
        QCOMPARE(*characterAt(u"x"_qs, 0), u"x"_qs);
        const QString combined = u"e"_qs + QChar(0x0301) + u"z"_qs;
        QCOMPARE(*characterAt(combined, 0), u"e"_qs + QChar(0x0301));
        QCOMPARE(reversed(combined), u"z"_qs + u"e"_qs + QChar(0x0301));
        QCOMPARE(*lastCharacter(combined), u"z"_qs);
        QVERIFY(!lastCharacter(QString()));
    }

    void whitespaceHelpers()
    {
        // Only spaces and "\n" are removed: tab and "\r" stay. replacing works left to right
        // without overlap, so "aaa" becomes "ba".
        QCOMPARE(withoutSpacesAndNewLines(u" a b\nc\td\r"_qs), u"abc\td\r"_qs);
        QCOMPARE(trimmed(u"\t a b \n"_qs), u"a b"_qs);
        QCOMPARE(replacing(u"aaa"_qs, u"aa"_qs, u"b"_qs), u"ba"_qs);
    }

    // Decoding fails on an embedded newline, on a character outside the alphabet, and on bytes
    // that are not UTF-8.
    void base64RoundTripAndStrictDecoding()
    {
        QCOMPARE(*base64Encoded(u"hello"_qs), u"aGVsbG8="_qs);
        QCOMPARE(*base64Decoded(u"aGVsbG8="_qs), u"hello"_qs);
        QVERIFY(!base64Decoded(u"aGVs\nbG8="_qs));
        QVERIFY(!base64Decoded(u"a*=="_qs));
        QVERIFY(!base64Decoded(u"/w=="_qs)); // 0xFF is no UTF-8
    }

    // The https check needs the lower-case scheme exactly. A schemed URL may use any scheme, such
    // as mailto.
    void urls()
    {
        QVERIFY(isValidHttpsUrl(u"https://example.com/a"_qs));
        QVERIFY(!isValidHttpsUrl(u"http://example.com/a"_qs));
        QVERIFY(!isValidHttpsUrl(u"HTTPS://example.com/a"_qs));
        QVERIFY(isValidSchemedUrl(u"mailto:a@b.co"_qs));
        QVERIFY(!isValidUrl(QString()));
        QVERIFY(!isValidSchemedUrl(u"relative/path"_qs));
    }

    // The receiver is changed in place. A "/" is added only when the receiver has none at its end,
    // and an empty receiver yields the component alone.
    void appendPathComponent_data()
    {
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"/docs"_qs << u"file.plist"_qs << u"/docs/file.plist"_qs;
        QTest::newRow("trailing-slash") << u"/docs/"_qs << u"file.plist"_qs << u"/docs/file.plist"_qs;
        QTest::newRow("empty-receiver") << QString() << u"file.plist"_qs << u"file.plist"_qs;
    }
    void appendPathComponent()
    {
        QFETCH(QString, receiver);
        QFETCH(QString, component);
        QFETCH(QString, expected);
        StringHelpers::appendPathComponent(receiver, component);
        QCOMPARE(receiver, expected);
    }
};

// The string functions need no application object, so none is created.
QTEST_APPLESS_MAIN(TestStringHelpers)
#include "tst_StringHelpers.moc"
