#include "kit/AppColors.h"
#include "platform/controls/UIHorizontalScrollView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/ViewLayer.h"
#include "scenes/ScheduleInformation/TimeSlotCircleView.h"
#include "scenes/ScheduleInformation/TimeSlotText.h"

#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr int kFace = 65;

// A face as the slot row makes one: round, with its wedge and a look.
std::unique_ptr<TimeSlotCircleView> makeFace(int startHour, int endHour, bool selected, QSize size = {kFace, kFace})
{
    auto face = std::make_unique<TimeSlotCircleView>(QRect(QPoint(0, 25), size));
    ViewLayer::of(face.get())->setCornerRadius(face->width() / 2.0);
    ViewLayer::of(face.get())->addSublayer(face->constructCAShapeLayer(face.get(), startHour, endHour, selected));
    face->dropShadow(face.get(), selected);
    return face;
}

// The point at a fraction of the radius from the centre, in the direction
// of a dial position given in hours (fractions allowed).
QPoint dialPoint(const QWidget *face, double hours, double fraction = 0.6)
{
    const double angle = (hours * 30.0 - 90.0) * std::numbers::pi / 180.0;
    const double radius = face->width() / 2.0 * fraction;
    return QPoint(int(std::lround(face->width() / 2.0 + radius * std::cos(angle))),
                  int(std::lround(face->height() / 2.0 + radius * std::sin(angle))));
}

bool sameColor(QRgb pixel, const QColor &color)
{
    const QColor c(pixel);
    return std::abs(c.red() - color.red()) <= 2 && std::abs(c.green() - color.green()) <= 2
        && std::abs(c.blue() - color.blue()) <= 2;
}

QString describe(QRgb pixel)
{
    return QColor(pixel).name();
}

} // namespace

