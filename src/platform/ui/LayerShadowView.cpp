/*
 * Paints a view's drop shadow in a separate transparent widget placed under the view. setShadow
 * stores the path, colour, offset and radius and calls follow. follow picks the host ancestor,
 * then sets this widget's parent, geometry and stacking. Through watch, it filters events on the
 * view and every ancestor it climbed, so later moves, resizes, shows and reparenting call follow
 * again. paintEvent renders the blurred bitmap with renderShadow on first need and reuses it until
 * the path, colour, radius or pixel ratio changes.
 */
#include "platform/ui/LayerShadowView.h"

#include "platform/ui/ViewLayer.h"

#include <QEvent>
#include <QPainter>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Three box blurs in a row approximate a Gaussian; the box widths for a
// standard deviation follow from matching the variances.
std::array<int, 3> boxWidthsForSigma(double sigma)
{
    // Ideal width comes from sqrt(12σ²/n + 1). lower is its odd floor and upper is lower+2; m is
    // how many passes use lower. For σ=2: ideal √17≈4.12 gives lower 3 and upper 5,
    // m=(48−27−36−9)/(−16)=1.5 rounds to 2, so the widths are {3,3,5}.
    constexpr int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = int(std::floor(ideal));
    // Each box must be odd so it centres on its pixel and has a whole half-width (w−1)/2.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes)
        / (-4.0 * lower - 4.0);
    const int lowerCount = int(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i)
        widths[i] = i < lowerCount ? lower : upper;
    return widths;
}

// One box blur of half-width r along rows (stride 1) or columns, with
// transparent pixels beyond the edges.
void boxBlur(std::vector<float> &data, std::vector<float> &scratch, int width, int height, int r, bool alongRows)
{
    // The same loop handles rows and columns: lines are what it walks across, length is the run
    // along each one, and step is the index stride between neighbours.
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int step = alongRows ? 1 : width;
    const float scale = 1.0f / float(2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        const int start = alongRows ? line * width : line;
        float sum = 0.0f;
        // The first output averages pixels 0..r; pixels left of the edge add nothing.
        for (int i = 0; i <= std::min(r, length - 1); ++i)
            sum += data[start + i * step];
        for (int i = 0; i < length; ++i) {
            // Sliding window: after writing output i, pixel i+r+1 enters and i−r leaves. Each
            // output is the 2r+1 neighbours over the full width, so near the edges it fades toward
            // transparent.
            scratch[start + i * step] = sum * scale;
            const int enter = i + r + 1;
            const int leave = i - r;
            if (enter < length)
                sum += data[start + enter * step];
            if (leave >= 0)
                sum -= data[start + leave * step];
        }
    }
    // After the swap, data holds the result and scratch is free for the next pass.
    data.swap(scratch);
}

} // namespace

LayerShadowView::LayerShadowView(QWidget *view)
    : QWidget(nullptr), m_view(view)
{
    setObjectName(QStringLiteral("__layerShadow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

LayerShadowView::~LayerShadowView() = default;

int LayerShadowView::blurMargin(qreal radius)
{
    // The layer's shadow radius is about two standard deviations of the blur;
    // three deviations hold all of it that shows.
    return int(std::ceil(std::max<qreal>(radius, 0.0) * 1.5)) + 1;
}

QImage LayerShadowView::renderShadow(const QPainterPath &path, const QColor &color, qreal radius,
                                     qreal devicePixelRatio)
{
    // A non-positive ratio is treated as 1.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int margin = blurMargin(radius);
    const QRectF bounds = path.boundingRect();
    // Size is in device pixels with the margin on every side. A 100×40 path of radius 8 has margin
    // ceil(12)+1=13, giving 252×132 at ratio 2.
    const int width = int(std::ceil((bounds.width() + 2 * margin) * ratio));
    const int height = int(std::ceil((bounds.height() + 2 * margin) * ratio));
    // An empty path yields a null image, and paintEvent then draws nothing.
    if (width <= 0 || height <= 0)
        return {};

    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        // Shifts the path so its bounding box starts at the margin.
        painter.translate(margin - bounds.left(), margin - bounds.top());
        painter.fillPath(path, Qt::black);
    }

    std::vector<float> coverage(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar *line = mask.constScanLine(y);
        for (int x = 0; x < width; ++x)
            coverage[size_t(y) * width + x] = line[x] / 255.0f;
    }
    // The standard deviation is half the radius, in device pixels. Very small values would give
    // width-1 boxes, which blur nothing.
    const double sigma = std::max<qreal>(radius, 0.0) / 2.0 * ratio;
    if (sigma > 0.3) {
        std::vector<float> scratch(coverage.size());
        for (const int boxWidth : boxWidthsForSigma(sigma)) {
            const int r = (boxWidth - 1) / 2;
            if (r <= 0)
                continue;
            // Blurring rows and then columns per box makes each pass two-dimensional.
            boxBlur(coverage, scratch, width, height, r, true);
            boxBlur(coverage, scratch, width, height, r, false);
        }
    }

    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    const int red = color.red();
    const int green = color.green();
    const int blue = color.blue();
    const float alpha = float(color.alphaF());
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Coverage times the colour's alpha, clamped to 0–255, gives each pixel's alpha.
            const int a = std::clamp(int(std::lround(coverage[size_t(y) * width + x] * alpha * 255.0f)), 0, 255);
            line[x] = qPremultiply(qRgba(red, green, blue, a));
        }
    }
    // Lets drawImage place the bitmap at its logical size.
    shadow.setDevicePixelRatio(ratio);
    return shadow;
}

