/*
 * Shows the pending requests to join one chat and sends the user's verdict on each. Constructing
 * the page builds four stacked bodies (spinner, error, empty, list) and starts a load. The load
 * flags, the error and the held requests decide together which body is in front, and each state
 * change is followed by a rebuild that picks it. Cards are bound from the held list, and a click
 * on one runs a coroutine on the page that asks the server and, on success, loads everything
 * again. The coroutines can outlast the page, so each checks a guarded pointer after waiting
 * before it touches a member.
 */
#include "features/profiles/pages/join_requests_page.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/chat_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/pull_to_refresh.h"
#include "core/widgets/snack_bar_host.h"
#include "features/profiles/utils/group_member_rules.h"
#include "features/profiles/utils/held_list_model.h"
#include "features/profiles/widgets/page_top_bar.h"
#include "features/profiles/widgets/profiles_colors.h"
#include "shared/widgets/avatar_widget.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {
constexpr int kJoinRequestsPageAvatarSize = 50;
// Only the estimate given to the list for a row; the card's real height follows from its fonts and
// margins.
constexpr int kCardHeight = 86;
constexpr int kJoinRequestsPageNamePx = 16;
constexpr int kJoinRequestsPageUsernamePx = 14;
constexpr int kJoinRequestsPageTimePx = 13;
constexpr int kJoinRequestsPageButtonSize = 36;
constexpr int kErrorIconPx = 48;
constexpr int kJoinRequestsPageEmptyIconPx = 64;
// A reply with this code gets the translated load failure text in loadRequests; other failures
// show the reply's own message.
constexpr qint64 kFailedOnThisSide = -1;

enum class Mark { Cross, Check };

