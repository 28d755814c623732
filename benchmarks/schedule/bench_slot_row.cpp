// Times what a phone frame costs while the slot row and the date strip move:
// a repaint of each at 375 wide, with the selected face's and cell's shadows
// painted from their cached bitmaps, against the same row whose shadow is a
// drop-shadow effect rendered on every paint.
#include "platform/controls/UIHorizontalScrollView.h"
#include "platform/ui/LayerShadowView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/ViewLayer.h"
#include "scenes/ScheduleInformation/DateSelectionView.h"
#include "scenes/ScheduleInformation/TimeSlotCircleView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

// Phone width in points, and the number of frames averaged per timing.
constexpr int kWidth = 375;
constexpr int kFrames = 400;

// Each slot is a 65 by 120 container, 85 apart from x = 10, so slot 2 starts at 180. The face is a
// 65 by 65 circle, because its corner radius is half its width. Slot 0 is the selected one. The
// content is 85 points per slot, so 8 faces give 680, wider than the 375-point view.
void buildRow(UIHorizontalScrollView &row, int slotCount, bool paintedShadow)
{
    row.resize(kWidth, 120);
    ViewLayer::of(&row)->setBackgroundColor(Qt::white);
    for (int i = 0; i < slotCount; ++i) {
        auto *container = new QWidget;
        container->setGeometry(10 + 85 * i, 0, 65, 120);
        auto *face = new TimeSlotCircleView(QRect(0, 25, 65, 65), container);
        ViewLayer::of(face)->setCornerRadius(32.5);
        auto *button = new UIButton(face);
        button->setGeometry(0, 0, 65, 65);
        ViewLayer::of(face)->addSublayer(face->constructCAShapeLayer(face, 8 + i, 10 + i, i == 0));
        face->dropShadow(face, i == 0);
        // Clearing the shadow path leaves the face with the drop-shadow effect that is rendered on
        // every paint, which is the variant compared against.
        if (!paintedShadow)
            ViewLayer::of(face)->setShadowPath(std::nullopt);
        row.addSubview(container);
    }
    row.setContentSize({85.0 * slotCount, 120});
}

// Cells are 100 wide and 102 apart. The selected first cell is taller (55 against 49), sits 5
// points higher, and is the only cell given a shadow path, 3% wider than itself. Fourteen days
// make 1415 points of content.
void buildStrip(UIHorizontalScrollView &strip, int dayCount)
{
    strip.resize(kWidth, 65);
    ViewLayer::of(&strip)->setBackgroundColor(Qt::white);
    for (int i = 0; i < dayCount; ++i) {
        const bool first = i == 0;
        auto *cell = new DateSelectionView(QRect(102 * i, first ? 5 : 10, 100, first ? 55 : 49));
        cell->setUpDateView(DateView{QStringLiteral("Thu"), QString::number(15 + i), 10000 + i, i, first});
        strip.addSubview(cell);
        if (first) {
            ViewLayer *layer = ViewLayer::of(cell);
            QPainterPath path;
            path.addRect(0, 0, 1.03 * cell->width(), cell->height());
            layer->setShadowPath(path);
            layer->setShadowOffset({0.5, 1.05});
            layer->setShadowRadius(6);
            layer->setShadowOpacity(0.5);
        }
    }
    strip.setContentSize({100.0 * dayCount + 15, 60});
}

// Milliseconds per frame: scroll one step, paint the whole view.
double timeFrames(UIHorizontalScrollView &view)
{
    // The image is twice the view's size with a device pixel ratio of 2, so each frame is painted
    // at phone density.
    QImage frame(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2.0);
    const qreal maximum = view.maximumContentOffset().x();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kFrames; ++i) {
        // Small steps that keep the selected (first) item on screen.
        view.setContentOffset({maximum > 0 ? std::fmod(i * 3.0, std::min(maximum, 30.0)) : 0.0, 0});
        frame.fill(Qt::transparent);
        // A new painter each frame, ended before the next fill.
        QPainter painter(&frame);
        view.render(&painter);
    }
    return double(timer.nsecsElapsed()) / 1e6 / kFrames;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Both variants are built and shown together, and pending events are processed once before
    // either is timed.
    for (const int faces : {2, 5, 8}) {
        UIHorizontalScrollView painted;
        buildRow(painted, faces, true);
        painted.show();
        UIHorizontalScrollView effect;
        buildRow(effect, faces, false);
        effect.show();
        QCoreApplication::processEvents();
        std::printf("slot row, %d faces, 2x pixels: %.3f ms per frame with the cached shadow, "
                    "%.3f ms with a drop-shadow effect\n",
                    faces, timeFrames(painted), timeFrames(effect));
    }

    UIHorizontalScrollView strip;
    buildStrip(strip, 14);
    strip.show();
    QCoreApplication::processEvents();
    std::printf("date strip, 14 days, 2x pixels: %.3f ms per frame\n", timeFrames(strip));

    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, 65, 65));
    QElapsedTimer timer;
    timer.start();
    constexpr int bitmaps = 200;
    // Averaged over 200 renders of a 65-point circle's shadow; each bitmap is discarded.
    for (int i = 0; i < bitmaps; ++i)
        (void)LayerShadowView::renderShadow(circle, QColor(0, 0, 0, 128), 5.0, 2.0);
    std::printf("one face's shadow bitmap (made once per look), 2x: %.3f ms\n",
                double(timer.nsecsElapsed()) / 1e6 / bitmaps);
    return 0;
}
