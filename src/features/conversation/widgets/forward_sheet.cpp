/*
 * Shows the user's conversations in a sheet and closes its modal route with the one picked. The
 * chat list subscription feeds ForwardTargetsModel::setState, the model resets the lazy list, and
 * ForwardRows creates and binds the rows. A click travels from ForwardRow to ForwardSheet::pick,
 * which packs a ForwardTarget into the route's result; targetOf unpacks it for the caller.
 * Separately, a drag on the strip above the title changes m_share, from which sizeHint derives the
 * height.
 */
#include "features/conversation/widgets/forward_sheet.h"

#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/check.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/modal_route.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/conversation/widgets/conversation_colors.h"
#include "shared/widgets/avatar_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kForwardSheetHandleTop = 10;   // px above the grab handle
constexpr int kForwardSheetTitleTop = 24;    // px from the sheet's top to the title
constexpr int kForwardSheetTitleHeight = 40; // px
constexpr int kForwardSheetTitlePx = 17;
constexpr int kForwardSheetNamePx = 16;
constexpr int kForwardSheetRowPadding = 16; // px left and right
constexpr int kForwardSheetAvatarGap = 12;  // px between avatar and name

// One conversation row: avatar and name; a click picks it.
class ForwardRow : public QWidget {
public:
    explicit ForwardRow(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"forwardRow"_s);
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(kForwardSheetRowPadding, 0, kForwardSheetRowPadding, 0);
        layout->setSpacing(kForwardSheetAvatarGap);
        m_avatar = new AvatarWidget({.size = ForwardSheet::kAvatarPx}, this);
        m_name = new QLabel(this);
        m_name->setFont(pixelFont(kForwardSheetNamePx));
        layout->addWidget(m_avatar);
        layout->addWidget(m_name, 1);
        // The same height as sizeHint and ForwardRows::estimatedHeight give, so the list's
        // estimate and the real row agree. Change all three together.
        setFixedHeight(ForwardSheet::kRowHeight);
    }

    QSize sizeHint() const override { return {QWidget::sizeHint().width(), ForwardSheet::kRowHeight}; }

    // Sets everything that depends on the conversation, so binding a row again leaves nothing of
    // the former one behind. The text colour is read from the theme here, at bind time.
    void bind(const ChatItem &chat, int row, ForwardSheet *sheet)
    {
        m_row = row;
        m_sheet = sheet;
        // The peer's id identifies a one-to-one conversation's placeholder, else the conversation's.
        const QString identity =
            chat.type == ChatType::Private && chat.peerUserId && !chat.peerUserId->isEmpty()
                ? *chat.peerUserId
                : chat.id;
        m_avatar->setConfig({.name = chat.name,
                             .avatar = chat.avatar.value_or(QString()),
                             .id = identity,
                             .nicknameColor = chat.nicknameColor.value_or(QString()),
                             .size = ForwardSheet::kAvatarPx});
        m_name->setText(chat.name);
        m_name->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().textColor.name()));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Releasing outside the row cancels the click. m_sheet is null before the first bind and
        // after the sheet is gone.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_sheet) {
            m_sheet->pick(m_row);
        }
    }

private:
    AvatarWidget *m_avatar;
    QLabel *m_name;
    int m_row = -1;
    QPointer<ForwardSheet> m_sheet;
};

// Connects the list to the sheet's model. The plain pointer to the sheet holds because the list
// takes ownership of this delegate and the sheet deletes the list in its own destructor.
class ForwardRows : public LazyListDelegate {
public:
    explicit ForwardRows(ForwardSheet *sheet)
        : m_sheet(sheet)
    {
    }
    QWidget *createRow(int, QWidget *parent) override { return new ForwardRow(parent); }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        // The cast relies on createRow making nothing but ForwardRow widgets.
        static_cast<ForwardRow *>(row)->bind(m_sheet->model()->chatAt(index.row()), index.row(), m_sheet);
    }
    int estimatedHeight(const QModelIndex &, int) const override { return ForwardSheet::kRowHeight; }

private:
    ForwardSheet *m_sheet;
};

} // namespace

ForwardTargetsModel::ForwardTargetsModel(QString excludedChatId, QObject *parent)
    : QAbstractListModel(parent)
    , m_excluded(std::move(excludedChatId))
{
}

