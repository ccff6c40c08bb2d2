/*
 * Shows one conversation as a painted row with child widgets for the avatar, the unread mark and a
 * sticker status. Data enters through bind, which follows a provider, or setChat, which does not;
 * both end in take, which refreshes the children and drops the cached layout. The next paint
 * measures everything again in layout(), and the row and its badge layer draw from that one
 * result. Clicks and menu choices leave as the signals tapped and swipeAction, and the row itself
 * never changes the conversation.
 */
#include "features/chat_list/widgets/chat_list_item.h"

#include "core/i18n/app_localizations.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/bidi_text.h"
#include "core/utils/check.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/chat/utils/message_kind.h"
#include "features/chat_list/widgets/chat_list_colors.h"
#include "features/chat_list/widgets/chat_list_icons.h"
#include "features/messages/widgets/message_bubble/bubble_content.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/colored_name_widget.h"
#include "shared/widgets/destructive_menu.h"
#include "shared/widgets/emoji_status_widget.h"
#include "shared/widgets/official_badge.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr double kPadLeft = 12;
constexpr double kPadRight = 14;
constexpr double kChatListItemAvatarGap = 12;
constexpr double kChatListItemNameSize = 16;
constexpr int kChatListItemNameWeight = 600;
constexpr double kChatListItemPreviewSize = 14;
constexpr double kChatListItemTimeSize = 12;
constexpr double kTagSize = 10;
constexpr double kTagPadX = 5;
constexpr double kChatListItemTagHeight = 16;
constexpr double kChatListItemTagRadius = 4;
constexpr double kChatListItemTagFillAlpha = 0.15;
constexpr double kEmojiSide = 18;
constexpr double kInlineGap = 6;
constexpr double kLineIconSide = 14;
constexpr double kChatListItemTimeGap = 10;
// Line centres, from the middle of the row.
constexpr double kNameLineOffset = -11;
constexpr double kPreviewLineOffset = 12;
constexpr double kChatListItemBadgeHeight = 18;
constexpr double kChatListItemBadgePadX = 5;
constexpr double kBadgeOutline = 2;
constexpr double kChatListItemBadgeTextSize = 11;
constexpr double kDotSide = 12;
constexpr qint64 kChatListItemMaxShownUnread = 99;
constexpr int kMenuIconSide = 20;
constexpr double kDividerWidth = 0.5;

// Gives no key both when the message has no kind and when its kind defines no list preview, so
// callers need a single test.
std::optional<QString> kindLabelKey(const std::optional<MessageItemType> &kind)
{
    if (!kind) {
        return std::nullopt;
    }
    const char16_t *key = messageKindInfo(*kind).listPreview.key;
    return key ? std::optional<QString>(QString::fromUtf16(key)) : std::nullopt;
}

QString emptyPreviewKey(ChatType type)
{
    switch (type) {
    case ChatType::Channel:
        return u"ch_empty_channel_preview"_s;
    case ChatType::Group:
        return u"ch_empty_group_preview"_s;
    // Private leaves the switch for the final return, which also covers a value outside the listed
    // cases.
    case ChatType::Private:
        break;
    }
    return u"ch_empty_private_preview"_s;
}

// The whole text has to match, either one of the two fixed markers or their wording in the current
// language. A message that merely contains such a word is not a payment.
bool isPaymentText(const QString &text)
{
    return text == u"[红包]"_s || text == u"[转账]"_s || text == nimbrel::tr(u"ch_preview_red_packet"_s) ||
           text == nimbrel::tr(u"ch_preview_transfer"_s);
}

QColor selectionTint(const AppTheme &theme)
{
    QColor tint = theme.brand();
    tint.setAlpha(theme.isDark() ? kSelectedTintAlphaDark : kSelectedTintAlphaLight);
    return tint;
}

QColor chatListItemFaded(QColor color)
{
    // The factor scales the alpha the colour already has, so 0.5 becomes 0.3 rather than being
    // replaced by 0.6.
    color.setAlphaF(float(color.alphaF() * kFadedOpacity));
    return color;
}

} // namespace

