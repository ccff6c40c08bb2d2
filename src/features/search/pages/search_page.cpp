/*
 * Searches chats, contacts and stored messages for the typed text and shows the matches as one
 * list with section titles. A text change first rebuilds the list from the two watched providers
 * and then starts an asynchronous message search, whose answer rebuilds it again. rebuild() is
 * where m_entries is filled; the model and the row delegate read that list from the page instead
 * of keeping copies. A tap comes back through openEntry(), which opens the chat, the profile or
 * the message either in the desktop panels or through the router.
 */
#include "features/search/pages/search_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/router.h"
#include "core/services/storage/local_db_provider.h"
#include "core/services/storage/models/message_model.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/bidi_text.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/contacts/providers/contact_list_provider.h"
#include "shared/navigation/app_navigation.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/chat_page_icons.h"

#include <QAbstractListModel>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kSearchPageLogArea = u"Chat";
constexpr int kSearchPageTopBarHeight = 56;
constexpr int kTopBarPadding = 12;
constexpr int kSearchPageFieldHeight = 36;
constexpr int kFieldIconSize = 18;
constexpr int kSearchPageAvatarSize = 44;
constexpr int kSearchPageRowPadding = 16;
constexpr int kSearchPageAvatarGap = 12;
constexpr int kNameRowHeight = 64;
constexpr int kMessageRowHeight = 78;
constexpr int kSearchPageSectionTitleHeight = 36;
constexpr int kSearchPageTitleSize = 16;
constexpr int kSearchPageSubtitleSize = 14;
constexpr int kSearchPageTimeSize = 12;
constexpr int kSectionTitleSize = 13;
constexpr int kSearchPageLineGap = 4;
constexpr int kSearchPageMessageLines = 2;
constexpr int kEmptyPictureSize = 120;
constexpr int kSearchPageEmptyTextSize = 15;
constexpr double kHighlightWeight = QFont::DemiBold;

// createRow() picks the widget class from these values and bindRow() casts to it without a test,
// so rowType() must agree with the kind of entry.
enum SearchPageRowType { kTitleRowType = 0, kMatchRowType = 1 };

// Draws on 36 by 36 pixels with a ratio of 2, so the painter still works in 18 by 18 units and the
// icon stays sharp on dense screens.
QIcon searchPageIconOf(ChatPageIcon icon, const QColor &color)
{
    QPixmap pixmap(kFieldIconSize * 2, kFieldIconSize * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintChatPageIcon(p, icon, QRectF(0, 0, kFieldIconSize, kFieldIconSize), color);
    return QIcon(pixmap);
}

// Draws at most `maxLines` lines of a formatted text inside `box`, the last one ending in "…" when
// the text goes on.
void drawFormattedLines(QPainter &p, const QString &text, const QList<QTextLayout::FormatRange> &formats,
                        const QFont &font, const QColor &color, const QRectF &box, int maxLines)
{
    // This first layout finds out whether the text fits. If it does, it is drawn as it is; if not,
    // the text is split at the start of the last allowed line and laid out again in two parts.
    QTextLayout layout(text, font);
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    int drawn = 0;
    qsizetype lastStart = 0;
    bool more = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // A line beyond the limit is created only to learn that the text goes on. With a limit of
        // 2 and lines starting at 0, 40 and 80, the third one sets `more` and lastStart stays 40.
        if (drawn == maxLines) {
            more = true;
            break;
        }
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
        lastStart = line.textStart();
        ++drawn;
    }
    layout.endLayout();
    p.save();
    p.setPen(color);
    if (!more) {
        layout.draw(&p, box.topLeft());
        p.restore();
        return;
    }
    // Every line but the last as laid out; the last one elided, keeping its formats.
    QTextLayout head(text.left(lastStart), font);
    head.setFormats(formats);
    head.setTextOption(option);
    head.beginLayout();
    double headY = 0;
    for (QTextLine line = head.createLine(); line.isValid(); line = head.createLine()) {
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, headY));
        headY += line.height();
    }
    head.endLayout();
    head.draw(&p, box.topLeft());
    const QFontMetricsF metrics(font);
    const QString ellipsis = u"…"_s;
    // Starts with everything that is left, not just the last line's share, and shortens it until
    // it fits together with the ellipsis.
    QString rest = text.mid(lastStart);
    while (!rest.isEmpty() && metrics.horizontalAdvance(rest + ellipsis) > box.width()) {
        rest.chop(1);
    }
    // Moves the ranges into the tail's own positions and cuts them to it. With lastStart 40 and 30
    // characters kept, a range of 10 from 35 becomes 0 to 5; one that ends before 40 is dropped.
    // The ellipsis gets no format.
    QList<QTextLayout::FormatRange> shifted;
    for (const QTextLayout::FormatRange &range : formats) {
        const qsizetype start = std::max<qsizetype>(range.start - lastStart, 0);
        const qsizetype end = std::min<qsizetype>(range.start + range.length - lastStart, rest.size());
        if (end > start) {
            shifted.append({int(start), int(end - start), range.format});
        }
    }
    QTextLayout tail(rest + ellipsis, font);
    tail.setFormats(shifted);
    tail.beginLayout();
    QTextLine line = tail.createLine();
    // The fit was measured in the plain font, while a highlighted part is bolder and can be wider.
    // The extra room helps the tail stay on the single line created here.
    line.setLineWidth(box.width() + metrics.horizontalAdvance(ellipsis));
    line.setPosition(QPointF(0, headY));
    tail.endLayout();
    tail.draw(&p, box.topLeft());
    p.restore();
}