// The round review buttons: a mark in colour on a faint disc of the same colour.
class ReviewButton : public QAbstractButton {
public:
    ReviewButton(Mark mark, QWidget *parent)
        : QAbstractButton(parent)
        , m_mark(mark)
    {
        setFixedSize(kJoinRequestsPageButtonSize, kJoinRequestsPageButtonSize);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink =
            m_mark == Mark::Cross ? QColor::fromRgba(kProfilesDestructive) : QColor::fromRgba(kProfilesGreen);
        // The disc uses the mark's own colour at 12% opacity, so changing the ink changes both.
        QColor faint = ink;
        faint.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(faint);
        p.drawEllipse(rect());
        QPen pen(ink, 2.2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const double s = width();
        // The marks are drawn in fractions of the width, so they scale with the button: at 36
        // pixels the cross runs from 12.24 to 23.76 on both axes.
        if (m_mark == Mark::Cross) {
            p.drawLine(QPointF(s * 0.34, s * 0.34), QPointF(s * 0.66, s * 0.66));
            p.drawLine(QPointF(s * 0.66, s * 0.34), QPointF(s * 0.34, s * 0.66));
        } else {
            p.drawPolyline(QPolygonF{QPointF(s * 0.3, s * 0.52), QPointF(s * 0.45, s * 0.66),
                                     QPointF(s * 0.72, s * 0.36)});
        }
    }

private:
    Mark m_mark;
};

// One row of the list. Construction only lays out empty labels and buttons; texts, colours and the
// click handler arrive with bind, which can run again for another request on the same card.
class RequestCard : public QWidget {
public:
    explicit RequestCard(QWidget *parent)
        : QWidget(parent)
        , m_avatar(new AvatarWidget(
              {.size = kJoinRequestsPageAvatarSize, .borderRadius = kJoinRequestsPageAvatarSize / 2.0}, this))
        , m_name(new QLabel(this))
        , m_username(new QLabel(this))
        , m_time(new QLabel(this))
        , m_reject(new ReviewButton(Mark::Cross, this))
        , m_approve(new ReviewButton(Mark::Check, this))
    {
        setObjectName(u"joinRequestCard"_s);
        m_name->setObjectName(u"joinRequestName"_s);
        m_username->setObjectName(u"joinRequestUsername"_s);
        m_time->setObjectName(u"joinRequestTime"_s);
        m_reject->setObjectName(u"joinRequestReject"_s);
        m_approve->setObjectName(u"joinRequestApprove"_s);
        for (QLabel *label : {m_name, m_username, m_time}) {
            // Nicknames and usernames are written by users. Left on automatic detection, a QLabel
            // would render a name such as <b>Ann</b> as markup instead of showing it as typed.
            label->setTextFormat(Qt::PlainText);
        }
        auto *row = new QHBoxLayout(this);
        // These margins include the gap around the painted card. paintEvent insets the card by 16
        // and 5, so the content sits 12 pixels inside its sides and 9 inside its top and bottom.
        row->setContentsMargins(28, 14, 28, 14);
        row->setSpacing(12);
        row->addWidget(m_avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(m_name);
        texts->addWidget(m_username);
        texts->addWidget(m_time);
        row->addLayout(texts, 1);
        row->addWidget(m_reject);
        // The layout's spacing of 12 already lies between the two buttons. A spacer of 8 - 12 = -4
        // brings that gap down to 8 while the other gaps stay at 12.
        row->addSpacing(8 - row->spacing());
        row->addWidget(m_approve);
        // The handler is looked up at click time, so these connections are made once and still
        // reach whichever request was bound last. It is empty until the first bind, and calling an
        // empty std::function throws.
        QObject::connect(m_reject, &QAbstractButton::clicked, this, [this] { m_onReview(false); });
        QObject::connect(m_approve, &QAbstractButton::clicked, this, [this] { m_onReview(true); });
    }

    // Sets every value that depends on the request or the theme, so nothing from an earlier
    // binding stays visible on a reused card.
    void bind(const wire::JoinRequest &request, std::function<void(bool)> onReview)
    {
        const AppTheme &theme = AppTheme::current();
        m_onReview = std::move(onReview);
        m_avatar->setConfig({.name = request.nickname,
                             .avatar = request.avatar.value_or(QString()),
                             .id = request.userId,
                             .size = kJoinRequestsPageAvatarSize,
                             .borderRadius = kJoinRequestsPageAvatarSize / 2.0});
        QFont name = font();
        name.setPixelSize(kJoinRequestsPageNamePx);
        name.setWeight(QFont::Bold);
        m_name->setFont(name);
        m_name->setText(request.nickname);
        m_name->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
        // A missing username and an empty one are treated alike. The hidden label takes no room in
        // the layout, so the time moves up under the name instead of leaving a lone "@" or a blank
        // line.
        const bool hasUsername = request.username && !request.username->isEmpty();
        m_username->setVisible(hasUsername);
        QFont username = font();
        username.setPixelSize(kJoinRequestsPageUsernamePx);
        m_username->setFont(username);
        m_username->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().brand().name()));
        m_username->setText(hasUsername ? u"@"_s + *request.username : QString());
        QFont time = font();
        time.setPixelSize(kJoinRequestsPageTimePx);
        m_time->setFont(time);
        m_time->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
        // The text is worked out against the clock at binding time and does not advance by itself;
        // it changes when the card is bound again.
        m_time->setText(joinRequestTimeText(request.createdAt, clock().now()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        // With 5 pixels left free above and below, two neighbouring cards stand 10 pixels apart
        // without any spacing from the list.
        card.addRoundedRect(QRectF(rect()).adjusted(16, 5, -16, -5), 12, 12);
        p.fillPath(card, AppTheme::current().card.background);
    }

private:
    AvatarWidget *m_avatar;
    QLabel *m_name;
    QLabel *m_username;
    QLabel *m_time;
    ReviewButton *m_reject;
    ReviewButton *m_approve;
    std::function<void(bool)> m_onReview;
};

// Connects the list to the page: rows are read straight from the page's requests, and a card's
// verdict goes back to the page as a coroutine.
class RequestCards : public LazyListDelegate {
public:
    explicit RequestCards(JoinRequestsPage *page)
        : m_page(page)
    {
    }
    QWidget *createRow(int, QWidget *parent) override { return new RequestCard(parent); }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        // An index outside the held requests leaves the row as it is, since at() must not be
        // called out of range.
        if (index.row() < 0 || index.row() >= m_page->requests().size()) {
            return;
        }
        // The request is copied, and the handler keeps that copy. A later load replaces the page's
        // list, so a reference or a row number could then point at nothing or at another person's
        // request.
        const wire::JoinRequest request = m_page->requests().at(index.row());
        QPointer<JoinRequestsPage> page(m_page);
        // The cast holds because createRow makes nothing but RequestCard. The guarded pointer
        // turns a click into a no-op once the page is gone.
        static_cast<RequestCard *>(row)->bind(request, [page, request](bool approve) {
            if (page) {
                spawn(u"Profiles", page->reviewRequest(request, approve));
            }
        });
    }
    int estimatedHeight(const QModelIndex &, int) const override { return kCardHeight; }

private:
    JoinRequestsPage *m_page;
};

// Draws a ring with a tick or an exclamation mark inside, on a transparent square. The pen grows
// with the icon: 3 pixels wide at side 48, 4 at side 64.
QPixmap statusIcon(int side, bool check, const QColor &color)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, side / 16.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const double s = side;
    p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
    if (check) {
        p.drawPolyline(
            QPolygonF{QPointF(s * 0.32, s * 0.52), QPointF(s * 0.45, s * 0.65), QPointF(s * 0.7, s * 0.38)});
    } else {
        p.drawLine(QPointF(s * 0.5, s * 0.3), QPointF(s * 0.5, s * 0.56));
        // The round cap turns this single point into a dot as wide as the pen, which completes the
        // exclamation mark.
        p.drawPoint(QPointF(s * 0.5, s * 0.7));
    }
    return pixmap;
}

} // namespace

