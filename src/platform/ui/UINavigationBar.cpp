/*
 * Draws and fills the bar above a navigation stack from one UINavigationItem. rebuild() deletes
 * the old buttons, then builds the left buttons (or a back button), the right button and either
 * the item's title view or the title label. relayout() places them by hand: the left box and right
 * button at the edges, and the title between sides of equal width so it stays centred. The item's
 * changed signal and UIAppearance::changed both lead to a rebuild. Focus on a rebuilt button
 * passes to the button that replaces it.
 */
#include "platform/ui/UINavigationBar.h"

#include "platform/ui/UIAppearance.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationItem.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QToolButton>

namespace {

// Draws a 22-pixel cross in the given colour for the Stop item and caches it under a key built
// from that colour.
QPixmap crossPixmap(const QColor &color)
{
    // The same pixmap for the same colour (see UIImage::tinted).
    const QString key = QStringLiteral("zuvel-cross:") + QString::number(color.rgba(), 16);
    if (QPixmap cached; QPixmapCache::find(key, &cached))
        return cached;
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap));
    // Two diagonals from 5 to 17 leave a 5-pixel inset on every side of the 22-pixel square.
    painter.drawLine(QPointF(5, 5), QPointF(17, 17));
    painter.drawLine(QPointF(17, 5), QPointF(5, 17));
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

UINavigationBar::UINavigationBar(QWidget *parent)
    : QWidget(parent)
    , m_leftBox(new QWidget(this))
    , m_leftLayout(new QHBoxLayout(m_leftBox))
    , m_titleLabel(new QLabel(this))
    , m_translucent(UIAppearance::instance()->isNavigationBarTranslucent())
{
    setObjectName(QStringLiteral("navigationBar"));
    // The bar is always 44 pixels high; relayout and paintEvent use the same constant.
    setFixedHeight(height);
    m_leftLayout->setContentsMargins(0, 0, 0, 0);
    m_leftLayout->setSpacing(4);
    m_titleLabel->setObjectName(QStringLiteral("navigationTitleLabel"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    QFont font = m_titleLabel->font();
    font.setBold(true);
    font.setPixelSize(17);
    m_titleLabel->setFont(font);
    // An appearance change reloads the translucency and rebuilds, so the buttons and title take
    // the new colours.
    connect(UIAppearance::instance(), &UIAppearance::changed, this, [this] {
        m_translucent = UIAppearance::instance()->isNavigationBarTranslucent();
        rebuild();
    });
}

void UINavigationBar::setItem(UINavigationItem *item, bool showBack, std::function<void()> onBack)
{
    // Drops the old item's connections to the bar, so changes to it no longer rebuild this bar.
    if (m_item)
        disconnect(m_item, nullptr, this, nullptr);
    m_item = item;
    m_showBack = showBack;
    m_onBack = std::move(onBack);
    // m_item is a QPointer: if the item is destroyed it reads as null, and the next rebuild shows
    // an empty bar.
    if (m_item)
        connect(m_item, &UINavigationItem::changed, this, &UINavigationBar::rebuild);
    rebuild();
}

QList<QToolButton *> UINavigationBar::leftButtons() const
{
    return m_leftButtons;
}

void UINavigationBar::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    update();
}

QToolButton *UINavigationBar::makeButton(UIBarButtonItem *item)
{
    auto *button = new QToolButton(this);
    button->setAutoRaise(true);
    // Reached by Tab, as every control; a click leaves the keyboard where
    // it was (a field being typed in).
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    // An invalid tint on the item falls back to the appearance's bar button tint.
    QColor tint = item->tintColor();
    if (!tint.isValid())
        tint = UIAppearance::instance()->barButtonItemTintColor();
    QFont font = button->font();
    font.setPixelSize(17);
    font.setBold(item->style() == UIBarButtonItem::Style::Done);
    button->setFont(font);
    // HexArgb keeps the tint's alpha in the style sheet colour.
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }")
                              .arg(tint.name(QColor::HexArgb)));
    // Done shows a title, Stop shows the cross, and None shows the item's image, its title, or
    // both.
    switch (item->systemItem()) {
    case UIBarButtonItem::SystemItem::Done:
        button->setText(tr("Done"));
        button->setObjectName(QStringLiteral("doneBarButton"));
        break;
    case UIBarButtonItem::SystemItem::Stop:
        button->setIcon(QIcon(crossPixmap(tint)));
        button->setIconSize(QSize(22, 22));
        button->setObjectName(QStringLiteral("stopBarButton"));
        button->setAccessibleName(tr("Close"));
        break;
    case UIBarButtonItem::SystemItem::None:
        if (!item->imageName().isEmpty()) {
            const QPixmap image = UIImage::tinted(item->imageName(), tint);
            if (!image.isNull()) {
                button->setIcon(QIcon(image));
                button->setIconSize(image.size());
            }
            // A button built from an image is named after that image.
            button->setObjectName(item->imageName());
        }
        if (!item->title().isEmpty())
            button->setText(item->title());
        break;
    }
    // The item's own accessibility label replaces any name set above, including Stop's "Close".
    if (!item->accessibilityLabel().isEmpty())
        button->setAccessibleName(item->accessibilityLabel());
    // The guard turns a click into nothing once the item has been destroyed.
    QPointer<UIBarButtonItem> guarded(item);
    connect(button, &QToolButton::clicked, this, [guarded] {
        if (guarded)
            guarded->trigger();
    });
    return button;
}

QToolButton *UINavigationBar::backButton() const
{
    // Counts only a back button that would be visible with the bar, whatever the window's state.
    return m_backButton && m_backButton->isVisibleTo(this) ? m_backButton.data() : nullptr;
}

