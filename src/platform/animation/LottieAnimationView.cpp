#include "platform/animation/LottieAnimationView.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPainter>

#include <rlottie.h>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcAnimation, "zuvel.platform.animation")

namespace {

// Rows of pixels taken together when the change between two frames is
// measured. A frame's change goes to the window as one rectangle per band:
// a few small rectangles in place of the box round a moving picture, whose
// empty corners would be sent again every frame (and, large, take the X
// connection a second write).
constexpr int changeBandRows = 4;

// Every pixel where two images of the same size and format differ, as the
// box round those of each band of rows; empty when none does.
QRegion differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format() || a.depth() != 32)
        return QRegion(a.rect().united(b.rect()));
    const int width = a.width();
    QList<QRect> bands;
    int top = -1, bottom = -1, left = width, right = -1;
    const auto closeBand = [&] {
        if (top >= 0)
            bands.append(QRect(QPoint(left, top), QPoint(right, bottom)));
        top = -1;
        bottom = -1;
        left = width;
        right = -1;
    };
    for (int y = 0; y < a.height(); ++y) {
        if (y % changeBandRows == 0)
            closeBand();
        const auto *rowA = reinterpret_cast<const quint32 *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const quint32 *>(b.constScanLine(y));
        if (std::equal(rowA, rowA + width, rowB))
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int x = 0;
        while (x < left && rowA[x] == rowB[x])
            ++x;
        left = std::min(left, x);
        x = width - 1;
        while (x > right && rowA[x] == rowB[x])
            --x;
        right = std::max(right, x);
    }
    closeBand();
    QRegion region;
    for (const QRect &band : std::as_const(bands))
        region += band;
    return region;
}

} // namespace

LottieAnimationView::LottieAnimationView(const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LottieAnimationView::advance);

    QFile file(QStringLiteral(":/animations/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcAnimation) << "no animation named" << name;
        return;
    }
    const QByteArray json = file.readAll();
    // cachePolicy false: each view owns its model, so nothing outlives it.
    m_animation = rlottie::Animation::loadFromData(json.toStdString(), name.toStdString(), std::string(), false);
    if (!m_animation) {
        qCWarning(lcAnimation) << "animation does not parse:" << name;
        return;
    }
    m_totalFrames = int(m_animation->totalFrame());
    m_frameRate = m_animation->frameRate();
    if (m_totalFrames <= 0 || m_frameRate <= 0.0) {
        qCWarning(lcAnimation) << "animation has no frames:" << name;
        m_animation.reset();
        m_totalFrames = 0;
        m_frameRate = 0.0;
        return;
    }
    m_timer.setInterval(std::max(1, int(std::lround(1000.0 / m_frameRate))));
}

LottieAnimationView::~LottieAnimationView() = default;

bool LottieAnimationView::isLoaded() const
{
    return m_animation != nullptr;
}

QString LottieAnimationView::animationName() const
{
    return m_name;
}

void LottieAnimationView::setContentMode(ContentMode mode)
{
    if (mode != m_contentMode)
        dropRenderedFrames();
    m_contentMode = mode;
    update();
}

void LottieAnimationView::setBackgroundColor(const QColor &color)
{
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    const bool opaque = color.isValid() && color.alpha() == 255;
    setAttribute(Qt::WA_TranslucentBackground, !opaque);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    dropRenderedFrames();
    update();
}

LottieAnimationView::ContentMode LottieAnimationView::contentMode() const
{
    return m_contentMode;
}

void LottieAnimationView::setLoopAnimation(bool loop)
{
    m_loop = loop;
}

bool LottieAnimationView::loopAnimation() const
{
    return m_loop;
}

void LottieAnimationView::play()
{
    if (!m_animation)
        return;
    if (m_frame >= m_totalFrames - 1 && !m_loop) {
        m_frame = 0;
        update();
    }
    m_playing = true;
    m_unseenFrames = 0;
    m_timer.start();
}

void LottieAnimationView::pause()
{
    m_playing = false;
    m_timer.stop();
}

bool LottieAnimationView::isAnimationPlaying() const
{
    return m_playing;
}

int LottieAnimationView::currentFrame() const
{
    return m_frame;
}

int LottieAnimationView::totalFrames() const
{
    return m_totalFrames;
}

double LottieAnimationView::frameRate() const
{
    return m_frameRate;
}

