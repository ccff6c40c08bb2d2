/*
 * Shows a channel's subscribers as a searchable list that grows page by page, all from the state
 * behind m_members. A change of that state comes to onMembersChanged(), which brings the model in
 * line and picks the screen to show. The rows drive the paging: a row being bound reports its
 * index to rowBuilt(), which may queue loadMore(), and the longer list comes back as another
 * change of state. The model keeps ids and a count, while the rows read the members from the state
 * by index.
 */
#include "features/profiles/pages/subscriber_list_page.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/models/chat_member.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/progress_spinner.h"
#include "features/profiles/utils/group_member_rules.h"
#include "features/profiles/widgets/page_top_bar.h"
#include "features/profiles/widgets/profile_kit.h"
#include "shared/navigation/app_navigation.h"
#include "shared/widgets/avatar_widget.h"

#include <QAbstractListModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr auto kSubscriberListPageArea = u"Profiles";
constexpr int kSubscriberListPageRowHeight = 72; // the card and the gap under it
constexpr int kSubscriberListPageCardGap = 8;
constexpr int kSubscriberListPageSideMargin = 16;
constexpr int kSubscriberListPageAvatarSize = 44;
constexpr int kSubscriberListPageCardPadding = 12;
constexpr int kSubscriberListPageCardRadius = 12;
constexpr int kSubscriberListPageTitlePx = 16;
constexpr int kSubscriberListPageSubtitlePx = 13;
constexpr int kSubscriberListPageBadgePx = 12;
constexpr int kProgressHeight = 48;
constexpr int kEmptyIconSide = 64;

enum SubscriberListPageRowType { SubscriberRow = 0, ProgressRow = 1 };

// One subscriber: a card with the avatar, the nickname over "@username" and the role's badge; drawn
// but for the avatar.
class SubscriberRowWidget : public QWidget {
public:
    explicit SubscriberRowWidget(QWidget *parent)
        : QWidget(parent)
        , m_avatar(new AvatarWidget(
              {.size = kSubscriberListPageAvatarSize, .borderRadius = kSubscriberListPageAvatarSize / 2.0},
              this))
    {
        setObjectName(u"subscriberRow"_s);
        setCursor(Qt::PointingHandCursor);
        // Lets a press on the avatar fall through to the row, so the whole row takes the tap.
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Centred in the card, not in the row: (72 - 8 - 44) / 2 puts it 10 px from the top, and
        // 16 + 12 puts it 28 px from the left.
        m_avatar->move(
            kSubscriberListPageSideMargin + kSubscriberListPageCardPadding,
            (kSubscriberListPageRowHeight - kSubscriberListPageCardGap - kSubscriberListPageAvatarSize) / 2);
    }

    // Copies what the drawing needs, so a later paint does not depend on the list the member came
    // from. The texts are painted by hand, so update() has to ask for the repaint.
    void bind(const wire::ChatMember &member, std::function<void()> onTap)
    {
        m_name = member.nickname;
        m_handle = u"@"_s + member.username;
        m_badge = SubscriberListPage::badgeText(member.role);
        m_onTap = std::move(onTap);
        m_avatar->setConfig({.name = m_name,
                             .avatar = member.avatar.value_or(QString()),
                             .id = member.userId,
                             .nicknameColor = member.nicknameColor.value_or(QString()),
                             .size = kSubscriberListPageAvatarSize,
                             .borderRadius = kSubscriberListPageAvatarSize / 2.0});
        update();
    }

    const QString &badge() const { return m_badge; }
    const QString &handle() const { return m_handle; }
    const QString &name() const { return m_name; }

