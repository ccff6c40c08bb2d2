/*
 * Shows a modal sheet for picking one person from the contacts and the chat peers. Changes in
 * either provider lead to refresh(), which rebuilds the candidate list, hands it to the model and
 * switches the stacked body between list and empty page. The lazy list gets its row widgets from a
 * delegate that binds them to model positions. A click travels back as a position, which pick()
 * turns into an id and a name for the caller's callback. The model is a member and not a child
 * widget, so the list has to be destroyed before it.
 */
#include "features/contacts/widgets/friend_selector_sheet.h"

#include "core/i18n/app_localizations.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/check.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/modal_route.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/contacts/providers/contact_list_provider.h"
#include "features/contacts/widgets/contacts_colors.h"
#include "features/profiles/widgets/profile_kit.h"
#include "shared/widgets/avatar_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kFriendSelectorSheetHandleTop = 10; // px above the grab handle
constexpr int kFriendSelectorSheetHandleWidth = 40;
constexpr int kFriendSelectorSheetHandleHeight = 4;
// The handle is painted and takes no part in the layout, so this offset has to clear it: it ends
// at 10 + 4 = 14, which leaves 8 px before the header at 22.
constexpr int kFriendSelectorSheetHeaderTop = 22;    // px from the sheet's top to the header
constexpr int kFriendSelectorSheetHeaderHeight = 44; // px
constexpr int kFriendSelectorSheetTitlePx = 17;
constexpr int kFriendSelectorSheetNamePx = 16;
constexpr int kFriendSelectorSheetUsernamePx = 13;
constexpr int kFriendSelectorSheetRowPadding = 16; // px left and right
constexpr int kFriendSelectorSheetAvatarGap = 12;  // px between avatar and texts
constexpr int kFriendSelectorSheetEmptyIconPx = 64;

// One person: avatar, name and "@username"; a click picks it.
class FriendRow : public QWidget {
public:
    explicit FriendRow(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"friendSelectorRow"_s);
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(kFriendSelectorSheetRowPadding, 0, kFriendSelectorSheetRowPadding, 0);
        layout->setSpacing(kFriendSelectorSheetAvatarGap);
        m_avatar = new AvatarWidget({.size = FriendSelectorSheet::kAvatarPx}, this);
        // Lets a click on the picture reach the row itself, which handles the release.
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_name = new QLabel(this);
        m_name->setObjectName(u"friendSelectorName"_s);
        // Names are shown as typed; with automatic format detection a name such as "<b>Ann</b>"
        // would be rendered as markup.
        m_name->setTextFormat(Qt::PlainText);
        m_name->setFont(pixelFont(kFriendSelectorSheetNamePx));
        m_username = new QLabel(this);
        m_username->setObjectName(u"friendSelectorUsername"_s);
        m_username->setTextFormat(Qt::PlainText);
        m_username->setFont(pixelFont(kFriendSelectorSheetUsernamePx));
        // The stretches above and below keep the texts vertically centred, also when the username
        // is hidden and the name stands alone.
        texts->addStretch();
        texts->addWidget(m_name);
        texts->addWidget(m_username);
        texts->addStretch();
        layout->addWidget(m_avatar);
        layout->addLayout(texts, 1);
        setFixedHeight(FriendSelectorSheet::kRowHeight);
    }

    QSize sizeHint() const override { return {QWidget::sizeHint().width(), FriendSelectorSheet::kRowHeight}; }

    // Sets everything a row shows on each call, because a reused widget still carries the previous
    // person's values. The colours are read here too, so a row follows the theme that is current
    // when it is bound.
    void bind(const FriendCandidate &person, int row, FriendSelectorSheet *sheet)
    {
        m_row = row;
        m_sheet = sheet;
        // Half of the 44 px side gives a corner radius of 22, which makes the avatar a circle.
        m_avatar->setConfig({.name = person.name,
                             .avatar = person.avatar.value_or(QString()),
                             .id = person.id,
                             .size = FriendSelectorSheet::kAvatarPx,
                             .borderRadius = FriendSelectorSheet::kAvatarPx / 2.0});
        const AppTheme &theme = AppTheme::current();
        m_name->setText(person.name);
        m_name->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
        // A missing username and an empty one are treated alike; otherwise an empty one would show
        // as a lone "@".
        const bool hasUsername = person.username && !person.username->isEmpty();
        m_username->setVisible(hasUsername);
        m_username->setText(hasUsername ? u"@"_s + *person.username : QString());
        m_username->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that took the press even if the pointer has left it,
        // so the rect test lets a user cancel by dragging off the row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_sheet) {
            m_sheet->pick(m_row);
        }
    }