QImage LottieAnimationView::renderFrame(int frame, const QSize &size) const
{
    if (!m_animation || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), size_t(image.width()),
                             size_t(image.height()), size_t(image.bytesPerLine()));
    m_animation->renderSync(size_t(std::clamp(frame, 0, m_totalFrames - 1)), surface,
                            m_contentMode == ContentMode::ScaleAspectFit);
    if (!m_backgroundColor.isValid())
        return image;
    QImage composed(size, m_backgroundColor.alpha() == 255 ? QImage::Format_RGB32
                                                            : QImage::Format_ARGB32_Premultiplied);
    composed.fill(m_backgroundColor);
    QPainter painter(&composed);
    painter.drawImage(QPoint(0, 0), image);
    painter.end();
    return composed;
}

void LottieAnimationView::advance()
{
    if (m_frame + 1 < m_totalFrames) {
        ++m_frame;
    } else if (m_loop) {
        m_frame = 0;
    } else {
        m_playing = false;
        m_timer.stop();
        emit finished();
        return;
    }
    // Only what changed since the frame shown before and is not hidden under
    // an opaque view above this one (an alert's card), at once (the timer is
    // the animation's clock; a later paint would add a wake-up of its own);
    // a frame that changes nothing that shows is not drawn at all.
    const QRegion changed = visibleRegion().intersected(changedRegion(m_frame));
    if (!changed.isEmpty()) {
        m_unseenFrames = 0;
        repaint(changed);
    } else if (m_loop && ++m_unseenFrames >= m_totalFrames) {
        // A whole loop has gone by without a change that shows, so none of
        // the next loops shows one either: the clock stops until the view is
        // drawn again, as it is when what hid it goes.
        m_timer.stop();
    }
    emit frameChanged(m_frame);
}

int LottieAnimationView::renderedFrameCount() const
{
    return int(std::count_if(m_rendered.cbegin(), m_rendered.cend(),
                             [](const Rendered &rendered) { return !rendered.image.isNull(); }));
}

QRegion LottieAnimationView::changedRegion(int frame) const
{
    if (m_totalFrames <= 0 || frame < 0 || frame >= m_totalFrames || m_rendered.size() != m_totalFrames)
        return rect();
    const int from = (frame + m_totalFrames - 1) % m_totalFrames;
    Rendered &current = m_rendered[frame];
    if (!current.changed) {
        const Rendered &before = m_rendered.at(from);
        if (current.image.isNull() || before.image.isNull())
            return rect();
        current.changed = differingPixels(before.image, current.image);
    }
    // Device pixels to the view's own, rounded outwards.
    const qreal ratio = current.image.devicePixelRatio();
    if (ratio == 1.0)
        return *current.changed;
    QRegion changed;
    for (const QRect &pixels : *current.changed)
        changed += QRectF(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio).toAlignedRect();
    return changed.intersected(rect());
}

void LottieAnimationView::dropRenderedFrames()
{
    m_rendered.clear();
    m_renderedSize = QSize();
}

void LottieAnimationView::hideEvent(QHideEvent *event)
{
    // A hidden view may stay around for long (the splash does): its frames
    // are not worth the memory.
    dropRenderedFrames();
    QWidget::hideEvent(event);
}

const QImage &LottieAnimationView::renderedImage(int frame)
{
    static const QImage none;
    const qreal ratio = devicePixelRatioF();
    const QSize pixelSize = size() * ratio;
    if (pixelSize != m_renderedSize) {
        m_rendered = QList<Rendered>(m_totalFrames);
        m_renderedSize = pixelSize;
    }
    Rendered &rendered = m_rendered[std::clamp(frame, 0, m_totalFrames - 1)];
    if (rendered.image.isNull()) {
        rendered.image = renderFrame(frame, pixelSize);
        if (rendered.image.isNull())
            return none;
        rendered.image.setDevicePixelRatio(ratio);
    }
    return rendered.image;
}

void LottieAnimationView::paintEvent(QPaintEvent *)
{
    if (m_playing && !m_timer.isActive()) {
        m_unseenFrames = 0;
        m_timer.start();
    }
    QPainter painter(this);
    const QImage &image = m_animation ? renderedImage(m_frame) : QImage();
    if (image.isNull()) {
        if (m_backgroundColor.isValid())
            painter.fillRect(rect(), m_backgroundColor);
        return;
    }
    // The painter keeps to the region asked for: only changed pixels move.
    painter.drawImage(QPoint(0, 0), image);
}
