/*
 * Each change of the field goes through search() to the group or the user path and on to send(),
 * whose reply fills m_hits and decides the screen shown. The list's model and its row delegate
 * both read m_hits through a pointer, so each change of that list has to be followed by a reload
 * of the model and a rebuild(). m_latest holds the last text typed and lets a late reply be told
 * from a current one. For a user no text is sent until findChat() has filled m_chatId.
 */
#include "features/profiles/pages/search_messages_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/services/api/api_client.h"
#include "core/services/api/chat_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/owned_delay.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/progress_spinner.h"
#include "features/profiles/widgets/page_top_bar.h"
#include "features/profiles/widgets/shared_media_glyphs.h"
#include "shared/widgets/avatar_widget.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

constexpr auto kTypingDelay = 300ms;
constexpr int kRowTitlePx = 15;
constexpr int kRowTextPx = 14;
constexpr int kSearchMessagesPageTimePx = 12;
constexpr int kSearchMessagesPageAvatarSize = 40; // px
constexpr int kSearchMessagesPageCardRadius = 10; // px
constexpr int kSearchMessagesPageIconPx = 72;
constexpr qint64 kUnreadableReply = -1; // the code of a reply that could not be read

class SearchIcon : public QWidget {
public:
    explicit SearchIcon(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kSearchMessagesPageIconPx, kSearchMessagesPageIconPx);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintSharedGlyph(p, SharedGlyph::Search, rect(), AppTheme::current().secondaryText);
    }
};

// One hit: a card with (group and channel) the sender's avatar and name over the text, or (user)
// the text over the time.
class HitRow : public QWidget {
public:
    // The two forms share the labels but not their roles: with a sender, m_title is the name and
    // m_subtitle the text; without one, m_title is the text and m_subtitle the time. m_avatar
    // stays null without a sender.
    HitRow(bool withSender, QWidget *parent)
        : QWidget(parent)
        , m_withSender(withSender)
    {
        setObjectName(u"searchHitRow"_s);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        if (withSender) {
            m_avatar = new AvatarWidget(AvatarWidget::Config{}, this);
            row->addWidget(m_avatar, 0, Qt::AlignTop);
        }
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = new QLabel(this);
        m_title->setObjectName(u"searchHitTitle"_s);
        m_subtitle = new QLabel(this);
        m_subtitle->setObjectName(u"searchHitSubtitle"_s);
        m_subtitle->setWordWrap(withSender);
        m_title->setWordWrap(!withSender);
        // A QLabel guesses the format by default, so a message such as "<b>hi</b>" would lose its
        // tags and turn bold; plain text shows it as typed.
        m_title->setTextFormat(Qt::PlainText);
        m_subtitle->setTextFormat(Qt::PlainText);
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
        m_time = new QLabel(this);
        m_time->setObjectName(u"searchHitTime"_s);
        if (withSender) {
            row->addWidget(m_time, 0, Qt::AlignTop);
        }
        // Without a sender this label is in no layout and would lie over the row's corner.
        m_time->setVisible(withSender);
    }