    QSize sizeHint() const override { return {320, kSubscriberListPageRowHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card(kSubscriberListPageSideMargin, 0, width() - 2 * kSubscriberListPageSideMargin,
                          kSubscriberListPageRowHeight - kSubscriberListPageCardGap);
        QPainterPath path;
        path.addRoundedRect(card, kSubscriberListPageCardRadius, kSubscriberListPageCardRadius);
        p.fillPath(path, theme.card.background);

        const int textLeft = kSubscriberListPageSideMargin + kSubscriberListPageCardPadding +
                             kSubscriberListPageAvatarSize + 12;
        // This is the edge the text may run to, and a badge moves it in. In a row 360 px wide the
        // card ends at 344, so the edge is 332 and the text, starting at 84, has 248 px. A badge
        // text of 40 px makes a box from 276 to 332; the edge becomes 268 and the text keeps 184
        // px.
        int right = int(card.right()) - kSubscriberListPageCardPadding;
        if (!m_badge.isEmpty()) {
            const QFont font = pixelFont(kSubscriberListPageBadgePx, QFont::Medium);
            const QFontMetrics metrics(font);
            const int w = metrics.horizontalAdvance(m_badge) + 16;
            const QRectF box(right - w, card.center().y() - 11, w, 22);
            QColor faint = AppTheme::current().brand();
            faint.setAlphaF(0.12);
            p.setPen(Qt::NoPen);
            p.setBrush(faint);
            p.drawRoundedRect(box, 6, 6);
            p.setFont(font);
            p.setPen(AppTheme::current().brand());
            p.drawText(box, Qt::AlignCenter, m_badge);
            right = int(box.left()) - 8;
        }
        // A narrow row with a wide badge can push the edge left of the text's start; zero keeps
        // the width from going negative.
        const int textWidth = std::max(0, right - textLeft);
        const QFont title = pixelFont(kSubscriberListPageTitlePx, QFont::Medium);
        p.setFont(title);
        p.setPen(theme.textColor);
        const QFontMetrics titleMetrics(title);
        // The name is placed from the card's top and the handle from its bottom, 12 px each, so
        // taller fonts bring the two lines closer and leave the margins alone.
        p.drawText(QRect(textLeft, int(card.top()) + 12, textWidth, titleMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(m_name, Qt::ElideRight, textWidth));
        const QFont sub = pixelFont(kSubscriberListPageSubtitlePx);
        p.setFont(sub);
        p.setPen(theme.secondaryText);
        const QFontMetrics subMetrics(sub);
        p.drawText(
            QRect(textLeft, int(card.bottom()) - 12 - subMetrics.height(), textWidth, subMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, subMetrics.elidedText(m_handle, Qt::ElideRight, textWidth));
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tap counts when the button is let go inside the row, so dragging off it first calls
        // the tap off.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }

private:
    AvatarWidget *m_avatar;
    QString m_name;
    QString m_handle;
    QString m_badge;
    std::function<void()> m_onTap;
};

class ProgressRowWidget : public QWidget {
public:
    explicit ProgressRowWidget(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"subscriberProgressRow"_s);
        auto *layout = new QHBoxLayout(this);
        auto *spinner = new ProgressSpinner(20, this);
        spinner->setColor(AppTheme::current().brand());
        layout->addWidget(spinner, 0, Qt::AlignCenter);
    }
    QSize sizeHint() const override { return {320, kProgressHeight}; }
};

} // namespace

// Holds no members: it counts one row for each subscriber, then one for the spinner while
// m_progress is set. It sits outside the unnamed namespace because the page's class holds a
// pointer to it.
class SubscriberListModel : public QAbstractListModel {
public:
    explicit SubscriberListModel(QObject *parent)
        : QAbstractListModel(parent)
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_members + (m_progress ? 1 : 0);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole && index.isValid() ? QVariant(index.row()) : QVariant();
    }
    SubscriberListPageRowType typeOf(int row) const { return row < m_members ? SubscriberRow : ProgressRow; }

    // Members appended to the held ones are inserted, so the list keeps its place; any other change
    // renews every row.
    void update(const QList<wire::ChatMember> &members, bool progress)
    {
        const int count = int(members.size());
        // This std::equal reads as many members as there are held ids, which count > m_members
        // keeps in range. With 20 held and 40 given, the first 20 ids the same and the spinner
        // kept, rows 20 to 39 are inserted and the spinner row moves from 20 to 40. The first
        // page, or a last page that takes the spinner away, goes to the reset below.
        const bool appended =
            count > m_members && !m_ids.isEmpty() && progress == m_progress &&
            std::equal(m_ids.begin(), m_ids.end(), members.begin(),
                       [](const QString &id, const wire::ChatMember &m) { return id == m.userId; });
        if (appended) {
            // The count may change only after this call: the view must still find the old number
            // of rows when the insertion is announced.
            beginInsertRows({}, m_members, count - 1);
            m_members = count;
            remember(members);
            endInsertRows();
            return;
        }
        // Given both ends, std::equal also wants equal lengths. Without this way out, a change of
        // state that leaves the ids and the spinner alone would renew every row.
        const bool same =
            count == m_members && progress == m_progress &&
            std::equal(m_ids.begin(), m_ids.end(), members.begin(), members.end(),
                       [](const QString &id, const wire::ChatMember &m) { return id == m.userId; });
        if (same) {
            return;
        }
        beginResetModel();
        m_members = count;
        m_progress = progress;
        remember(members);
        endResetModel();
    }

private:
    // Keeps the ids in order as the measure for the next update(). m_ids and m_members have to
    // change together, since the comparisons rely on them having the same length.
    void remember(const QList<wire::ChatMember> &members)
    {
        m_ids.clear();
        m_ids.reserve(members.size());
        for (const wire::ChatMember &m : members) {
            m_ids.append(m.userId);
        }
    }

    int m_members = 0;
    bool m_progress = false;
    QStringList m_ids;
};

namespace {

class SubscriberRows : public LazyListDelegate {
public:
    SubscriberRows(SubscriberListPage *page, SubscriberListModel *model)
        : m_page(page)
        , m_model(model)
    {
    }