// A section's title line.
class SectionTitleRow : public QWidget {
public:
    explicit SectionTitleRow(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(kSearchPageSectionTitleHeight);
    }
    // Keeps the key and not its translation; paintEvent() translates it, so a repaint is enough
    // after a language change.
    void bind(const QString &key)
    {
        m_key = key;
        setObjectName(u"searchSection_"_s + key);
        update();
    }
    const QString &key() const { return m_key; }
    QSize sizeHint() const override { return QSize(width(), kSearchPageSectionTitleHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setFont(pixelFont(kSectionTitleSize, QFont::Medium));
        p.setPen(theme.secondaryText);
        p.drawText(rect().adjusted(kSearchPageRowPadding, 0, -kSearchPageRowPadding, -4),
                   Qt::AlignLeft | Qt::AlignBottom, nimbrel::tr(m_key));
    }

private:
    QString m_key;
};

// A conversation, a contact or a message: the avatar, a title and what is under it.
class MatchRow : public QWidget {
public:
    MatchRow(std::function<void(int)> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
        , m_avatar(new AvatarWidget({}, this))
    {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves, which the hover colour in
        // paintEvent() depends on.
        setAttribute(Qt::WA_Hover);
        // Clicks on the picture fall through to the row, so the whole row reacts to a tap.
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Turns any of the three kinds of entry into the same few fields, which paintEvent() then
    // draws without knowing the entry.
    void bind(int row, const SearchPage::Entry &entry, const QString &query)
    {
        m_row = row;
        m_query = query;
        // Rows are used again for other entries, and each kind sets only some of the fields.
        // Without the reset, a chat row could show the time or the sender of the message it held
        // before.
        m_time.clear();
        m_sender.clear();
        m_detail.clear();
        m_highlight.reset();
        m_message = false;
        AvatarWidget::Config avatar;
        avatar.size = kSearchPageAvatarSize;
        if (const auto *chat = std::get_if<ChatItem>(&entry)) {
            setObjectName(u"searchChat_"_s + chat->id);
            m_title = neutralizedName(chat->name);
            m_detail = chat->lastMessage.value_or(QString());
            avatar.name = chat->name;
            avatar.avatar = chat->avatar.value_or(QString());
            avatar.id = chat->type == ChatType::Private && chat->peerUserId ? *chat->peerUserId : chat->id;
            avatar.nicknameColor = chat->nicknameColor.value_or(QString());
        } else if (const auto *contact = std::get_if<ContactItem>(&entry)) {
            setObjectName(u"searchContact_"_s + contact->id);
            m_title = neutralizedName(contact->name);
            if (contact->username && !contact->username->isEmpty()) {
                m_detail = u"@"_s + *contact->username;
            }
            avatar.name = contact->name;
            avatar.avatar = contact->avatar.value_or(QString());
            avatar.id = contact->id;
            avatar.nicknameColor = contact->nicknameColor.value_or(QString());
        } else if (const auto *hit = std::get_if<MessageSearchHit>(&entry)) {
            setObjectName(u"searchMessage_"_s + hit->messageId);
            m_message = true;
            m_title =
                hit->chatName.isEmpty() ? nimbrel::tr(u"ch_unknown_chat"_s) : neutralizedName(hit->chatName);
            m_time = searchHitTimeText(hit->createdAt, clock().now());
            m_sender = hit->senderName;
            // One line of preview: line breaks read as spaces (the same length keeps the highlight).
            m_detail = QString(hit->text).replace(u'\n', u' ');
            // The range counts from the start of m_detail without the sender; paintEvent() adds
            // the length of the sender's prefix.
            m_highlight = highlightRange(m_detail, query);
            avatar.name = hit->chatName;
            avatar.avatar = hit->chatAvatar;
            avatar.id = hit->chatId;
        }
        // What is drawn highlighted, for tests and accessibility tools.
        setProperty("highlighted",
                    m_highlight ? m_detail.mid(m_highlight->start, m_highlight->length) : QString());
        // One widget may hold a name at one time and a message at another, so the height is set on
        // each bind: 78 for a message, 64 otherwise.
        setFixedHeight(m_message ? kMessageRowHeight : kNameRowHeight);
        m_avatar->setConfig(avatar);
        update();
    }

    // With -1 a spare row ignores mouse releases, so it cannot open an entry it no longer shows.
    void release() { m_row = -1; }

    const QString &title() const { return m_title; }
    const QString &detail() const { return m_detail; }
    const QString &timeText() const { return m_time; }
    std::optional<TextRange> highlight() const { return m_highlight; }

    QSize sizeHint() const override { return QSize(width(), m_message ? kMessageRowHeight : kNameRowHeight); }

protected:
    // The avatar's place depends on the kind of row, and a change of kind changes the height,
    // which brings a resize. It sits at (64 - 44) / 2 = 10 in name rows and at 16 - 4 = 12 in
    // message rows.
    void resizeEvent(QResizeEvent *) override
    {
        m_avatar->move(kSearchPageRowPadding,
                       m_message ? kSearchPageRowPadding - 4 : (height() - kSearchPageAvatarSize) / 2);
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (underMouse()) {
            QColor hover = theme.textColor;
            hover.setAlphaF(0.04f);
            p.fillRect(rect(), hover);
        }
        // The text starts at 16 + 44 + 12 = 72, and a row 400 wide leaves 400 - 72 - 16 = 312 for
        // it.
        const double left = kSearchPageRowPadding + kSearchPageAvatarSize + kSearchPageAvatarGap;
        const double width = this->width() - left - kSearchPageRowPadding;
        const QFont titleFont = pixelFont(kSearchPageTitleSize, QFont::Medium);
        const QFontMetricsF titleMetrics(titleFont);
        const QFont detailFont = pixelFont(kSearchPageSubtitleSize);
        const QFontMetricsF detailMetrics(detailFont);
        // Name rows centre the title and the detail as one block. With heights of 20 and 17 the
        // block starts at (64 - 20 - 4 - 17) / 2 = 11.5; without a detail the title alone is
        // centred at 22. Message rows start at a fixed 12.
        double top = m_message ? kSearchPageRowPadding - 4
                               : (height() - titleMetrics.height() -
                                  (m_detail.isEmpty() ? 0 : kSearchPageLineGap + detailMetrics.height())) /
                                     2;
        double titleWidth = width;
        if (!m_time.isEmpty()) {
            const QFont timeFont = pixelFont(kSearchPageTimeSize);
            const double timeWidth = QFontMetricsF(timeFont).horizontalAdvance(m_time);
            p.setFont(timeFont);
            p.setPen(theme.secondaryText);
            p.drawText(QRectF(left, top, width, titleMetrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                       m_time);
            // The title gives way to the time: with a time 40 wide, a width of 312 shrinks to 312
            // - 40 - 12 = 260, and a longer title is elided.
            titleWidth -= timeWidth + kSearchPageAvatarGap;
        }
        p.setFont(titleFont);
        p.setPen(theme.textColor);
        p.drawText(QRectF(left, top, titleWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(m_title, Qt::ElideRight, titleWidth));
        top += titleMetrics.height() + kSearchPageLineGap;
        if (m_detail.isEmpty() && m_sender.isEmpty()) {
            return;
        }
        if (!m_message) {
            p.setFont(detailFont);
            p.setPen(theme.secondaryText);
            p.drawText(QRectF(left, top, width, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       detailMetrics.elidedText(m_detail, Qt::ElideRight, width));
            return;
        }
        const QString prefix = m_sender.isEmpty() ? QString() : m_sender + u": "_s;
        QList<QTextLayout::FormatRange> formats;
        if (!prefix.isEmpty()) {
            QTextCharFormat strong;
            strong.setForeground(theme.textColor);
            formats.append({0, int(prefix.size()), strong});
        }
        // Shifts the highlight behind the sender. For "Ann" the prefix "Ann: " has 5 characters,
        // so a match at 3 in the detail is drawn at 8.
        if (m_highlight) {
            QTextCharFormat accent;
            accent.setForeground(theme.brand());
            accent.setFontWeight(int(kHighlightWeight));
            formats.append({int(prefix.size() + m_highlight->start), int(m_highlight->length), accent});
        }
        drawFormattedLines(p, prefix + m_detail, formats, detailFont, theme.secondaryText,
                           QRectF(left, top, width, height() - top), kSearchPageMessageLines);
    }

    // Acts on the release inside the row, so pressing and then dragging out of it opens nothing.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap &&
            m_row >= 0) {
            m_onTap(m_row);
        }
    }

private:
    std::function<void(int)> m_onTap;
    AvatarWidget *m_avatar;
    int m_row = -1;
    bool m_message = false;
    QString m_query;
    QString m_title;
    QString m_detail;
    QString m_time;
    QString m_sender;
    std::optional<TextRange> m_highlight;
};

} // namespace

// The lines of the results, read by the list from the page.
class SearchResultsModel : public QAbstractListModel {
public:
    // Keeps a reference to the page's list, so that list has to exist for as long as a view reads
    // from this model.
    explicit SearchResultsModel(const QList<SearchPage::Entry> &entries)
        : m_entries(entries)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The list is flat: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : int(m_entries.size());
    }
    // Gives out only the row number, since the delegate fetches the entry from the page itself.
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(index.row()) : QVariant();
    }
    // The entries live in the page, so there is nothing to store here; the reset tells the view to
    // read all rows again.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const QList<SearchPage::Entry> &m_entries;
};

namespace {

class SearchRows : public LazyListDelegate {
public:
    SearchRows(SearchPage *page)
        : m_page(page)
    {
    }
    int rowType(const QModelIndex &index) const override
    {
        return std::holds_alternative<SearchPage::SectionTitle>(m_page->entries().value(index.row()))
                   ? kTitleRowType
                   : kMatchRowType;
    }
    QWidget *createRow(int type, QWidget *parent) override
    {
        if (type == kTitleRowType) {
            return new SectionTitleRow(parent);
        }
        // The row passes the number it was bound to last, and openEntry() checks it against the
        // present list.
        return new MatchRow([page = m_page](int row) { page->openEntry(row); }, parent);
    }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        // Hands the row its data for the moment; the title row keeps the key, and the match row
        // also takes the query for its highlight.
        const SearchPage::Entry &entry = m_page->entries().at(index.row());
        if (const auto *title = std::get_if<SearchPage::SectionTitle>(&entry)) {
            static_cast<SectionTitleRow *>(row)->bind(title->key);
        } else {
            static_cast<MatchRow *>(row)->bind(index.row(), entry, m_page->query());
        }
    }
    void unbindRow(QWidget *row) override
    {
        // A spare row answers to no entry.
        row->setObjectName(QString());
        // No row type is passed here, so the cast finds out whether there is a row number to
        // release.
        if (auto *match = dynamic_cast<MatchRow *>(row)) {
            match->release();
        }
    }
    // Returns the same heights that the rows fix for themselves: 36 for a title, 78 for a message
    // and 64 for a name. A change in the rows has to be made here too, or the estimates stop
    // matching the rows.
    int estimatedHeight(const QModelIndex &index, int) const override
    {
        const SearchPage::Entry &entry = m_page->entries().value(index.row());
        if (std::holds_alternative<SearchPage::SectionTitle>(entry)) {
            return kSearchPageSectionTitleHeight;
        }
        return std::holds_alternative<MessageSearchHit>(entry) ? kMessageRowHeight : kNameRowHeight;
    }

private:
    SearchPage *m_page;
};

} // namespace

