#pragma once

#include <QPointer>

#include "platform/table/UITableViewCell.h"

#include <QLabel>

// The reuse identifier of the menu's item rows.
inline const QString LeftMenuTableViewCelIdentifier = QStringLiteral("LeftMenuTableViewCell");

// One item row of the side menu: an icon and the item's title.
class LeftMenuTableViewCell : public UITableViewCell
{
    Q_OBJECT
public:
    explicit LeftMenuTableViewCell(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(LeftMenuTableViewCell)

    [[nodiscard]] static QString nibName();

    [[nodiscard]] QLabel *menuIcon() const { return m_menuIcon; }
    [[nodiscard]] QLabel *menuLabel() const { return m_menuLabel; }

private:
    QPointer<QLabel> m_menuIcon;
    QPointer<QLabel> m_menuLabel;
};