// The model is given the address of m_requests, so that list has to be changed in place and
// followed by a reload of the model. Titles and other translated texts start empty and are set in
// applyTheme.
JoinRequestsPage::JoinRequestsPage(QString chatId, ChatType type, QWidget *parent)
    : QWidget(parent)
    , m_chatId(std::move(chatId))
    , m_type(type)
    , m_bar(new PageTopBar(u"joinRequestsBack"_s, QString(), this))
    , m_stack(new QStackedWidget(this))
    , m_spinner(new ProgressSpinner(32))
    , m_errorIcon(new QLabel)
    , m_errorText(new QLabel)
    , m_retry(new QPushButton)
    , m_emptyIcon(new QLabel)
    , m_emptyText(new QLabel)
    , m_list(new LazyListView)
    , m_refresh(nullptr)
    , m_model(new HeldListModel<wire::JoinRequest>(&m_requests, this))
{
    setObjectName(u"joinRequestsPage"_s);
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar->title()->setObjectName(u"joinRequestsTitle"_s);
    column->addWidget(m_bar);

    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The order of the addWidget calls on the stack matters: rebuild selects spinner, error and
    // empty by the indexes 0, 1 and 2.
    m_stack->addWidget(spinnerPage);

    auto *errorPage = new QWidget;
    auto *errorLayout = new QVBoxLayout(errorPage);
    errorLayout->addStretch();
    m_errorIcon->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(m_errorIcon);
    m_errorText->setObjectName(u"joinRequestsError"_s);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    // The error text can be a message from the server, so it is shown literally, not as markup.
    m_errorText->setTextFormat(Qt::PlainText);
    errorLayout->addWidget(m_errorText);
    m_retry->setObjectName(u"joinRequestsRetry"_s);
    m_retry->setFlat(true);
    m_retry->setCursor(Qt::PointingHandCursor);
    connect(m_retry, &QPushButton::clicked, this, [this] { spawn(u"Profiles", loadRequests()); });
    errorLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch();
    m_stack->addWidget(errorPage);

    auto *emptyPage = new QWidget;
    auto *emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->addStretch();
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyIcon);
    m_emptyText->setObjectName(u"joinRequestsEmpty"_s);
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyText);
    emptyLayout->addStretch();
    m_stack->addWidget(emptyPage);

    m_list->setObjectName(u"joinRequestsList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setDelegate(std::make_unique<RequestCards>(this));
    m_list->setModel(m_model);
    m_refresh = new PullToRefresh(m_list);
    m_refresh->setObjectName(u"joinRequestsRefresh"_s);
    const QPointer<JoinRequestsPage> self(this);
    // A lambda's captures live in the closure, not in the coroutine's frame, so self is read only
    // before the wait. The awaited task gives the refresher a point at which the load has ended.
    m_refresh->setOnRefresh([self]() -> QCoro::Task<> {
        if (self) {
            QCoro::Task<> loading = self->loadRequests();
            co_await loading;
        }
    });
    m_stack->addWidget(m_refresh);
    column->addWidget(m_stack, 1);

    followThemeAndLanguage(this, [this] { applyTheme(); });
    rebuild();
    // Comes last because a QCoro task runs at once up to its first wait: the start of
    // loadRequests, including its rebuild, executes inside this constructor and needs the finished
    // stack.
    spawn(u"Profiles", loadRequests());
}

JoinRequestsPage::~JoinRequestsPage() = default;

QString JoinRequestsPage::title() const
{
    return nimbrel::tr(isChannel() ? u"gc_subscribe_requests"_s : u"gc_join_requests"_s);
}

