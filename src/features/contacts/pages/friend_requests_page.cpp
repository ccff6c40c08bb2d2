/*
 * Draws the friend requests screen and carries out what the user does on it. Provider state comes
 * in through onStateChanged, which picks one of three bodies and hands the list to the model; the
 * delegate then binds a RequestRow to each item the list shows. Clicks travel the other way, from
 * the row through callbacks to handleRequest or openProfile on the page. The page and the delegate
 * share the set of request ids being handled: the page changes it and refreshes the model, and
 * binding turns it into buttons or a spinner. Any step after a co_await must first check that the
 * page still exists.
 */
#include "features/contacts/pages/friend_requests_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/text_lines.h"
#include "features/contacts/widgets/contacts_colors.h"
#include "shared/navigation/app_navigation.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/circle_icon_button.h"
#include "shared/widgets/colored_name_widget.h"
#include "shared/widgets/page_gradient_background.h"
#include "shared/widgets/qq_refresh_control.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kFriendRequestsPageLogArea = u"Friend";
constexpr int kFriendRequestsPageTitleBarHeight = 56;
constexpr int kFriendRequestsPageTitleSize = 17;
constexpr int kLeadingButton = 34;
constexpr int kLeadingIcon = 18;
// Also the base of other margins: halved to 8 px at the ends of the title bar, doubled to 64 px in
// total, 32 on each side, around the empty view.
constexpr int kFriendRequestsPageSidePadding = 16;
constexpr int kFriendRequestsPageLoadingSpinner = 28;
constexpr int kEmptyTop = 96;
constexpr int kFriendRequestsPageEmptyIcon = 100;
constexpr double kEmptyIconDarkOpacity = 0.35;
constexpr int kFriendRequestsPageEmptyTextSize = 14;
constexpr int kFriendRequestsPageRowPadding = 12;
// With the row padding this sets the smallest row: 46 + 2 * 12 = 70 px, which is also the height
// the delegate estimates before a row is bound.
constexpr int kFriendRequestsPageAvatar = 46;
constexpr int kFriendRequestsPageTextGap = 12;
constexpr int kFriendRequestsPageNameSize = 16;
constexpr int kFriendRequestsPageMessageSize = 13;
constexpr int kFriendRequestsPageMessageLines = 2;
constexpr int kFriendRequestsPageLineGap = 3;
constexpr int kFriendRequestsPageStatusSize = 13;
constexpr int kFriendRequestsPageTrailingGap = 12;
constexpr int kFriendRequestsPageButtonHeight = 30;
constexpr int kFriendRequestsPageButtonPadding = 14;
constexpr int kFriendRequestsPageButtonGap = 8;
constexpr int kButtonTextSize = 14;
constexpr int kHandlingSpinner = 20;
constexpr double kHandlingStroke = 2;
constexpr double kFriendRequestsPageHairline = 0.5;
constexpr double kFriendRequestsPagePressedOpacity = 0.6;
constexpr double kFaintWhite = 0.12;

// The message line of a row: the user's own words carry the "me" prefix.
QString messageLine(const FriendRequestItem &item)
{
    // Returning early keeps the prefix from standing alone when an outgoing request has no
    // message.
    if (item.message.isEmpty()) {
        return {};
    }
    return item.outgoing ? nimbrel::tr(u"ct_me_prefix"_s) + item.message : item.message;
}

// The status text at the end of a row; empty when the row shows buttons instead.
QString statusKey(const FriendRequestItem &item)
{
    switch (item.status) {
    case FriendRequestItem::Pending:
        // An incoming pending request gets no key because its row ends in buttons or, while it is
        // being handled, a spinner.
        return item.outgoing ? u"ct_request_pending"_s : QString();
    case FriendRequestItem::Accepted:
        return u"ct_accepted"_s;
    // Every status other than pending and accepted reads as rejected, so a status added to the
    // enum later would show that text until it gets its own case.
    default:
        return u"ct_rejected"_s;
    }
}

