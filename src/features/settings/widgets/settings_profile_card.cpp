/*
 * Builds the head of the settings column once and refills it whenever the sign-in state, theme or
 * language changes. The constructor creates the child widgets and their layout, then registers
 * rebuild with the auth provider and the theme and language follower; rebuild reads the current
 * user and writes texts, colours, avatar and emoji status into those same widgets. The avatar ring
 * and the pill behind the phone line are not widgets: paintEvent draws them from the geometry of
 * the children above them. Presentation decides the sizes and whether a click sets the desktop
 * panel or opens something over the current page.
 */
#include "features/settings/widgets/settings_profile_card.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/services/api/auth_service.h"
#include "core/services/api/user.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/widgets/follow_theme_and_language.h"
#include "features/settings/pages/my_qr_code_body.h"
#include "features/settings/pages/profile_page.h"
#include "features/settings/utils/settings_root_rules.h"
#include "features/stickers/widgets/emoji_status_picker.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/emoji_status_widget.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kSettingsProfileCardArea = u"Settings";
constexpr auto kQrAsset = u"assets/icons/create/qr_scan.svg";
constexpr int kGlassSide = 36;
constexpr int kGlassIcon = 18;
constexpr int kSettingsProfileCardPillHeight = 32;
constexpr int kSettingsProfileCardPillPadX = 14;
constexpr int kAvatarRouted = 84;
constexpr int kAvatarEmbedded = 68;
constexpr int kSettingsProfileCardRing = 4;
constexpr int kSettingsProfileCardNameSize = 20;
constexpr int kStatusSide = 24;
constexpr int kInfoSize = 13;
constexpr int kTopGapRouted = 24;

// The frosted look without a live blur: a translucent fill of the theme's surface and a thin light
// border, a little darker while pressed.
void paintGlass(QPainter &p, const QRectF &box, double radius, bool down)
{
    const bool dark = AppTheme::current().isDark();
    // White is used in both themes and only its alpha changes. Pressing raises it from 30 to 46 in
    // the dark theme, which brightens the button, and lowers it from 190 to 150 in the light one,
    // which lets more of the backdrop through.
    QColor fill = dark ? QColor(255, 255, 255, down ? 46 : 30) : QColor(255, 255, 255, down ? 150 : 190);
    QPainterPath shape;
    // The half-pixel inset keeps the 1 px border, which is centred on the path, wholly inside the
    // widget instead of cut off at its edge.
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(shape, fill);
    p.setPen(QPen(dark ? QColor(255, 255, 255, 50) : QColor(0, 0, 0, 22), 1));
    p.drawPath(shape);
}

// A round frosted button showing the QR-scan picture.
class GlassCircle : public QAbstractButton {
public:
    explicit GlassCircle(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kGlassSide, kGlassSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A radius of half the side turns the rounded rectangle into a circle.
        paintGlass(p, rect(), kGlassSide / 2.0, isDown());
        const AppIcon icon(QString::fromUtf16(kQrAsset), kGlassIcon, AppTheme::current().textColor);
        // Rendered for the screen's pixel ratio so the picture stays sharp on dense displays; the
        // position below is in logical pixels, (36 - 18) / 2 = 9 from each edge.
        const QPixmap picture = icon.render(devicePixelRatioF());
        p.drawPixmap(QPointF((width() - kGlassIcon) / 2.0, (height() - kGlassIcon) / 2.0), picture);
    }
};

// A frosted pill showing a text.
class GlassPill : public QAbstractButton {
public:
    explicit GlassPill(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kSettingsProfileCardPillHeight);
    }
    // The width follows the text, with 14 px on either side: a text 30 px wide asks for 58.
    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(text()) + 2 * kSettingsProfileCardPillPadX,
                kSettingsProfileCardPillHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintGlass(p, rect(), kSettingsProfileCardPillHeight / 2.0, isDown());
        p.setPen(AppTheme::current().textColor);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The emoji status, or a small circle with a smiling face and a plus while none is set.
class StatusButton : public QAbstractButton {
public:
    explicit StatusButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kStatusSide, kStatusSide);
        setObjectName(u"profileCardStatus"_s);
    }
    // Set by rebuild. While false the button paints nothing itself and the emoji status view lies
    // over it as a child, still leaving the clicks to the button.
    bool placeholder = true;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!placeholder) {
            return;
        }
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // In the 24 px button this box runs from 1 to 23, so the face below is a 12 px circle at
        // (5, 6) and the plus is centred on (19, 6).
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.inputFill);
        p.drawEllipse(box);
        p.setPen(QPen(theme.secondaryText, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const QRectF face(box.left() + 4, box.top() + 5, 12, 12);
        p.drawEllipse(face);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
        // Starting at -30 and sweeping -120 passes through the lowest point, which makes the mouth
        // a smile.
        p.drawArc(face.adjusted(3, 3, -3, -3), -30 * 16, -120 * 16);
        p.drawPoint(QPointF(face.left() + 4, face.top() + 4.5));
        p.drawPoint(QPointF(face.right() - 4, face.top() + 4.5));
        const QPointF plus(box.right() - 4, box.top() + 5);
        p.drawLine(plus - QPointF(2.5, 0), plus + QPointF(2.5, 0));
        p.drawLine(plus - QPointF(0, 2.5), plus + QPointF(0, 2.5));
    }
};

