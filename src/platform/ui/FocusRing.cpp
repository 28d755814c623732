#include "platform/ui/FocusRing.h"

#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewLayer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The dark line shows on white, grey and orange; the white one on the blue
// bars and menu and on dark controls.
const QColor ringColor(0x11, 0x1A, 0x2E);
const QColor edgeColor(Qt::white);

// A field the user types into.
bool isTextEntry(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    return false;
}

// What draws field's frame: the field, or a row around it that carries the
// border and holds no other control (a frameless field in a bordered row).
QWidget *frameOf(QWidget *field)
{
    const ViewLayer *own = ViewLayer::existing(field);
    QWidget *row = field->parentWidget();
    const ViewLayer *layer = row && !row->isWindow() ? ViewLayer::existing(row) : nullptr;
    if ((own && own->borderWidth() > 0) || !layer || layer->borderWidth() <= 0)
        return field;
    const QList<QWidget *> inside = row->findChildren<QWidget *>();
    for (const QWidget *widget : inside) {
        if (widget != field && !field->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus
            && widget->isVisibleTo(row))
            return field;
    }
    return row;
}

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(rect, radius, radius);
    else
        path.addRect(rect);
    return path;
}

} // namespace

FocusRing::FocusRing(UIWindow *window)
    : QWidget(window), m_window(window)
{
    setObjectName(QStringLiteral("__focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Drawn for the eye; a screen reader follows the focus itself.
    Accessibility::setElementsHidden(this, true);
    hide();
    connect(qApp, &QApplication::focusChanged, this, &FocusRing::refresh);
}

QWidget *FocusRing::ringedWidget(QWidget *focus) const
{
    if (auto *table = qobject_cast<UITableView *>(focus)) {
        if (QWidget *row = table->currentCell())
            return row;
    }
    // A field's own focused look is the one it also wears when it merely
    // holds text: the ring tells the field being typed into.
    if (isTextEntry(focus))
        return frameOf(focus);
    return focus;
}

void FocusRing::refresh()
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->window() != m_window)
        focus = nullptr;
    if (focus != m_focus) {
        if (auto *table = qobject_cast<UITableView *>(m_focus.data()))
            disconnect(table, nullptr, this, nullptr);
        m_focus = focus;
        if (auto *table = qobject_cast<UITableView *>(focus))
            connect(table, &UITableView::currentRowChanged, this, &FocusRing::refresh);
    }
    // A control; not a holder that keeps the keyboard while the window is
    // busy (the activity indicator).
    const bool wanted = focus && m_window->isKeyboardInUse() && focus->focusPolicy() != Qt::NoFocus
                        && KeyboardAccess::canTakeFocus(focus);
    QWidget *target = wanted ? ringedWidget(focus) : nullptr;
    follow(target ? target : focus);
    m_target = target;
    if (!target) {
        hide();
        return;
    }

    // What of the target shows: the window and every holder cut it.
    const QRect bounds(target->mapTo(m_window, QPoint(0, 0)), target->size());
    QRect clip = m_window->rect();
    for (QWidget *holder = target->parentWidget(); holder && holder != m_window; holder = holder->parentWidget())
        clip &= QRect(holder->mapTo(m_window, QPoint(0, 0)), holder->size());
    if ((bounds & clip).isEmpty()) {
        hide();
        return;
    }
    const bool isInline = KeyboardAccess::isInline(target);
    const int outside = isInline ? 0 : reach;
    m_thickness = isInline ? inlineThickness : thickness;
    QRect outer = bounds.adjusted(-outside, -outside, outside, outside);
    // Cut short: drawn within the control's visible edge.
    const bool inside = isInline || !clip.contains(outer);
    outer &= clip;
    const ViewLayer *layer = ViewLayer::existing(target);
    const qreal cornerRadius = layer ? layer->cornerRadius() : 0.0;
    m_radius = cornerRadius > 0 ? cornerRadius + (inside ? 0 : reach) : (isInline ? 2.0 : 3.0);

    setGeometry(outer);
    // One ring round the control; round each line of a link that wraps
    // (its mask), so that it crosses none of the words between them.
    m_rings.clear();
    const QRegion shape = isInline && !target->mask().isEmpty() ? target->mask() : QRegion(target->rect());
    const QPoint offset = bounds.topLeft() - outer.topLeft();
    for (const QRect &part : shape) {
        const QRect ring = part.translated(offset).adjusted(-outside, -outside, outside, outside) & rect();
        if (!ring.isEmpty())
            m_rings.append(ring);
    }
    m_radius = std::min<qreal>(m_radius, std::min(outer.width(), outer.height()) / 2.0);
    for (const QRect &ring : std::as_const(m_rings))
        m_radius = std::min<qreal>(m_radius, std::min(ring.width(), ring.height()) / 2.0);
    // Only the bands are the ring's: what they surround paints as ever.
    const int band = isInline ? m_thickness : m_thickness + 1;
    QRegion bands;
    for (const QRect &ring : std::as_const(m_rings)) {
        const QPainterPath inner = roundedRect(QRectF(ring).adjusted(band, band, -band, -band),
                                               std::max<qreal>(0.0, m_radius - band));
        bands += QRegion(ring) - QRegion(inner.toFillPolygon().toPolygon());
    }
    setMask(bands);
    if (m_window->children().constLast() != this)
        raise();
    show();
    update();
}

void FocusRing::follow(QWidget *widget)
{
    QList<QWidget *> chain;
    for (QWidget *current = widget; current && current != m_window; current = current->parentWidget())
        chain.append(current);
    for (const QPointer<QWidget> &followed : std::as_const(m_followed)) {
        if (followed && !chain.contains(followed.data()))
            followed->removeEventFilter(this);
    }
    m_followed.clear();
    for (QWidget *current : std::as_const(chain)) {
        current->installEventFilter(this);
        m_followed.append(current);
    }
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched)
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        refresh();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const qreal line = m_thickness / 2.0;
    const qreal dark = line / 2;
    const qreal light = line + line / 2;
    for (const QRect &ring : std::as_const(m_rings)) {
        painter.setPen(QPen(ringColor, line));
        painter.drawPath(roundedRect(QRectF(ring).adjusted(dark, dark, -dark, -dark), m_radius));
        painter.setPen(QPen(edgeColor, line));
        painter.drawPath(roundedRect(QRectF(ring).adjusted(light, light, -light, -light),
                                     std::max<qreal>(0.0, m_radius - line)));
    }
}
