#include "platform/animation/LottieAnimationView.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPainter>

#include <rlottie.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAnimation, "zuvel.platform.animation")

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
    m_timer.setInterval(std::max(1, int(1000.0 / m_frameRate)));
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
    if (m_frame >= m_totalFrames - 1 && !m_loop)
        m_frame = 0;
    m_timer.start();
}

void LottieAnimationView::pause()
{
    m_timer.stop();
}

bool LottieAnimationView::isAnimationPlaying() const
{
    return m_timer.isActive();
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
    return image;
}

void LottieAnimationView::advance()
{
    if (m_frame + 1 < m_totalFrames) {
        ++m_frame;
    } else if (m_loop) {
        m_frame = 0;
    } else {
        m_timer.stop();
        emit finished();
        return;
    }
    update();
    emit frameChanged(m_frame);
}

int LottieAnimationView::renderedFrameCount() const
{
    return int(std::count_if(m_rendered.cbegin(), m_rendered.cend(), [](const QImage &image) { return !image.isNull(); }));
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

void LottieAnimationView::paintEvent(QPaintEvent *)
{
    if (!m_animation)
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixelSize = size() * ratio;
    if (pixelSize != m_renderedSize) {
        m_rendered = QList<QImage>(m_totalFrames);
        m_renderedSize = pixelSize;
    }
    QImage &image = m_rendered[std::clamp(m_frame, 0, m_totalFrames - 1)];
    if (image.isNull()) {
        image = renderFrame(m_frame, pixelSize);
        if (image.isNull())
            return;
        image.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), image);
}