    int rowType(const QModelIndex &index) const override { return m_model->typeOf(index.row()); }

    QWidget *createRow(int type, QWidget *parent) override
    {
        if (type == ProgressRow) {
            return new ProgressRowWidget(parent);
        }
        return new SubscriberRowWidget(parent);
    }

    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        const int at = index.row();
        const QList<wire::ChatMember> &members = m_page->members().members;
        // The row's type comes from the model's last update(), the members from the state as it is
        // now. The size check keeps an index the state no longer has from being read.
        if (m_model->typeOf(at) == SubscriberRow && at < members.size()) {
            QPointer<SubscriberListPage> page(m_page);
            // The tap keeps the row's index, not the member: openProfile() looks the member up
            // when the tap comes. Once the page is gone the pointer is null and the tap does
            // nothing.
            static_cast<SubscriberRowWidget *>(row)->bind(members.at(at), [page, at] {
                if (page) {
                    page->openProfile(at);
                }
            });
        }
        // Each row bound is reported, the spinner's too, since this is what sets off the next
        // page.
        m_page->rowBuilt(at);
    }

    int estimatedHeight(const QModelIndex &index, int) const override
    {
        return m_model->typeOf(index.row()) == ProgressRow ? kProgressHeight : kSubscriberListPageRowHeight;
    }

private:
    SubscriberListPage *m_page;
    SubscriberListModel *m_model;
};

} // namespace

SubscriberListPage::SubscriberListPage(QString channelId, QWidget *parent)
    : QWidget(parent)
    , m_channelId(std::move(channelId))
    , m_bar(new PageTopBar(u"subscriberListBack"_s, QString(), this))
    , m_search(new QLineEdit(this))
    , m_stack(new QStackedWidget(this))
    , m_spinner(new ProgressSpinner(32))
    , m_failed(new QLabel)
    , m_emptyIcon(new QLabel)
    , m_empty(new QLabel)
    , m_list(new LazyListView)
    , m_model(new SubscriberListModel(this))
{
    setObjectName(u"subscriberListPage"_s);
    setAutoFillBackground(true);
    m_search->setObjectName(u"subscriberSearch"_s);
    m_search->setClearButtonEnabled(true);
    m_search->setFixedHeight(40);
    m_failed->setObjectName(u"subscriberListFailed"_s);
    m_failed->setAlignment(Qt::AlignCenter);
    m_failed->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so eventFilter() watches it for the tap that retries.
    m_failed->installEventFilter(this);
    m_empty->setObjectName(u"subscriberListEmpty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_list->setObjectName(u"subscriberList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setDelegate(std::make_unique<SubscriberRows>(this, m_model));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(kSubscriberListPageSideMargin, 8, kSubscriberListPageSideMargin, 8);
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);
    layout->addWidget(m_stack, 1);

    auto *spinnerBox = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The four boxes have to be added in the order of Body's values, because onMembersChanged()
    // uses the value of body() as the index: spinner, failed, list, empty.
    m_stack->addWidget(spinnerBox);
    auto *failedBox = new QWidget;
    failedBox->setObjectName(u"subscriberListFailedBox"_s);
    auto *failedLayout = new QVBoxLayout(failedBox);
    failedLayout->addStretch();
    failedLayout->addWidget(m_failed);
    failedLayout->addStretch();
    m_stack->addWidget(failedBox);
    m_stack->addWidget(m_list);
    auto *emptyBox = new QWidget;
    auto *emptyLayout = new QVBoxLayout(emptyBox);
    emptyLayout->addStretch();
    emptyLayout->addWidget(m_emptyIcon);
    emptyLayout->addWidget(m_empty);
    emptyLayout->addStretch();
    m_stack->addWidget(emptyBox);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { onSearchEdited(text); });
    // members() dereferences m_members, so it is set before the list gets its model and can bind
    // rows. applyTheme() needs it as well, as it ends in onMembersChanged().
    m_members = providerContainer().watch(pagedMembersProvider(m_channelId), [this] { onMembersChanged(); });
    m_list->setModel(m_model);
    followThemeAndLanguage(this, [this] { applyTheme(); });
    onMembersChanged();
}

SubscriberListPage::~SubscriberListPage() = default;

