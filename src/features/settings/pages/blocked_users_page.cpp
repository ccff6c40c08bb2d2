/*
 * Shows the users the account has blocked and lets each be unblocked after a confirmation. The
 * page loads the list once on construction into a model; the list view draws it through a delegate
 * that creates rows and binds them to model entries. A click on a row goes through the delegate
 * back to the page, which asks, sends the delete request and, on success, removes the user from
 * the model. The model's reset and removal signals lead to rebuild(), which chooses between
 * spinner, list and empty state, so code that changes the entries need not switch the body itself.
 */
#include "features/settings/pages/blocked_users_page.h"

#include "core/i18n/app_localizations.h"
#include "core/services/alert_feedback.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_path.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/settings/widgets/profile_kit.h"
#include "features/settings/widgets/settings_confirm_dialog.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/label_style.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kBlockedUsersPageArea = u"BlockedUsers";
const QString kBlockedUsersPageBlockedPath = u"/user/blocked"_s;
constexpr int kBlockedUsersPageAvatarSide = 48;
constexpr int kBlockedUsersPageRowHeight = 72;
constexpr int kBlockedUsersPageSpinnerSide = 28;
constexpr int kNoEntrySide = 72;
constexpr int kBlockedUsersPagePagePadding = 16;

// The large dimmed no-entry sign of the empty state.
class NoEntrySign : public QWidget {
public:
    explicit NoEntrySign(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kNoEntrySide, kNoEntrySide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ink = AppTheme::current().secondaryText;
        ink.setAlphaF(0.5f);
        // With a side of 72 the pen is 6 wide, and insetting by the pen leaves a ring 60 across,
        // from 6 to 66, whose stroke stays inside the widget.
        const double pen = kNoEntrySide / 12.0;
        p.setPen(QPen(ink, pen, Qt::SolidLine, Qt::RoundCap));
        const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
        p.drawEllipse(ring);
        // The factor is (1 - 1/√2) / 2, the gap between the corner of a square and its inscribed
        // circle along each axis. For the ring of 60 the inset is 8.76, so the bar runs from about
        // 14.8 to 57.2 on both axes.
        const double inset = ring.width() * 0.146; // where the diagonal meets the ring
        p.drawLine(ring.topLeft() + QPointF(inset, inset), ring.bottomRight() - QPointF(inset, inset));
    }
};

// One blocked user: the avatar, the name, "@username" under it, "unblock" at the end.
class BlockedUserRow : public QWidget {
public:
    explicit BlockedUserRow(QWidget *parent)
        : QWidget(parent)
        , m_avatar(new AvatarWidget(
              {.size = kBlockedUsersPageAvatarSide, .borderRadius = kBlockedUsersPageAvatarSide / 2.0}, this))
        , m_name(new QLabel(this))
        , m_username(new QLabel(this))
        , m_unblock(new QPushButton(this))
    {
        setFixedHeight(kBlockedUsersPageRowHeight);
        m_unblock->setObjectName(u"unblockButton"_s);
        m_unblock->setCursor(Qt::PointingHandCursor);
        setButtonVariant(m_unblock, ButtonVariant::Text);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // This stretch and the one after the labels keep the two lines together in the vertical
        // middle of the fixed row height.
        texts->addStretch();
        texts->addWidget(m_name);
        texts->addWidget(m_username);
        texts->addStretch();
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(kBlockedUsersPagePagePadding, 0, 8, 0);
        layout->setSpacing(12);
        layout->addWidget(m_avatar);
        layout->addLayout(texts, 1);
        layout->addWidget(m_unblock);
    }

    QPushButton *unblockButton() const { return m_unblock; }