// The order of the tests sets the priority. Loading hides everything else, and an error hides
// requests still held from before: with three held and a failed reload the answer is Error, not
// List. Since m_loading starts true, a new page begins with the spinner.
JoinRequestsPage::Body JoinRequestsPage::body() const
{
    if (m_loading) {
        return Body::Spinner;
    }
    if (m_error) {
        return Body::Error;
    }
    return m_requests.isEmpty() ? Body::Empty : Body::List;
}

void JoinRequestsPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(palette);
    // Lets the page's own background, set through the palette above, show between the cards.
    m_list->viewport()->setAutoFillBackground(false);
    m_bar->setTitle(title());
    m_spinner->setColor(theme.brand());
    const QString grey = u"color: %1;"_s.arg(theme.secondaryText.name());
    m_errorText->setStyleSheet(grey);
    m_emptyText->setStyleSheet(grey);
    m_errorIcon->setPixmap(statusIcon(kErrorIconPx, false, theme.secondaryText));
    m_emptyIcon->setPixmap(statusIcon(kJoinRequestsPageEmptyIconPx, true, theme.secondaryText));
    m_retry->setText(nimbrel::tr(u"retry"_s));
    m_retry->setStyleSheet(u"QPushButton { color: %1; border: none; padding: 6px 12px; }"_s.arg(
        AppTheme::current().brand().name()));
    m_emptyText->setText(nimbrel::tr(u"gc_no_pending_requests"_s));
    // Cards take their colours and time text in bind, so the model is reloaded to carry a new
    // theme or language to them.
    m_model->reload();
}

void JoinRequestsPage::rebuild()
{
    switch (body()) {
    case Body::Spinner:
        m_stack->setCurrentIndex(0);
        break;
    case Body::Error:
        // The dereference is valid because body() answers Error only while m_error holds a value.
        m_errorText->setText(*m_error);
        m_stack->setCurrentIndex(1);
        break;
    case Body::Empty:
        m_stack->setCurrentIndex(2);
        break;
    case Body::List:
        m_stack->setCurrentWidget(m_refresh);
        break;
    }
}

// Serves the first load, the retry button, the pull to refresh and the reload after a review. The
// old requests stay in m_requests during the wait and after a failure; only a successful reply
// with data replaces them.
QCoro::Task<> JoinRequestsPage::loadRequests()
{
    const QPointer<JoinRequestsPage> self(this);
    m_loading = true;
    // Clearing the old error here matters for the success branch below, which does not touch it: a
    // leftover value would keep the error body in front of freshly loaded requests.
    m_error.reset();
    rebuild();
    auto request = providerContainer().read(chatServiceProvider).getJoinRequests(m_chatId);
    const auto reply = co_await request;
    // The page may have been closed during the wait. From here on members are used, so the
    // coroutine has to end if the page is gone.
    if (!self) {
        co_return;
    }
    m_loading = false;
    if (reply.code == kFailedOnThisSide) {
        m_error = nimbrel::tr(u"gc_load_failed"_s);
    } else if (!reply.isSuccess() || !reply.data) {
        // A successful reply without data also lands here. Without a message the error becomes an
        // empty string, which still counts as an error, so the body with the retry button appears.
        m_error = reply.message.value_or(QString());
    } else {
        m_requests = *reply.data;
        m_model->reload();
    }
    rebuild();
}

// The request is taken by value, so the coroutine's frame owns it however long the server takes
// and whatever happens to the card that was clicked.
QCoro::Task<> JoinRequestsPage::reviewRequest(wire::JoinRequest request, bool approve)
{
    const QPointer<JoinRequestsPage> self(this);
    auto reviewing =
        providerContainer().read(chatServiceProvider).reviewJoinRequest(m_chatId, request.id, approve);
    const auto reply = co_await reviewing;
    if (!self) {
        co_return;
    }
    if (!reply.isSuccess()) {
        // A refused or failed review leaves the list and its cards as they were, so the same
        // request can be reviewed again.
        SnackBarHost::show(this, SnackBarOptions(reply.message.value_or(QString())));
        co_return;
    }
    SnackBarHost::show(
        this, SnackBarOptions(nimbrel::tr(approve ? u"gc_request_approved"_s : u"gc_request_rejected"_s)));
    // The result is announced before this load, so the user need not wait for it. The load has its
    // own check for a closed page, and nothing here touches the page afterwards.
    QCoro::Task<> loading = loadRequests();
    co_await loading;
}

} // namespace nimbrel