// The picture above a line of text, centred: the start view and the no-result view.
class SearchEmptyView : public QWidget {
public:
    SearchEmptyView(const QString &objectName, QString key, QWidget *parent)
        : QWidget(parent)
        , m_key(std::move(key))
        , m_picture(new ChatPageIconView(ChatPageIcon::EmptyBox, kEmptyPictureSize, this))
        , m_text(new QLabel(this))
    {
        setObjectName(objectName);
        m_text->setObjectName(objectName + u"Text"_s);
        m_text->setFont(pixelFont(kSearchPageEmptyTextSize));
        m_text->setAlignment(Qt::AlignCenter);
        m_text->setWordWrap(true);
        auto *column = new QVBoxLayout(this);
        // The stretches of 2 and 3 set the block a little above the middle: of 250 spare pixels,
        // 100 go above it and 150 below.
        column->addStretch(2);
        column->addWidget(m_picture, 0, Qt::AlignHCenter);
        column->addSpacing(12);
        column->addWidget(m_text);
        column->addStretch(3);
    }
    // The label has no text before the first call, and the translation is made here from the
    // stored key, so this must run after a change of language as well as of theme.
    void restyle()
    {
        const AppTheme &theme = AppTheme::current();
        m_text->setText(nimbrel::tr(m_key));
        QPalette palette = m_text->palette();
        palette.setColor(QPalette::WindowText, theme.secondaryText);
        m_text->setPalette(palette);
        m_picture->setColor(theme.secondaryText);
    }
    QString text() const { return m_text->text(); }

private:
    QString m_key;
    ChatPageIconView *m_picture;
    QLabel *m_text;
};

