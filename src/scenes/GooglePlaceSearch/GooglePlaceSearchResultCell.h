#pragma once

#include "platform/table/UITableViewCell.h"
#include "platform/ui/UILabel.h"

class QLabel;

// One suggestion row of the place search: a pin and up to two lines of the
// suggestion's text.
class GooglePlaceSearchResultCell : public UITableViewCell
{
    Q_OBJECT
public:
    static constexpr const char *reuseIdentifier = "cellIdentifier";

    explicit GooglePlaceSearchResultCell(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(GooglePlaceSearchResultCell)

    [[nodiscard]] QLabel *imageView() const { return m_imageView; }
    [[nodiscard]] QLabel *textLabel() const { return m_textLabel; }
    // At most this many lines of text are shown; the rest ends in "…".
    void setNumberOfLines(int lines);

private:
    QLabel *m_imageView = nullptr;
    UILabel *m_textLabel = nullptr;
};
