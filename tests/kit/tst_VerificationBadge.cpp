/*
 * Tests VerificationBadge: it starts unverified, and setVerified changes its image name, text and
 * accessible name together. The badge must be wide enough for the text beside the image, and it
 * must paint pixels in its own text colour. Disabling the UITextField that holds it must not
 * change how it renders.
 */
#include "kit/VerificationBadge.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UITextField.h"

#include <QTest>

namespace {

// Pixels of the badge's own text colour (antialiased edges blend).
int pixelsNear(const QImage &image, const QColor &colour)
{
    // A pixel counts when its summed channel distance to the colour is under 60. For example, a
    // pixel off by 20 in each channel sums to 60 and is not counted.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int d = std::abs(qRed(p) - colour.red()) + std::abs(qGreen(p) - colour.green())
                          + std::abs(qBlue(p) - colour.blue());
            count += d < 60 ? 1 : 0;
        }
    return count;
}

} // namespace

class tst_VerificationBadge : public QObject
{
    Q_OBJECT

private slots:
    void startsUnverified()
    {
        VerificationBadge badge;
        QVERIFY(!badge.isVerified());
        QCOMPARE(badge.imageName(), QStringLiteral("ic_verify"));
        QCOMPARE(badge.text(), QStringLiteral("Not verified"));
    }

    void looks_data()
    {
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("text");
        QTest::newRow("verified") << true << u"ic_verified"_qs << u"Verified"_qs;
        QTest::newRow("not-verified") << false << u"ic_verify"_qs << u"Not verified"_qs;
    }
    void looks()
    {
        QFETCH(bool, verified);
        QFETCH(QString, image);
        QFETCH(QString, text);
        VerificationBadge badge;
        // Setting the opposite state first makes the next call a real change rather than a repeat
        // of the default.
        badge.setVerified(!verified);
        badge.setVerified(verified);
        QCOMPARE(badge.imageName(), image);
        QVERIFY2(!UIImage::named(image).isNull(), "the badge image is missing from the bundle");
        QCOMPARE(badge.text(), text);
        QCOMPARE(badge.accessibleName(), text);
        // The whole word fits, beside the icon.
        QVERIFY(badge.width() >= QFontMetrics(badge.font()).horizontalAdvance(text) + UIImage::named(image).width());
        // Rendering the badge must leave at least one pixel near its text colour.
        QVERIFY(pixelsNear(badge.grab().toImage(), badge.textColor()) > 0);
    }

    void keepsItsLookInsideADisabledField()
    {
        UITextField field;
        field.resize(300, 40);
        auto *badge = new VerificationBadge;
        badge->setVerified(true);
        field.setRightView(badge);
        field.setRightViewMode(UITextField::ViewMode::Always);
        // The disabled field also disables the badge, which the next check confirms. The image
        // grabbed while disabled must then equal the one grabbed after enabling again.
        field.setEnabled(false);
        field.show();
        QVERIFY(!badge->isEnabled());
        QVERIFY(badge->isVerified());
        const QImage inDisabled = badge->grab().toImage();
        QVERIFY(pixelsNear(inDisabled, badge->textColor()) > 0);
        field.setEnabled(true);
        QCOMPARE(badge->grab().toImage(), inDisabled);
    }
};

// A full application is created, which the widget tests need for showing and grabbing widgets.
QTEST_MAIN(tst_VerificationBadge)
#include "tst_VerificationBadge.moc"
