/*
 * Tests layer shadows on widgets. Each test gives a view's ViewLayer a shadow path, colour,
 * offset, radius and opacity, grabs the page as an image and checks single pixels for darkening.
 * The Page fixture builds a white 200x200 page holding a 60x100 container at (50,50), with a 60x60
 * view 20 pixels down inside it, so the view's shadow can only be seen if it reaches past the
 * container's edges. The tests cover spreading past a narrow parent, a shadow set before
 * parenting, a clipping ancestor, moves, opacity, hiding, deletion, stacking order and the bitmap
 * that LayerShadowView::renderShadow builds.
 */
#include "platform/ui/LayerShadowView.h"
#include "platform/ui/ViewLayer.h"

#include <QTest>

#include <memory>

namespace {

// A pixel counts as shadowed when its HSL lightness is below 245. White is 255, so faint
// antialiasing still counts as unshaded.
bool darkened(const QImage &image, QPoint p)
{
    return QColor(image.pixel(p)).lightness() < 245;
}

// Returns the pixel as a #rrggbb name, used as the failure text so a failed check shows the colour
// actually found.
QString at(const QImage &image, QPoint p)
{
    return QColor(image.pixel(p)).name();
}

// A white page holding a narrow container (exactly as wide as its view, as a
// slot's container holds its face) and the view inside it.
struct Page
{
    std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
    QWidget *container = nullptr;
    QWidget *view = nullptr;

    // In page coordinates the view spans x 50..110 and y 70..130. Its vertical middle is y=100,
    // and its left edge coincides with the container's left edge at x=50.
    Page()
    {
        page->resize(200, 200);
        ViewLayer::of(page.get())->setBackgroundColor(Qt::white);
        container = new QWidget(page.get());
        container->setGeometry(50, 50, 60, 100);
        view = new QWidget(container);
        view->setGeometry(0, 20, 60, 60);
        ViewLayer::of(view)->setBackgroundColor(Qt::white);
        page->show();
    }

    // Sets a black shadow shaped like the ellipse inscribed in the view, with no offset and a blur
    // radius of 5. Only the opacity varies, so a test can call this again on the same layer to
    // switch the shadow off and on.
    void shadow(qreal opacity = 0.5)
    {
        ViewLayer *layer = ViewLayer::of(view);
        QPainterPath path;
        path.addEllipse(QRectF(view->rect()));
        layer->setShadowPath(path);
        layer->setShadowColor(Qt::black);
        layer->setShadowOffset({0, 0});
        layer->setShadowRadius(5);
        layer->setShadowOpacity(opacity);
    }

    // Renders the page and its children to an image for pixel checks.
    QImage grab() const { return page->grab().toImage(); }
};

} // namespace

class TestViewLayerShadow : public QObject
{
    Q_OBJECT
private slots:
    void pathShadowIsPaintedBeyondANarrowParent()
    {
        Page p;
        p.shadow();
        QVERIFY(QTest::qWaitForWindowExposed(p.page.get()));
        // No graphics effect is installed on the view, so any darkening found comes from the
        // layer's own shadow drawing.
        QVERIFY(!p.view->graphicsEffect());
        // Point (47,100) lies 3 pixels left of the ellipse's leftmost point (50,100) and outside
        // the container, which starts at x=50. Darkening there shows the shadow escapes its
        // parent.
        const QImage image = p.grab();
        // Left of the container, level with the view's middle; and inside
        // the view, where the view paints over its own shadow.
        QVERIFY2(darkened(image, {47, 100}), qPrintable(at(image, {47, 100})));
        QVERIFY2(!darkened(image, {80, 100}), qPrintable(at(image, {80, 100})));
        // x=20 is 30 pixels from the ellipse, far beyond a radius-5 blur.
        QVERIFY2(!darkened(image, {20, 100}), qPrintable(at(image, {20, 100}))); // the blur has an end
    }

    // The slot row styles a face before its container joins the row.
    void shadowSetBeforeTheContainerIsPlacedStillSpreads()
    {
        auto page = std::make_unique<QWidget>();
        page->resize(200, 200);
        ViewLayer::of(page.get())->setBackgroundColor(Qt::white);
        auto *container = new QWidget;
        container->setGeometry(50, 50, 60, 100);
        auto *view = new QWidget(container);
        view->setGeometry(0, 20, 60, 60);
        ViewLayer *layer = ViewLayer::of(view);
        QPainterPath path;
        path.addEllipse(QRectF(view->rect()));
        layer->setShadowPath(path);
        layer->setShadowRadius(5);
        layer->setShadowOpacity(0.5);
        container->setParent(page.get());
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        const QImage image = page->grab().toImage();
        QVERIFY2(darkened(image, {47, 100}), qPrintable(at(image, {47, 100})));
    }

    void aClippingAncestorKeepsTheShadowInside()
    {
        Page p;
        // masksToBounds on the container clips drawing to its 60x100 rectangle, which shuts out
        // the outside point checked below.
        ViewLayer::of(p.container)->setMasksToBounds(true);
        p.shadow();
        QVERIFY(QTest::qWaitForWindowExposed(p.page.get()));
        const QImage image = p.grab();
        QVERIFY2(!darkened(image, {47, 100}), qPrintable(at(image, {47, 100})));
        // (80,67) is 3 pixels above the view's top at y=70, while the container spans y 50..150.
        QVERIFY2(darkened(image, {80, 67}), qPrintable(at(image, {80, 67}))); // above the view, in the container
    }