SearchPage::SearchPage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
    , m_topBar(new QWidget(this))
    , m_field(new QLineEdit(m_topBar))
    , m_cancel(new QPushButton(m_topBar))
    , m_stack(new QStackedWidget(this))
    , m_startView(new SearchEmptyView(u"searchStartView"_s, u"search_chats_contacts_messages"_s, m_stack))
    , m_noResultView(new SearchEmptyView(u"searchNoResultView"_s, u"no_search_results"_s, m_stack))
    , m_list(new LazyListView(m_stack))
    , m_model(std::make_unique<SearchResultsModel>(m_entries))
{
    setObjectName(u"searchPage"_s);
    setAttribute(Qt::WA_StyledBackground);
    // The default source of messages. The database is looked up at each search and not when the
    // page is built, and setMessageSearch() can put another function in its place.
    m_search = [](QString query) -> QCoro::Task<QList<storage::MessageModel>> {
        return searchStoredMessages(providerContainer().read(localDbProvider).get(), std::move(query));
    };

    m_topBar->setObjectName(u"searchTopBar"_s);
    m_topBar->setFixedHeight(kSearchPageTopBarHeight);
    m_field->setObjectName(u"searchField"_s);
    m_field->setFixedHeight(kSearchPageFieldHeight);
    // The page adds its own clear action instead, because clearing also has to reset the search
    // state in clearSearch().
    m_field->setClearButtonEnabled(false);
    m_searchIcon = m_field->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_clearAction = m_field->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_clearAction->setObjectName(u"searchClearButton"_s);
    m_clearAction->setVisible(false);
    connect(m_clearAction, &QAction::triggered, this, &SearchPage::clearSearch);
    connect(m_field, &QLineEdit::textChanged, this, &SearchPage::onTextChanged);
    m_cancel->setObjectName(u"searchCancelButton"_s);
    m_cancel->setCursor(Qt::PointingHandCursor);
    setButtonVariant(m_cancel, ButtonVariant::Text);
    connect(m_cancel, &QPushButton::clicked, this, &SearchPage::cancel);
    auto *bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(kTopBarPadding, 0, kTopBarPadding / 2, 0);
    bar->setSpacing(kTopBarPadding / 2);
    bar->addWidget(m_field, 1);
    bar->addWidget(m_cancel);

    m_list->setObjectName(u"searchResults"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setDelegate(std::make_unique<SearchRows>(this));
    m_list->setModel(m_model.get());
    m_stack->addWidget(m_startView);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_noResultView);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_topBar);
    column->addWidget(m_stack, 1);

    ProviderContainer &container = providerContainer();
    // A change in either provider matches the names again for the present text; the stored
    // messages are not searched again for it.
    m_chats = container.watch(chatListProvider, [this] { rebuild(); });
    m_contacts = container.watch(contactListProvider, [this] { rebuild(); });
    // The text is still empty, so this first call selects the start view.
    rebuild();
    followThemeAndLanguage(this, [this] {
        applyTheme();
        // The rows must be bound again, not just repainted: bind() stores translated text, such as
        // the name shown for an unknown chat.
        m_model->reload();
    });
}