    // Sets everything that depends on the user, including an empty avatar when there is none, so a
    // row can be bound again to another user without keeping traces of the last one.
    void bind(const BlockedUser &user)
    {
        m_avatar->setConfig({.name = user.name,
                             .avatar = user.avatar.value_or(QString()),
                             .id = user.id,
                             .size = kBlockedUsersPageAvatarSide,
                             .borderRadius = kBlockedUsersPageAvatarSide / 2.0});
        m_name->setText(user.name);
        m_username->setText(u'@' + user.username);
        restyle();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.card.background);
        // The card is 4 shorter at the top and at the bottom than its row: 64 of 72 are painted,
        // and adjoining rows show a gap of 8 between cards.
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 4, 0, -4), theme.card.radius, theme.card.radius);
    }

private:
    // Styles are set again only when the theme or the language changed since: a style sheet costs a
    // whole frame's budget when rows bind while scrolling.
    void restyle()
    {
        const AppTheme &theme = AppTheme::current();
        const QString unblock = nimbrel::tr(u"unblock"_s);
        // An empty m_styledDark equals neither true nor false, so the first bind gets past this
        // test and sets the styles. The button's caption serves as the record of the language last
        // applied.
        if (m_styledDark == theme.isDark() && m_unblock->text() == unblock) {
            return;
        }
        m_styledDark = theme.isDark();
        styleLabel(m_name, theme.text(TextRole::BodyLarge), theme.textColor);
        styleLabel(m_username, theme.text(TextRole::BodySmall), theme.secondaryText);
        m_unblock->setText(unblock);
        m_unblock->setStyleSheet(
            u"QPushButton { color: %1; background: transparent; border: none; padding: 6px 10px; }"_s.arg(
                theme.brand().name()));
    }

    std::optional<bool> m_styledDark;
    AvatarWidget *m_avatar;
    QLabel *m_name;
    QLabel *m_username;
    QPushButton *m_unblock;
};

} // namespace

// Holds the loaded entries. The delegate takes them from users() by row number, which is why
// data() has nothing to return.
class BlockedUsersModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: only the invisible root has rows, and an entry reports no children.
        return parent.isValid() ? 0 : int(m_users.size());
    }
    QVariant data(const QModelIndex &, int) const override { return {}; }

    const QList<BlockedUser> &users() const { return m_users; }
    void reset(QList<BlockedUser> users)
    {
        beginResetModel();
        m_users = std::move(users);
        endResetModel();
    }
    // The rows draw again in the current theme and language.
    void restyle()
    {
        // With no entries the last row would be -1 and the signal would carry invalid indexes, so
        // an empty list announces nothing.
        if (!m_users.isEmpty()) {
            Q_EMIT dataChanged(index(0), index(int(m_users.size()) - 1));
        }
    }
    // Drops every entry of the user; how many went.
    int removeUser(const QString &userId)
    {
        int removed = 0;
        // Walks from the end so that a removal does not shift the rows still to be visited. For
        // users A, B, A, removing A takes row 2, keeps row 1, takes row 0 and returns 2.
        for (int row = int(m_users.size()) - 1; row >= 0; --row) {
            if (m_users.at(row).userId == userId) {
                // Each entry is removed in its own begin/end pair, because matching rows need not
                // be adjacent and a pair can only announce one contiguous range.
                beginRemoveRows({}, row, row);
                m_users.removeAt(row);
                endRemoveRows();
                ++removed;
            }
        }
        return removed;
    }

private:
    QList<BlockedUser> m_users;
};