private:
    AvatarWidget *m_avatar;
    QLabel *m_name;
    QLabel *m_username;
    // Position in the model as of the last bind(); -1 until then, which pick() rejects.
    int m_row = -1;
    QPointer<FriendSelectorSheet> m_sheet;
};

// Connects the list to the sheet's model. The list owns this delegate and the sheet's destructor
// deletes the list, so the plain sheet pointer stays valid for the delegate's whole life.
class FriendRows : public LazyListDelegate {
public:
    explicit FriendRows(FriendSelectorSheet *sheet)
        : m_sheet(sheet)
    {
    }
    QWidget *createRow(int, QWidget *parent) override { return new FriendRow(parent); }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        static_cast<FriendRow *>(row)->bind(m_sheet->model()->candidateAt(index.row()), index.row(), m_sheet);
    }
    // Equals the fixed height set in FriendRow, so the estimate for a row not yet built matches
    // its real height. Change both through kRowHeight.
    int estimatedHeight(const QModelIndex &, int) const override { return FriendSelectorSheet::kRowHeight; }

private:
    FriendSelectorSheet *m_sheet;
};

QIcon closeIcon(const QColor &color)
{
    constexpr int side = 20;
    // The pixmap has 40 x 40 device pixels at ratio 2, so the painter works in 20 x 20 logical
    // units and the cross from 5 to 15 is centred and sharp on high-density screens.
    QPixmap pixmap(QSize(side, side) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(15, 15));
    p.drawLine(QPointF(15, 5), QPointF(5, 15));
    return QIcon(pixmap);
}

} // namespace

// Replaces the whole list as a model reset, with no row-by-row difference, so views drop what they
// knew of the old rows and earlier indexes become invalid.
void FriendCandidatesModel::setCandidates(QList<FriendCandidate> candidates)
{
    beginResetModel();
    m_rows = std::move(candidates);
    endResetModel();
}

int FriendCandidatesModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FriendCandidatesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return m_rows.at(index.row()).name;
    }
    if (role == Qt::UserRole) {
        return m_rows.at(index.row()).id;
    }
    return {};
}

FriendSelectorSheet::FriendSelectorSheet(OnSelect onSelect, QWidget *parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
    , m_model(std::make_unique<FriendCandidatesModel>())
{
    setObjectName(u"friendSelectorSheet"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kFriendSelectorSheetHeaderTop, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(kFriendSelectorSheetHeaderHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(kFriendSelectorSheetRowPadding, 0, kFriendSelectorSheetRowPadding / 2, 0);
    auto *title = new QLabel(nimbrel::tr(u"ch_select_friend"_s), header);
    title->setObjectName(u"friendSelectorTitle"_s);
    title->setFont(pixelFont(kFriendSelectorSheetTitlePx, QFont::DemiBold));
    title->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().textColor.name()));
    m_close = new QToolButton(header);
    m_close->setObjectName(u"friendSelectorClose"_s);
    m_close->setIcon(closeIcon(AppTheme::current().secondaryText));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
    // The static close(QWidget *) hides QWidget::close() here, so the click closes the surrounding
    // route and not just this widget.
    connect(m_close, &QToolButton::clicked, this, [this] { close(this); });
    headerRow->addWidget(title, 1);
    headerRow->addWidget(m_close);
    layout->addWidget(header);
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1;"_s.arg(AppTheme::current().divider.name()));
    layout->addWidget(divider);

    m_body = new QStackedWidget(this);
    m_list = new LazyListView(m_body);
    m_list->setObjectName(u"friendSelectorList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    // List and viewport stay unfilled so that the background drawn in paintEvent() shows through.
    m_list->setAttribute(Qt::WA_TranslucentBackground);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setDelegate(std::make_unique<FriendRows>(this));
    m_list->setModel(m_model.get());
    // The order of adding fixes the page numbers: the list is 0 and the empty page is 1, as
    // refresh() and showsEmpty() expect.
    m_body->addWidget(m_list);

    auto *empty = new QWidget(m_body);
    empty->setObjectName(u"friendSelectorEmpty"_s);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    auto *icon = new QLabel(empty);
    icon->setPixmap(profileIconPixmap(ProfileIcon::Group, kFriendSelectorSheetEmptyIconPx,
                                      AppTheme::current().secondaryText));
    emptyLayout->addWidget(icon, 0, Qt::AlignHCenter);
    m_emptyText = new QLabel(nimbrel::tr(u"ch_no_friends_to_send"_s), empty);
    m_emptyText->setObjectName(u"friendSelectorEmptyText"_s);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().secondaryText.name()));
    emptyLayout->addWidget(m_emptyText);
    emptyLayout->addStretch();
    m_body->addWidget(empty);
    layout->addWidget(m_body, 1);

    NIMBREL_CHECK(hasProviderContainer(), return );
    // Neither subscription fires at once; the single refresh() below does the first fill after
    // both are in place. The callbacks ignore the value they receive, since refresh() needs both
    // sources.
    m_contacts = providerContainer().listen(
        contactListProvider, [this](const QList<ContactItem> &) { refresh(); }, FireImmediately::No);
    m_chats = providerContainer().listen(
        chatListProvider, [this](const ChatListState &) { refresh(); }, FireImmediately::No);
    refresh();
}