class TestTimeSlotCircleView : public QObject
{
    Q_OBJECT
private slots:
    void hourToAngle_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<double>("expected");
        QTest::newRow("0-top") << 0 << -std::numbers::pi / 2;
        QTest::newRow("12-top") << 12 << 3 * std::numbers::pi / 2;
        QTest::newRow("3-right") << 3 << 0.0;
        QTest::newRow("6-bottom") << 6 << std::numbers::pi / 2;
        QTest::newRow("9-left") << 9 << std::numbers::pi;
        QTest::newRow("15-as-3") << 15 << 2 * std::numbers::pi;
    }

    void hourToAngle()
    {
        QFETCH(int, hour);
        QFETCH(double, expected);
        TimeSlotCircleView face;
        const qreal angle = face.degreesToRadians(hour);
        // Single precision with the constant just below pi.
        QVERIFY2(std::abs(angle - expected) < 1e-5, qPrintable(QString::number(angle, 'g', 10)));
        QCOMPARE(float(angle), float((hour * 30 - 90) * 3.1415925f / 180.0f));
        if (hour == 9)
            QCOMPARE(float(angle), 3.1415925f);
    }

    // The fixture's two slot texts drawn as the row draws them: 9 to 12 fills
    // the upper left quarter; 13:00 to 16:30 reads as 1 to 4 and fills the
    // quarter from one o'clock to four; the rest of the dial stays empty.
    void wedgePixelsFromTheSlotTexts_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("startHour");
        QTest::addColumn<int>("endHour");
        QTest::addColumn<QList<double>>("filled");
        QTest::addColumn<QList<double>>("empty");
        QTest::newRow("9-to-12") << u"9:00:00_12:00:00"_qs << 9 << 12 << QList<double>{9.25, 10.5, 11.75}
                                 << QList<double>{0.5, 3, 4.5, 6, 7.5, 8.75};
        QTest::newRow("1-to-4") << u"13:00_16:30"_qs << 1 << 4 << QList<double>{1.25, 2.5, 3.75}
                                << QList<double>{4.5, 6, 7.5, 9, 10.5, 0.5};
    }

    void wedgePixelsFromTheSlotTexts()
    {
        QFETCH(QString, slot);
        QFETCH(int, startHour);
        QFETCH(int, endHour);
        QFETCH(QList<double>, filled);
        QFETCH(QList<double>, empty);

        const auto times = TimeSlotText::splitTimetoGetFromAndEndTime(slot);
        QVERIFY(times);
        QCOMPARE(TimeSlotText::convert24hrsTo12Hrs(times->fromTime), startHour);
        QCOMPARE(TimeSlotText::convert24hrsTo12Hrs(times->endTime), endHour);

        for (const bool selected : {true, false}) {
            auto face = makeFace(startHour, endHour, selected);
            const QImage image = face->grab().toImage();
            const QColor wedge = TimeSlotCircleView::wedgeFillColor(selected);
            const QColor dial = selected ? QColor(Qt::white) : AppColors::appLightGreyColor();
            for (const double h : filled) {
                const QPoint p = dialPoint(face.get(), h);
                QVERIFY2(sameColor(image.pixel(p), wedge), qPrintable(u"hour %1: %2"_qs.arg(h).arg(describe(image.pixel(p)))));
            }
            for (const double h : empty) {
                const QPoint p = dialPoint(face.get(), h);
                QVERIFY2(sameColor(image.pixel(p), dial), qPrintable(u"hour %1: %2"_qs.arg(h).arg(describe(image.pixel(p)))));
            }
            // The wedge reaches the rim: just inside the border it is still
            // the wedge's colour; the centre is its tip.
            const QPoint rim = dialPoint(face.get(), (startHour + endHour) / 2.0, 0.93);
            QVERIFY2(sameColor(image.pixel(rim), wedge), qPrintable(describe(image.pixel(rim))));
        }
    }

    void wedgeEdgeCases_data()
    {
        QTest::addColumn<int>("startHour");
        QTest::addColumn<int>("endHour");
        QTest::addColumn<QList<double>>("filled");
        QTest::addColumn<QList<double>>("empty");
        QTest::newRow("12-to-3") << 12 << 3 << QList<double>{0.5, 1.5, 2.5} << QList<double>{4, 6, 8, 10};
        // An end before the start runs clockwise across the top.
        QTest::newRow("11-to-2") << 11 << 2 << QList<double>{11.5, 0, 1.5} << QList<double>{3, 5, 7, 9, 10.5};
        QTest::newRow("same-hour-paints-no-area") << 8 << 8 << QList<double>{}
                                                  << QList<double>{0, 1.5, 3, 4.5, 6, 7.5, 8.5, 9, 10.5};
        QTest::newRow("unreadable-times-paint-no-area") << 0 << 0 << QList<double>{} << QList<double>{1, 4, 7, 10};
    }

    void wedgeEdgeCases()
    {
        QFETCH(int, startHour);
        QFETCH(int, endHour);
        QFETCH(QList<double>, filled);
        QFETCH(QList<double>, empty);
        auto face = makeFace(startHour, endHour, true);
        const QImage image = face->grab().toImage();
        for (const double h : filled)
            QVERIFY2(sameColor(image.pixel(dialPoint(face.get(), h)), AppColors::appThemeSelectedColor()),
                     qPrintable(u"hour %1"_qs.arg(h)));
        for (const double h : empty)
            QVERIFY2(sameColor(image.pixel(dialPoint(face.get(), h)), Qt::white), qPrintable(u"hour %1"_qs.arg(h)));
    }

    void wedgeGeometryFollowsTheFrame_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRectF>("quarter");
        // 9 to 12: from the centre left to the rim and up to the top.
        QTest::newRow("65-square") << QSize(65, 65) << QRectF(0, 0, 32.5, 32.5);
        // Not square: centred in the frame, radius from the width alone.
        QTest::newRow("80-by-65") << QSize(80, 65) << QRectF(0, -7.5, 40, 40);
    }

    void wedgeGeometryFollowsTheFrame()
    {
        QFETCH(QSize, size);
        QFETCH(QRectF, quarter);
        TimeSlotCircleView face(QRect(QPoint(0, 25), size));
        const LayerItem layer = face.constructCAShapeLayer(&face, 9, 12, false);
        QVERIFY(layer.isShapeLayer());
        const QRectF bounds = layer.shape->path.boundingRect();
        QVERIFY2(std::abs(bounds.left() - quarter.left()) < 0.01 && std::abs(bounds.top() - quarter.top()) < 0.01
                     && std::abs(bounds.right() - quarter.right()) < 0.01
                     && std::abs(bounds.bottom() - quarter.bottom()) < 0.01,
                 qPrintable(u"%1,%2 %3x%4"_qs.arg(bounds.x()).arg(bounds.y()).arg(bounds.width()).arg(bounds.height())));
        QCOMPARE(layer.shape->path.currentPosition(), QPointF(size.width() / 2.0, size.height() / 2.0));
        QCOMPARE(layer.shape->fillRule, Qt::OddEvenFill);
        QCOMPARE(layer.shape->lineWidth, 0.5);
        QCOMPARE(layer.shape->lineCap, Qt::RoundCap);
        QCOMPARE(layer.shape->lineJoin, Qt::RoundJoin);
        // The wedge is only built: the face is untouched.
        QVERIFY(!ViewLayer::existing(&face));
        QCOMPARE(face.size(), size);
    }

    void looksAndRecolouring()
    {
        auto face = makeFace(9, 12, true);
        ViewLayer *layer = ViewLayer::existing(face.get());
        QVERIFY(layer);
        QCOMPARE(layer->backgroundColor(), QColor(Qt::white));
        QCOMPARE(layer->borderWidth(), 1.0);
        QCOMPARE(layer->borderColor(), AppColors::appThemeSelectedColor());
        QCOMPARE(layer->shadowOpacity(), 0.5);
        QCOMPARE(layer->shadowRadius(), 5.0);
        QCOMPARE(layer->shadowOffset(), QPointF(0, 0));
        QCOMPARE(layer->shadowColor(), QColor(Qt::black));
        QVERIFY(!layer->masksToBounds());
        QCOMPARE(layer->sublayers().constFirst().shape->fillColor, AppColors::appThemeSelectedColor());

        // Another slot chosen: the plain look hides the shadow by opacity
        // alone, and the wedge takes the plain colours.
        face->dropShadow(face.get(), false);
        TimeSlotCircleView::setWedgeLook(face.get(), false);
        QCOMPARE(layer->backgroundColor(), AppColors::appLightGreyColor());
        QCOMPARE(layer->borderColor(), AppColors::appStrokeColor());
        QCOMPARE(layer->shadowOpacity(), 0.0);
        QCOMPARE(layer->shadowRadius(), 5.0);
        QCOMPARE(layer->shadowColor(), QColor(Qt::black));
        const LayerShape wedge = *layer->sublayers().constFirst().shape;
        QCOMPARE(wedge.strokeColor, AppColors::appStrokeColor());
        QCOMPARE(wedge.fillColor, AppColors::DateViewBGColor());
        QCOMPARE(wedge.path, face->constructCAShapeLayer(face.get(), 9, 12, false).shape->path);

        // The look goes on the view passed in, not on the face called.
        TimeSlotCircleView other;
        QWidget target;
        target.resize(kFace, kFace);
        other.dropShadow(&target, true);
        QVERIFY(!ViewLayer::existing(&other));
        QCOMPARE(ViewLayer::existing(&target)->borderColor(), AppColors::appThemeSelectedColor());
    }

    // In the row the face fills its container's width, so the selected
    // face's shadow must spread past the container into the row, and go when
    // the face turns plain. It is painted, not an effect on the face.
    void selectedShadowShowsAroundTheFaceInTheRow()
    {
        UIHorizontalScrollView row;
        row.resize(375, 120);
        ViewLayer::of(&row)->setBackgroundColor(Qt::white);
        row.setContentSize({170, 120});
        auto *container = new QWidget;
        container->setGeometry(10, 0, 65, 120);
        auto *face = new TimeSlotCircleView(QRect(0, 25, kFace, kFace), container);
        ViewLayer::of(face)->setCornerRadius(kFace / 2.0);
        auto *button = new UIButton(face);
        button->setGeometry(0, 0, kFace, kFace);
        ViewLayer::of(face)->addSublayer(face->constructCAShapeLayer(face, 9, 12, true));
        face->dropShadow(face, true);
        row.addSubview(container);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));

        QVERIFY(!face->graphicsEffect());
        // Left of the container and below the face, at the level of its centre.
        const QPoint left(10 - 3, 25 + kFace / 2);
        const QPoint below(10 + kFace / 2, 25 + kFace + 3);
        QImage image = row.grab().toImage();
        QVERIFY2(QColor(image.pixel(left)).lightness() < 250, qPrintable(describe(image.pixel(left))));
        QVERIFY2(QColor(image.pixel(below)).lightness() < 250, qPrintable(describe(image.pixel(below))));
        QVERIFY(sameColor(image.pixel(QPoint(200, 60)), Qt::white)); // far away: untouched

        face->dropShadow(face, false);
        image = row.grab().toImage();
        QVERIFY2(sameColor(image.pixel(left), Qt::white), qPrintable(describe(image.pixel(left))));
        QVERIFY2(sameColor(image.pixel(below), Qt::white), qPrintable(describe(image.pixel(below))));

        // The shadow follows the row as it scrolls and stays under the face.
        face->dropShadow(face, true);
        row.setContentSize({400, 120});
        row.setContentOffset({5, 0});
        image = row.grab().toImage();
        QVERIFY(QColor(image.pixel(left - QPoint(5, 0))).lightness() < 250);
        QVERIFY(sameColor(image.pixel(QPoint(10 - 5 + kFace / 2 + 6, 25 + 4)), Qt::white)); // face paints over it
    }
};

QTEST_MAIN(TestTimeSlotCircleView)
#include "tst_TimeSlotCircleView.moc"