namespace {

// Links rows to model entries and clicks to the page. It owns neither: the model has to outlive
// it, while the page is held by a pointer that turns null when the page goes.
class BlockedUsersDelegate : public LazyListDelegate {
public:
    BlockedUsersDelegate(BlockedUsersModel *model, BlockedUsersPage *page)
        : m_model(model)
        , m_page(page)
    {
    }
    QWidget *createRow(int, QWidget *parent) override
    {
        auto *row = new BlockedUserRow(parent);
        // Connected once per widget, while the entry it stands for can change with each bind. The
        // handler therefore looks up the row number at the time of the click instead of capturing
        // one.
        QObject::connect(row->unblockButton(), &QPushButton::clicked, row, [this, row] {
            const QVariant bound = row->property("blockedRow");
            // Ignores a click on a row not yet bound, or on one whose number is past the end
            // because the list has become shorter since it was bound.
            if (!m_page || !bound.isValid() || bound.toInt() >= m_model->users().size()) {
                return;
            }
            // unblockUser() takes the entry by value, so the coroutine keeps its own copy while
            // the model changes during the dialog or the request.
            spawn(kBlockedUsersPageArea, m_page->unblockUser(m_model->users().at(bound.toInt())));
        });
        return row;
    }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        row->setProperty("blockedRow", index.row());
        static_cast<BlockedUserRow *>(row)->bind(m_model->users().at(index.row()));
    }
    int estimatedHeight(const QModelIndex &, int) const override { return kBlockedUsersPageRowHeight; }

private:
    BlockedUsersModel *m_model;
    QPointer<BlockedUsersPage> m_page;
};

} // namespace

BlockedUsersPage::BlockedUsersPage(QWidget *parent)
    : QWidget(parent)
    , m_model(new BlockedUsersModel(this))
    , m_bar(new ProfileTitleBar(u"blockedUsers"_s, this))
    , m_body(new QStackedWidget(this))
    , m_spinnerPage(new QWidget(m_body))
    , m_list(new LazyListView(m_body))
    , m_empty(new QWidget(m_body))
    , m_emptyTitle(new QLabel(m_empty))
    , m_emptyHint(new QLabel(m_empty))
{
    setObjectName(u"blockedUsersPage"_s);
    // Fills the page with the palette's Window colour, which retranslateAndRestyle() sets from the
    // theme.
    setAutoFillBackground(true);
    connect(m_bar->back(), &QAbstractButton::clicked, this, [this] { popNearest(this); });

    auto *spinnerLayout = new QVBoxLayout(m_spinnerPage);
    spinnerLayout->addWidget(new ProgressSpinner(kBlockedUsersPageSpinnerSide, m_spinnerPage), 0,
                             Qt::AlignCenter);

    m_list->setObjectName(u"blockedUsersList"_s);
    // The list view owns the delegate from here on; the model remains a child of the page.
    m_list->setDelegate(std::make_unique<BlockedUsersDelegate>(m_model, this));
    m_list->setModel(m_model);
    m_list->setFrameShape(QFrame::NoFrame);

    m_empty->setObjectName(u"blockedUsersEmpty"_s);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setWordWrap(true);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(32, 0, 32, 0);
    emptyLayout->setSpacing(12);
    emptyLayout->addStretch();
    emptyLayout->addWidget(new NoEntrySign(m_empty), 0, Qt::AlignHCenter);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addWidget(m_emptyHint);
    emptyLayout->addStretch();

    m_body->addWidget(m_spinnerPage);
    m_body->addWidget(m_list);
    m_body->addWidget(m_empty);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_body, 1);

    // Connected before the request is started, so entries that arrive or leave later reach
    // rebuild(). Removing the last one thereby brings up the empty state.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { rebuild(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { rebuild(); });
    followThemeAndLanguage(this, [this] { retranslateAndRestyle(); });
    rebuild();
    spawn(kBlockedUsersPageArea, loadBlockedUsers());
}

BlockedUsersPage::~BlockedUsersPage() = default;

const QList<BlockedUser> &BlockedUsersPage::users() const
{
    return m_model->users();
}

QWidget *BlockedUsersPage::shownBody() const
{
    return m_body->currentWidget();
}

QCoro::Task<> BlockedUsersPage::loadBlockedUsers()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<BlockedUsersPage> self(this);
    QCoro::Task<ApiResponse<Json>> request =
        providerContainer().read(apiClientProvider).get(kBlockedUsersPageBlockedPath);
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    // A failed reply, or a successful one without data, leaves the model untouched. An unreadable
    // list is logged and treated the same way, with none of its entries shown.
    if (reply.isSuccess() && reply.data) {
        QString error;
        if (std::optional<QList<BlockedUser>> users = blockedUsersFromData(*reply.data, &error)) {
            m_model->reset(std::move(*users));
        } else {
            log(kBlockedUsersPageArea, u"Load error: "_s + error);
        }
    }
    // Reached after failures too, so the spinner does not stay. While m_loading is set, the
    // rebuild() caused by reset() still picks the spinner; this second call is what reveals the
    // list or the empty state.
    m_loading = false;
    rebuild();
}

