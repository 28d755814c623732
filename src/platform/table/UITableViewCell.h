#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

// One row of a UITableView. Subclass it for custom cells and put your
// widgets into contentView() (or lay out the cell yourself); the table sizes
// the cell from its layout when the row height is automatic.
//
// A cell the table hands out again for another row gets prepareForReuse()
// first; everything else it keeps, exactly as it was left.
class UITableViewCell : public QWidget
{
    Q_OBJECT
public:
    enum class Style { Default, Subtitle, Value1 };
    enum class SelectionStyle { None, Default };
    enum class AccessoryType { None, DisclosureIndicator, Checkmark };

    explicit UITableViewCell(QWidget *parent = nullptr);
    UITableViewCell(Style style, const QString &reuseIdentifier, QWidget *parent = nullptr);
    ~UITableViewCell() override;
    Q_DISABLE_COPY_MOVE(UITableViewCell)

    [[nodiscard]] QString reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(const QString &identifier) { m_reuseIdentifier = identifier; }

    // Called once by the table after it made the cell from a registered nib.
    virtual void awakeFromNib() {}
    // Called by the table before the cell is handed out for another row.
    virtual void prepareForReuse() {}

    [[nodiscard]] bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated);
    [[nodiscard]] SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style);

    [[nodiscard]] AccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(AccessoryType type);

    void setBackgroundColor(const QColor &color);
    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }

    // Holder of the cell's own widgets; its layout is a QVBoxLayout without margins.
    [[nodiscard]] QWidget *contentView() const { return m_contentView; }
    // Label-style cells: made on first use, shown in contentView().
    [[nodiscard]] QLabel *textLabel();
    [[nodiscard]] QLabel *detailTextLabel();

    // Set by the table: a thin line along the bottom edge.
    void setSeparatorVisible(bool visible, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildStandardLabels();

    QString m_reuseIdentifier;
    Style m_style = Style::Default;
    SelectionStyle m_selectionStyle = SelectionStyle::Default;
    AccessoryType m_accessoryType = AccessoryType::None;
    bool m_selected = false;
    bool m_separator = false;
    QColor m_separatorColor;
    QColor m_backgroundColor;
    QWidget *m_contentView = nullptr;
    QHBoxLayout *m_standardRow = nullptr;
    QLabel *m_textLabel = nullptr;
    QLabel *m_detailTextLabel = nullptr;
    QLabel *m_accessory = nullptr;
};
