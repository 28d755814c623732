#pragma once

// Looks at a shown screen as a reader would and lists the text that cannot
// be read whole: a label or button whose text is wider (or, wrapped, taller)
// than its own rectangle, text that an ancestor clips off at the side, text
// ending in an ellipsis that it was not given, and visible siblings whose
// texts lie on top of each other. Vertical clipping by a scrolling viewport
// is scrolling, not a fault.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QtMath>
#include <QWidget>

namespace TextFit {

inline bool isRich(const QLabel *label)
{
    return label->textFormat() == Qt::RichText
           || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// The text a widget shows as a line or paragraph of its own, or empty.
inline QString shownText(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return isRich(label) ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    return QString();
}

inline QString describe(const QWidget *widget)
{
    QString name = widget->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(widget->metaObject()->className());
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (!up->objectName().isEmpty()) {
            name = up->objectName() + u'/' + name;
            break;
        }
    }
    return name + QStringLiteral(" \"") + shownText(widget) + u'"';
}

inline int widestLine(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

inline int widestWord(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = qMax(widest, metrics.horizontalAdvance(word));
    return widest;
}

// The rectangle, in the widget's own coordinates, that its text is painted in.
// The font the text is drawn in: a label that shrinks its text to fit says.
inline QFont drawnFont(const QWidget *widget)
{
    const QVariant fitted = widget->property("fittedFont");
    return fitted.isValid() ? fitted.value<QFont>() : widget->font();
}

inline QRect textRect(const QWidget *widget)
{
    const QString text = shownText(widget);
    const QFontMetrics metrics(drawnFont(widget));
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        const QRect area = label->contentsRect().marginsRemoved(
            QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        return metrics.boundingRect(area, flags, text);
    }
    const int width = widestLine(metrics, text);
    const int height = metrics.height();
    const QRect area = widget->rect();
    return QRect(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
}

inline bool showing(const QWidget *widget, const QWidget *root)
{
    return widget->isVisibleTo(root->window()) && widget->isVisible() && !widget->size().isEmpty();
}

// Faults of one widget's own text against its own rectangle.
inline QStringList ownFaults(const QWidget *widget)
{
    QStringList faults;
    const QString text = shownText(widget);
    if (text.isEmpty())
        return faults;
    const QFontMetrics metrics(drawnFont(widget));
    if (text.endsWith(QChar(0x2026)) && !widget->property("elidesText").toBool())
        faults << describe(widget) + QStringLiteral(" is elided");
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        const QRect area = label->contentsRect().marginsRemoved(
            QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
        if (label->wordWrap()) {
            const int word = widestWord(metrics, text);
            if (word > area.width())
                faults << describe(widget) + QStringLiteral(": a word %1 px wide in %2 px").arg(word).arg(area.width());
            int needed = metrics.boundingRect(QRect(0, 0, area.width(), 100000), Qt::TextWordWrap, text).height();
            if (isRich(label)) {
                // Marked words (bold) take more room than plain ones.
                QTextDocument document;
                document.setDefaultFont(drawnFont(widget));
                document.setDocumentMargin(0);
                document.setHtml(label->text());
                document.setTextWidth(area.width());
                needed = qCeil(document.size().height());
            }
            // A label that shows a number of lines and ends the rest in "…"
            // needs only those lines.
            const int lines = widget->property("numberOfLines").toInt();
            if (lines > 0 && widget->property("elidesText").toBool())
                needed = qMin(needed, lines * metrics.lineSpacing());
            if (needed > area.height() + 1)
                faults << describe(widget)
                              + QStringLiteral(": %1 px of wrapped text in %2 px").arg(needed).arg(area.height());
        } else {
            const int needed = widestLine(metrics, text) + label->indent() * (label->indent() > 0 ? 1 : 0);
            if (needed > area.width())
                faults << describe(widget) + QStringLiteral(": %1 px of text in %2 px").arg(needed).arg(area.width());
            const int lines = int(text.count(u'\n')) + 1;
            if (lines * metrics.height() > area.height() + 2)
                faults << describe(widget) + QStringLiteral(": %1 lines in %2 px").arg(lines).arg(area.height());
        }
        return faults;
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        int needed = widestLine(metrics, text);
        if (!button->icon().isNull())
            needed += button->iconSize().width() + 4;
        if (needed > button->width())
            faults << describe(widget) + QStringLiteral(": %1 px of title in %2 px").arg(needed).arg(button->width());
        if (metrics.height() > button->height() + 2)
            faults << describe(widget)
                          + QStringLiteral(": a title %1 px high in %2 px").arg(metrics.height()).arg(button->height());
    }
    return faults;
}

// Text cut off by an ancestor: at the sides always, at the top and bottom
// only where the ancestor does not scroll.
inline QStringList clipFaults(const QWidget *widget, const QWidget *root)
{
    QStringList faults;
    const QRect text = textRect(widget);
    if (text.isEmpty())
        return faults;
    const QWidget *top = root->window();
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        const QRect inUp(widget->mapTo(up, text.topLeft()), text.size());
        const QRect bounds = up->rect();
        const bool scrollsVertically = qobject_cast<const QAbstractScrollArea *>(up->parentWidget())
                                       && static_cast<const QAbstractScrollArea *>(up->parentWidget())->viewport() == up;
        // A row that scrolls sideways shows part of what is at its ends.
        if (up->inherits("UIHorizontalScrollView"))
            break;
        if (inUp.left() < bounds.left() - 1 || inUp.right() > bounds.right() + 1) {
            faults << describe(widget)
                          + QStringLiteral(": cut at the side by %1 (text %2..%3, room %4..%5)")
                                .arg(up->objectName().isEmpty() ? QString::fromLatin1(up->metaObject()->className())
                                                                : up->objectName())
                                .arg(inUp.left())
                                .arg(inUp.right())
                                .arg(bounds.left())
                                .arg(bounds.right());
            break;
        }
        if (!scrollsVertically && inUp.intersects(bounds)
            && (inUp.top() < bounds.top() - 1 || inUp.bottom() > bounds.bottom() + 1)) {
            faults << describe(widget)
                          + QStringLiteral(": cut at the top or bottom by %1")
                                .arg(up->objectName().isEmpty() ? QString::fromLatin1(up->metaObject()->className())
                                                                : up->objectName());
            break;
        }
        if (scrollsVertically || up == top)
            break;
    }
    return faults;
}

// Visible siblings whose painted texts meet.
inline QStringList overlapFaults(const QWidget *parent, const QWidget *root)
{
    QStringList faults;
    QList<const QWidget *> texts;
    for (const QObject *child : parent->children()) {
        const auto *widget = qobject_cast<const QWidget *>(child);
        if (widget && !widget->isWindow() && showing(widget, root) && !shownText(widget).isEmpty())
            texts << widget;
    }
    for (int i = 0; i < texts.size(); ++i) {
        const QRect a = textRect(texts.at(i)).translated(texts.at(i)->pos());
        for (int j = i + 1; j < texts.size(); ++j) {
            const QRect b = textRect(texts.at(j)).translated(texts.at(j)->pos());
            const QRect both = a.intersected(b);
            if (both.width() > 1 && both.height() > 1)
                faults << describe(texts.at(i)) + QStringLiteral(" overlaps ") + describe(texts.at(j));
        }
    }
    return faults;
}

// Content wider than the vertically scrolling view that holds it: the
// right of it is cut whatever it shows.
inline QStringList overflowFaults(const QWidget *widget)
{
    QStringList faults;
    const auto *area = qobject_cast<const QAbstractScrollArea *>(widget);
    if (!area || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        return faults;
    for (const QObject *child : area->viewport()->children()) {
        const auto *content = qobject_cast<const QWidget *>(child);
        if (content && content->isVisible() && content->geometry().right() > area->viewport()->rect().right() + 1)
            faults << QStringLiteral("%1 is %2 px wide in %3 px of %4")
                          .arg(content->objectName().isEmpty() ? QString::fromLatin1(content->metaObject()->className())
                                                               : content->objectName())
                          .arg(content->geometry().right() + 1)
                          .arg(area->viewport()->width())
                          .arg(area->objectName());
    }
    return faults;
}

// Every fault of the visible text under root (root included).
inline QStringList faults(const QWidget *root)
{
    QStringList found;
    QList<const QWidget *> widgets{root};
    for (const QWidget *child : root->findChildren<QWidget *>())
        widgets << child;
    for (const QWidget *widget : std::as_const(widgets)) {
        if (widget->isWindow() && widget != root)
            continue;
        if (!showing(widget, root))
            continue;
        if (!shownText(widget).isEmpty()) {
            found << ownFaults(widget);
            found << clipFaults(widget, root);
        }
        found << overlapFaults(widget, root);
        found << overflowFaults(widget);
    }
    found.removeDuplicates();
    return found;
}

} // namespace TextFit
