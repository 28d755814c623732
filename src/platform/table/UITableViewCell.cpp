/*
 * Builds a table row widget: an outer vertical layout without margins holds a content view, whose
 * own vertical layout takes subclass widgets and, on first use, a row of text, detail and
 * accessory labels. Setters store state and schedule a repaint, and paintEvent draws the
 * background, selection tint and separator from that state beneath the child widgets. textLabel(),
 * detailTextLabel() and setAccessoryType() build the label row lazily, so a cell that never calls
 * them keeps an empty content view.
 */
#include "platform/table/UITableViewCell.h"

#include "platform/ui/Accessibility.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

UITableViewCell::UITableViewCell(QWidget *parent)
    : UITableViewCell(Style::Default, QString(), parent)
{
}

UITableViewCell::UITableViewCell(Style style, const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
    , m_style(style)
{
    // Registers the platform accessibility factory once per process, so the cell is read as a list
    // item.
    Accessibility::install();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_contentView = new QWidget(this);
    m_contentView->setObjectName(QStringLiteral("contentView"));
    auto *inner = new QVBoxLayout(m_contentView);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    outer->addWidget(m_contentView);
}

UITableViewCell::~UITableViewCell() = default;

void UITableViewCell::setSelected(bool selected, bool animated)
{
    // A repeated value is skipped, so an unchanged selection triggers no repaint.
    Q_UNUSED(animated)
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void UITableViewCell::setSelectionStyle(SelectionStyle style)
{
    m_selectionStyle = style;
    update();
}

void UITableViewCell::setAccessoryType(AccessoryType type)
{
    m_accessoryType = type;
    // Makes sure the accessory label exists, so even None builds the label row.
    buildStandardLabels();
    switch (type) {
    case AccessoryType::None:
        m_accessory->clear();
        m_accessory->hide();
        break;
    case AccessoryType::DisclosureIndicator:
        m_accessory->setText(QStringLiteral("\u203A"));
        m_accessory->show();
        break;
    case AccessoryType::Checkmark:
        m_accessory->setText(QStringLiteral("\u2713"));
        m_accessory->show();
        break;
    }
}

void UITableViewCell::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

QLabel *UITableViewCell::textLabel()
{
    buildStandardLabels();
    return m_textLabel;
}

QLabel *UITableViewCell::detailTextLabel()
{
    buildStandardLabels();
    return m_detailTextLabel;
}

void UITableViewCell::setSeparatorVisible(bool visible, const QColor &color)
{
    if (m_separator == visible && m_separatorColor == color)
        return;
    m_separator = visible;
    m_separatorColor = color;
    update();
}

void UITableViewCell::buildStandardLabels()
{
    // The guard makes the label row once; the style read below is fixed at construction.
    if (m_standardRow)
        return;
    auto *row = new QWidget(m_contentView);
    m_standardRow = new QHBoxLayout(row);
    m_standardRow->setContentsMargins(15, 10, 15, 10);
    m_textLabel = new QLabel(row);
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_detailTextLabel = new QLabel(row);
    m_detailTextLabel->setObjectName(QStringLiteral("detailTextLabel"));
    m_accessory = new QLabel(row);
    m_accessory->setObjectName(QStringLiteral("accessoryView"));
    m_accessory->hide();
    // Subtitle stacks detail under text; Value1 puts detail to the right of the stretching text;
    // Default hides detail.
    if (m_style == Style::Subtitle) {
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(m_textLabel);
        texts->addWidget(m_detailTextLabel);
        m_standardRow->addLayout(texts, 1);
    } else {
        m_standardRow->addWidget(m_textLabel, 1);
        m_standardRow->addWidget(m_detailTextLabel);
        if (m_style == Style::Default)
            m_detailTextLabel->hide();
    }
    m_standardRow->addWidget(m_accessory);
    // Appended after whatever a subclass has already put in the content view.
    m_contentView->layout()->addWidget(row);
}

void UITableViewCell::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    // An invalid (default) colour leaves the background unpainted.
    if (m_backgroundColor.isValid())
        painter.fillRect(rect(), m_backgroundColor);
    if (m_selected && m_selectionStyle != SelectionStyle::None)
        painter.fillRect(rect(), QColor(0, 0, 0, 28));
    // Inset 15 px from the left to match the row margins: a 320×44 cell gets the line at (15, 43),
    // sized 305×1.
    if (m_separator)
        painter.fillRect(QRect(15, height() - 1, width() - 15, 1), m_separatorColor);
}
