/*
 * Keeps the header's inputs as members and derives everything shown from them, so the setters may
 * be called in any order. New details or official sets rebuild everything, a typing count only the
 * subtitle, and a list row only the avatar. Loaded details win over what was passed at
 * construction; for the avatar, the list row comes in between. Clicks on the name block and the
 * avatar arrive through one event filter and leave as infoRequested.
 */
#include "features/conversation/widgets/conversation_header.h"

#include "core/i18n/app_language.h"
#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/chat/providers/chat_item.h"
#include "features/conversation/widgets/conversation_colors.h"
#include "features/conversation/widgets/conversation_rules.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/colored_name_widget.h"
#include "shared/widgets/emoji_status_widget.h"
#include "shared/widgets/official_badge.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr double kDarkLineOpacity = 0.08;
constexpr double kLightLineOpacity = 0.60;
constexpr int kTitleSubtitleGap = 1;           // px
constexpr int kConversationHeaderBadgeGap = 4; // px
constexpr int kAvatarLeftPrivate = 6;          // px
constexpr int kAvatarLeftOther = 4;            // px
constexpr int kAvatarRight = 12;               // px

// Returns the first value that is set and not empty, or null when there is none: of {unset, "",
// "abc"} it picks "abc". The result points into the caller's optional, so that optional must
// outlive its use; a temporary won't do.
template <class T> const T *firstOf(std::initializer_list<const std::optional<T> *> values)
{
    for (const std::optional<T> *v : values) {
        if (v && *v && !(*v)->isEmpty()) {
            return &**v;
        }
    }
    return nullptr;
}

} // namespace