    void followsMovesOpacityAndTheViewsLife()
    {
        Page p;
        p.shadow();
        QVERIFY(QTest::qWaitForWindowExposed(p.page.get()));
        // The move puts the view at x 100..160. The old point (47,100) turns white, and (97,100),
        // 3 pixels left of the new edge, darkens.
        p.container->move(100, 50);
        QImage image = p.grab();
        QVERIFY2(!darkened(image, {47, 100}), qPrintable(at(image, {47, 100})));
        QVERIFY2(darkened(image, {97, 100}), qPrintable(at(image, {97, 100})));

        // Opacity 0 leaves nothing visible. Setting 0.5 again restores the shadow on the same
        // view.
        p.shadow(0.0);
        QVERIFY(!darkened(p.grab(), {97, 100}));
        p.shadow(0.5);
        QVERIFY(darkened(p.grab(), {97, 100}));

        // Hiding the view hides its shadow, and showing the view brings the shadow back.
        p.view->hide();
        QVERIFY(!darkened(p.grab(), {97, 100}));
        p.view->show();
        QVERIFY(darkened(p.grab(), {97, 100}));

        // Deleting the view removes its shadow. The count of 1 shows that no widget other than the
        // container is left anywhere under the page.
        delete p.view;
        QVERIFY(!darkened(p.grab(), {97, 100}));
        QVERIFY(p.page->findChildren<QWidget *>().size() == 1); // only the container is left
    }

    // A raised view's shadow lies over its neighbours; a lower one's under them.
    void shadowStacksWithItsView()
    {
        // Two 100x49 cells sit 2 pixels apart: the first spans x 10..110 and the second x
        // 112..212.
        QWidget strip;
        strip.resize(240, 80);
        ViewLayer::of(&strip)->setBackgroundColor(Qt::white);
        QList<QWidget *> cells;
        for (int i = 0; i < 2; ++i) {
            auto *cell = new QWidget(&strip);
            cell->setGeometry(10 + 102 * i, 10, 100, 49);
            ViewLayer::of(cell)->setBackgroundColor(QColor(0xEE, 0xF4, 0xFA));
            cells << cell;
        }
        ViewLayer *layer = ViewLayer::of(cells[0]);
        QPainterPath path;
        // The path is 103 wide, 3 pixels past the first cell, and the (0.5, 1.05) offset shifts it
        // further. Blurred by 6, the shadow reaches the sampled point at x=114.
        path.addRect(0, 0, 1.03 * 100, 49);
        layer->setShadowPath(path);
        layer->setShadowOffset({0.5, 1.05});
        layer->setShadowRadius(6);
        layer->setShadowOpacity(0.5);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));

        const QPoint onNeighbour(10 + 102 + 2, 35); // inside the second cell, by the first's edge
        const QColor neighbour(0xEE, 0xF4, 0xFA);
        // The first cell was created first, so it stacks below the second. The second cell paints
        // over the shadow, and the pixel keeps the cell colour exactly.
        QCOMPARE(QColor(strip.grab().toImage().pixel(onNeighbour)), neighbour);
        // raise() lifts the first cell, and its shadow with it, above the second.
        cells[0]->raise();
        const QColor shaded(strip.grab().toImage().pixel(onNeighbour));
        QVERIFY2(shaded.lightness() < neighbour.lightness(), qPrintable(shaded.name()));
    }

    void renderedBitmapIsASoftCopyOfThePath()
    {
        QPainterPath square;
        square.addRect(0, 0, 20, 20);
        // blurMargin is the padding added on each side for radius 4, so the image is the 20x20
        // square plus that margin all round.
        const int margin = LayerShadowView::blurMargin(4);
        const QImage image = LayerShadowView::renderShadow(square, QColor(0, 0, 0, 128), 4, 1.0);
        QCOMPARE(image.size(), QSize(20 + 2 * margin, 20 + 2 * margin));
        // All three samples sit on the middle row. The centre keeps the colour's alpha of 128 to
        // within 2, the square's left edge is half blurred, and a pixel one in from the image
        // border is fully transparent.
        const int centre = qAlpha(image.pixel(margin + 10, margin + 10));
        const int edge = qAlpha(image.pixel(margin, margin + 10));
        const int outside = qAlpha(image.pixel(1, margin + 10));
        QVERIFY2(std::abs(centre - 128) <= 2, qPrintable(QString::number(centre)));
        QVERIFY2(edge > 30 && edge < 100, qPrintable(QString::number(edge))); // about half at the edge
        QCOMPARE(outside, 0);
        // Twice the pixels on a 2x screen, the same logical size.
        const QImage retina = LayerShadowView::renderShadow(square, QColor(0, 0, 0, 128), 4, 2.0);
        // At ratio 2 the image doubles in pixels and records the ratio, so its logical size equals
        // the 1x image.
        QCOMPARE(retina.size(), image.size() * 2);
        QCOMPARE(retina.devicePixelRatio(), 2.0);
    }
};

QTEST_MAIN(TestViewLayerShadow)
#include "tst_ViewLayerShadow.moc"
