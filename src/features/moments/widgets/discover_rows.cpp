/*
 * Builds the Discover page's rows: a rounded group that stacks them, a row with icon, title and
 * chevron, and the square row with its unread badge and author avatar. The group paints the shared
 * background and dividers, and a row paints its title, chevron and pressed tint over them.
 * DiscoverRow::place() positions the child widgets, while paintEvent() works out the title's room
 * from the same constants, so the two must change together. The square row feeds on
 * momentProvider: its watches store new values and rebuild the trailing part.
 */
#include "features/moments/widgets/discover_rows.h"

#include "core/router/router.h"
#include "core/services/alert_feedback.h"
#include "core/services/api/api_config.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "features/moments/providers/moment_provider.h"
#include "features/moments/utils/moment_pictures.h"
#include "features/moments/widgets/discover_icon.h"
#include "features/moments/widgets/moments_colors.h"
#include "shared/navigation/app_navigation.h"
#include "shared/widgets/avatar_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kDiscoverRowsArea = u"Discover";
constexpr int kDiscoverRowsIconSize = 24;
constexpr int kLeftPadding = 16;
constexpr int kDiscoverRowsIconGap = 14;
constexpr int kDiscoverRowsTrailingGap = 6;
constexpr int kDiscoverRowsChevron = 22;
constexpr int kRightPadding = 10;
constexpr int kDiscoverRowsTitleSize = 16;
constexpr int kPictureRadius = 6;
constexpr int kDiscoverRowsBadgeTextSize = 11;
constexpr int kBadgeAvatarGap = 8;
constexpr double kDiscoverRowsHairline = 0.5;

bool isDark()
{
    return AppTheme::current().isDark();
}

} // namespace

DiscoverGroup::DiscoverGroup(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(u"discoverGroup"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void DiscoverGroup::addRow(QWidget *row)
{
    m_layout->addWidget(row);
    // The count drives the dividers, so a row put into the layout by another way would get none.
    ++m_rows;
}

void DiscoverGroup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath block;
    block.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Rows fill nothing unless pressed, so this background shows through them.
    p.fillPath(block, isDark() ? QColor::fromRgba(kMomentsRaised) : QColor(Qt::white));
    QColor line = AppTheme::current().divider;
    for (int i = 1; i < m_rows; ++i) {
        // The line positions assume each row is exactly kHeight high with no spacing. Three rows
        // get lines at one and two heights; a single row gets none.
        const double y = i * DiscoverRow::kHeight;
        // Half the line's thickness lies on either side of the boundary between two rows.
        p.fillRect(QRectF(kDividerIndent, y - kDiscoverRowsHairline / 2, width() - kDividerIndent,
                          kDiscoverRowsHairline),
                   line);
    }
}

DiscoverRow::DiscoverRow(QWidget *icon, const QString &title, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setText(title);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    m_icon->setParent(this);
    // The icon lies on top of the button and would otherwise take the presses meant for it.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    place();
}

void DiscoverRow::setTrailing(QWidget *trailing)
{
    // The former trailing widget is neither hidden nor deleted here; a caller that passes null has
    // to hide it, as rebuildTrailing() does.
    m_trailing = trailing;
    if (m_trailing) {
        m_trailing->setParent(this);
        m_trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        // setParent() hides a widget that changes parent, so it has to be shown again.
        m_trailing->show();
    }
    place();
}

void DiscoverRow::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    place();
}

void DiscoverRow::place()
{
    const QSize icon = m_icon->size();
    // Icons smaller than the box are centred in it, so titles line up whatever the icon's size.
    m_icon->move(kLeftPadding + (kIconBox - icon.width()) / 2, (kHeight - icon.height()) / 2);
    if (m_trailing) {
        const QSize hint = m_trailing->sizeHint();
        // The trailing widget ends 38 px before the right edge: 10 padding, 22 chevron and 6 gap.
        // In a row 360 wide, a hint of 60 puts its left edge at 262.
        m_trailing->setGeometry(width() - kRightPadding - kDiscoverRowsChevron - kDiscoverRowsTrailingGap -
                                    hint.width(),
                                (kHeight - hint.height()) / 2, hint.width(), hint.height());
    }
    update();
}

