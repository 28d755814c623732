/*
 * Builds one input row of the sign-up form: a transparent content widget whose layout holds a
 * single text field filling it. resizeEvent keeps the content widget the same size as the row.
 */
#include "kit/AuthorizationInputView.h"

#include "platform/ui/UITextField.h"

#include <QHBoxLayout>

AuthorizationInputView::AuthorizationInputView(QWidget *parent)
    : QWidget(parent)
{
    // A starting size for use before any parent layout sizes the row.
    resize(300, 44);
    initializeSubviews();
}

AuthorizationInputView::AuthorizationInputView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    // initializeSubviews is not called here, so the content view and the field stay null until a
    // caller calls it.
    setGeometry(frame);
}

void AuthorizationInputView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_contentView)
        m_contentView->setGeometry(rect());
}

void AuthorizationInputView::initializeSubviews()
{
    // Makes repeated calls do nothing once the content exists.
    if (m_contentView)
        return;
    // The row's layout: one field filling the content view.
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("authorizationInputContent"));
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *field = new UITextField(content);
    field->setObjectName(QStringLiteral("inputTextField"));
    field->setMinimumHeight(36);
    layout->addWidget(field);
    m_inputTextField = field;
    m_contentView = content;

    // Sized now, because resizeEvent only follows size changes that come later.
    content->setGeometry(rect());
    content->setAttribute(Qt::WA_TranslucentBackground);
    content->setAutoFillBackground(false);
    field->setTextColor(Qt::black);
    field->setLeftViewMode(UITextField::ViewMode::Always);
}