// The order of the tests matters: zero or less shows nothing even when muted, and a muted chat
// gets a dot without a number. Otherwise 99 shows as "99" and 100 as "99+".
UnreadBadge unreadBadgeOf(const ChatItem &chat)
{
    if (chat.unreadCount <= 0) {
        return {};
    }
    if (chat.isMuted) {
        return {.kind = UnreadBadge::Kind::Dot};
    }
    return {.kind = UnreadBadge::Kind::Count,
            .text = chat.unreadCount > kChatListItemMaxShownUnread ? u"99+"_s
                                                                   : QString::number(chat.unreadCount)};
}

// Splits the last message into a label and a text. A sender name already in the text is cut off
// first and a label is then chosen afresh: "Ann: hi" from Ann in a group becomes the label "Ann: "
// and the text "hi". When no text remains, only emptyText is filled, and layout() and paintEvent
// test for exactly that.
ChatRowPreview chatRowPreviewOf(const ChatItem &chat)
{
    ChatRowPreview preview;
    const std::optional<QString> kindKey = kindLabelKey(chat.lastMessageType);
    QString text = chat.lastMessage.value_or(QString());
    // The kind's label only stands in for a missing text; a text that came with the message wins.
    if (text.isEmpty() && kindKey) {
        text = nimbrel::tr(*kindKey);
    }
    const QString sender = chat.lastMessageSender.value_or(QString());
    // The sender is tried before the chat's name, and the loop stops at the first match, so only
    // one prefix goes: "Ann: Ann: hi" keeps "Ann: hi". The 2 is the length of the colon and space.
    for (const QString &candidate : {sender, chat.name}) {
        if (!candidate.isEmpty() && text.startsWith(candidate + u": "_s)) {
            text = text.mid(candidate.size() + 2);
            break;
        }
    }
    // Tested after the prefix is cut, so a message of just "Ann: " also counts as empty.
    if (text.isEmpty()) {
        preview.emptyText = nimbrel::tr(emptyPreviewKey(chat.type));
        return preview;
    }
    // A call's record is the server's text; the row words it as the call's bubble does, in the
    // user's language ("Voice call 12:04", "Missed call"). A text it does not know stays.
    if (chat.lastMessageType == MessageItemType::Call) {
        const CallRecordInfo call = parseCallContent(text, chat.isSentByMe);
        text = call.durationText ? call.label + u' ' + *call.durationText : call.label;
    }
    // Own messages are labelled first, whatever the chat type. A group or channel message without
    // a sender name gets no label.
    if (chat.isSentByMe) {
        preview.label = nimbrel::tr(u"ch_sender_you"_s);
    } else if (chat.type == ChatType::Private) {
        preview.label = nimbrel::tr(u"ch_sender_peer"_s);
    } else if (!sender.isEmpty()) {
        preview.label = sender + u": "_s;
    }
    preview.text = text;
    // Has to run on the stripped text, because the payment test compares the whole string.
    preview.alert = isPaymentText(text);
    return preview;
}

// Pinned and muted rows carry icons at the end of the preview line, so their time moves up beside
// the name. In other rows it is centred vertically and both lines stop short of it.
bool timeOnNameLine(const ChatItem &chat)
{
    return chat.isPinned || chat.isMuted;
}

// Everything a paint needs, measured once per conversation, width, theme and language.
struct ChatListItem::Layout {
    QFont nameFont;
    QFont previewFont;
    QFont timeFont;
    QFont tagFont;
    QFont badgeFont;

    QRectF avatar;
    QString name;
    QColor nameColor;
    QRectF nameRect;
    QString tag;
    QColor tagColor;
    QRectF tagRect;
    QRectF emojiRect; // empty without an emoji status
    QRectF officialRect;
    QString time;
    QRectF timeRect;

    ChatRowPreview preview;
    QString label; // elided
    QString text;  // elided
    QRectF labelRect;
    QRectF textRect;
    QRectF mutedIcon;
    QRectF pinIcon;

    UnreadBadge badge;
    QRectF badgeRect;
};