void DiscoverRow::paintEvent(QPaintEvent *)
{
    const bool dark = isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        p.fillRect(rect(), dark ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 10));
    }
    const int titleLeft = kLeftPadding + kIconBox + kDiscoverRowsIconGap;
    int right = width() - kRightPadding - kDiscoverRowsChevron;
    // A hidden trailing widget takes no room, so the title may run up to the chevron's gap. With
    // the 60 px widget in a 360 px row, the title ends at 256.
    if (m_trailing && m_trailing->isVisible()) {
        right -= kDiscoverRowsTrailingGap + m_trailing->sizeHint().width();
    }
    p.setFont(pixelFont(kDiscoverRowsTitleSize));
    p.setPen(dark ? QColor(Qt::white) : QColor::fromRgba(kMomentsInk));
    // The width is held at 0 because a narrow row or a wide trailing widget could make it
    // negative.
    const QRect title(titleLeft, 0, std::max(0, right - titleLeft - kDiscoverRowsTrailingGap), kHeight);
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, title.width()));
    QColor chevron = dark ? QColor(255, 255, 255, 77) : QColor::fromRgba(kMomentsChevron);
    p.setPen(QPen(chevron, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c(width() - kRightPadding - kDiscoverRowsChevron / 2.0, kHeight / 2.0);
    p.drawPolyline(QPolygonF(QList<QPointF>{c + QPointF(-3, -6), c + QPointF(3, 0), c + QPointF(-3, 6)}));
}

DiscoverMenuIcon::DiscoverMenuIcon(const DiscoverMenu &entry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"discoverMenuIcon"_s);
    setFixedSize(DiscoverRow::kIconBox, DiscoverRow::kIconBox);
    // An entry that has a built-in key needs no download; m_shown keeps its initial value.
    if (const std::optional<QString> key = discoverShownIconKey(entry)) {
        m_key = *key;
        return;
    }
    // The fallback key is stored before any loading, ready for when the picture cannot be had.
    m_key = discoverFallbackIconKey(entry);
    const QString url = ApiConfig::getMediaUrl(entry.icon);
    // A picture already in memory is copied and shown from the first paint, without passing
    // through the empty loading state.
    if (const QImage *known = cachedMomentPicture(url)) {
        m_picture = *known;
        m_shown = Shown::Picture;
        return;
    }
    m_shown = Shown::Loading;
    spawn(kDiscoverRowsArea, loadPicture(url));
}

QCoro::Task<> DiscoverMenuIcon::loadPicture(QString url)
{
    // The widget may be destroyed while the load is suspended. The guard lives in the coroutine's
    // frame and is tested before any member is touched again.
    const QPointer<DiscoverMenuIcon> self(this);
    QCoro::Task<QImage> loading = loadMomentPicture(url);
    const QImage picture = co_await loading;
    if (!self) {
        co_return;
    }
    m_picture = picture;
    // A null picture marks a failed load and switches to the fallback icon chosen in the
    // constructor.
    m_shown = picture.isNull() ? Shown::Builtin : Shown::Picture;
    update();
}

void DiscoverMenuIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (m_shown) {
    case Shown::Loading:
        // Nothing is drawn while loading, so the fallback icon does not flash up before the
        // picture.
        return;
    case Shown::Builtin: {
        const double inset = (width() - kDiscoverRowsIconSize) / 2.0;
        DiscoverIcon::paint(p, m_key, QRectF(inset, inset, kDiscoverRowsIconSize, kDiscoverRowsIconSize));
        return;
    }
    case Shown::Picture: {
        // The picture is scaled up or down to fit inside the box: one twice as wide as high fills
        // the width and half the height.
        const QSize fitted = m_picture.size().scaled(size(), Qt::KeepAspectRatio);
        const QRectF target((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0,
                            fitted.width(), fitted.height());
        QPainterPath clip;
        // The clip follows the fitted picture, not the box, so its own corners are rounded even
        // when it leaves bands free.
        clip.addRoundedRect(target, kPictureRadius, kPictureRadius);
        p.setClipPath(clip);
        p.drawImage(target, m_picture);
        return;
    }
    }
}

QString discoverBadgeText(int unreadCount)
{
    if (unreadCount <= 0) {
        return QString();
    }
    // 99 is still shown as a number; 100 is the first count shortened.
    return unreadCount >= 100 ? u"99+"_s : QString::number(unreadCount);
}