// The members, and with them the model and the entries, are destroyed before QWidget deletes the
// child widgets. The list would otherwise still point to a model that is gone.
SearchPage::~SearchPage()
{
    // The list reads the entries through the model while it goes.
    m_list->setModel(nullptr);
}

// Takes effect with the next search; the text already in the field is not searched again.
void SearchPage::setMessageSearch(MessageSearch search)
{
    m_search = std::move(search);
}

void SearchPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing moves the focus to the field; when the page is shown again later, the
    // focus is left as it is.
    if (m_focusedOnce) {
        return;
    }
    m_focusedOnce = true;
    // After the first frame.
    Timer::singleShot(Millis(0), this, [this] { m_field->setFocus(Qt::OtherFocusReason); });
}

void SearchPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    // The inputs' general padding is for tall fields: this one keeps only the sideways part, so its
    // letters fit its height.
    setStyleSheet(
        u"#searchPage { background: %1; } QLineEdit#searchField { padding-top: 0px; padding-bottom: 0px; }"_s
            .arg(theme.scaffoldBackground.name(QColor::HexArgb)));
    m_field->setPlaceholderText(nimbrel::tr(u"search"_s));
    m_searchIcon->setIcon(searchPageIconOf(ChatPageIcon::Search, theme.secondaryText));
    m_clearAction->setIcon(searchPageIconOf(ChatPageIcon::Clear, theme.secondaryText));
    m_cancel->setText(nimbrel::tr(u"cancel"_s));
    m_startView->restyle();
    m_noResultView->restyle();
}