// The unread mark, over the avatar (a child drawn after it).
class ChatListItem::BadgeLayer : public QWidget {
public:
    explicit BadgeLayer(ChatListItem *row)
        : QWidget(row)
        , m_row(row)
    {
        // The layer lies over the avatar, so without this it would take the presses meant for the
        // row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // This may be the call that builds the layout, as either widget can be painted first after
        // a relayout.
        const Layout &l = m_row->layout();
        if (l.badge.kind == UnreadBadge::Kind::None) {
            return;
        }
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // badgeRect is in the row's coordinates, so the painter is shifted back by the layer's own
        // position.
        p.translate(-pos());
        // Half the height makes the square dot a circle and a wide count a pill.
        const double radius = l.badgeRect.height() / 2;
        p.setPen(QPen(theme.scaffoldBackground, kBadgeOutline));
        p.setBrush(QColor(kUnreadBadgeRed));
        p.drawRoundedRect(l.badgeRect, radius, radius);
        if (l.badge.kind == UnreadBadge::Kind::Count) {
            p.setFont(l.badgeFont);
            p.setPen(Qt::white);
            p.drawText(l.badgeRect, Qt::AlignCenter, l.badge.text);
        }
    }

private:
    ChatListItem *m_row;
};

// The badge layer is created after the avatar, which places it above the avatar in the stacking
// order. The avatar ignores the mouse so that a click on it counts as a click on the row.
ChatListItem::ChatListItem(QWidget *parent)
    : QWidget(parent)
    , m_avatar(new AvatarWidget({.size = kAvatarSize}, this))
    , m_badge(new BadgeLayer(this))
{
    setObjectName(u"chatListItem"_s);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Defined here because Layout is complete only in this file, and destroying the cached layout
// needs the complete type.
ChatListItem::~ChatListItem() = default;

// Points the row at a conversation. The old subscription is dropped before the new one starts, so
// the previous conversation can no longer write into this row. The fallback is kept because the
// callback shows it whenever the provider holds no such conversation.
void ChatListItem::bind(const QString &chatId, const ChatItem &fallback)
{
    m_fallback = fallback;
    m_follow.reset();
    // Without a provider container the row shows the fallback and follows nothing.
    NIMBREL_CHECK(hasProviderContainer(), take(fallback); return );
    m_follow = providerContainer().listen(
        chatByIdProvider(chatId),
        [this](const std::optional<ChatItem> &row) { take(row ? *row : m_fallback); }, FireImmediately::Yes);
}

void ChatListItem::setChat(const ChatItem &chat)
{
    // A subscription left alive would overwrite the given conversation at its next update.
    m_follow.reset();
    m_fallback = chat;
    take(chat);
}

// Stops the updates and closes an open menu, but leaves the last conversation in place. If the row
// is bound again to identical data, take returns early and nothing is measured anew.
void ChatListItem::unbind()
{
    m_follow.reset();
    if (m_menu) {
        m_menu->close();
    }
}

// Both ways of setting data pass through here. An identical conversation costs no repaint, and the
// change counter rises only when the same conversation got new content, not when the row moves on
// to another one.
void ChatListItem::take(const ChatItem &chat)
{
    if (chat.isIdenticalTo(m_chat)) {
        return;
    }
    // Has to be read before m_chat is overwritten, or the ids would always match.
    const bool sameRow = chat.id == m_chat.id;
    m_chat = chat;
    if (sameRow) {
        ++m_changes;
    }
    applyAvatar();
    applyEmojiStatus();
    relayout();
}

void ChatListItem::applyAvatar()
{
    // A private chat passes the other user's id to the avatar; a group, a channel or a private
    // chat with a missing or empty peer id passes the chat's own id.
    const bool useUserId =
        m_chat.type == ChatType::Private && m_chat.peerUserId && !m_chat.peerUserId->isEmpty();
    AvatarWidget::Config config{.name = m_chat.name,
                                .avatar = m_chat.avatar.value_or(QString()),
                                .id = useUserId ? *m_chat.peerUserId : m_chat.id,
                                .nicknameColor = m_chat.nicknameColor.value_or(QString()),
                                .size = kAvatarSize};
    // Most updates bring only a new preview text, and the comparison leaves the avatar alone for
    // those.
    if (!(config == m_avatar->config())) {
        m_avatar->setConfig(config);
    }
}

// Only a sticker status needs a child widget; a plain emoji is drawn in paintEvent. The widget
// survives updates that keep the same status, and is deleted when the status changes or stops
// being a sticker.
void ChatListItem::applyEmojiStatus()
{
    const QString status = m_chat.emojiAvatar.value_or(QString());
    const bool sticker = EmojiStatusWidget::isStickerStatus(status);
    if (m_stickerStatus && (!sticker || m_stickerStatus->emojiStatus() != status)) {
        delete m_stickerStatus;
        m_stickerStatus = nullptr;
    }
    if (sticker && !m_stickerStatus) {
        m_stickerStatus = new EmojiStatusWidget(status, kEmojiSide, this);
        m_stickerStatus->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt does not show a child by itself when it is added to a parent that is already visible.
        m_stickerStatus->show();
    }
}

void ChatListItem::setOfficial(bool official)
{
    if (official != m_official) {
        m_official = official;
        // The official mark takes width from the name, so the line has to be measured again.
        // Selection below changes only the background and needs just a repaint.
        relayout();
    }
}

void ChatListItem::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
}

