#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

namespace rlottie {
class Animation;
}

// A view that plays a named Lottie animation of the bundle
// (":/animations/<name>.json") with rlottie. It advances on a timer at the
// animation's own frame rate; the timer runs only while playing. Each frame
// is rendered once at the view's pixel size, the first time it is shown,
// and drawn from that image on later loops; the images go when the size,
// content mode or background changes and when the view is hidden. From one
// frame to the next only the part of the view whose pixels change is drawn
// again, nothing when none do or the part that changes is hidden under an
// opaque view above; after a whole loop of such frames the clock stops until
// the view is drawn again (it plays on, from where it stopped, when what hid
// it goes). On a background colour the view is opaque: what lies behind it
// is not drawn again for each frame.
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

    // The colour the animation is drawn on; invalid (the default) for none:
    // the view is then transparent where the animation draws nothing.
    void setBackgroundColor(const QColor &color);
    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }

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
    // The part of the view (in its coordinates) whose pixels differ between
    // the frame shown before frame and frame itself, once both have been
    // drawn, as a few rectangles round the changed pixels of each band of
    // rows; the whole view until then.
    [[nodiscard]] QRegion changedRegion(int frame) const;

signals:
    void frameChanged(int frame);
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Rendered
    {
        QImage image;                  // null until drawn once
        std::optional<QRegion> changed;  // from the frame before, in pixels
    };

    void advance();
    void dropRenderedFrames();
    // The frame's image at the current pixel size, rendered if need be.
    const QImage &renderedImage(int frame);

    QString m_name;
    std::unique_ptr<rlottie::Animation> m_animation;
    QTimer m_timer;
    bool m_playing = false;
    // Frames in a row whose changes were all hidden or none.
    int m_unseenFrames = 0;
    ContentMode m_contentMode = ContentMode::ScaleAspectFit;
    bool m_loop = false;
    int m_frame = 0;
    int m_totalFrames = 0;
    double m_frameRate = 0.0;
    QColor m_backgroundColor;
    // Indexed by frame; the changes are measured when first asked for.
    mutable QList<Rendered> m_rendered;
    QSize m_renderedSize;
};
