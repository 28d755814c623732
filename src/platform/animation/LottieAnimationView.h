#pragma once

#include <QImage>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace rlottie {
class Animation;
}

// A view that plays a named Lottie animation of the bundle
// (":/animations/<name>.json") with rlottie. It advances on a timer at the
// animation's own frame rate; the timer runs only while playing. Each frame
// is rendered once at the view's pixel size, the first time it is shown,
// and drawn from that image on later loops; the images go when the size or
// content mode changes and when the view is hidden.
class LottieAnimationView : public QWidget
{
    Q_OBJECT
public:
    enum class ContentMode { ScaleAspectFit, ScaleToFill };

    explicit LottieAnimationView(const QString &name, QWidget *parent = nullptr);
    ~LottieAnimationView() override;
    Q_DISABLE_COPY_MOVE(LottieAnimationView)

    // False when the bundle has no such animation or it does not parse; the
    // view then stays empty and play() does nothing.
    [[nodiscard]] bool isLoaded() const;
    [[nodiscard]] QString animationName() const;

    void setContentMode(ContentMode mode);
    [[nodiscard]] ContentMode contentMode() const;

    void setLoopAnimation(bool loop);
    [[nodiscard]] bool loopAnimation() const;

    void play();
    void pause();
    [[nodiscard]] bool isAnimationPlaying() const;

    [[nodiscard]] int currentFrame() const;
    [[nodiscard]] int totalFrames() const;
    [[nodiscard]] double frameRate() const;

    // Renders one frame at the given size, as the view would draw it.
    [[nodiscard]] QImage renderFrame(int frame, const QSize &size) const;
    // How many frames are held rendered.
    [[nodiscard]] int renderedFrameCount() const;

signals:
    void frameChanged(int frame);
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void advance();
    void dropRenderedFrames();

    QString m_name;
    std::unique_ptr<rlottie::Animation> m_animation;
    QTimer m_timer;
    ContentMode m_contentMode = ContentMode::ScaleAspectFit;
    bool m_loop = false;
    int m_frame = 0;
    int m_totalFrames = 0;
    double m_frameRate = 0.0;
    // Indexed by frame; a null image is not rendered yet.
    QList<QImage> m_rendered;
    QSize m_renderedSize;
};