    // Sets the fonts, colours and texts shown again each time, so a row can be bound to one hit
    // after another and keep nothing of the last.
    void bind(const wire::SearchMessageItem &hit)
    {
        const AppTheme &theme = AppTheme::current();
        const QString time = formatHitTime(hit.createdAt, clock().now());
        QFont titleFont = font();
        titleFont.setPixelSize(kRowTitlePx);
        titleFont.setWeight(QFont::Medium);
        QFont textFont = font();
        textFont.setPixelSize(kRowTextPx);
        QFont timeFont = font();
        timeFont.setPixelSize(kSearchMessagesPageTimePx);
        m_title->setFont(titleFont);
        m_title->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
        m_subtitle->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
        m_time->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
        m_time->setFont(timeFont);
        if (m_withSender) {
            const QString sender = hit.senderName.value_or(QString());
            m_avatar->setConfig({.name = sender,
                                 .avatar = hit.senderAvatar.value_or(QString()),
                                 .id = hit.senderId,
                                 .size = kSearchMessagesPageAvatarSize,
                                 .borderRadius = kSearchMessagesPageAvatarSize / 2.0});
            // Just a missing name gets the translated text; a name that is present but empty is
            // shown empty.
            m_title->setText(hit.senderName ? sender : nimbrel::tr(u"gc_unknown_user"_s));
            m_subtitle->setFont(textFont);
            m_subtitle->setText(elideTwoLines(hit.text(), textFont));
            m_time->setText(time);
        } else {
            m_title->setFont(textFont);
            m_title->setText(hit.text());
            m_subtitle->setFont(timeFont);
            m_subtitle->setText(time);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        // The insets, 12 px at the sides and 4 px above and below, have to match the contents
        // margins createRow() gives the row, or the labels no longer sit evenly in the card.
        card.addRoundedRect(QRectF(rect()).adjusted(12, 4, -12, -4), kSearchMessagesPageCardRadius,
                            kSearchMessagesPageCardRadius);
        p.fillPath(card, AppTheme::current().card.background);
    }

private:
    // Cuts the text to two line widths laid end to end and leaves the wrapping to the label. In a
    // row 400 px wide, 400 - 48 - 40 - 60 leaves 252 px a line, so the cut is at 504 px; in one of
    // 200 px the sum is 52, and the lower bound of 80 makes it 160.
    QString elideTwoLines(const QString &text, const QFont &font) const
    {
        const QFontMetrics metrics(font);
        const int width = std::max(80, this->width() - 12 * 4 - kSearchMessagesPageAvatarSize - 60);
        const QString flat = QString(text).replace(u'\n', u' ');
        return metrics.elidedText(flat, Qt::ElideRight, width * 2);
    }

    bool m_withSender;
    AvatarWidget *m_avatar = nullptr;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_time;
};

class HitRows : public LazyListDelegate {
public:
    HitRows(const QList<wire::SearchMessageItem> *hits, bool withSender)
        : m_hits(hits)
        , m_withSender(withSender)
    {
    }
    QWidget *createRow(int, QWidget *parent) override
    {
        auto *row = new HitRow(m_withSender, parent);
        // The layout lies inside these margins and adds its own 12 and 10 px, so the contents
        // start 24 px from the row's side and 14 px from its top.
        row->setContentsMargins(12, 4, 12, 4);
        return row;
    }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        // The page changes the list before it resets the model, so an index from before can lie
        // past the end. Such a row keeps what it showed.
        if (index.row() >= 0 && index.row() < m_hits->size()) {
            static_cast<HitRow *>(row)->bind(m_hits->at(index.row()));
        }
    }
    int estimatedHeight(const QModelIndex &, int) const override { return m_withSender ? 80 : 64; }

private:
    const QList<wire::SearchMessageItem> *m_hits;
    bool m_withSender;
};

} // namespace

class SearchHitsModel : public QAbstractListModel {
public:
    explicit SearchHitsModel(const QList<wire::SearchMessageItem> *hits, QObject *parent)
        : QAbstractListModel(parent)
        , m_hits(hits)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_hits->size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.row() >= 0 && index.row() < m_hits->size()) {
            return m_hits->at(index.row()).text();
        }
        return {};
    }
    // The page's list has already changed when this is called, so no single insertion or removal
    // can be announced; the reset makes the view read everything again.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const QList<wire::SearchMessageItem> *m_hits;
};

