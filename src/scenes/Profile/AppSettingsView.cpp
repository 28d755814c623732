/*
 * Builds one settings row made of an icon, a title and a switch, and reports the user's toggles to
 * a delegate. setData fills the row from an AppSettingsType and tags the switch so the delegate
 * can tell sound (200) from notifications (201). Only user changes reach the delegate; positions
 * set from code stay silent.
 */
#include "scenes/Profile/AppSettingsView.h"

#include "kit/AppColors.h"
#include "platform/controls/UISwitch.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/ViewTags.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int rowHeight = 48;
constexpr int iconSize = 24;
constexpr int spacing = 12;

} // namespace

AppSettingsView::AppSettingsView(QWidget *parent)
    : QWidget(parent)
{
    // Every subview exists once construction finishes, so setData can be called right away.
    initializeSubviews();
}

AppSettingsView::~AppSettingsView() = default;

void AppSettingsView::initializeSubviews()
{
    setMinimumHeight(rowHeight);
    // The fixed vertical policy keeps the row at its own height instead of stretching to fill
    // spare space.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // The row's content, on a clear background: the screen shows through.
    m_appSettingsView = new QWidget(this);
    m_appSettingsView->setObjectName(QStringLiteral("appSettingsView"));
    outer->addWidget(m_appSettingsView);
    auto *contentLayout = new QHBoxLayout(m_appSettingsView);
    contentLayout->setContentsMargins(0, 0, 0, 0);

    m_settingView = new QWidget(m_appSettingsView);
    m_settingView->setObjectName(QStringLiteral("settingView"));
    contentLayout->addWidget(m_settingView);
    auto *row = new QHBoxLayout(m_settingView);
    // No side margins: the icon and the switch line up with the screen's
    // other content, whose margins the screen's layout sets.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);

    m_settingImage = new QLabel(m_settingView);
    m_settingImage->setObjectName(QStringLiteral("settingImage"));
    m_settingImage->setFixedSize(iconSize, iconSize);
    m_settingImage->setAlignment(Qt::AlignCenter);
    row->addWidget(m_settingImage);

    m_settingTitle = new QLabel(m_settingView);
    m_settingTitle->setObjectName(QStringLiteral("settingTitle"));
    m_settingTitle->setWordWrap(true);
    m_settingTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QPalette pal = m_settingTitle->palette();
    pal.setColor(QPalette::WindowText, AppColors::appBodyColor());
    m_settingTitle->setPalette(pal);
    // The stretch factor of 1 gives all spare width to the title, pushing the switch to the right
    // edge.
    row->addWidget(m_settingTitle, 1);

    m_settingSwitch = new UISwitch(m_settingView);
    m_settingSwitch->setObjectName(QStringLiteral("settingSwitch"));
    // Fixing the switch at its size hint keeps the layout from squeezing or widening it.
    m_settingSwitch->setFixedSize(m_settingSwitch->sizeHint());
    row->addWidget(m_settingSwitch, 0, Qt::AlignVCenter);

    // Passes the switch itself, so the delegate can read the tag set in setData.
    connect(m_settingSwitch, &UISwitch::valueChanged, this, [this] { switchValueDidChange(m_settingSwitch); });
}

AppSettingsViewDelegate *AppSettingsView::delegate() const
{
    // When the delegate was registered as an object and the tracker of that object is now empty,
    // null is returned instead of the stored raw pointer.
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void AppSettingsView::setData(AppSettingsType settingsType, bool isEnable)
{
    // A missing image leaves the icon empty.
    const QPixmap image = UIImage::named(settingsType.image());
    if (image.isNull())
        m_settingImage->clear();
    else
        m_settingImage->setPixmap(image);
    const QString title = settingsType.title();
    m_settingTitle->setText(title);
    // The title doubles as the switch's accessible name, so assistive tools announce which setting
    // it controls.
    m_settingSwitch->setAccessibleName(title);
    ViewTags::setTag(m_settingSwitch, settingsType.tag());
    // UISwitch is silent on positions set from code: no delegate call.
    m_settingSwitch->setOn(isEnable, true);
}

void AppSettingsView::switchValueDidChange(UISwitch *sender)
{
    // With no delegate, or one already destroyed, the toggle is not reported.
    if (AppSettingsViewDelegate *d = delegate())
        d->didSelectAppSetting(sender);
}