// The rebuild comes first, so matching chats and contacts appear at once. Message hits of the
// previous text stay in the list until the new answer replaces them.
void SearchPage::onTextChanged(const QString &text)
{
    m_query = text;
    m_clearAction->setVisible(!text.isEmpty());
    rebuild();
    searchMessages();
}

void SearchPage::searchMessages()
{
    if (m_query.isEmpty()) {
        m_messageHits.clear();
        m_lastSearchedQuery.clear();
        m_answeredQuery.clear();
        rebuild();
        return;
    }
    // The text is noted before the search is spawned, so a second call with the same text starts
    // no second search.
    if (m_query == m_lastSearchedQuery) {
        return;
    }
    m_lastSearchedQuery = m_query;
    spawn(kSearchPageLogArea, runMessageSearch(m_query));
}

// The query is passed by value, so the coroutine keeps the text it was started for while m_query
// moves on.
QCoro::Task<> SearchPage::runMessageSearch(QString query)
{
    const QPointer<SearchPage> self(this);
    QCoro::Task<QList<storage::MessageModel>> searching = m_search(query);
    const QList<storage::MessageModel> found = co_await searching;
    // Drops late answers. If "an" is still being searched when the field already reads "ann", its
    // result is ignored and only the one for "ann" is shown. The page is tested first, as m_query
    // is gone with it.
    if (!self || m_query != query) {
        co_return;
    }
    // The hits are combined with the chats as they are now, after the wait, and not as they were
    // when the search began.
    m_messageHits = messageHitsOf(found, m_chats->state());
    m_answeredQuery = query;
    rebuild();
}