// A group or channel page can search from the start, as its id is the conversation's. A user's
// page asks for the conversation as the last step, when the widgets the answer touches exist.
SearchMessagesPage::SearchMessagesPage(QString id, QString displayName, ProfileVariant variant,
                                       QWidget *parent)
    : QWidget(parent)
    , m_id(std::move(id))
    , m_displayName(std::move(displayName))
    , m_variant(variant)
    , m_field(new QLineEdit(this))
    , m_stack(new QStackedWidget(this))
    , m_spinner(new ProgressSpinner(32))
    , m_list(new LazyListView)
    , m_model(new SearchHitsModel(&m_hits, this))
    , m_message(new QLabel)
    , m_icon(nullptr)
{
    setObjectName(u"searchMessagesPage"_s);
    setAutoFillBackground(true);
    if (m_variant != ProfileVariant::User) {
        m_chatId = m_id;
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new PageTopBar(u"searchMessagesBack"_s, QString(), this);
    m_title = bar->title();
    m_title->setObjectName(u"searchMessagesTitle"_s);
    column->addWidget(bar);

    m_field->setObjectName(u"searchMessagesField"_s);
    m_field->setClearButtonEnabled(true);
    m_field->setMinimumHeight(36);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(12, 4, 12, 8);
    fieldRow->addWidget(m_field);
    column->addLayout(fieldRow);
    // The clear button empties the field, which searches for the empty text like any change.
    connect(m_field, &QLineEdit::textChanged, this, &SearchMessagesPage::search);

    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The stack keeps this order, spinner 0, list 1, message 2: rebuild() shows the first and the
    // last by number.
    m_stack->addWidget(spinnerPage);
    m_list->setObjectName(u"searchMessagesList"_s);
    m_list->setDelegate(std::make_unique<HitRows>(&m_hits, m_variant != ProfileVariant::User));
    m_list->setModel(m_model);
    m_list->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_list);
    auto *messagePage = new QWidget;
    auto *messageLayout = new QVBoxLayout(messagePage);
    messageLayout->addStretch();
    m_icon = new SearchIcon(messagePage);
    messageLayout->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_message->setObjectName(u"searchMessagesText"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    messageLayout->addWidget(m_message);
    messageLayout->addStretch();
    m_stack->addWidget(messagePage);
    column->addWidget(m_stack, 1);

    rebuild();
    followThemeAndLanguage(this, [this] { applyTheme(); });
    if (m_variant == ProfileVariant::User) {
        m_field->setFocus();
        spawn(u"Search", findChat());
    }
}

SearchMessagesPage::~SearchMessagesPage() = default;

QString SearchMessagesPage::key(const char *groupKey, const char *userKey) const
{
    return QString::fromLatin1(m_variant == ProfileVariant::User ? userKey : groupKey);
}

void SearchMessagesPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(palette);
    // An unfilled viewport lets the window colour set above show between the cards.
    m_list->viewport()->setAutoFillBackground(false);
    m_message->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    m_spinner->setColor(theme.brand());
    m_title->setText(nimbrel::tr(key("gc_search_messages", "ch_search_messages")));
    m_field->setPlaceholderText(
        nimbrel::tr(key("gc_search_in_chat", "ch_search_in_chat_with"), {{u"name", m_displayName}}));
    rebuild();
}

// The order decides: a running search hides the hits of the one before, which stay in m_hits until
// the reply. With no hits the field tells the rest: empty means nothing was asked, and anything
// else, even a single space, counts as a search without results.
SearchMessagesPage::Body SearchMessagesPage::body() const
{
    if (m_loading) {
        return Body::Spinner;
    }
    if (!m_hits.isEmpty()) {
        return Body::Hits;
    }
    return m_field->text().isEmpty() ? Body::Idle : Body::NoResults;
}

QString SearchMessagesPage::bodyText() const
{
    switch (body()) {
    case Body::Idle:
        return nimbrel::tr(key("gc_search_messages_hint", "ch_enter_keyword_to_search"));
    case Body::NoResults:
        return nimbrel::tr(key("gc_no_messages_found", "ch_no_messages_found"));
    default:
        return {};
    }
}

void SearchMessagesPage::rebuild()
{
    switch (body()) {
    case Body::Spinner:
        m_stack->setCurrentIndex(0);
        break;
    case Body::Hits:
        m_stack->setCurrentWidget(m_list);
        break;
    default:
        m_message->setText(bodyText());
        m_stack->setCurrentIndex(2);
        break;
    }
}

