/*
 * Declares the message row's cell, its reuse identifier and accessors for the image and text views
 * its constructor builds.
 */
#pragma once

#include "platform/table/UITableViewCell.h"

#include <QString>

class QLabel;
class UILabel;

// The constructor sets this as the cell's reuse identifier; it holds the same text as nibName().
inline const QString ScheduledMessageTableViewCellIdentifier = QStringLiteral("ScheduledMessageTableViewCell");

// Row 0 of the summary: a check mark over the server's confirmation message.
class ScheduledMessageTableViewCell : public UITableViewCell
{
    Q_OBJECT
public:
    explicit ScheduledMessageTableViewCell(QWidget *parent = nullptr);
    ~ScheduledMessageTableViewCell() override;
    Q_DISABLE_COPY_MOVE(ScheduledMessageTableViewCell)

    [[nodiscard]] static QString nibName();

    [[nodiscard]] QLabel *scheduledImageView() const { return m_scheduledImageView; }
    [[nodiscard]] UILabel *scheduledLabel() const { return m_scheduledLabel; }

    void awakeFromNib() override;

private:
    // Shows a pixmap, not text, and is filled in awakeFromNib.
    QLabel *m_scheduledImageView = nullptr;
    UILabel *m_scheduledLabel = nullptr;
};