ConversationHeader::ConversationHeader(Args args, QWidget *leading, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
{
    setObjectName(u"conversationHeader"_s);
    setFixedHeight(kContentHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, kAvatarRight, 0);
    row->setSpacing(0);
    // `leading` is used without a check, so it must not be null.
    leading->setParent(this);
    row->addWidget(leading);

    m_nameBlock = new QWidget(this);
    m_nameBlock->setObjectName(u"conversationHeaderInfo"_s);
    m_nameBlock->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so the filter watches for the mouse release instead.
    m_nameBlock->installEventFilter(this);
    auto *block = new QVBoxLayout(m_nameBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(kTitleSubtitleGap);
    // Together with the stretch at the end, this centres the lines vertically; when the subtitle
    // is hidden, the title moves to the middle.
    block->addStretch();
    m_titleRow = new QHBoxLayout;
    m_titleRow->setSpacing(0);
    // The order of items counts: rebuild inserts the emoji status and its gap at indexes 2 and 3,
    // relying on this stretch being 0 and the title 1. Anything added in front of the title would
    // shift them.
    m_titleRow->addStretch();
    m_title = new ColoredNameWidget(m_args.name, std::nullopt, kTitlePx, QFont::DemiBold, std::nullopt,
                                    m_nameBlock);
    m_title->setObjectName(u"conversationTitle"_s);
    // Lets the mouse through to the name block, where the filter is installed. Without it, the
    // release could go to the title and the tap would be missed; the same holds for the badge,
    // emoji status and subtitle.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_titleRow->addWidget(m_title, 0);
    m_badge = new OfficialBadgeStatic(m_nameBlock);
    m_badge->setObjectName(u"conversationOfficialBadge"_s);
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->hide();
    m_titleRow->addSpacing(kConversationHeaderBadgeGap);
    m_titleRow->addWidget(m_badge);
    m_titleRow->addStretch();
    block->addLayout(m_titleRow);
    m_subtitle = new QLabel(m_nameBlock);
    m_subtitle->setObjectName(u"conversationSubtitle"_s);
    m_subtitle->setAlignment(Qt::AlignCenter);
    // rebuildSubtitle sets HTML, so the format is fixed here rather than guessed from the text.
    m_subtitle->setTextFormat(Qt::RichText);
    m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont small = m_subtitle->font();
    small.setPixelSize(kSubtitlePx);
    m_subtitle->setFont(small);
    block->addWidget(m_subtitle);
    block->addStretch();
    row->addWidget(m_nameBlock, 1);

    row->addSpacing(m_args.type == ChatType::Private ? kAvatarLeftPrivate : kAvatarLeftOther);
    // Starts with the name alone; the rebuild at the end of the constructor supplies the full
    // configuration.
    m_avatar = new AvatarWidget({.name = m_args.name, .size = kAvatarSize}, this);
    m_avatar->setObjectName(u"conversationAvatar"_s);
    m_avatar->setCursor(Qt::PointingHandCursor);
    m_avatar->installEventFilter(this);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    // Must stay last, since it uses every widget made above.
    rebuild();
}

void ConversationHeader::setDetails(const ChatDetailState &details)
{
    m_details = details;
    rebuild();
}

void ConversationHeader::setTypingCount(int count)
{
    // An unchanged count is dropped, so repeated typing reports cost no new layout.
    if (count != m_typingCount) {
        m_typingCount = count;
        rebuildSubtitle();
    }
}

void ConversationHeader::setOfficialSets(QSet<QString> users, QSet<QString> chats)
{
    m_officialUsers = std::move(users);
    m_officialChats = std::move(chats);
    rebuild();
}

// Passing nullopt forgets the row, and the avatar falls back to the details and the constructor's
// arguments. The shared_ptr lets the header file declare ChatItem without including it.
void ConversationHeader::setListRow(std::optional<ChatItem> row)
{
    m_row = row ? std::make_shared<ChatItem>(std::move(*row)) : nullptr;
    rebuildAvatar();
}

QString ConversationHeader::titleText() const
{
    return m_title->text();
}

// Joins the runs again instead of reading the label, whose text holds HTML.
QString ConversationHeader::subtitleText() const
{
    QString text;
    for (const SubtitleRun &run :
         subtitleRuns(m_args.type, m_details, m_typingCount, AppLocalizations::current().code())) {
        text += run.text;
    }
    return text;
}

bool ConversationHeader::showsOfficialBadge() const
{
    // isVisible would be false as long as the header itself is not on screen; isHidden reflects
    // the badge's own state.
    return !m_badge->isHidden();
}

void ConversationHeader::rebuild()
{
    const AppTheme &theme = AppTheme::current();
    const bool loaded = !m_details.isLoading;
    const std::optional<wire::Chat> &c = m_details.value;
    QString title = m_args.name;
    std::optional<QString> color;
    // A value that is still marked as loading is ignored. Until loading ends, the title is the
    // name passed in, without a nickname colour. A loaded but empty name keeps the passed one too.
    if (loaded && c) {
        if (c->name && !c->name->isEmpty()) {
            title = *c->name;
        }
        color = c->nicknameColor;
    }
    m_title->setName(title, color);
    m_title->setColor(theme.isDark() ? Qt::white : Qt::black);

    const QString emoji = loaded && c && c->emojiAvatar ? *c->emojiAvatar : QString();
    // Compared with the last emoji so that a refresh with the same status leaves its widget alone.
    if (emoji != m_emoji) {
        m_emoji = emoji;
        delete std::exchange(m_emojiStatus, nullptr);
        if (!emoji.isEmpty()) {
            m_emojiStatus = new EmojiStatusWidget(emoji, kEmojiStatusSize, m_nameBlock);
            m_emojiStatus->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_titleRow->insertSpacing(2, kConversationHeaderBadgeGap);
            m_titleRow->insertWidget(3, m_emojiStatus);
        }
    }
    m_badge->setVisible(
        isOfficialConversation(m_args.type, m_args.chatId, m_details, m_officialUsers, m_officialChats));
    rebuildSubtitle();
    rebuildAvatar();
}

// Turns the runs into one coloured span each. The colours are written into the HTML, so a theme
// change shows only after this has run again.
void ConversationHeader::rebuildSubtitle()
{
    const QString grey = AppTheme::current().secondaryText.name();
    const QString accent = AppTheme::current().brand().name();
    QString html;
    for (const SubtitleRun &run :
         subtitleRuns(m_args.type, m_details, m_typingCount, AppLocalizations::current().code())) {
        // Escaping is needed because the label renders HTML: a < or & in a run must show as typed.
        html += u"<span style=\"color:%1\">%2</span>"_s.arg(run.highlight ? accent : grey,
                                                            run.text.toHtmlEscaped());
    }
    m_subtitle->setText(html);
    // A hidden label takes no room in the layout, so an empty subtitle leaves no blank line under
    // the title.
    m_subtitle->setVisible(!html.isEmpty());
}

// Picks each avatar field on its own, so a picture may come from the list row while the name comes
// from the details.
void ConversationHeader::rebuildAvatar()
{
    const bool loaded = !m_details.isLoading && m_details.value;
    const wire::Chat *c = loaded ? &*m_details.value : nullptr;
    // firstOf takes addresses, so a missing source needs a real empty optional to point at. This
    // one and the copies below must live until the configuration is built.
    const std::optional<QString> none;
    const std::optional<QString> rowName = m_row ? std::optional<QString>(m_row->name) : std::nullopt;
    const std::optional<QString> paramName = m_args.name;
    const std::optional<QString> chatId = m_args.chatId;

    const QString *picture =
        firstOf<QString>({c ? &c->avatar : &none, m_row ? &m_row->avatar : &none, &m_args.avatar});
    const QString *name = firstOf<QString>({c ? &c->name : &none, &rowName, &paramName});
    // A private chat is identified by the other user, from the details or else the row, and by the
    // chat id only when neither has one. Other types use the chat id directly.
    const QString *identity =
        m_args.type == ChatType::Private
            ? firstOf<QString>({c ? &c->targetUserId : &none, m_row ? &m_row->peerUserUuid : &none, &chatId})
            : &m_args.chatId;
    // The constructor's arguments carry no colour, so without details and row it stays empty.
    const QString *color =
        firstOf<QString>({c ? &c->nicknameColor : &none, m_row ? &m_row->nicknameColor : &none});
    AvatarWidget::Config config{.name = name ? *name : QString(),
                                .avatar = picture ? *picture : QString(),
                                .id = identity ? *identity : QString(),
                                .nicknameColor = color ? *color : QString(),
                                .size = kAvatarSize};
    // Skips the avatar's update when nothing it shows has changed, as after a refresh of unrelated
    // details.
    if (!(config == m_avatar->config())) {
        m_avatar->setConfig(std::move(config));
    }
}

void ConversationHeader::paintEvent(QPaintEvent *)
{
    const bool dark = AppTheme::current().isDark();
    QPainter p(this);
    QColor fill = dark ? QColor(kConversationDarkHeader) : AppTheme::current().topBar.background;
    // Only the fill is translucent; title, subtitle and avatar are separate child widgets and keep
    // their full opacity.
    fill.setAlphaF(kFillOpacity);
    p.fillRect(rect(), fill);
    QColor line = dark ? QColor(Qt::white) : QColor(kConversationHeaderLineLight);
    line.setAlphaF(dark ? kDarkLineOpacity : kLightLineOpacity);
    p.setPen(QPen(line, 0.33));
    // Runs through the middle of the bottom pixel row: y = 49.5 for a height of 50.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

bool ConversationHeader::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_nameBlock || watched == m_avatar) && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The widget that was pressed also gets the release when the pointer has left it, so the
        // position is checked: dragging off before letting go cancels the tap. Other buttons pass
        // on unhandled.
        if (mouse->button() == Qt::LeftButton &&
            static_cast<QWidget *>(watched)->rect().contains(mouse->pos())) {
            Q_EMIT infoRequested();
            // Stops the release here, so the watched widget doesn't handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ConversationHeader::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Title colour, subtitle colours and subtitle text are computed in rebuild, not at paint time,
    // so a new theme or language needs a full pass.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) {
        rebuild();
    }
}

} // namespace nimbrel