void SearchMessagesPage::search(const QString &text)
{
    if (text.isEmpty()) {
        m_hits.clear();
        m_model->reload();
        m_loading = false;
        // Outdates what is still on its way: a text in its typing delay, or a readable reply to
        // come, no longer matches and is dropped.
        m_latest.clear();
        rebuild();
        return;
    }
    if (m_variant == ProfileVariant::User) {
        spawn(u"Search", searchInUserChat(text));
    } else {
        spawn(u"Search", searchInGroup(text));
    }
}

// The text is taken by value because search() has just a reference, which may be gone when the
// delay ends.
QCoro::Task<> SearchMessagesPage::searchInGroup(QString text)
{
    const QPointer<SearchMessagesPage> self(this);
    // Set before the wait, so each keystroke outdates the ones before it. Typing "c", "ca", "cat"
    // within 300 ms starts three waits; the first two wake to find "cat" and end, the third sends.
    m_latest = text;
    auto typing = ownedDelay(kTypingDelay, this);
    co_await typing;
    if (!self || m_latest != text) {
        co_return; // a later change came in: only the last text of a burst is sent
    }
    auto sending = send(text);
    co_await sending;
}

QCoro::Task<> SearchMessagesPage::searchInUserChat(QString text)
{
    m_latest = text;
    if (!m_chatId) {
        // The conversation is not known (yet): nothing to search.
        m_hits.clear();
        m_loading = false;
        m_model->reload();
        rebuild();
        co_return;
    }
    auto sending = send(text);
    co_await sending;
}

// m_chatId must be set on entry, as it is dereferenced below: the constructor sees to that for
// groups and channels, searchInUserChat() for users.
QCoro::Task<> SearchMessagesPage::send(QString text)
{
    // The page can be destroyed while the request runs. The pointer is then null, and no member
    // may be touched after the wait.
    const QPointer<SearchMessagesPage> self(this);
    m_loading = true;
    rebuild();
    auto request = providerContainer().read(chatServiceProvider).searchMessages(*m_chatId, text);
    const auto reply = co_await request;
    if (!self) {
        co_return;
    }
    if (reply.code == kUnreadableReply) {
        // A reply that cannot be read ends the search whatever was typed since.
        m_loading = false;
        m_hits.clear();
    } else if (m_latest != text) {
        // m_loading is left as it is: when "ca" is answered after "cat" was typed, the spinner
        // stays until the reply for "cat".
        co_return; // the answer to an older text
    } else {
        m_loading = false;
        // A failed reply, or one without data, gives an empty list, which body() turns into the
        // no-results text.
        m_hits = reply.isSuccess() && reply.data ? reply.data->list : QList<wire::SearchMessageItem>();
    }
    m_model->reload();
    // The hits of another text: read from the first.
    m_list->scrollToStart();
    rebuild();
}

QCoro::Task<> SearchMessagesPage::findChat()
{
    const QPointer<SearchMessagesPage> self(this);
    Json body{{"type", 1}, {"member_ids", Json::array({m_id.toStdString()})}};
    auto request = providerContainer().read(apiClientProvider).post(u"/chat/create"_s, std::move(body));
    const auto reply = co_await request;
    if (!self) {
        co_return;
    }
    // Any failure leaves the id unknown; nothing retries.
    if (reply.isSuccess() && reply.data && reply.data->is_object()) {
        const auto uuid = reply.data->find("uuid");
        // The type is checked before get(), which throws on a value that is no string. An empty id
        // counts as a missing one, so a set m_chatId always names a conversation to search.
        if (uuid != reply.data->end() && uuid->is_string() && !uuid->get<std::string>().empty()) {
            m_chatId = QString::fromStdString(uuid->get<std::string>());
            rebuild();
        }
    }
}

} // namespace nimbrel