// Builds the new rows completely before the reset begins, so views see the old rows or the new
// ones but no mixture. The whole list is replaced, so indexes obtained earlier are no longer
// valid.
void ForwardTargetsModel::setState(const ChatListState &state)
{
    QList<ChatItem> rows;
    rows.reserve(state.pinnedChats.size() + state.regularChats.size());
    for (const QList<ChatItem> *section : {&state.pinnedChats, &state.regularChats}) {
        for (const ChatItem &chat : *section) {
            if (chat.id != m_excluded) {
                rows.append(chat);
            }
        }
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ForwardTargetsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ForwardTargetsModel::data(const QModelIndex &index, int role) const
{
    // The sheet's own rows read chatAt(); these roles give the name and the id to users of the
    // plain model interface.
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

// The model takes the excluded id from m_options, not from the moved-from parameter. This depends
// on m_options being declared before m_model in the class.
ForwardSheet::ForwardSheet(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_model(std::make_unique<ForwardTargetsModel>(m_options.excludedChatId))
    , m_share(m_options.initialShare)
{
    setObjectName(u"forwardSheet"_s);
    auto *layout = new QVBoxLayout(this);
    // The top 24 + 40 = 64 px stay free of child widgets: paintEvent draws the handle and title
    // there, and presses on that area reach the sheet itself.
    layout->setContentsMargins(0, kForwardSheetTitleTop + kForwardSheetTitleHeight, 0, 0);
    layout->setSpacing(0);
    m_list = new LazyListView(this);
    m_list->setObjectName(u"forwardList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    // The list paints no background, so the sheet's own fill shows through between the rows.
    m_list->setAttribute(Qt::WA_TranslucentBackground);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setDelegate(std::make_unique<ForwardRows>(this));
    m_list->setModel(m_model.get());
    layout->addWidget(m_list, 1);
    NIMBREL_CHECK(hasProviderContainer(), return );
    // Firing immediately fills the rows now instead of at the next change of the chat list. The
    // callback uses m_model; m_chats is declared after it and is therefore destroyed before it.
    m_chats = providerContainer().listen(
        chatListProvider, [this](const ChatListState &state) { m_model->setState(state); },
        FireImmediately::Yes);
}

// Left to QWidget's destructor, the child list would be deleted only after m_model was already
// destroyed.
ForwardSheet::~ForwardSheet()
{
    // The rows go before the model they read.
    delete std::exchange(m_list, nullptr);
}

BottomSheetOptions ForwardSheet::sheetOptions()
{
    BottomSheetOptions options;
    options.background = QColor(Qt::transparent);
    options.scrollControlled = true;
    return options;
}

std::optional<ForwardTarget> ForwardSheet::targetOf(const QVariant &result)
{
    // A result of another kind, such as an empty QVariant, means that nothing was picked.
    if (!result.canConvert<ForwardTarget>()) {
        return std::nullopt;
    }
    return result.value<ForwardTarget>();
}

QSize ForwardSheet::sizeHint() const
{
    // The sheet may be a window itself, with no host to measure; then a fixed size is used. Inside
    // a window 800 px high, a share of 0.7 gives 560 px.
    const QWidget *host = window() != this ? window() : nullptr;
    const int height = host ? int(host->height() * m_share) : 480;
    return {480, height};
}

void ForwardSheet::dragBy(int dy)
{
    const QWidget *host = window() != this ? window() : nullptr;
    if (!host || host->height() <= 0) {
        return;
    }
    // Dragging up makes dy negative and the sheet taller: -40 px in an 800 px window takes 0.7 to
    // 0.75. The share stops at the bounds set in the options.
    m_share = std::clamp(m_share - double(dy) / host->height(), m_options.minShare, m_options.maxShare);
    // The size hint has changed, so the layout is told first and the route then places the sheet
    // anew.
    updateGeometry();
    if (ModalRoute *route = ModalRoute::of(this)) {
        route->relayout();
    }
}

void ForwardSheet::pick(int row)
{
    // Turns away the -1 of a row that was never bound, and a row number beyond the end of a list
    // that has since become shorter.
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    const ChatItem &chat = m_model->chatAt(row);
    // The id and name are copied out of the model before the route closes, so the result does not
    // depend on the sheet's lifetime.
    const QVariant target = QVariant::fromValue(ForwardTarget{chat.id, chat.name});
    if (ModalRoute *route = ModalRoute::of(this)) {
        route->close(target);
    }
}

void ForwardSheet::mousePressEvent(QMouseEvent *event)
{
    // Only a press in the strip above the title starts a drag; -1 stands for no drag. Global
    // coordinates are needed because the sheet's top edge moves during the drag, which would shift
    // local ones.
    m_dragY = event->position().toPoint().y() < kForwardSheetTitleTop ? int(event->globalPosition().y()) : -1;
}

void ForwardSheet::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragY < 0) {
        return;
    }
    const int y = int(event->globalPosition().y());
    dragBy(y - m_dragY);
    // dragBy expects the step since the last move, not the distance from the press, so the
    // reference point moves along.
    m_dragY = y;
}

void ForwardSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = AppTheme::current();
    const bool dark = theme.isDark();
    QPainterPath sheet;
    const QRectF r = rect();
    // The shape reaches kRadius below the widget, where its lower corners are cut off; only the
    // top corners look rounded.
    sheet.addRoundedRect(r.adjusted(0, 0, 0, kRadius), kRadius, kRadius);
    p.fillPath(sheet, dark ? QColor::fromRgb(kDarkSurface) : QColor(Qt::white));
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor(255, 255, 255, 77) : QColor(0, 0, 0, 51));
    p.drawRoundedRect(
        QRectF((width() - kHandleWidth) / 2.0, kForwardSheetHandleTop, kHandleWidth, kHandleHeight), 2, 2);
    p.setPen(theme.textColor);
    p.setFont(pixelFont(kForwardSheetTitlePx, QFont::DemiBold));
    p.drawText(QRectF(kForwardSheetRowPadding, kForwardSheetTitleTop, width() - 2 * kForwardSheetRowPadding,
                      kForwardSheetTitleHeight),
               Qt::AlignCenter, m_options.title);
}

} // namespace nimbrel