// The small pill buttons of a pending request: "accept" filled with the brand colour, "reject" in
// a light grey (a faint white on the dark theme).
class SmallButton : public QAbstractButton {
public:
    SmallButton(bool primary, QWidget *parent)
        : QAbstractButton(parent)
        , m_primary(primary)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kFriendRequestsPageButtonHeight);
    }

    QSize sizeHint() const override
    {
        // Must stay the same font as in paintEvent, or the label no longer fits the measured
        // width. A text 40 px wide gives a button of 40 + 2 * 14 = 68 px.
        const QFont font = pixelFont(kButtonTextSize, QFont::Medium, 0, this->font());
        return {QFontMetrics(font).horizontalAdvance(text()) + 2 * kFriendRequestsPageButtonPadding,
                kFriendRequestsPageButtonHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown()) {
            p.setOpacity(kFriendRequestsPagePressedOpacity);
        }
        // The light grey is the starting value; the primary button replaces it on both themes, the
        // other one only on the dark theme.
        QColor fill = theme.inputFill;
        if (m_primary) {
            fill = theme.brand();
        } else if (theme.isDark()) {
            fill = QColor(Qt::white);
            fill.setAlphaF(float(kFaintWhite));
        }
        QPainterPath pill;
        // A radius of half the height, 15 px for the fixed 30, turns the short sides into half
        // circles.
        pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(pill, fill);
        p.setFont(pixelFont(kButtonTextSize, QFont::Medium, 0, font()));
        p.setPen(m_primary ? QColor(Qt::white) : theme.textColor);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_primary;
};

} // namespace

// The requests, one row each.
class FriendRequestModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: only the invalid root index has rows, as Qt expects of list models.
        return parent.isValid() ? 0 : int(m_items.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        // Only the nickname goes out through a role. The rows need the whole request and read it
        // from items() instead.
        return m_items[index.row()].nickname;
    }
    const QList<FriendRequestItem> &items() const { return m_items; }

    void setItems(const QList<FriendRequestItem> &items)
    {
        // When the ids and their order are unchanged, only the contents can differ, so the rows
        // are bound again without a model reset, which would invalidate the indexes views hold.
        // The sizes are compared first because sameIds indexes both lists with the same i.
        if (items.size() == m_items.size() && sameIds(items)) {
            m_items = items;
            refreshAll();
            return;
        }
        beginResetModel();
        m_items = items;
        endResetModel();
    }
    // Binds every row again (the set of requests on their way changed).
    void refreshAll()
    {
        // An empty model has no first or last index to report, so nothing is emitted.
        if (!m_items.isEmpty()) {
            Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
        }
    }

private:
    bool sameIds(const QList<FriendRequestItem> &items) const
    {
        // Compares position by position, so the same requests in another order count as different
        // and lead to a reset. Expects both lists to have the same length.
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].id != m_items[i].id) {
                return false;
            }
        }
        return true;
    }

    QList<FriendRequestItem> m_items;
};

namespace {

// One request: avatar, name, message and what can be done with it.
class RequestRow : public QWidget {
public:
    // Both callbacks are set once when the row is created. They receive the item bound at the time
    // of the click, so binding the row to another request needs no new connections.
    std::function<void(const FriendRequestItem &, bool accept)> onHandle;
    std::function<void(const FriendRequestItem &)> onOpen;

    explicit RequestRow(QWidget *parent)
        : QWidget(parent)
        , m_avatar(new AvatarWidget({.size = kFriendRequestsPageAvatar}, this))
        , m_name(new ColoredNameWidget({}, std::nullopt, kFriendRequestsPageNameSize, QFont::Medium,
                                       std::nullopt, this))
        , m_reject(new SmallButton(false, this))
        , m_accept(new SmallButton(true, this))
        , m_spinner(new ProgressSpinner(kHandlingSpinner, this))
    {
        setCursor(Qt::PointingHandCursor);
        // The avatar and the name let clicks through to the row, so a click on them opens the
        // profile just like one on the free area.
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_name->setMaxLines(1);
        m_spinner->setLineWidth(kHandlingStroke);
        m_spinner->setObjectName(u"friendRequestSpinner"_s);
        QObject::connect(m_reject, &QAbstractButton::clicked, this, [this] {
            if (onHandle) {
                onHandle(m_item, false);
            }
        });
        QObject::connect(m_accept, &QAbstractButton::clicked, this, [this] {
            if (onHandle) {
                onHandle(m_item, true);
            }
        });
    }

    QSize sizeHint() const override { return {0, rowHeight()}; }