// Only drops the cache, so several calls in a row lead to one measurement at the next paint. The
// badge layer is updated too because it draws from the same layout.
void ChatListItem::relayout()
{
    m_layout.reset();
    update();
    m_badge->update();
}

// Fills the cache on first use after relayout(). The returned reference is valid only until the
// next relayout(), so it must not be kept beyond a paint.
const ChatListItem::Layout &ChatListItem::layout() const
{
    if (m_layout) {
        return *m_layout;
    }
    m_layout = std::make_unique<Layout>();
    Layout &l = *m_layout;
    const AppTheme &theme = AppTheme::current();
    const QFont base = font();
    l.nameFont = pixelFont(kChatListItemNameSize, kChatListItemNameWeight, 0, base);
    l.previewFont = pixelFont(kChatListItemPreviewSize, 400, 0, base);
    l.timeFont = pixelFont(kChatListItemTimeSize, 400, 0, base);
    l.tagFont = pixelFont(kTagSize, 600, 0, base);
    l.badgeFont = pixelFont(kChatListItemBadgeTextSize, 600, 0, base);
    const QFontMetricsF nameMetrics(l.nameFont);
    const QFontMetricsF previewMetrics(l.previewFont);
    const QFontMetricsF timeMetrics(l.timeFont);
    const QFontMetricsF tagMetrics(l.tagFont);

    const double w = width();
    const double h = height();
    const double mid = h / 2;
    l.avatar = QRectF(kPadLeft, (h - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
    const double left = l.avatar.right() + kChatListItemAvatarGap;
    const double right = w - kPadRight;

    l.time = m_chat.time();
    const double timeWidth = l.time.isEmpty() ? 0 : std::ceil(timeMetrics.horizontalAdvance(l.time));
    const bool timeUp = timeOnNameLine(m_chat);
    const double nameY = mid + kNameLineOffset;
    const double previewY = mid + kPreviewLineOffset;
    const double lineHeight = std::ceil(nameMetrics.height());
    const double previewHeight = std::ceil(previewMetrics.height());
    double textRight = right;
    // Here the time narrows both lines: in a row 300 wide with a time 30 wide, right is 286 and
    // textRight is 286 - 30 - 10 = 246. With the time on the name line, only nameRight shrinks and
    // the preview may run to 286.
    if (!timeUp && timeWidth > 0) {
        textRight = right - timeWidth - kChatListItemTimeGap;
        l.timeRect =
            QRectF(right - timeWidth, mid - timeMetrics.height() / 2, timeWidth, timeMetrics.height());
    }
    double nameRight = textRight;
    if (timeUp && timeWidth > 0) {
        l.timeRect =
            QRectF(right - timeWidth, nameY - timeMetrics.height() / 2, timeWidth, timeMetrics.height());
        nameRight = right - timeWidth - kChatListItemTimeGap;
    }

    // The name line: what follows the name is measured first, the name takes what is left.
    if (m_chat.type == ChatType::Group) {
        l.tag = nimbrel::tr(u"ch_tag_group"_s);
        l.tagColor = QColor(kGroupGreen);
    } else if (m_chat.type == ChatType::Channel) {
        l.tag = nimbrel::tr(u"ch_tag_channel"_s);
        l.tagColor = theme.brand();
    }
    const double tagWidth =
        l.tag.isEmpty() ? 0 : std::ceil(tagMetrics.horizontalAdvance(l.tag)) + 2 * kTagPadX;
    const bool hasEmoji = !m_chat.emojiAvatar.value_or(QString()).isEmpty();
    // Each mark that is present costs its width plus a gap: a tag 30 wide and an emoji take 6 + 30
    // + 6 + 18 = 60 from the name.
    double extras = 0;
    for (double part :
         {tagWidth, hasEmoji ? kEmojiSide : 0.0, m_official ? double(OfficialBadgeStatic::kSide) : 0.0}) {
        if (part > 0) {
            extras += kInlineGap + part;
        }
    }
    // In a very narrow row the marks can need more than there is, and the floor keeps the width
    // from going negative.
    const double nameRoom = std::max(0.0, nameRight - left - extras);
    l.name = nameMetrics.elidedText(neutralizedName(m_chat.name), Qt::ElideRight, nameRoom);
    l.nameColor = ColoredNameWidget::nameColor(m_chat.nicknameColor, std::nullopt, theme);
    // Measured from the elided name, so the marks follow a short name directly instead of sitting
    // at the right edge.
    const double nameWidth = std::ceil(nameMetrics.horizontalAdvance(l.name));
    l.nameRect = QRectF(left, nameY - lineHeight / 2, nameWidth, lineHeight);
    double x = l.nameRect.right();
    if (tagWidth > 0) {
        x += kInlineGap;
        l.tagRect = QRectF(x, nameY - kChatListItemTagHeight / 2, tagWidth, kChatListItemTagHeight);
        x = l.tagRect.right();
    }
    if (hasEmoji) {
        x += kInlineGap;
        l.emojiRect = QRectF(x, nameY - kEmojiSide / 2, kEmojiSide, kEmojiSide);
        x = l.emojiRect.right();
    }
    if (m_official) {
        x += kInlineGap;
        const double side = OfficialBadgeStatic::kSide;
        l.officialRect = QRectF(x, nameY - side / 2, side, side);
    }

    // The preview line: the marks at its end, the label, then the text.
    double previewRight = textRight;
    // The icons are placed from the right edge inwards, 4 apart. With right at 286 and both
    // present, the pin spans 272 to 286 and the bell 254 to 268.
    if (m_chat.isPinned) {
        l.pinIcon =
            QRectF(previewRight - kLineIconSide, previewY - kLineIconSide / 2, kLineIconSide, kLineIconSide);
        previewRight = l.pinIcon.left() - 4;
    }
    if (m_chat.isMuted) {
        l.mutedIcon =
            QRectF(previewRight - kLineIconSide, previewY - kLineIconSide / 2, kLineIconSide, kLineIconSide);
        previewRight = l.mutedIcon.left() - 4;
    }
    if (m_chat.isPinned || m_chat.isMuted) {
        // Widens the gap between the text and the leftmost icon from 4 to kInlineGap: in the same
        // example the text ends at 250 - 2 = 248, which is 6 before the bell.
        previewRight -= kInlineGap - 4;
    }
    l.preview = chatRowPreviewOf(m_chat);
    const double room = std::max(0.0, previewRight - left);
    const double top = previewY - previewHeight / 2;
    if (l.preview.text.isEmpty()) {
        l.text = previewMetrics.elidedText(l.preview.emptyText, Qt::ElideRight, room);
        l.textRect = QRectF(left, top, room, previewHeight);
    } else {
        // The label has first claim on the line. A long sender name can fill all of it, and the
        // text is then left out.
        l.label = previewMetrics.elidedText(l.preview.label, Qt::ElideRight, room);
        const double labelWidth = l.label.isEmpty() ? 0 : previewMetrics.horizontalAdvance(l.label);
        l.labelRect = QRectF(left, top, labelWidth, previewHeight);
        const double textRoom = std::max(0.0, room - labelWidth);
        // Whatever the text holds, it is shown on one line.
        QString oneLine = l.preview.text;
        oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
        l.text = textRoom > 0 ? previewMetrics.elidedText(oneLine, Qt::ElideRight, textRoom) : QString();
        l.textRect = QRectF(left + labelWidth, top, textRoom, previewHeight);
    }

    l.badge = unreadBadgeOf(m_chat);
    if (l.badge.kind == UnreadBadge::Kind::Dot) {
        // The dot reaches 2 past the avatar's right and top edges.
        l.badgeRect = QRectF(l.avatar.right() - kDotSide + 2, l.avatar.top() - 2, kDotSide, kDotSide);
    } else if (l.badge.kind == UnreadBadge::Kind::Count) {
        const double textWidth = QFontMetricsF(l.badgeFont).horizontalAdvance(l.badge.text);
        // The minimum width equals the height, so a single digit sits in a circle. A text 21 wide
        // gives 21 + 10 = 31, which ends 31 / 2 - 2 = 13.5 past the avatar and stays within the 16
        // that resizeEvent grants the layer.
        const double badgeWidth =
            std::max(kChatListItemBadgeHeight, std::ceil(textWidth) + 2 * kChatListItemBadgePadX);
        l.badgeRect = QRectF(l.avatar.right() - badgeWidth / 2 - 2, l.avatar.top() - 4, badgeWidth,
                             kChatListItemBadgeHeight);
    }
    return l;
}

// Draws from the cached layout and measures nothing itself. Positions belong in layout(), because
// the badge layer and the elided texts depend on the same numbers.
void ChatListItem::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    const Layout &l = layout();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The selected tint replaces the hover tint; the two are never laid over each other.
    if (m_selected) {
        p.fillRect(rect(), selectionTint(theme));
    } else if (m_hovered) {
        QColor hover = theme.textColor;
        hover.setAlpha(kHoverTintAlpha);
        p.fillRect(rect(), hover);
    }

    p.setFont(l.nameFont);
    p.setPen(l.nameColor);
    p.drawText(l.nameRect, Qt::AlignLeft | Qt::AlignVCenter, l.name);
    if (!l.tag.isEmpty()) {
        QColor fill = l.tagColor;
        fill.setAlphaF(float(kChatListItemTagFillAlpha));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(l.tagRect, kChatListItemTagRadius, kChatListItemTagRadius);
        p.setFont(l.tagFont);
        p.setPen(l.tagColor);
        p.drawText(l.tagRect, Qt::AlignCenter, l.tag);
    }
    if (!l.emojiRect.isEmpty()) {
        // A sticker draws itself, so painting only moves it into the slot the layout reserved.
        // Setting an unchanged geometry does nothing in Qt, so this does not cause repaint after
        // repaint.
        if (m_stickerStatus) {
            m_stickerStatus->setGeometry(l.emojiRect.toAlignedRect());
        } else {
            QFont emoji = font();
            emoji.setPixelSize(int(std::lround(kEmojiSide * EmojiStatusWidget::kEmojiFontShare)));
            p.setFont(emoji);
            p.setPen(theme.textColor);
            p.drawText(l.emojiRect, Qt::AlignCenter, m_chat.emojiAvatar.value_or(QString()));
        }
    }
    if (!l.officialRect.isEmpty()) {
        p.drawPixmap(l.officialRect.topLeft(),
                     OfficialBadgeImage::picture(OfficialBadgeStatic::kSide, devicePixelRatioF()));
    }
    if (!l.time.isEmpty()) {
        p.setFont(l.timeFont);
        p.setPen(theme.secondaryText);
        p.drawText(l.timeRect, Qt::AlignRight | Qt::AlignVCenter, l.time);
    }

    p.setFont(l.previewFont);
    // Must stay the same test as in layout(), which fills labelRect only when there is a preview
    // text.
    if (l.preview.text.isEmpty()) {
        p.setPen(chatListItemFaded(theme.secondaryText));
        p.drawText(l.textRect, Qt::AlignLeft | Qt::AlignVCenter, l.text);
    } else {
        p.setPen(theme.secondaryText);
        if (!l.label.isEmpty()) {
            p.drawText(l.labelRect, Qt::AlignLeft | Qt::AlignVCenter, l.label);
        }
        // Changed after the label is drawn, so a payment colours only the text.
        if (l.preview.alert) {
            p.setPen(AppTheme::current().colors.error);
        }
        p.drawText(l.textRect, Qt::AlignLeft | Qt::AlignVCenter, l.text);
    }
    if (!l.mutedIcon.isEmpty()) {
        paintChatListIcon(p, ChatListIcon::BellOff, l.mutedIcon, theme.secondaryText);
    }
    if (!l.pinIcon.isEmpty()) {
        paintChatListIcon(p, ChatListIcon::Pin, l.pinIcon, theme.secondaryText);
    }

    p.setPen(QPen(theme.divider, kDividerWidth));
    // A line is centred on its coordinate, so half its width is subtracted to keep all of it
    // inside the row. It starts at the left edge of the texts.
    const double lineY = height() - kDividerWidth / 2;
    p.drawLine(QPointF(l.avatar.right() + kChatListItemAvatarGap, lineY), QPointF(width(), lineY));
}

void ChatListItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // layout() works out the avatar's place separately from the same padding and height. The two
    // must agree, or the badge and the texts drift away from the picture.
    m_avatar->move(int(kPadLeft), (height() - kAvatarSize) / 2);
    // Room for a badge of three digits and its outline around the avatar's top-right corner.
    m_badge->setGeometry(QRect(m_avatar->pos(), QSize(kAvatarSize, kAvatarSize)).adjusted(0, -8, 16, 0));
    m_badge->raise();
    relayout();
}

