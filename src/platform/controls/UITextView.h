#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QUrl>

class UITextView;

// One run of an attributed text: its characters, an optional foreground
// colour and an optional link covering the whole run.
struct AttributedRun
{
    QString text;
    QColor foregroundColor; // invalid: the view's text colour
    QString link;           // empty: no link
};

// Link taps of a text view.
class UITextViewDelegate
{
public:
    virtual ~UITextViewDelegate() = default;
    // A tap on a link covering [position, position + length); true lets the
    // platform open the address itself.
    virtual bool textViewShouldInteractWithURL(UITextView *textView, const QUrl &url, int position, int length)
    {
        Q_UNUSED(textView)
        Q_UNUSED(url)
        Q_UNUSED(position)
        Q_UNUSED(length)
        return true;
    }
};

// A read-only text with links: the text is a list of attributed runs, link
// runs are drawn in the link colour and a tap on one asks the delegate.
// Each link is also a place of its own over its words, for the keyboard and
// a screen reader: Tab reaches it (in the order of the text), Return taps
// it, and a screen reader finds it as a link named by its words (its press
// is a tap). The text itself takes no focus.
class UITextView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit UITextView(QWidget *parent = nullptr);

    // Held weakly when the delegate is a QObject.
    void setDelegate(UITextViewDelegate *delegate);
    [[nodiscard]] UITextViewDelegate *delegate() const;

    void setAttributedText(const QList<AttributedRun> &runs);
    [[nodiscard]] const QList<AttributedRun> &attributedText() const { return m_runs; }
    // The plain characters of all runs.
    [[nodiscard]] QString text() const;

    // Colour of link runs (invalid: the run's own colour).
    void setLinkColor(const QColor &color);
    [[nodiscard]] QColor linkColor() const { return m_linkColor; }
    void setTextAlignment(Qt::Alignment alignment);

    // Acts as a tap on the first run whose link is url; false when none.
    bool tapLink(const QString &url);

    // The places of the links, in the order of the text.
    [[nodiscard]] QList<QWidget *> linkAreas() const;

signals:
    // The delegate let the tap through to the platform.
    void linkOpened(const QUrl &url);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    Q_DISABLE_COPY_MOVE(UITextView)

    void render();
    void onAnchorClicked(const QUrl &url);
    void makeLinkAreas();
    void placeLinkAreas();

    QList<AttributedRun> m_runs;
    QList<QPointer<QWidget>> m_linkAreas;
    QColor m_linkColor;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    UITextViewDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
};