void SearchPage::clearSearch()
{
    {
        // Keeps textChanged from reaching onTextChanged(), so everything that slot would do,
        // including hiding the clear action, is done below in one pass. The block ends with the
        // inner scope, before the rebuild.
        const QSignalBlocker quiet(m_field);
        m_field->clear();
    }
    m_query.clear();
    m_lastSearchedQuery.clear();
    m_answeredQuery.clear();
    m_messageHits.clear();
    m_clearAction->setVisible(false);
    rebuild();
}

// Fills m_entries from the query, the two providers and the stored message hits, then picks the
// view to show. A section gets its title only when it has rows: 2 chats, no contacts and 3
// messages give 1 + 2 + 1 + 3 = 7 entries.
void SearchPage::rebuild()
{
    // Keeps the old list for the comparison below. QList shares its data, so the copy costs
    // little, and clear() leaves it intact.
    const QList<Entry> shown = m_entries;
    m_entries.clear();
    if (m_query.isEmpty()) {
        m_chatMatches.clear();
        m_contactMatches.clear();
        m_body = Body::Start;
    } else {
        m_chatMatches = m_names.matchChats(m_chats->state().allChats(), m_query);
        m_contactMatches = m_names.matchContacts(m_contacts->state(), m_query);
        if (!m_chatMatches.isEmpty()) {
            m_entries.append(SectionTitle{u"tab_chat"_s});
            for (const ChatItem &row : std::as_const(m_chatMatches)) {
                m_entries.append(row);
            }
        }
        if (!m_contactMatches.isEmpty()) {
            m_entries.append(SectionTitle{u"tab_contacts"_s});
            for (const ContactItem &contact : std::as_const(m_contactMatches)) {
                m_entries.append(contact);
            }
        }
        if (!m_messageHits.isEmpty()) {
            m_entries.append(SectionTitle{u"chat_history"_s});
            for (const MessageSearchHit &hit : std::as_const(m_messageHits)) {
                m_entries.append(hit);
            }
        }
        // A message search may still be running at this point; its answer calls rebuild() again
        // and can turn the empty view into results.
        m_body = m_entries.isEmpty() ? Body::NoResults : Body::Results;
    }
    // Compared before m_listQuery is updated at the end; m_listQuery is the text the list was last
    // built for.
    const bool sameText = m_listQuery == m_query;
    // Rows that stay the same are bound again for a new text: their highlight follows it.
    if (m_entries != shown || !sameText) {
        // The same text keeps the reader's place when its rows change (a new last message): the
        // list keeps it across the reset. Another text is read from the first row.
        m_model->reload();
        if (!sameText) {
            m_list->scrollToStart();
        }
    }
    m_listQuery = m_query;
    // The casts give the branches one common type, as the views are unrelated classes that share
    // only QWidget as a base.
    m_stack->setCurrentWidget(m_body == Body::Start       ? static_cast<QWidget *>(m_startView)
                              : m_body == Body::NoResults ? static_cast<QWidget *>(m_noResultView)
                                                          : m_list);
}

