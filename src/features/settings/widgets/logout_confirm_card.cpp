/*
 * Builds the sign-out question and runs it as a modal route. askToLogOut() measures the window,
 * hands a new card to ModalRoute::present() and suspends until the route is closed; the card's
 * buttons end that wait by closing the route around them with false or true. The answer travels
 * back as a QVariant and is narrowed to a bool at the end. Texts and label colours are fixed when
 * the card is constructed, while its background colour is read from the theme at each paint.
 */
#include "features/settings/widgets/logout_confirm_card.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/widgets/modal_route.h"
#include "features/settings/utils/settings_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kLogoutConfirmCardPadding = 24;
constexpr int kLogoutConfirmCardRadius = 20;
constexpr int kLogoutConfirmCardTitlePx = 18;
constexpr int kLogoutConfirmCardHintPx = 14;
constexpr int kLogoutConfirmCardButtonPx = 16;
constexpr int kLogoutConfirmCardButtonHeight = 44;
constexpr int kLogoutConfirmCardButtonRadius = 12;
constexpr int kLogoutConfirmCardGap = 12;
constexpr int kMinWidth = 280;
constexpr double kCardOpacity = 0.92;
constexpr auto kScaleIn = std::chrono::milliseconds(250);
const QString kLogoutConfirmCardPicturePath = u":/assets/icons/chat/wink_3bcb645d.gif"_s;

} // namespace

// The width is settled once, from the window width at the time of asking, and does not follow
// later resizes. A window 375 wide gives int(292.5) = 292; one 300 wide gives 234, which is raised
// to 280.
LogoutConfirmCard::LogoutConfirmCard(int windowWidth, QWidget *parent)
    : QWidget(parent)
    , m_width(std::max(kMinWidth, int(windowWidth * kWidthShare)))
    , m_movie(new QMovie(kLogoutConfirmCardPicturePath, {}, this))
{
    setObjectName(u"logoutConfirmCard"_s);
    setAccessibleName(nimbrel::tr(u"logout"_s));
    const AppTheme &theme = AppTheme::current();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kLogoutConfirmCardPadding, kLogoutConfirmCardPadding,
                               kLogoutConfirmCardPadding, kLogoutConfirmCardPadding);
    layout->setSpacing(kLogoutConfirmCardGap);

    auto *picture = new QLabel(this);
    picture->setObjectName(u"logoutPicture"_s);
    picture->setFixedSize(kPicture, kPicture);
    // Frames are scaled to the label's fixed size, since a QLabel does not scale a movie by itself
    // unless its contents are set to scale.
    m_movie->setScaledSize(QSize(kPicture, kPicture));
    picture->setMovie(m_movie);
    m_movie->start();
    layout->addWidget(picture, 0, Qt::AlignHCenter);

    auto *title = new QLabel(nimbrel::tr(u"confirm_logout"_s), this);
    title->setObjectName(u"logoutTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setFont(pixelFont(kLogoutConfirmCardTitlePx, QFont::DemiBold));
    title->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
    layout->addWidget(title);

    auto *hint = new QLabel(nimbrel::tr(u"logout_hint"_s), this);
    hint->setObjectName(u"logoutHint"_s);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setFont(pixelFont(kLogoutConfirmCardHintPx));
    hint->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    layout->addWidget(hint);
    layout->addSpacing(kLogoutConfirmCardGap / 2);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kLogoutConfirmCardGap);
    // Both buttons get stretch 1, so they share the row evenly whatever the length of their
    // translated texts. The fill is written as #AARRGGBB to keep the alpha of a translucent theme
    // colour; the text colour goes in as plain #RRGGBB.
    const auto button = [&](const QString &key, const QString &name, const QColor &fill, const QColor &text) {
        auto *b = new QPushButton(nimbrel::tr(key), this);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(kLogoutConfirmCardButtonHeight);
        b->setFont(pixelFont(kLogoutConfirmCardButtonPx, QFont::DemiBold));
        b->setStyleSheet(u"QPushButton { color: %1; background: %2; border: none; border-radius: %3px; }"_s
                             .arg(text.name(), fill.name(QColor::HexArgb))
                             .arg(kLogoutConfirmCardButtonRadius));
        buttons->addWidget(b, 1);
        return b;
    };
    m_cancel = button(u"cancel"_s, u"logoutCancel"_s, theme.inputFill, theme.textColor);
    m_logout = button(u"logout"_s, u"logoutConfirm"_s, QColor::fromRgb(settings_colors::kDangerRed),
                      QColor(Qt::white));
    layout->addLayout(buttons);

    // The route is looked up at the click, because the card is constructed before it is presented
    // and has no route around it yet. Outside a route the click does nothing.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close(false);
        }
    });
    connect(m_logout, &QPushButton::clicked, this, [this] {
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close(true);
        }
    });
}

// The wrapped labels grow taller as the card gets narrower, so the height is asked for at m_width.
// The layout's plain size hint serves only when no height for that width is available.
QSize LogoutConfirmCard::sizeHint() const
{
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(m_width) : -1;
    return {m_width, height > 0 ? height : layout()->sizeHint().height()};
}

void LogoutConfirmCard::paintEvent(QPaintEvent *)
{
    // A frosted look without a live blur: the dialog colour, slightly see-through.
    QColor fill = AppTheme::current().dialog.background;
    // Replaces whatever alpha the theme colour carried; it does not multiply it.
    fill.setAlphaF(float(kCardOpacity));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), kLogoutConfirmCardRadius, kLogoutConfirmCardRadius);
}

// Without a context the width falls back to 280, and the card's own minimum keeps it at 280 as
// well. maxWidth is the whole window width, as the card takes its share of it itself. An answer
// without a value counts as false, so signing out needs an explicit true.
QCoro::Task<bool> askToLogOut(QWidget *context)
{
    ModalOptions options;
    options.transition = ModalTransition::Fade;
    options.placement = ModalPlacement::Center;
    options.duration = kScaleIn;
    options.curve = QEasingCurve::OutBack;
    const QWidget *window = context ? context->window() : nullptr;
    const int width = window ? window->width() : kMinWidth;
    options.maxWidth = width;
    QCoro::Task<QVariant> asking = ModalRoute::present(context, new LogoutConfirmCard(width), options);
    const QVariant answer = co_await asking;
    co_return answer.isValid() && answer.toBool();
}

} // namespace nimbrel
