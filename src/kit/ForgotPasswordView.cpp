/*
 * Builds the password-reset chooser. It is a translucent overlay whose placeholder fills it and
 * centres a fixed 300 × 190 white card holding a title, a close button and two tagged rows, e-mail
 * and phone. The frame constructor builds the layout, then configureUIText adds the texts, the
 * e-mail row's border and the theme colour. Each button tells the delegate and then calls
 * hideView. hideView's m_hidden guard lets only the first tap through, then it detaches the
 * overlay and releases it on a later event-loop turn.
 */
#include "kit/ForgotPasswordView.h"

#include "kit/AppColors.h"
#include "kit/StringHelpers.h"
#include "kit/ViewBorders.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/ViewLayer.h"
#include "platform/ui/ViewTags.h"

#include <QBoxLayout>
#include <QLabel>

// Nothing is built, so every QPointer stays null. The accessors then return null, and
// configureUIText skips each part.
ForgotPasswordView::ForgotPasswordView(QWidget *parent)
    : QWidget(parent)
{
}

ForgotPasswordView::ForgotPasswordView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    setObjectName(QStringLiteral("ForgotPasswordView"));
    buildLayout();
    // The placeholder is in no layout of this view, so it is sized by hand here and again in
    // resizeEvent.
    m_placeholder->setGeometry(rect());
    ViewLayer::of(this)->setBackgroundColor(AppColors::withAlpha(AppColors::appTransparencyBG(), 0.7));
    setAttribute(Qt::WA_TranslucentBackground);
    configureUIText();
}

void ForgotPasswordView::buildLayout()
{
    // The chooser's layout: a white card centred on the dimmed overlay.
    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    auto *outer = new QVBoxLayout(m_placeholder);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);

    m_mainView = new QWidget(m_placeholder);
    m_mainView->setObjectName(QStringLiteral("mainView"));
    ViewLayer::of(m_mainView)->setBackgroundColor(Qt::white);
    ViewLayer::of(m_mainView)->setCornerRadius(8);
    m_mainView->setFixedSize(300, 190);
    auto *card = new QVBoxLayout(m_mainView);
    card->setContentsMargins(16, 8, 8, 16);
    card->setSpacing(0);

    auto *header = new QHBoxLayout;
    m_forgotLabel = new QLabel(m_mainView);
    m_forgotLabel->setObjectName(QStringLiteral("forgotLabel"));
    QFont titleFont = m_forgotLabel->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(18);
    m_forgotLabel->setFont(titleFont);
    header->addWidget(m_forgotLabel, 1);
    m_closeButton = new UIButton(m_mainView);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setTitle(QStringLiteral("✕"));
    m_closeButton->setTitleColor(AppColors::Gray(120));
    m_closeButton->setFixedSize(36, 36);
    m_closeButton->setAccessibleName(StringHelpers::localized(QStringLiteral("Close_Button")));
    header->addWidget(m_closeButton);
    card->addLayout(header);

    // The label and the button fill the same 276 × 56 row, which is the card's 300 less its 16 and
    // 8 side margins. The button is made second, so it lies over the label. The tag becomes the
    // option id given to the delegate. The label and button come back through the reference
    // parameters.
    auto makeRow = [this](const QString &name, QPointer<QLabel> &label, QPointer<UIButton> &button, int tag) {
        auto *row = new QWidget(m_mainView);
        row->setObjectName(name);
        row->setFixedHeight(56);
        label = new QLabel(row);
        label->setObjectName(name == QLatin1String("emailView") ? QStringLiteral("emailLabel")
                                                                : QStringLiteral("phoneLabel"));
        label->setGeometry(0, 0, 276, 56);
        button = new UIButton(row);
        button->setObjectName(name == QLatin1String("emailView") ? QStringLiteral("emailButton")
                                                                 : QStringLiteral("phoneButton"));
        button->setGeometry(0, 0, 276, 56);
        ViewTags::setTag(button, tag);
        return row;
    };
    QPointer<QLabel> emailLabel;
    QPointer<QLabel> phoneLabel;
    QPointer<UIButton> emailButton;
    QPointer<UIButton> phoneButton;
    m_emailView = makeRow(QStringLiteral("emailView"), emailLabel, emailButton, emailOptionTag);
    auto *phoneRow = makeRow(QStringLiteral("phoneView"), phoneLabel, phoneButton, phoneOptionTag);
    m_emailLabel = emailLabel;
    m_phoneLabel = phoneLabel;
    m_emailButton = emailButton;
    m_phoneButton = phoneButton;
    card->addWidget(m_emailView);
    card->addWidget(phoneRow);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_mainView);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    // The lambdas read the QPointer members at click time and pass them on as the sender.
    connect(m_closeButton, &QPushButton::clicked, this, [this] { closeButtonPressed(m_closeButton); });
    connect(m_emailButton, &QPushButton::clicked, this, [this] { optionButtonPressed(m_emailButton); });
    connect(m_phoneButton, &QPushButton::clicked, this, [this] { optionButtonPressed(m_phoneButton); });
}