QCoro::Task<> BlockedUsersPage::unblockUser(BlockedUser user)
{
    // Straight from the platform: the in-app vibration switch does not silence it.
    alertFeedback().haptic(HapticKind::Medium);
    // Two waits follow, the dialog and the request, and the page can be destroyed during either.
    // It is checked after each before a member is used.
    const QPointer<BlockedUsersPage> self(this);
    // The sentence is built around the quoted name: for "Ann" it is the first translated part,
    // then "Ann" in quotes with a blank on each side, then the translated suffix.
    const QString message = nimbrel::tr(u"confirm_unblock"_s) + u" \""_s + user.name + u"\" "_s +
                            nimbrel::tr(u"unblock_suffix"_s);
    QCoro::Task<bool> asking = askToConfirm(this, {.name = u"unblock"_s,
                                                   .title = nimbrel::tr(u"unblock"_s),
                                                   .message = message,
                                                   .action = nimbrel::tr(u"unblock"_s),
                                                   .actionColor = AppTheme::current().brand()});
    const bool yes = co_await asking;
    if (!self || !yes) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const std::optional<QString> path = apiPath(u"/user/blocked/%1"_s, {user.userId});
    // No path could be formed, so no request is sent; the user sees the general failure text and
    // the entry stays in the list.
    if (!path) {
        log(kBlockedUsersPageArea, u"an entry without a user id cannot be unblocked"_s);
        SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"st_operation_failed_retry"_s)));
        co_return;
    }
    QCoro::Task<ApiResponse<Json>> request = providerContainer().read(apiClientProvider).del(*path);
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    if (reply.isSuccess()) {
        // Removes by user id, not by row, since rows may have moved during the waits. If the entry
        // has already gone this removes nothing, and the success message still appears.
        m_model->removeUser(user.userId);
        SnackBarHost::show(this,
                           SnackBarOptions(nimbrel::tr(u"st_unblocked_user"_s, {{u"name"_s, user.name}})));
    } else if (reply.code != -1) {
        // Any failure code but -1 shows the message of the reply itself, empty if it has none; -1
        // gets the general retry text below.
        SnackBarHost::show(this, SnackBarOptions(reply.message.value_or(QString())));
    } else {
        SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"st_operation_failed_retry"_s)));
    }
}

// Loading takes precedence over the row count, so an empty model is not presented as "no blocked
// users" before the reply is in.
void BlockedUsersPage::rebuild()
{
    if (m_loading) {
        m_body->setCurrentWidget(m_spinnerPage);
    } else {
        m_body->setCurrentWidget(m_model->rowCount() > 0 ? static_cast<QWidget *>(m_list) : m_empty);
    }
}

void BlockedUsersPage::retranslateAndRestyle()
{
    const AppTheme &theme = AppTheme::current();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.groupedBackground);
    setPalette(palette);
    m_bar->setTitle(nimbrel::tr(u"blocked_users"_s));
    m_bar->restyle();
    m_emptyTitle->setText(nimbrel::tr(u"no_blocked_users"_s));
    styleLabel(m_emptyTitle, theme.text(TextRole::TitleMedium), theme.secondaryText);
    m_emptyHint->setText(nimbrel::tr(u"blocked_users_hint"_s));
    styleLabel(m_emptyHint, theme.text(TextRole::BodySmall), theme.secondaryText);
    // The rows carry their own captions and colours, so the model reports them all as changed; a
    // row bound again then compares theme and language and restyles itself if needed.
    m_model->restyle();
}

} // namespace nimbrel
