/*
 * Builds the side menu's item row and registers a factory for it under its nib name during static
 * initialisation, so a table that registers that nib can make these rows. Each row puts a hidden
 * 24×24 icon label and a white plain-text title label, with a font 1.1 times the default size,
 * into one horizontal layout that stretches the title.
 */
#include "scenes/LeftSlideMenu/LeftMenuTableViewCell.h"

#include <QBoxLayout>
#include <QLabel>

#include "platform/table/UINib.h"

namespace {
const bool g_nibRegistered = UINib::registerNib(LeftMenuTableViewCell::nibName(), [] {
    return new LeftMenuTableViewCell();
});
} // namespace

LeftMenuTableViewCell::LeftMenuTableViewCell(QWidget *parent)
    : UITableViewCell(parent)
{
    Q_UNUSED(g_nibRegistered);
    setReuseIdentifier(LeftMenuTableViewCelIdentifier);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 16, 0);
    row->setSpacing(12);
    m_menuIcon = new QLabel(contentView());
    m_menuIcon->setObjectName(QStringLiteral("menuIcon"));
    m_menuIcon->setFixedSize(24, 24);
    m_menuIcon->hide();   // the items carry no icons of their own
    m_menuLabel = new QLabel(contentView());
    m_menuLabel->setObjectName(QStringLiteral("menuLabel"));
    m_menuLabel->setTextFormat(Qt::PlainText);
    m_menuLabel->setStyleSheet(QStringLiteral("color: white;"));
    QFont font = m_menuLabel->font();
    font.setPointSizeF(font.pointSizeF() * 1.1);
    m_menuLabel->setFont(font);
    row->addWidget(m_menuIcon);
    row->addWidget(m_menuLabel, 1);
    // The row is only added when the content view's layout is a box layout; with any other layout,
    // or none, the labels stay unplaced.
    if (auto *content = qobject_cast<QBoxLayout *>(contentView()->layout()))
        content->addLayout(row);
}

QString LeftMenuTableViewCell::nibName()
{
    return QStringLiteral("LeftMenuTableViewCell");
}
