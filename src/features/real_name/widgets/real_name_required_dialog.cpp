/*
 * Shows the card that explains why a verification is needed or that one is still under review, and
 * turns the user's choice into the result of the modal route around it. The constructor picks the
 * variant once from `pending`, builds the widgets without any text, and registers one callback
 * that fills in texts and label colours for the current language and theme. Both buttons end in
 * finish(), which closes the route with true or false.
 */
#include "features/real_name/widgets/real_name_required_dialog.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/modal_route.h"
#include "features/real_name/widgets/real_name_badge.h"
#include "shared/widgets/label_style.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kBadgeDiameter = 64;
constexpr int kRealNameRequiredDialogPadding = 24;
constexpr int kRealNameRequiredDialogBadgeGap = 16;
constexpr int kRealNameRequiredDialogTitleGap = 8;
constexpr int kRealNameRequiredDialogButtonGap = 24;
constexpr int kRealNameRequiredDialogButtonHeight = 44;
constexpr int kRealNameRequiredDialogWidth = 320;

} // namespace

RealNameRequiredDialog::RealNameRequiredDialog(bool pending, QWidget *parent)
    : QWidget(parent)
    , m_pending(pending)
{
    setObjectName(QStringLiteral("realNameRequiredDialog"));
    setFixedWidth(kRealNameRequiredDialogWidth);
    const QColor badgeColor = pending ? QColor(kRealNamePendingColor) : QColor(kBrandColor);
    // Icon and colour depend on `pending` alone, which is fixed from here on, so
    // retranslateAndRestyle() leaves the badge untouched.
    m_badge = new RealNameBadge(pending ? RealNameIcon::Hourglass : RealNameIcon::ShieldCheck, badgeColor,
                                kBadgeDiameter, this);
    m_badge->setObjectName(QStringLiteral("realNameDialogBadge"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("realNameDialogTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("realNameDialogMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("realNameDialogConfirm"));
    m_confirm->setMinimumHeight(kRealNameRequiredDialogButtonHeight);
    m_confirm->setCursor(Qt::PointingHandCursor);
    setButtonVariant(m_confirm, ButtonVariant::Raised);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("realNameDialogCancel"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    setButtonVariant(m_cancel, ButtonVariant::Text);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kRealNameRequiredDialogPadding, kRealNameRequiredDialogPadding,
                               kRealNameRequiredDialogPadding, kRealNameRequiredDialogPadding / 2);
    // With no automatic spacing the gaps are exactly the ones added below: 16 under the badge, 8
    // under the title, 24 above the main button and 8 / 2 = 4 above cancel.
    layout->setSpacing(0);
    layout->addWidget(m_badge, 0, Qt::AlignHCenter);
    layout->addSpacing(kRealNameRequiredDialogBadgeGap);
    layout->addWidget(m_title);
    layout->addSpacing(kRealNameRequiredDialogTitleGap);
    layout->addWidget(m_message);
    layout->addSpacing(kRealNameRequiredDialogButtonGap);
    layout->addWidget(m_confirm);
    layout->addSpacing(kRealNameRequiredDialogTitleGap / 2);
    layout->addWidget(m_cancel);

    connect(m_confirm, &QPushButton::clicked, this, [this] { finish(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(false); });
    // Registered after all widgets exist, because the callback uses both labels and both buttons.
    followThemeAndLanguage(this, [this] { retranslateAndRestyle(); });
}

// Chooses each text anew from m_pending, so a language change while the dialog is open keeps its
// variant.
void RealNameRequiredDialog::retranslateAndRestyle()
{
    const AppTheme &theme = AppTheme::current();
    m_title->setText(nimbrel::tr(m_pending ? u"rn_pending_title"_s : u"rn_required_title"_s));
    m_message->setText(nimbrel::tr(m_pending ? u"rn_pending_message"_s : u"rn_required_message"_s));
    m_confirm->setText(nimbrel::tr(m_pending ? u"rn_view_progress"_s : u"rn_go_verify"_s));
    m_cancel->setText(nimbrel::tr(u"cancel"_s));
    styleLabel(m_title, theme.text(TextRole::TitleMedium), theme.textColor);
    styleLabel(m_message, theme.text(TextRole::BodyMedium), theme.secondaryText);
}

// Outside a modal route there is nothing to close, and a click then has no effect.
void RealNameRequiredDialog::finish(bool confirmed)
{
    if (ModalRoute *route = ModalRoute::of(this)) {
        route->close(confirmed);
    }
}

} // namespace nimbrel
