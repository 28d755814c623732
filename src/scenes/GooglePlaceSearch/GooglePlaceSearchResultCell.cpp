/*
 * Builds the place-search row: a fixed, centred 24 by 24 pin label beside a wrapping text label
 * that takes all spare width, inside 16 and 10 pixel margins.
 */
#include "scenes/GooglePlaceSearch/GooglePlaceSearchResultCell.h"

#include "platform/ui/UILabel.h"

#include <QBoxLayout>
#include <QLabel>

GooglePlaceSearchResultCell::GooglePlaceSearchResultCell(QWidget *parent)
    : UITableViewCell(Style::Default, QString::fromLatin1(reuseIdentifier), parent)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    m_imageView = new QLabel(contentView());
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setFixedSize(24, 24);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_textLabel = new UILabel(contentView());
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_textLabel->setWordWrap(true);
    // Clicks and selection go to the row, not the label's text.
    m_textLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    m_textLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_imageView, 0, Qt::AlignVCenter);
    row->addWidget(m_textLabel, 1);
    // Relies on the base cell giving contentView a box layout, to which the row is appended.
    static_cast<QBoxLayout *>(contentView()->layout())->addLayout(row);
}

void GooglePlaceSearchResultCell::setNumberOfLines(int lines)
{
    // What does not fit ends in "…", at whatever width the row has now.
    m_textLabel->setNumberOfLines(lines);
}
