#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPointer>

class UITextFieldDelegate;

// A one-line text field with the hooks screens use: a delegate (begin/end
// editing, should-change incl. paste, Return), an editing-changed signal for
// user edits, a coloured placeholder, left and right views with their modes,
// secure entry and first-responder calls. Resigning hands the keyboard on
// (KeyboardAccess::resignFocus); a read-only field takes no keyboard.
class UITextField : public QLineEdit
{
    Q_OBJECT
public:
    enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };

    explicit UITextField(QWidget *parent = nullptr);
    ~UITextField() override;

    // Held weakly when the delegate is a QObject.
    void setDelegate(UITextFieldDelegate *delegate);
    [[nodiscard]] UITextFieldDelegate *delegate() const;

    void setPlaceholder(const QString &text, const QColor &color = QColor());

    // QLineEdit's clear button, named for a screen reader.
    void setClearButtonEnabled(bool enable);

    // The field takes ownership of the views; a new one replaces the old.
    void setLeftView(QWidget *view);
    [[nodiscard]] QWidget *leftView() const { return m_leftView; }
    void setLeftViewMode(ViewMode mode);
    [[nodiscard]] ViewMode leftViewMode() const { return m_leftMode; }
    void setRightView(QWidget *view);
    [[nodiscard]] QWidget *rightView() const { return m_rightView; }
    void setRightViewMode(ViewMode mode);
    [[nodiscard]] ViewMode rightViewMode() const { return m_rightMode; }

    void setSecureTextEntry(bool secure);
    [[nodiscard]] bool isSecureTextEntry() const { return echoMode() == QLineEdit::Password; }

    bool becomeFirstResponder();
    bool resignFirstResponder();
    [[nodiscard]] bool isFirstResponder() const { return m_firstResponder; }
    [[nodiscard]] bool isEditing() const { return m_firstResponder; }

    // The text colour (QPalette::Text).
    void setTextColor(const QColor &color);

signals:
    // A user edit changed the text (not programmatic setText).
    void editingChanged();
    void editingDidBegin();
    void editingDidEnd();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(UITextField)

    void onTextEdited(const QString &text);
    void onReturn();
    void layoutSideViews();
    void beginEditing();
    void endEditing();

    UITextFieldDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    QPointer<QWidget> m_leftView;
    QPointer<QWidget> m_rightView;
    ViewMode m_leftMode = ViewMode::Never;
    ViewMode m_rightMode = ViewMode::Never;
    QString m_lastText;
    bool m_firstResponder = false;
    bool m_reverting = false;
};