void LayerShadowView::setShadow(const QPainterPath &path, const QColor &color, const QPointF &offset, qreal radius)
{
    // An offset change keeps the bitmap, since it only moves this widget.
    if (path != m_path || color != m_color || radius != m_radius)
        m_cache = QImage();
    m_path = path;
    m_color = color;
    m_offset = offset;
    m_radius = radius;
    m_active = true;
    follow();
    update();
}

void LayerShadowView::clearShadow()
{
    m_active = false;
    hide();
}

bool LayerShadowView::clipsChildren(const QWidget *widget)
{
    const ViewLayer *layer = ViewLayer::existing(widget);
    return layer && layer->masksToBounds();
}

void LayerShadowView::follow()
{
    // Reparenting, moving and restacking this widget can bring watched widgets' events back here.
    // The flag blocks that recursion, and the guard clears it on every return.
    if (m_following)
        return;
    m_following = true;
    const auto done = qScopeGuard([this] { m_following = false; });

    QWidget *view = m_view;
    // A window has no parent to hold a sibling shadow. With no host, or after clearShadow, only
    // the view stays watched, so its next Show or ParentChange calls follow again.
    QWidget *host = view && !view->isWindow() ? view->parentWidget() : nullptr;
    if (!m_active || !host) {
        watch(view ? QList<QWidget *>{view} : QList<QWidget *>{});
        hide();
        return;
    }

    const int margin = blurMargin(m_radius);
    const QRectF shadowInView = m_path.boundingRect().translated(m_offset).adjusted(-margin, -margin, margin, margin);
    QList<QWidget *> chain{view};
    QWidget *branch = view;
    // Climbs until the host clips its children, is a window, or fully contains the shadow. Each
    // climbed ancestor becomes branch, the host's child that holds the view, and is watched
    // because moving it moves the view.
    while (!clipsChildren(host) && !host->isWindow() && host->parentWidget()) {
        const QRectF inHost = shadowInView.translated(view->mapTo(host, QPoint(0, 0)));
        if (QRectF(host->rect()).contains(inHost))
            break;
        branch = host;
        chain.append(host);
        host = host->parentWidget();
    }
    watch(chain);

    if (parentWidget() != host)
        setParent(host);
    // The frame is rounded outward; m_paintOrigin keeps the fractional rest. An origin of (10.4,
    // 20.7) gives a frame at (10, 20) and paints at (0.4, 0.7).
    const QPointF origin = QPointF(view->mapTo(host, QPoint(0, 0))) + m_offset + m_path.boundingRect().topLeft()
        - QPointF(margin, margin);
    const QSizeF size = m_path.boundingRect().size() + QSizeF(2 * margin, 2 * margin);
    const QRect frame(int(std::floor(origin.x())), int(std::floor(origin.y())), int(std::ceil(size.width())) + 1,
                      int(std::ceil(size.height())) + 1);
    setGeometry(frame);
    m_paintOrigin = origin - QPointF(frame.topLeft());
    // Stacking under branch keeps the shadow directly behind the view, or behind its ancestor
    // within host.
    stackUnder(branch);
    // Shown only when the view would be visible within host.
    setVisible(view->isVisibleTo(host));
}

void LayerShadowView::watch(const QList<QWidget *> &chain)
{
    // Removes the filter from widgets that left the chain and installs it only on new ones, so
    // none gets it twice. QPointer skips widgets already destroyed.
    for (const QPointer<QWidget> &widget : std::as_const(m_watched)) {
        if (widget && !chain.contains(widget.data()))
            widget->removeEventFilter(this);
    }
    QList<QPointer<QWidget>> watched;
    for (QWidget *widget : chain) {
        const bool known = std::any_of(m_watched.cbegin(), m_watched.cend(),
                                       [widget](const QPointer<QWidget> &w) { return w == widget; });
        if (!known)
            widget->installEventFilter(this);
        watched.append(widget);
    }
    m_watched = watched;
}

bool LayerShadowView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Hide:
        // Also sent while the view is being destroyed: touch nothing of it.
        hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        follow();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void LayerShadowView::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    // A ratio change, such as moving to another screen, re-renders the bitmap.
    if (m_cache.isNull() || m_cacheRatio != ratio) {
        m_cache = renderShadow(m_path, m_color, m_radius, ratio);
        m_cacheRatio = ratio;
    }
    if (m_cache.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(m_paintOrigin, m_cache);
}