    // Fills the row for one request. The texts and the visibility of the buttons and the spinner
    // are set before place() and rowHeight(), because the space left for the message depends on
    // what stands at the right end. The last flag drops the divider under the bottom row.
    void bind(const FriendRequestItem &item, bool handling, bool last)
    {
        m_item = item;
        m_last = last;
        setObjectName(u"friendRequestRow_"_s + QString::number(item.id));
        m_reject->setObjectName(u"friendRequestReject_"_s + QString::number(item.id));
        m_accept->setObjectName(u"friendRequestAccept_"_s + QString::number(item.id));
        // The numeric id is preferred for the avatar; the user id stands in when the request
        // carries none.
        m_avatar->setConfig({.name = item.nickname,
                             .avatar = item.avatar.value_or(QString()),
                             .id = item.userNumId.value_or(item.userId),
                             .nicknameColor = item.nicknameColor.value_or(QString()),
                             .size = kFriendRequestsPageAvatar});
        m_name->setName(item.nickname, item.nicknameColor);
        m_message = messageLine(item);
        // Exactly one kind of trailing content results. Incoming and pending gives the buttons, or
        // the spinner once the id is in the handling set; an outgoing or settled request gives the
        // status text, even if its id is still in that set.
        const bool pendingIncoming = !item.outgoing && item.isPending();
        m_buttons = pendingIncoming && !handling;
        m_reject->setText(nimbrel::tr(u"ct_reject"_s));
        m_accept->setText(nimbrel::tr(u"ct_accept"_s));
        m_reject->setVisible(m_buttons);
        m_accept->setVisible(m_buttons);
        m_spinner->setVisible(pendingIncoming && handling);
        const QString key = statusKey(item);
        m_status = key.isEmpty() ? QString() : nimbrel::tr(key);
        // The message and the status are painted rather than held by labels, so dynamic properties
        // make them readable from outside the row.
        setProperty("messageText", m_message);
        setProperty("statusText", m_status);
        setProperty("trailing", m_buttons ? u"buttons"_s : pendingIncoming ? u"spinner"_s : u"status"_s);
        place();
        // The height follows the wrapped message, so it is computed again for each bound item; a
        // row taken over from a longer message would otherwise keep its old height.
        setFixedHeight(rowHeight());
        updateGeometry();
        update();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    // QWidget ignores presses by default and passes them to the parent. Accepting the press makes
    // this row the receiver of the matching release.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The click counts on release inside the row, so pressing and then dragging out of it
        // cancels.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen) {
            onOpen(m_item);
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int x = textX();
        const int right = textRight();
        const QFont messageFont = pixelFont(kFriendRequestsPageMessageSize, QFont::Normal, 0, font());
        const int lineHeight = QFontMetrics(messageFont).height();
        // Starts below the name, using the same parts that textHeight() adds up. A change to the
        // spacing has to be made in both places.
        int y = textTop() + nameHeight() + kFriendRequestsPageLineGap;
        p.setFont(messageFont);
        p.setPen(theme.secondaryText);
        for (const QString &line : messageLines()) {
            p.drawText(QRect(x, y, right - x, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight;
        }
        if (!m_status.isEmpty()) {
            p.setFont(pixelFont(kFriendRequestsPageStatusSize, QFont::Normal, 0, font()));
            // Orange marks only the user's own request that is still waiting for an answer;
            // accepted and rejected use the secondary colour.
            const bool waiting = m_item.outgoing && m_item.isPending();
            p.setPen(waiting ? QColor(contacts_colors::kPendingOrange) : theme.secondaryText);
            // The rectangle begins one gap after the text and ends at the side padding, so it is
            // as wide as trailingWidth() measured for the status.
            p.drawText(
                QRect(right + kFriendRequestsPageTrailingGap, 0,
                      width() - kFriendRequestsPageSidePadding - right - kFriendRequestsPageTrailingGap,
                      height()),
                Qt::AlignRight | Qt::AlignVCenter, m_status);
        }
        if (!m_last) {
            QPen pen(theme.divider);
            pen.setWidthF(kFriendRequestsPageHairline);
            p.setPen(pen);
            // The line starts under the text, not under the avatar, and runs to the right edge of
            // the row.
            p.drawLine(QPointF(x, height() - kFriendRequestsPageHairline),
                       QPointF(width(), height() - kFriendRequestsPageHairline));
        }
    }

private:
    int textX() const
    {
        return kFriendRequestsPageSidePadding + kFriendRequestsPageAvatar + kFriendRequestsPageTextGap;
    }
    // Width of whatever stands at the right end: both buttons with their gap, the spinner, or the
    // status text. It relies on bind() having set the flags and the text for the current item.
    int trailingWidth() const
    {
        if (m_buttons) {
            return m_reject->sizeHint().width() + kFriendRequestsPageButtonGap + m_accept->sizeHint().width();
        }
        // isVisibleTo asks whether the spinner would show if the row did. isVisible() would be
        // false while the row itself is still hidden, and the row would then be measured as if it
        // had no spinner.
        if (m_spinner->isVisibleTo(this)) {
            return kHandlingSpinner;
        }
        return QFontMetrics(pixelFont(kFriendRequestsPageStatusSize, QFont::Normal, 0, font()))
            .horizontalAdvance(m_status);
    }
    // Right end of the name and message. In a row 360 px wide with the spinner this is 360 - 16 -
    // 20 - 12 = 312; with textX() at 74, the text has 238 px.
    int textRight() const
    {
        return width() - kFriendRequestsPageSidePadding - trailingWidth() - kFriendRequestsPageTrailingGap;
    }
    int nameHeight() const
    {
        return QFontMetrics(pixelFont(kFriendRequestsPageNameSize, QFont::Medium, 0, font())).height();
    }
    QStringList messageLines() const
    {
        return wrapTextLines(m_message, pixelFont(kFriendRequestsPageMessageSize, QFont::Normal, 0, font()),
                             textRight() - textX(), kFriendRequestsPageMessageLines);
    }
    int textHeight() const
    {
        const QStringList lines = messageLines();
        const int lineHeight =
            QFontMetrics(pixelFont(kFriendRequestsPageMessageSize, QFont::Normal, 0, font())).height();
        // Without message lines the gap goes too, so a lone name is centred against the avatar.
        return nameHeight() +
               (lines.isEmpty() ? 0 : kFriendRequestsPageLineGap + int(lines.size()) * lineHeight);
    }
    int rowHeight() const
    {
        // The taller of the avatar and the text block decides. With a name 20 px high and two
        // message lines of 16 px, the text takes 20 + 3 + 32 = 55, so the row is 55 + 24 = 79 and
        // the text starts at 12.
        return std::max(kFriendRequestsPageAvatar, textHeight()) + 2 * kFriendRequestsPageRowPadding;
    }
    int textTop() const { return (rowHeight() - textHeight()) / 2; }

    // Positions the children from the current width and content; called after each bind and on
    // resize. The buttons and the spinner get their places even while hidden, since bind() alone
    // decides which of them show.
    void place()
    {
        const int height = rowHeight();
        m_avatar->setGeometry(kFriendRequestsPageSidePadding, (height - kFriendRequestsPageAvatar) / 2,
                              kFriendRequestsPageAvatar, kFriendRequestsPageAvatar);
        // In a very narrow row the trailing content can reach past the start of the text, which
        // would make the width negative; it stops at zero.
        m_name->setGeometry(textX(), textTop(), std::max(0, textRight() - textX()), nameHeight());
        int right = width() - kFriendRequestsPageSidePadding;
        const int acceptWidth = m_accept->sizeHint().width();
        m_accept->setGeometry(right - acceptWidth, (height - kFriendRequestsPageButtonHeight) / 2,
                              acceptWidth, kFriendRequestsPageButtonHeight);
        // Accept sits at the right edge with reject to its left, the same sum as in
        // trailingWidth(), so the text ends 12 px before the reject button.
        right -= acceptWidth + kFriendRequestsPageButtonGap;
        const int rejectWidth = m_reject->sizeHint().width();
        m_reject->setGeometry(right - rejectWidth, (height - kFriendRequestsPageButtonHeight) / 2,
                              rejectWidth, kFriendRequestsPageButtonHeight);
        m_spinner->setGeometry(width() - kFriendRequestsPageSidePadding - kHandlingSpinner,
                               (height - kHandlingSpinner) / 2, kHandlingSpinner, kHandlingSpinner);
    }

    FriendRequestItem m_item;
    QString m_message;
    QString m_status;
    bool m_buttons = false;
    bool m_last = false;
    AvatarWidget *m_avatar;
    ColoredNameWidget *m_name;
    SmallButton *m_reject;
    SmallButton *m_accept;
    ProgressSpinner *m_spinner;
};

// Connects the list to the rows. It holds the model and the handling set by pointer, so both must
// stay valid while rows are being bound, and a change to the set shows only after the rows are
// bound again.
class RequestDelegate : public LazyListDelegate {
public:
    RequestDelegate(FriendRequestModel *model, const QSet<qint64> *handling,
                    std::function<void(const FriendRequestItem &, bool)> onHandle,
                    std::function<void(const FriendRequestItem &)> onOpen)
        : m_model(model)
        , m_handling(handling)
        , m_onHandle(std::move(onHandle))
        , m_onOpen(std::move(onOpen))
    {
    }
    QWidget *createRow(int, QWidget *parent) override
    {
        auto *row = new RequestRow(parent);
        row->onHandle = m_onHandle;
        row->onOpen = m_onOpen;
        return row;
    }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        const QList<FriendRequestItem> &items = m_model->items();
        const FriendRequestItem &item = items[index.row()];
        // The cast holds because createRow() makes nothing but RequestRow.
        static_cast<RequestRow *>(row)->bind(item, m_handling->contains(item.id),
                                             index.row() == items.size() - 1);
    }
    int estimatedHeight(const QModelIndex &, int) const override
    {
        return kFriendRequestsPageAvatar + 2 * kFriendRequestsPageRowPadding;
    }

private:
    FriendRequestModel *m_model;
    const QSet<qint64> *m_handling;
    std::function<void(const FriendRequestItem &, bool)> m_onHandle;
    std::function<void(const FriendRequestItem &)> m_onOpen;
};

} // namespace

FriendRequestsPage::FriendRequestsPage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(u"friendRequestsPage"_s);
    const bool embedded = presentation == Presentation::Embedded;
    const bool dark = AppTheme::current().isDark();
    // Only the standalone page has gradient layers. Embedded, both pointers stay null and
    // applyTheme() fills the page and the title bar through their palettes.
    if (!embedded) {
        m_background = PageGradientBackground::layer(this, dark);
    }

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(u"friendRequestsTitleBar"_s);
    m_titleBar->setFixedHeight(kFriendRequestsPageTitleBarHeight);
    if (!embedded) {
        m_titleBackground = PageGradientBackground::appBarSlice(m_titleBar, dark);
    } else {
        m_titleBar->setAutoFillBackground(true);
    }
    m_leading =
        new CircleIconButton(embedded ? Glyph::Close : Glyph::Back, kLeadingButton, kLeadingIcon, m_titleBar);
    m_leading->setObjectName(embedded ? u"friendRequestsCloseButton"_s : u"friendRequestsBackButton"_s);
    m_title = new QLabel(m_titleBar);
    m_title->setObjectName(u"friendRequestsTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    auto *bar = new QHBoxLayout(m_titleBar);
    bar->setContentsMargins(kFriendRequestsPageSidePadding / 2, 0, kFriendRequestsPageSidePadding / 2, 0);
    bar->addWidget(m_leading);
    bar->addWidget(m_title, 1);
    // An empty space as wide as the leading button balances it, so the title is centred on the bar
    // and not on what the button leaves over.
    bar->addSpacing(kLeadingButton);
    connect(m_leading, &QAbstractButton::clicked, this, &FriendRequestsPage::goBackOrClose);

    m_loadingView = new QWidget;
    m_loadingView->setObjectName(u"friendRequestsLoading"_s);
    auto *loading = new QVBoxLayout(m_loadingView);
    loading->addStretch();
    loading->addWidget(new ProgressSpinner(kFriendRequestsPageLoadingSpinner, m_loadingView), 0,
                       Qt::AlignHCenter);
    loading->addStretch();

    m_emptyView = new QWidget;
    m_emptyView->setObjectName(u"friendRequestsEmpty"_s);
    // Created without a colour; applyTheme() sets the one that fits the theme.
    m_emptyIcon = new AppIcon(u"assets/icons/contacts/empty_box.svg"_s, kFriendRequestsPageEmptyIcon,
                              QColor(), m_emptyView);
    m_emptyText = new QLabel(m_emptyView);
    m_emptyText->setObjectName(u"friendRequestsEmptyText"_s);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    auto *empty = new QVBoxLayout(m_emptyView);
    empty->setContentsMargins(kFriendRequestsPageSidePadding * 2, kEmptyTop,
                              kFriendRequestsPageSidePadding * 2, 0);
    empty->setSpacing(kFriendRequestsPageSidePadding);
    empty->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    empty->addWidget(m_emptyText);
    empty->addStretch();

    m_listView = new QWidget;
    m_listView->setObjectName(u"friendRequestsListView"_s);
    m_model = new FriendRequestModel(this);
    m_list = new LazyListView;
    m_list->setObjectName(u"friendRequestList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An unfilled viewport lets the background of the page show through between and below the
    // rows.
    m_list->viewport()->setAutoFillBackground(false);
    // The delegate gets the address of the page's own set, so handleRequest() has only to change
    // it and refresh the model for the rows to follow.
    m_list->setDelegate(std::make_unique<RequestDelegate>(
        m_model, &m_handling,
        [this](const FriendRequestItem &item, bool accept) {
            spawn(kFriendRequestsPageLogArea, handleRequest(item, accept));
        },
        [this](const FriendRequestItem &item) { openProfile(item); }));
    m_list->setModel(m_model);
    // The callback captures nothing from the page, so a refresh still loading when the page closes
    // does not reach into a deleted object.
    m_refresh = new QQRefreshControl(m_list, []() -> QCoro::Task<> {
        NIMBREL_CHECK(hasProviderContainer(), co_return );
        QCoro::Task<> loading = providerContainer().read(friendRequestProvider).load();
        co_await loading;
    });
    m_refresh->setObjectName(u"friendRequestsRefresh"_s);
    auto *listLayout = new QVBoxLayout(m_listView);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(m_refresh);

    // The three bodies were created without a parent; adding them hands them to the stack. The
    // first one added is the current one, so the spinner shows until onStateChanged() picks
    // another.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_loadingView);
    m_stack->addWidget(m_emptyView);
    m_stack->addWidget(m_listView);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_titleBar);
    column->addWidget(m_stack, 1);

    // The callback touches the labels, the icon, the model and the list, so it is registered only
    // once they all exist.
    followThemeAndLanguage(this, [this] {
        retranslate();
        applyTheme();
    });
    NIMBREL_CHECK(hasProviderContainer(), return );
    m_requests = providerContainer().watch(friendRequestProvider, [this] { onStateChanged(); });
    // Queued, so the load starts from the event loop after the constructor has returned. With the
    // page as context object, the call is dropped if the page is deleted before then.
    QMetaObject::invokeMethod(
        this, [this] { spawn(kFriendRequestsPageLogArea, loadThenMarkRead()); }, Qt::QueuedConnection);
    // Shows what the provider holds already, for instance a list loaded earlier, without waiting
    // for the next change.
    onStateChanged();
}

FriendRequestsPage::~FriendRequestsPage() = default;

QCoro::Task<> FriendRequestsPage::loadThenMarkRead()
{
    // The page may be deleted while the load is awaited, so after that point this pointer is
    // tested and no member is used.
    const QPointer<FriendRequestsPage> self(this);
    QCoro::Task<> loading = providerContainer().read(friendRequestProvider).load();
    co_await loading;
    // Requests the user never had on screen stay unread.
    if (self) {
        spawn(kFriendRequestsPageLogArea, providerContainer().read(friendRequestProvider).markRead());
    }
}

void FriendRequestsPage::onStateChanged()
{
    const FriendRequestState none;
    const FriendRequestState &state = m_requests ? m_requests->state() : none;
    // The spinner is for the first load only. A later reload, such as pulling to refresh, has
    // loaded set and leaves the present list on screen.
    if (state.loading && !state.loaded) {
        m_body = Body::Loading;
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    // Set before the empty check, so the model is emptied too when the last request disappears.
    m_model->setItems(state.list);
    if (state.list.isEmpty()) {
        m_body = Body::Empty;
        m_stack->setCurrentWidget(m_emptyView);
        return;
    }
    m_body = Body::List;
    m_stack->setCurrentWidget(m_listView);
}

// The item is taken by value: the row passes its own bound item, which can be replaced while the
// answer is awaited, and the copy keeps the id and nickname needed afterwards.
QCoro::Task<> FriendRequestsPage::handleRequest(FriendRequestItem item, bool accept)
{
    // The id stays in the set from here until the answer arrives, which stops a second accept or
    // reject of the same request. Other requests can be handled at the same time.
    if (m_handling.contains(item.id)) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    m_handling.insert(item.id);
    // Binds the rows again, so the buttons of this request give way to the spinner.
    m_model->refreshAll();
    const QPointer<FriendRequestsPage> self(this);
    QCoro::Task<std::optional<QString>> handling =
        providerContainer().read(friendRequestProvider).handle(item.id, accept);
    const std::optional<QString> failure = co_await handling;
    if (!self) {
        co_return;
    }
    // Removed on success and failure alike. After a failure a request that is still pending gets
    // its buttons back and can be tried again.
    m_handling.remove(item.id);
    m_model->refreshAll();
    // No value means success, a value is the message to show, and an empty one falls back to the
    // general text. A rejection that succeeds shows no toast.
    if (failure) {
        AppToast::show(this, failure->isEmpty() ? nimbrel::tr(u"operation_failed"_s) : *failure);
    } else if (accept) {
        AppToast::show(this, nimbrel::tr(u"ct_friend_added"_s, {{u"name"_s, item.nickname}}));
    }
}

void FriendRequestsPage::openProfile(const FriendRequestItem &item)
{
    if (item.userId.isEmpty()) {
        log(kFriendRequestsPageLogArea, u"a request without a user cannot open a profile"_s);
        return;
    }
    // Embedded, the profile is opened by setting the state of the desktop panel; standalone, it
    // goes through the app's navigation.
    if (m_presentation == Presentation::Embedded) {
        providerContainer()
            .read(desktopProfileProvider)
            .set({.type = DesktopPanelType::userProfile,
                  .id = item.userId,
                  .name = item.nickname,
                  .avatar = item.avatar});
        return;
    }
    AppNavigation::openUserProfile(this, item.nickname, item.userId, item.avatar);
}

void FriendRequestsPage::goBackOrClose()
{
    if (m_presentation == Presentation::Embedded) {
        closeDesktopPanel(providerContainer());
        return;
    }
    // Searches upwards for the nearest navigator and stops there even if it has nothing to pop, so
    // an outer navigator is never popped by mistake. Without one, the click does nothing.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            if (navigator->canPop()) {
                navigator->maybePop();
            }
            return;
        }
    }
}