// Other roles give an empty text, which the row takes as the sign to draw no badge.
QString SubscriberListPage::badgeText(qint64 role)
{
    if (role == wire::ChatRole::kCreator) {
        return nimbrel::tr(u"gc_role_creator"_s);
    }
    if (role == wire::ChatRole::kAdmin) {
        return nimbrel::tr(u"gc_role_admin"_s);
    }
    return {};
}

const PagedMembersState &SubscriberListPage::members() const
{
    return m_members->state();
}

// Loading takes the whole screen only while no member is held, so fetching a further page leaves
// the list in place. Failure is asked about before the count, so that an empty list after a
// failure is not shown as a channel without subscribers.
SubscriberListPage::Body SubscriberListPage::body() const
{
    const PagedMembersState &state = members();
    if (state.loading && state.members.isEmpty()) {
        return Body::Spinner;
    }
    if (state.failed) {
        return Body::Failed;
    }
    return state.members.isEmpty() ? Body::Empty : Body::List;
}

QString SubscriberListPage::emptyText() const
{
    return nimbrel::tr(m_query.isEmpty() ? u"gc_no_subscribers"_s : u"gc_no_matching_subscribers"_s);
}

bool SubscriberListPage::showsProgressRow() const
{
    // The model has one row more than the state has members when it ends in the spinner, provided
    // it was updated from the current state.
    return m_model->rowCount() > members().members.size();
}

void SubscriberListPage::onSearchEdited(const QString &text)
{
    // Trimmed for the wording of the empty screen, where blanks alone count as no search;
    // m_members gets the text as typed.
    m_query = text.trimmed();
    m_empty->setText(emptyText());
    m_members->search(text);
}

void SubscriberListPage::onMembersChanged()
{
    const PagedMembersState &state = members();
    // The model goes first, so the list is up to date when the stack turns to it.
    m_model->update(state.members, state.hasMore);
    m_stack->setCurrentIndex(int(body()));
    m_empty->setText(emptyText());
}

void SubscriberListPage::rowBuilt(int index)
{
    const PagedMembersState &state = members();
    // One pass can bind several rows near the end; the flag lets the first of them queue the
    // request and the others pass.
    if (!shouldLoadMoreMembers(index, int(state.members.size()), state.hasMore) || m_loadMoreQueued) {
        return;
    }
    // Asked for once the current build is over.
    m_loadMoreQueued = true;
    // The call comes from inside bindRow(), and loading may change the state and with it the model
    // the view is reading. With the page as the context, the queued call is dropped if the page is
    // destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { loadMore(); }, Qt::QueuedConnection);
}

void SubscriberListPage::loadMore()
{
    // Cleared before the load starts, so rows bound with its result can queue the next page.
    m_loadMoreQueued = false;
    spawn(kSubscriberListPageArea, m_members->loadMore());
}

bool SubscriberListPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_failed && event->type() == QEvent::MouseButtonRelease) {
        retry();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SubscriberListPage::retry()
{
    spawn(kSubscriberListPageArea, m_members->refresh());
}

void SubscriberListPage::openProfile(int index)
{
    const QList<wire::ChatMember> &list = members().members;
    // The index dates from when the row was bound, and the list may have become shorter since,
    // after a new search for one.
    if (index < 0 || index >= list.size()) {
        return;
    }
    const wire::ChatMember &member = list.at(index);
    AppNavigation::openUserProfile(this, member.nickname, member.userId);
}

void SubscriberListPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.groupedBackground);
    setPalette(palette);
    m_list->viewport()->setAutoFillBackground(false);
    m_bar->setTitle(nimbrel::tr(u"gc_subscribers"_s));
    m_search->setPlaceholderText(nimbrel::tr(u"gc_search_subscribers"_s));
    m_search->setStyleSheet(
        u"QLineEdit { background: %1; color: %2; border: none; border-radius: 10px; padding: 0 12px; }"_s.arg(
            theme.inputFill.name(), theme.textColor.name()));
    m_spinner->setColor(theme.brand());
    m_failed->setText(nimbrel::tr(u"gc_load_failed"_s));
    m_failed->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    m_empty->setText(emptyText());
    m_empty->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    // The colour is part of the pixmap, so a new theme needs a new one.
    m_emptyIcon->setPixmap(profileIconPixmap(ProfileIcon::Group, kEmptyIconSide, theme.secondaryText));
    // update() does nothing when the ids are the same, yet the badges are texts translated in
    // bind(). Emptying the model first turns the next call into a reset, so the rows are bound
    // again in the new language.
    m_model->update({}, false);
    onMembersChanged();
}

} // namespace nimbrel