// Accepting the press of any button keeps it from going on to the parent widget, but only the left
// button arms a click.
void ChatListItem::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ChatListItem::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press that began on this row and a release still inside it, so dragging
    // off the row cancels it. The flag is cleared before the signal is sent.
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click) {
        Q_EMIT tapped();
    }
}

void ChatListItem::contextMenuEvent(QContextMenuEvent *event)
{
    openMenu(event->pos());
    event->accept();
}

// Returns as soon as the menu is on screen; the choice arrives later through swipeAction. A menu
// that is still open is closed first, so a row has at most one.
QMenu *ChatListItem::openMenu(const QPoint &at)
{
    if (m_menu) {
        m_menu->close();
    }
    const AppTheme &theme = AppTheme::current();
    auto *menu = new DestructiveMenu(AppTheme::current().colors.error, this);
    menu->setObjectName(u"chatRowMenu"_s);
    menu->setPalette(theme.palette());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this, menu](ChatListIcon icon, const QColor &color, const QString &key,
                                  SwipeAction action) {
        QAction *entry = menu->addAction(chatListIcon(icon, color, kMenuIconSide), nimbrel::tr(key));
        // The translation key serves as the object name, so an entry can be found whatever the
        // language.
        entry->setObjectName(key);
        entry->setData(QVariant::fromValue(action));
        // The action is captured by value because the entry is triggered after this function has
        // returned.
        connect(entry, &QAction::triggered, this, [this, action] { Q_EMIT swipeAction(action); });
    };
    // Wording and icons reflect the state at the moment of opening. Both wordings of an entry send
    // the same action, so the receiver has to decide the direction from the conversation.
    const bool unread = m_chat.unreadCount >= 1;
    add(unread ? ChatListIcon::ChatRead : ChatListIcon::ChatUnread, theme.brand(),
        unread ? u"ch_mark_read"_s : u"ch_mark_unread"_s, SwipeAction::Read);
    add(m_chat.isPinned ? ChatListIcon::PinOutline : ChatListIcon::Pin, QColor(kMenuGrey),
        m_chat.isPinned ? u"unpin"_s : u"pin"_s, SwipeAction::Pin);
    add(m_chat.isMuted ? ChatListIcon::BellRing : ChatListIcon::BellOff, QColor(kMuteOrange),
        m_chat.isMuted ? u"unmute"_s : u"mute"_s, SwipeAction::Mute);
    menu->addSeparator();
    add(ChatListIcon::Bin, AppTheme::current().colors.error, u"delete"_s, SwipeAction::Delete);
    m_menu = menu;
    menu->popup(mapToGlobal(at));
    return menu;
}

// Hover affects only the background tint, so a repaint is enough and the layout stays.
void ChatListItem::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ChatListItem::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void ChatListItem::changeEvent(QEvent *event)
{
    // The cached layout holds fonts, colours and translated texts, so each of these changes makes
    // it stale. Without the reset, a row would keep its old language or colours until its next
    // update or resize.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::LanguageChange) {
        relayout();
    }
    QWidget::changeEvent(event);
}

} // namespace nimbrel