void ForgotPasswordView::configureUIText()
{
    if (m_emailView) {
        m_emailView->resize(276, 56);
        ViewBorders::addBorder(m_emailView, ViewBorder::Bottom, AppColors::lightGray(), 1.0);
    }
    if (m_forgotLabel)
        m_forgotLabel->setText(StringHelpers::localized(QStringLiteral("Forgot_Password")));
    if (m_emailLabel)
        m_emailLabel->setText(StringHelpers::localized(QStringLiteral("Reset_Password_Via_Email")));
    if (m_phoneLabel)
        m_phoneLabel->setText(StringHelpers::localized(QStringLiteral("Reset_Password_Via_phone")));
    // The option buttons lie over their labels without a title of their own.
    if (m_emailButton && m_emailLabel)
        m_emailButton->setAccessibleName(m_emailLabel->text());
    if (m_phoneButton && m_phoneLabel)
        m_phoneButton->setAccessibleName(m_phoneLabel->text());
    // The theme colour is read once and set as a style-sheet text colour on both option labels.
    const QString themeColor = AppColors::appThemeColor().name();
    if (m_emailLabel)
        m_emailLabel->setStyleSheet(QStringLiteral("color: %1;").arg(themeColor));
    if (m_phoneLabel)
        m_phoneLabel->setStyleSheet(QStringLiteral("color: %1;").arg(themeColor));
}

void ForgotPasswordView::closeButtonPressed(UIButton *sender)
{
    Q_UNUSED(sender)
    if (m_hidden)
        return;
    // delegate() gives null once the delegate object is destroyed, so only the hide happens then.
    if (ForgotPasswordViewDelegate *d = delegate())
        d->didSelectClose();
    hideView();
}

void ForgotPasswordView::optionButtonPressed(UIButton *sender)
{
    if (m_hidden)
        return;
    // The sender's tag is the option id: 100 for e-mail, 101 for phone.
    if (ForgotPasswordViewDelegate *d = delegate())
        d->didSelectOption(ViewTags::tag(sender));
    hideView();
}

void ForgotPasswordView::hideView()
{
    if (m_hidden)
        return;
    // The flag is set first, so a hideView reached again from a delegate call, or from the press
    // handler after it, returns at once.
    m_hidden = true;
    hide();
    // Taking the overlay out of its parent removes it from the window and from the parent's
    // ownership. The deleteLater below then frees it together with its children.
    setParent(nullptr);
    if (m_placeholder) {
        m_placeholder->hide();
        m_placeholder->deleteLater();
    }
    deleteLater();
}

void ForgotPasswordView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // This keeps the placeholder, and with it the centred card, covering the whole overlay as it
    // resizes.
    if (m_placeholder)
        m_placeholder->setGeometry(rect());
}