void FriendRequestsPage::retranslate()
{
    m_title->setText(nimbrel::tr(u"ct_new_friends"_s));
    m_emptyText->setText(nimbrel::tr(u"ct_no_friend_requests"_s));
    // The rows translate their texts while being bound, so a change of language reaches them only
    // by binding them again.
    m_model->refreshAll();
}

void FriendRequestsPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    const bool dark = theme.isDark();
    // Both gradient layers are created under the same condition, so testing one covers the other.
    if (m_background) {
        m_background->setDark(dark);
        m_titleBackground->setDark(dark);
    } else {
        setAutoFillBackground(true);
        QPalette page = palette();
        page.setColor(QPalette::Window, theme.scaffoldBackground);
        setPalette(page);
        QPalette bar = m_titleBar->palette();
        // A plain bar: white, or a dark grey on the dark theme.
        bar.setColor(QPalette::Window, theme.colors.background);
        m_titleBar->setPalette(bar);
    }
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(kFriendRequestsPageTitleSize);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    for (QLabel *label : {m_title, m_emptyText}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, label == m_emptyText ? theme.secondaryText : theme.textColor);
        label->setPalette(p);
    }
    QFont emptyFont = m_emptyText->font();
    emptyFont.setPixelSize(kFriendRequestsPageEmptyTextSize);
    m_emptyText->setFont(emptyFont);
    QColor iconColor = theme.secondaryText;
    if (dark) {
        iconColor.setAlphaF(float(kEmptyIconDarkOpacity));
    }
    m_emptyIcon->setColor(iconColor);
    // The rows look up the theme each time they paint their message, status and divider, so a
    // repaint is enough for these and no new binding is needed.
    m_list->viewport()->update();
}

} // namespace nimbrel
