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

// A field the user types into: its caret and border show the focus.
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
                        && !isTextEntry(focus) && KeyboardAccess::canTakeFocus(focus);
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
    QRect outer = bounds.adjusted(-reach, -reach, reach, reach);
    m_inside = !clip.contains(outer);
    if (m_inside)
        outer &= clip;
    const ViewLayer *layer = ViewLayer::existing(target);
    const qreal cornerRadius = layer ? layer->cornerRadius() : 0.0;
    m_radius = cornerRadius > 0 ? cornerRadius + (m_inside ? 0 : reach) : 3.0;
    m_radius = std::min<qreal>(m_radius, std::min(outer.width(), outer.height()) / 2.0);

    setGeometry(outer);
    // Only the band is the ring's: what it surrounds paints as ever.
    const QPainterPath inner = roundedRect(QRectF(rect()).adjusted(thickness + 1, thickness + 1, -thickness - 1,
                                                                   -thickness - 1),
                                           std::max<qreal>(0.0, m_radius - thickness - 1));
    setMask(QRegion(rect()) - QRegion(inner.toFillPolygon().toPolygon()));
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
    const qreal line = thickness / 2.0;
    painter.setPen(QPen(ringColor, line));
    const qreal dark = line / 2;
    painter.drawPath(roundedRect(QRectF(rect()).adjusted(dark, dark, -dark, -dark), m_radius));
    painter.setPen(QPen(edgeColor, line));
    const qreal light = line + line / 2;
    painter.drawPath(roundedRect(QRectF(rect()).adjusted(light, light, -light, -light), std::max<qreal>(0.0, m_radius - line)));
}
