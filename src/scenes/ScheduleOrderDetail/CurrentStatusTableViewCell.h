/*
 * Declares the summary's current-status cell. It also declares its reuse identifier and exposes
 * the box, dot, labels and separator it builds, so callers can fill in the status text.
 */
#pragma once

#include "platform/table/UITableViewCell.h"

#include <QString>

class UILabel;

// Same string as nibName(), so one name serves both reuse and registration.
inline const QString CurrentStatusTableViewCellIdentifier = QStringLiteral("CurrentStatusTableViewCell");

// Row 1 of the summary: a bordered box titled "Current_Status" beside a
// black dot, with the order's status under the title.
class CurrentStatusTableViewCell : public UITableViewCell
{
    Q_OBJECT
public:
    explicit CurrentStatusTableViewCell(QWidget *parent = nullptr);
    ~CurrentStatusTableViewCell() override;
    Q_DISABLE_COPY_MOVE(CurrentStatusTableViewCell)

    [[nodiscard]] static QString nibName();

    // Non-owning pointers to children of the content view, valid once the constructor has run.
    [[nodiscard]] QWidget *statusView() const { return m_statusView; }
    [[nodiscard]] UILabel *statusTitleLabel() const { return m_statusTitleLabel; }
    [[nodiscard]] QWidget *statusTitleDotView() const { return m_statusTitleDotView; }
    [[nodiscard]] UILabel *statusLabel() const { return m_statusLabel; }
    [[nodiscard]] UILabel *currentStatusLabel() const { return m_currentStatusLabel; }
    [[nodiscard]] QWidget *separatorView() const { return m_separatorView; }

    void awakeFromNib() override;

private:
    // Each pointer is set once in the constructor; Qt's parent-child ownership deletes the
    // widgets.
    QWidget *m_statusView = nullptr;
    UILabel *m_statusTitleLabel = nullptr;
    QWidget *m_statusTitleDotView = nullptr;
    UILabel *m_statusLabel = nullptr;
    UILabel *m_currentStatusLabel = nullptr;
    QWidget *m_separatorView = nullptr;
};