// The number comes from a row widget and may be older than the list, hence the range check. A
// section title matches none of the kinds and opens nothing.
void SearchPage::openEntry(int row)
{
    if (row < 0 || row >= m_entries.size()) {
        return;
    }
    // Once the tap has been handled: opening closes the panel or the page, and with it the row.
    QMetaObject::invokeMethod(
        this,
        [this, entry = m_entries.at(row)] {
            if (const auto *chat = std::get_if<ChatItem>(&entry)) {
                openChat(*chat);
            } else if (const auto *contact = std::get_if<ContactItem>(&entry)) {
                openContact(*contact);
            } else if (const auto *hit = std::get_if<MessageSearchHit>(&entry)) {
                openMessageHit(*hit);
            }
        },
        Qt::QueuedConnection);
}

// `row` is the copy held by the queued call in openEntry(), so it can still be read after the pop.
// The router is fetched beforehand because it is found through the page, and popping first puts
// the chat in the place of the search.
void SearchPage::openChat(const ChatItem &row)
{
    if (isEmbedded()) {
        openDesktopChat(providerContainer(), row.id, row.name, row.avatar, row.type);
        return;
    }
    Router *router = AppNavigation::routerOf(this);
    NIMBREL_CHECK(router, return );
    router->pop();
    AppNavigation::openChatWithRouter(*router, row.id, chatTypeName(row.type), row.name);
}

void SearchPage::openContact(const ContactItem &contact)
{
    // The profile is opened by the uuid; the contact's id stands in when the uuid is missing or
    // empty.
    const QString userId = contact.uuid && !contact.uuid->isEmpty() ? *contact.uuid : contact.id;
    if (isEmbedded()) {
        providerContainer()
            .read(desktopProfileProvider)
            .set(DesktopProfileInfo{.type = DesktopPanelType::userProfile,
                                    .id = userId,
                                    .name = contact.name,
                                    .avatar = contact.avatar});
        return;
    }
    Router *router = AppNavigation::routerOf(this);
    NIMBREL_CHECK(router, return );
    router->pop();
    AppNavigation::pushUserProfile(*router, userId);
}

void SearchPage::openMessageHit(const MessageSearchHit &hit)
{
    // Without a chat there is nowhere to go, so the tap does nothing and the search stays open.
    if (hit.chatId.isEmpty()) {
        return;
    }
    const ChatType type = hitChatType(hit);
    if (isEmbedded()) {
        SelectedChatInfo info{
            .chatId = hit.chatId, .name = hit.chatName, .avatar = hit.chatAvatar, .type = type};
        // A hit without a message id still opens its chat, just without a place to jump to; the
        // router path below follows the same rule.
        if (!hit.messageId.isEmpty()) {
            info.jumpTo = hit.messageId;
            info.jumpToSeq = hit.seq;
        }
        openDesktopChatAt(providerContainer(), info);
        return;
    }
    Router *router = AppNavigation::routerOf(this);
    NIMBREL_CHECK(router, return );
    router->pop();
    RouteQuery query{{u"name"_s, hit.chatName}, {u"type"_s, chatTypeName(type)}};
    if (!hit.messageId.isEmpty()) {
        query.append({u"jump_to"_s, hit.messageId});
    }
    AppNavigation::pushChat(*router, hit.chatId, query);
}

// An embedded page closes the desktop panel that holds it, and a routed one pops itself. Without a
// router the button does nothing.
void SearchPage::cancel()
{
    if (isEmbedded()) {
        closeDesktopPanel(providerContainer());
        return;
    }
    if (Router *router = AppNavigation::routerOf(this)) {
        router->pop();
    }
}

} // namespace nimbrel