void UINavigationBar::rebuild()
{
    // A rebuilt button takes the keyboard from the one it replaces.
    QWidget *focused = QApplication::focusWidget();
    // Remembers the index of the focused left button, or -1 when focus is elsewhere, since the
    // list never holds null.
    const qsizetype focusedLeft = m_leftButtons.indexOf(qobject_cast<QToolButton *>(focused));
    const bool focusedRight = focused && focused == m_rightButton;
    m_backButton = nullptr;
    // Deleting the buttons also takes them out of the left layout.
    qDeleteAll(m_leftButtons);
    m_leftButtons.clear();
    delete m_rightButton;
    m_rightButton = nullptr;
    // The title view is only hidden, never deleted, and only while it is still a child of the bar.
    if (m_titleView && m_titleView->parentWidget() == this)
        m_titleView->hide();
    m_titleView = nullptr;

    QColor titleColor = UIAppearance::instance()->navigationBarTitleColor();
    m_titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(titleColor.name(QColor::HexArgb)));
    // The label is cleared and hidden so an item without a title shows none.
    m_titleLabel->clear();
    m_titleLabel->hide();

    if (!m_item) {
        update();
        return;
    }
    const QList<UIBarButtonItem *> leftItems = m_item->leftBarButtonItems();
    // Left items replace the back button entirely; the first of them that backs out becomes
    // backButton().
    if (!leftItems.isEmpty()) {
        for (UIBarButtonItem *leftItem : leftItems) {
            QToolButton *button = makeButton(leftItem);
            m_leftLayout->addWidget(button);
            m_leftButtons.append(button);
            if (!m_backButton && leftItem->backsOut())
                m_backButton = button;
        }
    } else if (m_showBack && !m_item->hidesBackButton()) {
        auto *back = new QToolButton(this);
        back->setObjectName(QStringLiteral("backBarButton"));
        back->setAutoRaise(true);
        back->setFocusPolicy(Qt::TabFocus);
        back->setText(QStringLiteral("‹ ") + tr("Back"));
        // The accessible name leaves out the arrow character, so a screen reader reads only
        // "Back".
        back->setAccessibleName(tr("Back"));  // not the arrow read out
        back->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }")
                                .arg(UIAppearance::instance()->navigationBarItemTintColor().name(QColor::HexArgb)));
        // m_onBack may be empty, so it is checked at each tap.
        connect(back, &QToolButton::clicked, this, [this] {
            if (m_onBack)
                m_onBack();
        });
        m_leftLayout->addWidget(back);
        m_leftButtons.append(back);
        m_backButton = back;
    }
    // Children added to a widget that is already shown stay hidden until they are shown.
    for (QToolButton *button : std::as_const(m_leftButtons))
        button->show();
    if (UIBarButtonItem *right = m_item->rightBarButtonItem()) {
        m_rightButton = makeButton(right);
        m_rightButton->show();
    }
    // A title view takes precedence over the item's title.
    if (QWidget *titleView = m_item->titleView()) {
        m_titleView = titleView;
        titleView->setParent(this);
        titleView->show();
    } else if (!m_item->title().isEmpty()) {
        m_titleLabel->setText(m_item->title());
        m_titleLabel->show();
    }
    relayout();
    update();
    // Restores focus by position. If the second left button had focus and the new bar has three,
    // the new second one gets it; if the bar now has fewer, focus is not restored.
    if (focusedLeft >= 0 && focusedLeft < m_leftButtons.size())
        m_leftButtons.at(focusedLeft)->setFocus(Qt::OtherFocusReason);
    else if (focusedRight && m_rightButton)
        m_rightButton->setFocus(Qt::OtherFocusReason);
}

void UINavigationBar::relayout()
{
    // The left box shrinks or grows to fit the buttons it now holds.
    m_leftBox->adjustSize();
    const int margin = 8;
    m_leftBox->move(margin, (height - m_leftBox->height()) / 2);
    int rightWidth = 0;
    if (m_rightButton) {
        m_rightButton->adjustSize();
        rightWidth = m_rightButton->width();
        m_rightButton->move(width() - margin - rightWidth, (height - m_rightButton->height()) / 2);
    }
    // Both sides take the wider item's width so the title is centred. A 375-wide bar with a
    // 60-wide left box and a 40-wide right button gives sides of 68, and the label runs from 68 to
    // 307.
    const int side = std::max(m_leftBox->width(), rightWidth) + margin;
    const int available = std::max(0, width() - 2 * side);
    if (m_titleView) {
        // A title view keeps its own size, or its size hint when it has none, and is no taller
        // than the bar.
        QSize size = m_titleView->size();
        if (size.isEmpty())
            size = m_titleView->sizeHint();
        size.setHeight(std::min(size.height(), int(height)));
        m_titleView->resize(size);
        // The title view is centred on the whole bar, not between the items, so it can reach under
        // them.
        m_titleView->move((width() - size.width()) / 2, (height - size.height()) / 2);
    }
    m_titleLabel->setGeometry(side, 0, available, height);
    // The items stay above a title view that is wider than the space between
    // them, so they still take taps.
    m_leftBox->raise();
    if (m_rightButton)
        m_rightButton->raise();
}

void UINavigationBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor tint = UIAppearance::instance()->navigationBarTintColor();
    // Translucency scales the tint's alpha by 0.92: an opaque tint is drawn at 0.92.
    if (m_translucent)
        tint.setAlphaF(tint.alphaF() * 0.92);
    painter.fillRect(rect(), tint);
}

void UINavigationBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Positions depend on width(), so each resize places the items again.
    relayout();
}
