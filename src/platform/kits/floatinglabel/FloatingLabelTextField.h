#pragma once

#include "platform/ui/UITextField.h"

#include <QColor>
#include <QFont>
#include <QString>

class QVariantAnimation;

// A text field whose placeholder rises into a small title above the text as
// soon as the field holds text or is being edited, with a line along its
// bottom edge. While the field is being edited the title and the line take
// their selected colours and the line its selected thickness; the
// placeholder is not drawn while the title shows, so the words never appear
// twice.
//
// A disabled field is read-only, not faded: it keeps its text, title and
// line colours (forms show account data this way) and never looks selected.
//
// Everything else (delegate hooks, side views, secure entry, first
// responder) is UITextField's; side views sit beside the text line, below
// the title.
class FloatingLabelTextField : public UITextField
{
    Q_OBJECT
public:
    explicit FloatingLabelTextField(QWidget *parent = nullptr);
    ~FloatingLabelTextField() override;

    // The floating title; the placeholder's text when none is set.
    void setTitle(const QString &title);
    [[nodiscard]] QString title() const;

    void setTitleColor(const QColor &color);
    [[nodiscard]] QColor titleColor() const { return m_titleColor; }
    void setSelectedTitleColor(const QColor &color);
    [[nodiscard]] QColor selectedTitleColor() const { return m_selectedTitleColor; }
    void setTitleFont(const QFont &font);
    [[nodiscard]] QFont titleFont() const { return m_titleFont; }

    void setLineColor(const QColor &color);
    [[nodiscard]] QColor lineColor() const { return m_lineColor; }
    void setSelectedLineColor(const QColor &color);
    [[nodiscard]] QColor selectedLineColor() const { return m_selectedLineColor; }
    void setLineHeight(qreal height);
    [[nodiscard]] qreal lineHeight() const { return m_lineHeight; }
    void setSelectedLineHeight(qreal height);
    [[nodiscard]] qreal selectedLineHeight() const { return m_selectedLineHeight; }

    // The colour of the text selection.
    void setTintColor(const QColor &color);
    [[nodiscard]] QColor tintColor() const { return m_tintColor; }
    // The placeholder's colour (UITextField::setPlaceholder also sets it).
    void setPlaceholderColor(const QColor &color);
    [[nodiscard]] QColor placeholderColor() const { return m_placeholderColor; }

    // What the field shows now: the title is up once the field holds text
    // or is being edited; the selected look only while editing an enabled
    // field.
    [[nodiscard]] bool isTitleVisible() const { return m_titleVisible; }
    [[nodiscard]] bool isShowingSelectedLook() const;
    [[nodiscard]] QColor currentTitleColor() const;
    [[nodiscard]] QColor currentLineColor() const;
    [[nodiscard]] qreal currentLineHeight() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(FloatingLabelTextField)

    void updateLook(bool animated);
    void showStartUnlessEditing();
    void updateMargins();
    void applyPalette();
    [[nodiscard]] QString shownTitle() const;
    [[nodiscard]] int titleAreaHeight() const;
    [[nodiscard]] int lineAreaHeight() const;

    QString m_title;
    QColor m_titleColor;
    QColor m_selectedTitleColor;
    QFont m_titleFont;
    bool m_titleFontSet = false;
    QColor m_lineColor;
    QColor m_selectedLineColor;
    qreal m_lineHeight = 1.0;
    qreal m_selectedLineHeight = 2.0;
    QColor m_tintColor;
    QColor m_placeholderColor;
    bool m_titleVisible = false;
    qreal m_titleProgress = 0.0;   // 0: down and hidden, 1: up and shown
    QVariantAnimation *m_titleAnimation = nullptr;
    bool m_applyingPalette = false;
};
