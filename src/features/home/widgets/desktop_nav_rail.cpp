/*
 * Builds a vertical rail from a fixed table whose row number serves as the index for clicks, the
 * active mark and the badges. Clicks on items and on the avatar both end in entryClicked(). The
 * rail does not mark the clicked entry itself; the active item changes only through
 * setActiveIndex(). Labels are first set in the constructor, and later language or theme changes
 * need a call to retranslate() or applyTheme().
 */
#include "features/home/widgets/desktop_nav_rail.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/home/widgets/desktop_rail_item.h"
#include "shared/widgets/avatar_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace nimbrel {
namespace {

constexpr int kDesktopNavRailTopSpace = 28 + 12;
constexpr int kDesktopNavRailAvatarSize = 40;
constexpr int kAvatarToItems = 16;
constexpr int kDesktopNavRailBottomSpace = 16;
constexpr int kItemSpacing = 4;
constexpr double kDesktopNavRailBorderWidth = 0.5;

// Plain pointers to literals let the table be constexpr; they are converted to QString where they
// are used.
struct DesktopNavRailEntry {
    const char16_t *objectName;
    const char16_t *labelKey;
    const char16_t *activeIcon;
    const char16_t *inactiveIcon;
};

// Row order is the order on the rail. The badge setters address rows 0 and 1 directly and kMeIndex
// names the last row, so reordering rows means changing those too.
constexpr std::array<DesktopNavRailEntry, DesktopNavRail::kEntryCount> kDesktopNavRailEntries = {{
    {u"railChats", u"tab_chat", u"assets/icons/tab_chat_active.png", u"assets/icons/tab_chat.png"},
    {u"railContacts", u"tab_contacts", u"assets/icons/tab_contacts_active.png",
     u"assets/icons/tab_contacts.png"},
    {u"railMoments", u"tab_square", u"assets/icons/tab_moments_active.png", u"assets/icons/tab_moments.png"},
    {u"railMe", u"tab_me", u"assets/icons/tab_settings_active.png", u"assets/icons/tab_settings.png"},
}};

// Has to stay the row of "railMe": it places the stretch and is the index an avatar click reports.
constexpr int kMeIndex = 3;

// Supplies the gaps the rail's layout lacks, its spacing being 0: two adjacent slots put 4 + 4 = 8
// px between their items.
QWidget *itemSlot(DesktopRailItem *item)
{
    // 4 px above and below every item.
    auto *slot = new QWidget;
    auto *layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, kItemSpacing, 0, kItemSpacing);
    layout->addWidget(item, 0, Qt::AlignHCenter);
    return slot;
}

} // namespace

DesktopNavRail::DesktopNavRail(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("desktopNavRail"));
    setFixedWidth(kWidth);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, kDesktopNavRailTopSpace, 0, kDesktopNavRailBottomSpace);
    m_layout->setSpacing(0);

    AvatarWidget::Config config;
    config.size = kDesktopNavRailAvatarSize;
    m_avatar = new AvatarWidget(config, this);
    m_avatar->setObjectName(QStringLiteral("railAvatar"));
    m_avatar->setCursor(Qt::PointingHandCursor);
    m_avatar->installEventFilter(this);
    m_layout->addWidget(m_avatar, 0, Qt::AlignHCenter);
    // The gap is a widget and not layout spacing so that setUser() can hide it with the avatar.
    // Hidden widgets take no room, so the items then move up.
    m_avatarGap = new QWidget(this);
    m_avatarGap->setFixedHeight(kAvatarToItems);
    m_layout->addWidget(m_avatarGap);

    for (int i = 0; i < kEntryCount; ++i) {
        const DesktopNavRailEntry &entry = kDesktopNavRailEntries[std::size_t(i)];
        auto *item =
            new DesktopRailItem(QString::fromUtf16(entry.activeIcon), QString::fromUtf16(entry.inactiveIcon));
        item->setObjectName(QString::fromUtf16(entry.objectName));
        connect(item, &DesktopRailItem::clicked, this, [this, i] { Q_EMIT entryClicked(i); });
        m_items[std::size_t(i)] = item;
        // The stretch goes in before this item's slot, pushing it to the bottom while the earlier
        // ones stay at the top.
        if (i == kMeIndex) {
            m_layout->addStretch(1);
        }
        m_layout->addWidget(itemSlot(item));
    }
    setUser(std::nullopt);
    retranslate();
}

void DesktopNavRail::setActiveIndex(qint64 index)
{
    for (int i = 0; i < kEntryCount; ++i) {
        m_items[std::size_t(i)]->setActive(index == i);
    }
}

void DesktopNavRail::setUser(const std::optional<User> &user)
{
    m_user = user;
    m_avatar->setVisible(user.has_value());
    m_avatarGap->setVisible(user.has_value());
    // The hidden avatar keeps its previous configuration until another user is set.
    if (!user) {
        return;
    }
    // The whole configuration is replaced, so the size has to be given again; a missing picture or
    // nickname colour becomes an empty string.
    AvatarWidget::Config config;
    config.name = user->nickname;
    config.avatar = user->avatar.value_or(QString());
    config.id = user->id;
    config.nicknameColor = user->nicknameColor.value_or(QString());
    config.size = kDesktopNavRailAvatarSize;
    m_avatar->setConfig(config);
    m_avatar->setToolTip(user->nickname);
}

void DesktopNavRail::setChatsBadge(qint64 count)
{
    m_items[0]->setBadgeCount(count);
}

void DesktopNavRail::setContactsBadge(qint64 count)
{
    m_items[1]->setBadgeCount(count);
}

void DesktopNavRail::retranslate()
{
    for (int i = 0; i < kEntryCount; ++i) {
        m_items[std::size_t(i)]->setLabel(
            nimbrel::tr(QString::fromUtf16(kDesktopNavRailEntries[std::size_t(i)].labelKey)));
    }
}

void DesktopNavRail::applyTheme()
{
    for (DesktopRailItem *item : m_items) {
        item->applyTheme();
    }
    update();
}

void DesktopNavRail::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter painter(this);
    painter.fillRect(rect(), theme.scaffoldBackground);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.divider, kDesktopNavRailBorderWidth));
    // Insetting by half the pen width keeps the full stroke inside the widget: at width 68 the
    // line runs at 67.75 and covers 67.5 to 68.
    const double x = width() - kDesktopNavRailBorderWidth / 2;
    painter.drawLine(QPointF(x, 0), QPointF(x, height()));
}

bool DesktopNavRail::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_avatar && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The position is relative to the avatar, like its rect(). Releasing outside it cancels
        // the click, as with an ordinary button.
        if (mouse->button() == Qt::LeftButton && m_avatar->rect().contains(mouse->position().toPoint())) {
            Q_EMIT entryClicked(kMeIndex);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace nimbrel
