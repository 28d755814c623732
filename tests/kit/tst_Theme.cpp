/*
 * Checks how AppColors parses and prints hex colours and how MVThemeHandler chooses and loads a
 * named colour list. The hex rows fix a lenient parser that falls back to black on unreadable
 * input. The theme tests check the choice of list by target name, that each list carries sixteen
 * "#" colour strings, and that the app's colour accessors match the running target's list.
 */
#include "kit/AppColors.h"
#include "kit/MVThemeHandler.h"

#include <QTest>

class TestTheme : public QObject
{
    Q_OBJECT
private slots:
    // Whitespace, including the no-break and line-separator characters, is trimmed, "#" or "0x"
    // and any space after it are skipped, and reading stops at the first non-hex character. The
    // last six digits give RGB: "#F80" is 0x000F80, so r=0, g=15, b=128. "#80FF8800" keeps FF8800.
    // Input with no digits gives black, and too many F digits give white.
    void hexParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        QTest::newRow("hash") << u"#FF8800"_qs << 255 << 136 << 0;
        QTest::newRow("no-prefix") << u"FF8800"_qs << 255 << 136 << 0;
        QTest::newRow("lower-0x") << u"0xff8800"_qs << 255 << 136 << 0;
        QTest::newRow("spaces-newline") << u"  #ff8800 \n"_qs << 255 << 136 << 0;
        QTest::newRow("trailing-text") << u"#FF8800zz"_qs << 255 << 136 << 0;
        QTest::newRow("unicode-spaces-trimmed") << (QChar(0x00A0) + u"\t#ff8800"_qs + QChar(0x2028)) << 255 << 136 << 0;
        QTest::newRow("space-after-prefix") << u"# FF8800"_qs << 255 << 136 << 0;
        QTest::newRow("three-digits-not-expanded") << u"#F80"_qs << 0 << 15 << 128;
        QTest::newRow("eight-digits-last-six") << u"#80FF8800"_qs << 255 << 136 << 0;
        QTest::newRow("empty") << QString() << 0 << 0 << 0;
        QTest::newRow("hash-alone") << u"#"_qs << 0 << 0 << 0;
        QTest::newRow("no-digits") << u"#zzzzzz"_qs << 0 << 0 << 0;
        QTest::newRow("overflow-saturates") << u"#FFFFFFFFFF"_qs << 255 << 255 << 255;
    }
    void hexParsing()
    {
        QFETCH(QString, text);
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        const QColor color = AppColors::fromHexString(text);
        QCOMPARE(AppColors::redComponent(color), r);
        QCOMPARE(AppColors::greenComponent(color), g);
        QCOMPARE(AppColors::blueComponent(color), b);
        // Each parsed colour comes back fully opaque.
        QCOMPARE(AppColors::alpha(color), 1);
    }

    // Output uses lower-case digits and cuts each channel down instead of rounding: 0.999 × 255 =
    // 254.7 becomes fe (254). alpha returns an int, so an alpha of 0.5 reads as 0.
    void toHexStringTruncates()
    {
        QCOMPARE(AppColors::toHexString(AppColors::fromHexString(u"#0B5FA5"_qs)), u"#0b5fa5"_qs);
        QCOMPARE(AppColors::toHexString(AppColors::fromHexString(u"#FF8800"_qs)), u"#ff8800"_qs);
        QCOMPARE(AppColors::toHexString(QColor::fromRgbF(0.999f, 0.0f, 0.0f)), u"#fe0000"_qs);
        QCOMPARE(AppColors::alpha(AppColors::rgba(10, 20, 30, 0.5)), 0);
        QCOMPARE(AppColors::redComponent(AppColors::Gray(128)), 128);
    }

    // Only the exact, case-sensitive "Zuvel" picks ZuvelTheme. Every other name, the empty one
    // included, gets MovrelTheme.
    void themeChoiceByTargetName_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("theme");
        QTest::newRow("zuvel") << u"Zuvel"_qs << u"ZuvelTheme"_qs;
        QTest::newRow("lower-case") << u"zuvel"_qs << u"MovrelTheme"_qs;
        QTest::newRow("longer") << u"Zuvel Beta"_qs << u"MovrelTheme"_qs;
        QTest::newRow("other") << u"Movrel"_qs << u"MovrelTheme"_qs;
        QTest::newRow("empty") << QString() << u"MovrelTheme"_qs;
    }
    void themeChoiceByTargetName()
    {
        QFETCH(QString, target);
        QFETCH(QString, theme);
        QCOMPARE(MVThemeHandler::themeNameForTarget(target), theme);
    }

    void bothListsCarryTheSixteenColours_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("zuvel") << u"ZuvelTheme"_qs;
        QTest::newRow("movrel") << u"MovrelTheme"_qs;
    }
    // Each key is checked on its own, so QVERIFY2 reports which key is missing or not a "#"
    // string.
    void bothListsCarryTheSixteenColours()
    {
        QFETCH(QString, theme);
        const QVariantMap list = MVThemeHandler::loadTheme(theme);
        const QStringList keys{u"appTransparencyColor"_qs, u"appThemeColor"_qs, u"appThemeSelectedColor"_qs,
                               u"appThemeDisabledColor"_qs, u"appTitleColor"_qs, u"appBodyColor"_qs,
                               u"appSubTitleColor"_qs, u"appPlaceHolderColor"_qs, u"DateViewBGColor"_qs,
                               u"appStrokeColor"_qs, u"appLightGreyColor"_qs, u"appGreyTextColor"_qs,
                               u"myOrderBottomBar"_qs, u"myOrderBG"_qs, u"appOrangeColor"_qs, u"screenBG"_qs};
        for (const QString &key : keys) {
            QVERIFY2(list.value(key).typeId() == QMetaType::QString, qPrintable(key));
            QVERIFY2(list.value(key).toString().startsWith(u'#'), qPrintable(key));
        }
    }

    // The accessors read the shared handler's list for its target, so each must equal the parsed
    // ZuvelTheme entry. orderStatusColor comes from appOrangeColor.
    void appThemeIsTheTargetsList()
    {
        // The bundle's name is "Zuvel".
        QCOMPARE(MVThemeHandler::shared().getTargetName(), u"Zuvel"_qs);
        const QVariantMap zuvel = MVThemeHandler::loadTheme(u"ZuvelTheme"_qs);
        QCOMPARE(AppColors::appThemeColor(), AppColors::fromHexString(zuvel.value(u"appThemeColor"_qs).toString()));
        QCOMPARE(AppColors::orderStatusColor(), AppColors::fromHexString(zuvel.value(u"appOrangeColor"_qs).toString()));
        QCOMPARE(AppColors::appTransparencyBG(),
                 AppColors::fromHexString(zuvel.value(u"appTransparencyColor"_qs).toString()));
    }
};

// Only a core application is created, with no GUI one.
QTEST_GUILESS_MAIN(TestTheme)
#include "tst_Theme.moc"