// Child widgets are normally deleted by the QWidget base destructor, which runs after the members,
// m_model included, are gone. Deleting the list here reverses that order for it, and the exchange
// clears m_list first so that the guard in refresh() sees null.
FriendSelectorSheet::~FriendSelectorSheet()
{
    // The rows go before the model they read.
    delete std::exchange(m_list, nullptr);
}

BottomSheetOptions FriendSelectorSheet::sheetOptions()
{
    BottomSheetOptions options;
    // The route must not paint behind the sheet, or its fill would show in the cut-out of the
    // rounded top corners.
    options.background = QColor(Qt::transparent);
    options.scrollControlled = true;
    return options;
}

void FriendSelectorSheet::close(QWidget *widget)
{
    // Does nothing when the widget is not inside a modal route.
    if (ModalRoute *route = ModalRoute::of(widget)) {
        route->close();
    }
}

void FriendSelectorSheet::refresh()
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    const QList<ContactItem> contacts = providerContainer().read(contactListProvider).state();
    const QList<ChatItem> chats = providerContainer().read(chatListProvider).state().allChats();
    m_model->setCandidates(friendCandidates(contacts, chats));
    if (m_body && m_list) {
        m_body->setCurrentIndex(m_model->rowCount() == 0 ? 1 : 0);
    }
}

bool FriendSelectorSheet::showsEmpty() const
{
    return m_body->currentIndex() == 1;
}

void FriendSelectorSheet::pick(int row)
{
    // Covers an unbound row (-1), a position beyond a list that has since shrunk, and an empty
    // callback.
    if (row < 0 || row >= m_model->rowCount() || !m_onSelect) {
        return;
    }
    const FriendCandidate &person = m_model->candidateAt(row);
    m_onSelect(person.id, person.name);
}

QSize FriendSelectorSheet::sizeHint() const
{
    // Without a parent window() is the sheet itself, and its own height would feed back into the
    // hint, so a fixed 480 is used. Otherwise the share is cut to whole pixels: a window 801 px
    // high gives 560.7, so 560.
    const QWidget *host = window() != this ? window() : nullptr;
    const int height = host ? int(host->height() * kHeightShare) : 480;
    return {480, height};
}

void FriendSelectorSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppTheme::current().isDark();
    QPainterPath sheet;
    // The shape reaches kRadius below the widget, so the lower rounded corners are clipped away
    // and only the top ones show.
    sheet.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, kRadius), kRadius, kRadius);
    p.fillPath(sheet, dark ? QColor::fromRgb(contacts_colors::kDarkSheet) : QColor(Qt::white));
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor(255, 255, 255, 77) : QColor(0, 0, 0, 51));
    // Centred by width: in a sheet 480 px wide the handle runs from x = 220 to 260. Radius 2 is
    // half its height, which rounds the ends fully.
    p.drawRoundedRect(QRectF((width() - kFriendSelectorSheetHandleWidth) / 2.0, kFriendSelectorSheetHandleTop,
                             kFriendSelectorSheetHandleWidth, kFriendSelectorSheetHandleHeight),
                      2, 2);
}

} // namespace nimbrel