QString infoPill(const QString &phone, const QString &handle)
{
    // An empty handle leaves the phone text alone, without a dangling separator and @ sign.
    return handle.isEmpty() ? phone : phone + u"  ·  @"_s + handle;
}

} // namespace

SettingsProfileCard::SettingsProfileCard(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(u"settingsProfileCard"_s);
    setCursor(Qt::PointingHandCursor);

    m_qr = new GlassCircle(this);
    m_qr->setObjectName(u"profileCardQr"_s);
    m_edit = new GlassPill(this);
    m_edit->setObjectName(u"profileCardEdit"_s);
    connect(m_qr, &QAbstractButton::clicked, this, &SettingsProfileCard::openQrCode);
    connect(m_edit, &QAbstractButton::clicked, this, &SettingsProfileCard::openProfile);

    m_avatarSlot = new QWidget(this);
    const int avatar = presentation == Presentation::Embedded ? kAvatarEmbedded : kAvatarRouted;
    // The slot is larger than the avatar by the 4 px ring on each side: 68 becomes 76 when
    // embedded, 84 becomes 92 otherwise. rebuild derives the avatar's size back from this width.
    m_avatarSlot->setFixedSize(avatar + 2 * kSettingsProfileCardRing, avatar + 2 * kSettingsProfileCardRing);
    m_avatarSlot->setObjectName(u"profileCardAvatarRing"_s);
    // Clicks on the avatar, name and info line pass through to the card, which opens the profile.
    m_avatarSlot->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_name = new QLabel(this);
    m_name->setObjectName(u"profileCardName"_s);
    // Names come from users, so the label must not interpret them as rich text.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_status = new StatusButton(this);
    connect(m_status, &QAbstractButton::clicked, this,
            [this] { spawn(kSettingsProfileCardArea, showEmojiStatusPicker(this)); });
    m_phone = new QLabel(this);
    m_phone->setObjectName(u"profileCardInfo"_s);
    m_phone->setTextFormat(Qt::PlainText);
    m_phone->setAlignment(Qt::AlignCenter);
    m_phone->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, presentation == Presentation::Embedded ? 12 : kTopGapRouted, 16, 16);
    column->setSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_qr);
    buttons->addStretch();
    buttons->addWidget(m_edit);
    column->addLayout(buttons);
    column->addWidget(m_avatarSlot, 0, Qt::AlignHCenter);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addStretch();
    nameRow->addWidget(m_name, 0, Qt::AlignVCenter);
    nameRow->addWidget(m_status, 0, Qt::AlignVCenter);
    nameRow->addStretch();
    column->addLayout(nameRow);
    column->addWidget(m_phone, 0, Qt::AlignHCenter);

    // Registered last because rebuild uses the labels, buttons and slot created above; a call
    // before they exist would reach uninitialised pointers.
    m_auth = providerContainer().watch(authServiceProvider, [this] { rebuild(); });
    followThemeAndLanguage(this, [this] { rebuild(); });
}

// Defined here, where AuthService is a complete type; the header only declares it.
SettingsProfileCard::~SettingsProfileCard() = default;

QString SettingsProfileCard::displayName() const
{
    // The label is the only store of the name, so a signed-out card returns its "not logged in"
    // text here.
    return m_name->text();
}

QString SettingsProfileCard::phoneLine() const
{
    return m_phone->text();
}

void SettingsProfileCard::openProfile()
{
    // Embedded cards only set the provider's panel value and push no page.
    if (m_presentation == Presentation::Embedded) {
        NIMBREL_CHECK(hasProviderContainer(), return );
        providerContainer()
            .read(desktopProfileProvider)
            .set({.type = DesktopPanelType::settingsProfile, .id = u"profile"_s});
        return;
    }
    // The page is created only once a navigator is there to take it; without one the click has no
    // effect.
    if (Navigator *root = rootNavigatorKey.currentNavigator()) {
        root->pushPage(createPageRoute(new ProfilePage(Presentation::Standalone), u"profile"_s));
    }
}

void SettingsProfileCard::openQrCode()
{
    if (m_presentation == Presentation::Embedded) {
        NIMBREL_CHECK(hasProviderContainer(), return );
        providerContainer()
            .read(desktopProfileProvider)
            .set({.type = DesktopPanelType::settingsQrCode, .id = u"qrcode"_s});
        return;
    }
    showMyQrCode(this);
}

void SettingsProfileCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Acting on release lets the user cancel by dragging off the card before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        openProfile();
    }
}

void SettingsProfileCard::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle fills the whole avatar slot; the avatar covers all but the outer 4 px, which
    // remain visible as the ring.
    const QRectF ring = QRectF(m_avatarSlot->geometry());
    p.setPen(Qt::NoPen);
    p.setBrush(theme.isDark() ? QColor(255, 255, 255, 40) : QColor(255, 255, 255, 220));
    p.drawEllipse(ring);
    // The pill reaches 12 px past the label at the sides and 4 px above and below. A label 16 px
    // high gives a pill 24 px high with fully rounded ends of radius 12.
    const QRect info = m_phone->geometry().adjusted(-12, -4, 12, 4);
    QPainterPath pill;
    pill.addRoundedRect(info, info.height() / 2.0, info.height() / 2.0);
    p.fillPath(pill, theme.isDark() ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 12));
}

void SettingsProfileCard::rebuild()
{
    const AppTheme &theme = AppTheme::current();
    // Stays empty when nobody is signed in or the watch is not set yet; everything below then
    // falls back to placeholder texts and empty values.
    std::optional<User> user;
    if (m_auth) {
        user = m_auth->state().user;
    }
    m_edit->setText(nimbrel::tr(u"edit"_s));
    // The pill's size hint is measured from its text, so the layout has to ask for it again when
    // the language changes.
    m_edit->updateGeometry();

    const QString name = SettingsRootRules::displayName(user, nimbrel::tr(u"st_not_logged_in"_s));
    m_handle = SettingsRootRules::handle(user);
    const std::optional<QString> nicknameColor = user ? user->nicknameColor : std::nullopt;
    m_nameColor = SettingsRootRules::nameColor(nicknameColor, theme.textColor);
    m_name->setText(name);
    QFont font = m_name->font();
    font.setPixelSize(kSettingsProfileCardNameSize);
    font.setWeight(QFont::Bold);
    m_name->setFont(font);
    QPalette namePalette = m_name->palette();
    namePalette.setColor(QPalette::WindowText, m_nameColor);
    m_name->setPalette(namePalette);

    // Takes the ring off again, for example 76 - 8 = 68, and half of that as the corner radius
    // makes the avatar round.
    const double side = m_avatarSlot->width() - 2 * kSettingsProfileCardRing;
    const AvatarWidget::Config config{.name = name,
                                      .avatar = user ? user->avatar.value_or(QString()) : QString(),
                                      .id = user ? user->id : QString(),
                                      .nicknameColor = nicknameColor.value_or(QString()),
                                      .size = side,
                                      .borderRadius = side / 2};
    // The first run creates the avatar inside the slot, offset by the ring; later runs only give
    // it a new configuration.
    if (!m_avatar) {
        m_avatar = new AvatarWidget(config, m_avatarSlot);
        m_avatar->move(kSettingsProfileCardRing, kSettingsProfileCardRing);
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        m_avatar->setConfig(config);
    }

    const QString status = user ? user->emojiAvatar.value_or(QString()) : QString();
    m_showsStatus = !status.isEmpty();
    // The cast holds because the constructor always creates m_status as a StatusButton, a type the
    // header can't name.
    auto *button = static_cast<StatusButton *>(m_status);
    button->placeholder = !m_showsStatus;
    // An unchanged status keeps its view, so a theme or language change does not recreate it. With
    // no view this is false even for an empty status, and the branch below then deletes a null
    // pointer, which does nothing.
    const bool sameStatus =
        m_statusView && static_cast<EmojiStatusWidget *>(m_statusView)->emojiStatus() == status;
    if (!sameStatus) {
        delete m_statusView;
        m_statusView = nullptr;
        if (m_showsStatus) {
            m_statusView = new EmojiStatusWidget(status, kStatusSide, m_status);
            m_statusView->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_statusView->setGeometry(m_status->rect());
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            m_statusView->show();
        }
    }
    m_status->update();

    m_phone->setText(infoPill(
        SettingsRootRules::cardPhone(user ? user->phone : std::nullopt, nimbrel::tr(u"no_phone_bound"_s)),
        m_handle));
    QFont infoFont = m_phone->font();
    infoFont.setPixelSize(kInfoSize);
    m_phone->setFont(infoFont);
    QPalette infoPalette = m_phone->palette();
    infoPalette.setColor(QPalette::WindowText, theme.secondaryText);
    m_phone->setPalette(infoPalette);
    // The ring and the info pill are painted by the card itself, so it must repaint for their
    // theme colours to change.
    update();
}

} // namespace nimbrel