// The badge and avatar take m_trailingView as their parent during initialisation, so that member
// has to be declared before them. The view itself has no parent until setTrailing() adopts it.
DiscoverSquareRow::DiscoverSquareRow(QWidget *parent)
    : DiscoverRow(new DiscoverIcon(u"square"_s, kDiscoverRowsIconSize), QString(), parent)
    , m_trailingView(new QWidget)
    , m_badge(new QLabel(m_trailingView))
    , m_avatar(new AvatarWidget({.size = kAvatarSize, .borderRadius = kAvatarSize / 2.0}, m_trailingView))
{
    setObjectName(u"discoverSquareRow"_s);
    m_badge->setObjectName(u"discoverSquareBadge"_s);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFont(pixelFont(kDiscoverRowsBadgeTextSize, QFont::DemiBold));
    m_badge->setFixedHeight(kBadgeHeight);
    // A minimum width equal to the height, with a radius of half of it, keeps a short count round
    // and lets a longer one stretch into a pill.
    m_badge->setMinimumWidth(kBadgeHeight);
    m_badge->setStyleSheet(
        u"QLabel { background: %1; color: white; border-radius: %2px; padding: 0 5px; }"_s.arg(
            AppTheme::current().colors.error.name(), QString::number(kBadgeHeight / 2)));
    m_avatar->setObjectName(u"discoverSquareAvatar"_s);
    auto *row = new QHBoxLayout(m_trailingView);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kBadgeAvatarGap);
    row->addWidget(m_badge);
    row->addWidget(m_avatar);
    setTrailing(m_trailingView);
    connect(this, &QAbstractButton::clicked, this, [this] {
        alertFeedback().haptic(HapticKind::Selection);
        // Without a router above this row the press gives its haptic tick and nothing opens.
        if (Router *router = AppNavigation::routerOf(this)) {
            router->push(u"/square"_s);
        }
    });
    ProviderContainer &container = providerContainer();
    m_unreadWatch = container.select(momentProvider, &MomentState::unreadCount, [this](int unread) {
        m_unread = unread;
        rebuildTrailing();
    });
    m_authorWatch = container.select(
        momentProvider,
        [](const MomentState &s) -> std::optional<FirstAuthor> {
            // An empty feed yields no author, which hides the avatar.
            if (s.moments.isEmpty()) {
                return std::nullopt;
            }
            const Moment &first = s.moments.first();
            return FirstAuthor{first.userId, first.userName, first.userAvatar.value_or(QString())};
        },
        [this](const std::optional<FirstAuthor> &author) {
            m_author = author;
            rebuildTrailing();
        });
    // The starting values are read directly, so the first look does not depend on a watch
    // callback. The author must be built here just as in the selector above, or the two would
    // disagree about the same moment.
    const MomentState &state = container.read(momentProvider).state();
    m_unread = state.unreadCount;
    if (!state.moments.isEmpty()) {
        const Moment &first = state.moments.first();
        m_author = FirstAuthor{first.userId, first.userName, first.userAvatar.value_or(QString())};
    }
    rebuildTrailing();
}

void DiscoverSquareRow::rebuildTrailing()
{
    ++m_rebuilds;
    // Text and visibility are settled before the size is taken, because the layout leaves hidden
    // widgets out of its size hint.
    m_badge->setText(discoverBadgeText(m_unread));
    m_badge->setVisible(m_unread > 0);
    m_avatar->setVisible(m_author.has_value());
    if (m_author) {
        m_avatar->setConfig({.name = m_author->name,
                             .avatar = ApiConfig::getMediaUrl(m_author->avatar),
                             .id = m_author->id,
                             .size = kAvatarSize,
                             .borderRadius = kAvatarSize / 2.0});
    }
    const bool shown = m_unread > 0 || m_author.has_value();
    m_trailingView->adjustSize();
    // Passing null frees the title's room when there is neither a count nor an author.
    setTrailing(shown ? m_trailingView : nullptr);
    // setTrailing(nullptr) merely forgets the view, so it has to be hidden here.
    m_trailingView->setVisible(shown);
}

QString DiscoverSquareRow::badgeText() const
{
    // isVisibleTo() tells whether the badge would show along with this row, so the answer is right
    // even before the window is on screen.
    return m_badge->isVisibleTo(this) ? m_badge->text() : QString();
}

bool DiscoverSquareRow::showsAvatar() const
{
    return m_author.has_value();
}

} // namespace nimbrel
