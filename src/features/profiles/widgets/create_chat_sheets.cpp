/*
 * Builds the two bottom sheets that create a group or a channel, and runs the creation itself. A
 * shared base supplies the header, avatar tile, name field and public/private rows; each subclass
 * puts its own widgets around them and has its own create() coroutine. A subclass constructor has
 * to call buildTop() before it touches the name field or the create button. In the group sheet the
 * chat list feeds the options, clicks on rows and badges change one ordered list of uuids, and the
 * rows, counter, strip and button are refreshed from it. Creation uploads or composes a picture,
 * asks the chat list provider to create the chat, then opens it or shows the refusal. The sheet
 * can be closed during a wait, so the coroutines check a QPointer before they touch it again.
 */
#include "features/profiles/widgets/create_chat_sheets.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/image_picker.h"
#include "core/platform/platform_service.h"
#include "core/services/api/auth_service.h"
#include "core/services/upload_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/profiles/utils/group_grid_avatar.h"
#include "features/profiles/widgets/profiles_colors.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/avatar_crop_dialog.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/colored_name_widget.h"
#include "shared/widgets/glyph_icon.h"
#include "shared/widgets/tool_icons.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kCreateChatSheetsArea = u"CreateChat";

// Each share is used twice, in the base constructor and as the route's maxHeightFactor, so one
// constant keeps the two equal.
constexpr double kGroupHeightShare = 0.9;
constexpr double kChannelHeightShare = 0.8;
constexpr int kCreateChatSheetsSheetMaxWidth = 640;
constexpr double kCreateChatSheetsSheetRadius = 16;
constexpr int kCreateChatSheetsSheetPadding = 16;
constexpr int kCreateChatSheetsHeaderHeight = 52;
constexpr int kGroupTile = 60;
constexpr double kGroupTileRadius = 12;
constexpr int kChannelTile = 70;
constexpr int kCreateChatSheetsTileIcon = 28;
constexpr int kCreateChatSheetsOptionIcon = 42;
constexpr int kOptionCheck = 22;
constexpr int kOptionHeight = 64;
// Has to hold a StripMember: 6 above the avatar, 50 of avatar, a gap of 4 and 16 of name make 76.
constexpr int kCreateChatSheetsStripHeight = 80;
constexpr int kStripAvatar = 50;
constexpr int kStripBadge = 18;
constexpr int kCreateChatSheetsRowHeight = 60;
constexpr int kCreateChatSheetsRowAvatar = 44;
constexpr int kRowCheck = 24;
constexpr int kChannelSpaceAtEnd = 100;
constexpr int kDescriptionLines = 3;
constexpr int kCreateChatSheetsSpinnerSide = 16;
// How a picked picture is prepared before cropping.
constexpr ImagePickOptions kCreateChatSheetsAvatarPick{.quality = 85, .maxWidth = 800, .maxHeight = 800};

// Replaces the alpha of `c` rather than multiplying it. The colour comes in by value, so the
// caller's stays as it was.
QColor createChatSheetsTinted(QColor c, double opacity)
{
    c.setAlphaF(opacity);
    return c;
}

void setPixelFont(QWidget *widget, int pixelSize, int weight)
{
    widget->setFont(pixelFont(pixelSize, weight, 0, widget->font()));
}

// Sets two palette roles because labels draw their text with WindowText and push buttons with
// ButtonText; one helper then serves both. Starting from the widget's own palette keeps its other
// colours.
void createChatSheetsSetTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // The line is nothing but the filled background of a frame 1 high. Without this flag the
    // Window colour set below would not be painted.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppTheme::current().divider);
    line->setPalette(palette);
    return line;
}

// A circle with a tick when on, an empty grey ring otherwise.
void createChatSheetsPaintCheck(QPainter &p, const QRectF &box, bool on)
{
    p.setRenderHint(QPainter::Antialiasing);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::current().brand());
        p.drawEllipse(box);
        // The inset of 3 on each side leaves an 18 wide tick in a 24 box and a 16 wide one in a 22
        // box.
        paintToolIcon(p, ToolIcon::Tick, box.adjusted(3, 3, -3, -3), Qt::white);
    } else {
        p.setPen(QPen(QColor::fromRgba(kProfilesMuted), 1.5));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on the outline, so 0.75 of its 1.5 width falls outside it. The inset of
        // 1 keeps the ring inside the box.
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
}

enum MemberRole { OptionRole = Qt::UserRole + 1, SelectedRole };

} // namespace

// --- member options ------------------------------------------------------------------------------

QList<MemberOption> memberOptionsOf(const ChatListState &state)
{
    // Pinned chats come before regular ones and each section keeps its own order. The member list
    // and the composed group picture both follow the order made here.
    QList<MemberOption> options;
    for (const QList<ChatItem> *section : {&state.pinnedChats, &state.regularChats}) {
        for (const ChatItem &row : *section) {
            // Groups and channels are skipped, and so are private chats without a peer uuid: the
            // uuid is the key of the selection, so an option lacking it could not be told from
            // another.
            if (row.type != ChatType::Private || !row.peerUserUuid || row.peerUserUuid->isEmpty()) {
                continue;
            }
            // userId falls back to the uuid when the chat has no peerUserId. An id that is present
            // but empty is passed on empty.
            options.append(MemberOption{.avatar = row.avatar,
                                        .name = row.name,
                                        .nicknameColor = row.nicknameColor,
                                        .userId = row.peerUserId.value_or(*row.peerUserUuid),
                                        .uuid = *row.peerUserUuid});
        }
    }
    return options;
}

// Model behind the member rows. It holds the selection as a set, so that data() can look up a row
// quickly; the order of selection is kept by the sheet. New options leave the set untouched, and a
// uuid in it that matches no option has no effect.
class MemberOptionsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setOptions(const QList<MemberOption> &options)
    {
        beginResetModel();
        m_options = options;
        endResetModel();
    }
    void setSelected(const QStringList &selected)
    {
        m_selected = QSet<QString>(selected.begin(), selected.end());
        // With no options the last index would be row -1, so nothing is announced. Otherwise the
        // whole range is reported, rows 0 to 4 for five options, because the changed row is not
        // worked out; naming SelectedRole tells listeners that the names are unchanged.
        if (!m_options.isEmpty()) {
            Q_EMIT dataChanged(index(0), index(int(m_options.size()) - 1), {SelectedRole});
        }
    }
    // Has no range check of its own: `row` must lie between 0 and the number of options minus 1.
    const MemberOption &optionAt(int row) const { return m_options.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: a valid parent is itself a row, and rows have no children.
        return parent.isValid() ? 0 : int(m_options.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_options.size()) {
            return {};
        }
        if (role == SelectedRole) {
            return m_selected.contains(m_options.at(index.row()).uuid);
        }
        if (role == Qt::DisplayRole) {
            return m_options.at(index.row()).name;
        }
        return {};
    }

private:
    QList<MemberOption> m_options;
    QSet<QString> m_selected;
};

namespace {

// One member row: avatar, name, "recently online" and the check; a click toggles the member.
class CreateChatSheetsMemberRow : public QWidget {
public:
    // Sets nothing that belongs to a particular member. bind() fills the row and may be called
    // again with another member, so it has to overwrite everything that differs between members.
    explicit CreateChatSheetsMemberRow(std::function<void(const QString &)> toggle, QWidget *parent)
        : QWidget(parent)
        , m_toggle(std::move(toggle))
        , m_avatar(new AvatarWidget(
              {.size = kCreateChatSheetsRowAvatar, .borderRadius = kCreateChatSheetsRowAvatar / 2.0}, this))
        , m_name(new ColoredNameWidget(QString(), std::nullopt, 16, 500, std::nullopt, this))
        , m_subtitle(new QLabel(this))
    {
        setObjectName(u"createGroupMemberRow"_s);
        setFixedHeight(kCreateChatSheetsRowHeight);
        setCursor(Qt::PointingHandCursor);
        setPixelFont(m_subtitle, 13, 400);
        createChatSheetsSetTextColor(m_subtitle, QColor::fromRgba(kProfilesMuted));
    }

    void bind(const MemberOption &option, bool selected)
    {
        // A click reports this uuid and not a row number, so it still names the right member after
        // the options were replaced or reordered.
        m_uuid = option.uuid;
        m_selected = selected;
        m_avatar->setConfig({.name = option.name,
                             .avatar = option.avatar.value_or(QString()),
                             .id = option.userId,
                             .nicknameColor = option.nicknameColor.value_or(QString()),
                             .size = kCreateChatSheetsRowAvatar,
                             .borderRadius = kCreateChatSheetsRowAvatar / 2.0});
        m_name->setName(option.name, option.nicknameColor);
        m_subtitle->setText(nimbrel::tr(u"recently_online"_s));
        // The check is painted by this widget and not by a child, so a change of `selected` needs
        // a repaint of the row itself.
        update();
    }
    const QString &uuid() const { return m_uuid; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {kCreateChatSheetsSheetMaxWidth, kCreateChatSheetsRowHeight}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int left = kCreateChatSheetsSheetPadding;
        m_avatar->move(left, (height() - kCreateChatSheetsRowAvatar) / 2);
        const int textLeft = left + kCreateChatSheetsRowAvatar + 12;
        // In a row 640 wide the text starts at 16 + 44 + 12 = 72 and gets 640 - 72 - 24 - 32 =
        // 512. It ends at 584, 16 before the check at 600. The lower bound of 0 keeps a very
        // narrow row from asking for a negative width.
        const int textWidth = std::max(0, width() - textLeft - kRowCheck - 2 * kCreateChatSheetsSheetPadding);
        m_name->setGeometry(textLeft, 10, textWidth, 22);
        m_subtitle->setGeometry(textLeft, 33, textWidth, 18);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        createChatSheetsPaintCheck(p,
                                   QRectF(width() - kCreateChatSheetsSheetPadding - kRowCheck,
                                          (height() - kRowCheck) / 2.0, kRowCheck, kRowCheck),
                                   m_selected);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release has to happen inside the row, so pressing and then dragging off it cancels
        // the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_toggle) {
            m_toggle(m_uuid);
        }
    }

private:
    std::function<void(const QString &)> m_toggle;
    AvatarWidget *m_avatar;
    ColoredNameWidget *m_name;
    QLabel *m_subtitle;
    QString m_uuid;
    bool m_selected = false;
};

// Connects the list view to the model and the row widget. The model is borrowed and must outlive
// this delegate. Indexes passed in have to come from that same model, since their row number goes
// straight to optionAt(); a sorting or filtering proxy in between would bind the wrong members.
class MemberRows : public LazyListDelegate {
public:
    MemberRows(MemberOptionsModel *model, std::function<void(const QString &)> toggle)
        : m_model(model)
        , m_toggle(std::move(toggle))
    {
    }
    QWidget *createRow(int, QWidget *parent) override
    {
        return new CreateChatSheetsMemberRow(m_toggle, parent);
    }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        // The static_cast relies on createRow() making no other kind of widget.
        static_cast<CreateChatSheetsMemberRow *>(row)->bind(m_model->optionAt(index.row()),
                                                            index.data(SelectedRole).toBool());
    }
    // The exact height, not a guess, because the row fixes itself to the same constant.
    int estimatedHeight(const QModelIndex &, int) const override { return kCreateChatSheetsRowHeight; }

private:
    MemberOptionsModel *m_model;
    std::function<void(const QString &)> m_toggle;
};

// A selected member in the strip: avatar, a red badge that removes it, the name below.
class StripMember : public QWidget {
public:
    StripMember(const MemberOption &option, std::function<void()> remove, QWidget *parent)
        : QWidget(parent)
    {
        // The extra 8 gives 4 on either side of the avatar, so the widget is 58 wide.
        setFixedSize(kStripAvatar + 8, kCreateChatSheetsStripHeight);
        // rebuildStrip() may know no more than the uuid of a selected member, if it is no longer
        // among the options. The uuid then takes the place of the empty id.
        auto *avatar = new AvatarWidget({.name = option.name,
                                         .avatar = option.avatar.value_or(QString()),
                                         .id = option.userId.isEmpty() ? option.uuid : option.userId,
                                         .nicknameColor = option.nicknameColor.value_or(QString()),
                                         .size = kStripAvatar,
                                         .borderRadius = kStripAvatar / 2.0},
                                        this);
        avatar->move(4, 6);
        auto *name = new ElidedText(option.name, this);
        name->setMaxLines(1);
        setPixelFont(name, 11, 400);
        name->setGeometry(4, 6 + kStripAvatar + 4, kStripAvatar, 16);
        auto *badge = new PaintedButton(
            QSize(kStripBadge, kStripBadge),
            [](QPainter &p, const QRectF &box, bool) {
                p.setPen(QPen(Qt::white, 1.5));
                p.setBrush(AppTheme::current().colors.error);
                p.drawEllipse(box.adjusted(1, 1, -1, -1));
                paintGlyph(p, Glyph::Close, box.adjusted(5, 5, -5, -5), Qt::white);
            },
            this);
        badge->setObjectName(u"createGroupRemoveMember"_s);
        // 58 - 18 puts the badge at x 40, over the upper right of the avatar, which spans 4 to 54.
        badge->move(width() - kStripBadge, 2);
        // `remove` runs inside the badge's own click signal, so it must not delete this widget
        // directly.
        QObject::connect(badge, &QAbstractButton::clicked, this, std::move(remove));
    }
};

} // namespace

// The picked picture, or the camera (megaphone for a channel) on a light blue tint.
class AvatarTile : public QAbstractButton {
public:
    AvatarTile(bool round, int side, ToolIcon icon, QWidget *parent)
        : QAbstractButton(parent)
        , m_round(round)
        , m_icon(icon)
    {
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        setObjectName(u"createSheetAvatar"_s);
    }
    void setPicture(const QString &path)
    {
        // A file that cannot be loaded gives a null pixmap, and paintEvent() then draws the icon
        // as if no picture had been picked.
        m_picture = QPixmap(path);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        if (m_round) {
            shape.addEllipse(QRectF(rect()));
        } else {
            shape.addRoundedRect(QRectF(rect()), kGroupTileRadius, kGroupTileRadius);
        }
        // The clip cuts the square picture to the circle or rounded square.
        p.setClipPath(shape);
        if (m_picture.isNull()) {
            p.fillPath(shape, createChatSheetsTinted(AppTheme::current().brand(), 0.12));
            const QRectF icon((width() - kCreateChatSheetsTileIcon) / 2.0,
                              (height() - kCreateChatSheetsTileIcon) / 2.0, kCreateChatSheetsTileIcon,
                              kCreateChatSheetsTileIcon);
            paintToolIcon(p, m_icon, icon, AppTheme::current().brand());
            return;
        }
        // Scales the picture until it covers the tile and centres it, so the surplus is cut off
        // evenly. An 800 x 600 picture on a tile of 60 becomes 80 x 60 and is drawn from x = -10,
        // which loses 10 on the left and 10 on the right.
        const QSizeF covered = QSizeF(m_picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawPixmap(QRectF((width() - covered.width()) / 2.0, (height() - covered.height()) / 2.0,
                            covered.width(), covered.height()),
                     m_picture, QRectF(m_picture.rect()));
    }

private:
    bool m_round;
    ToolIcon m_icon;
    QPixmap m_picture;
};

// One row of the public / invite-only choice.
class TypeOptionRow : public QAbstractButton {
public:
    // The row does not mark itself when clicked. The sheet answers the click with setPublic(),
    // which sets the mark on both rows, so that one goes off as the other comes on.
    TypeOptionRow(bool isPublicRow, QWidget *parent)
        : QAbstractButton(parent)
        , m_isPublicRow(isPublicRow)
    {
        setFixedHeight(kOptionHeight);
        setCursor(Qt::PointingHandCursor);
        setObjectName(isPublicRow ? u"createSheetPublic"_s : u"createSheetPrivate"_s);
    }
    void setTexts(const QString &title, const QString &subtitle)
    {
        m_title = title;
        m_subtitle = subtitle;
        update();
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    bool isSelected() const { return m_selected; }
    bool isPublicRow() const { return m_isPublicRow; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(kCreateChatSheetsSheetPadding, (height() - kCreateChatSheetsOptionIcon) / 2.0,
                            kCreateChatSheetsOptionIcon, kCreateChatSheetsOptionIcon);
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? createChatSheetsTinted(AppTheme::current().brand(), 0.12)
                              : createChatSheetsTinted(QColor::fromRgba(kProfilesMuted), 0.15));
        p.drawEllipse(circle);
        const QColor iconColor = m_selected ? AppTheme::current().brand() : QColor::fromRgba(kProfilesMuted);
        const QRectF icon = circle.adjusted(11, 11, -11, -11);
        if (m_isPublicRow) {
            paintToolIcon(p, ToolIcon::Globe, icon, iconColor);
        } else {
            paintGlyph(p, Glyph::Lock, icon, iconColor);
        }
        // QRectF::right() is the true edge, 16 + 42 = 58, so the text starts at 72, in line with
        // the names in the member rows.
        const double textLeft = circle.right() + 14;
        const double textWidth = width() - textLeft - kOptionCheck - 2 * kCreateChatSheetsSheetPadding;
        QFont title = font();
        title.setPixelSize(16);
        title.setWeight(QFont::Medium);
        p.setFont(title);
        p.setPen(theme.textColor);
        // The title ends just above the middle of the row and the subtitle starts just below it.
        // With a height of 64 they take 10 to 32 and 33 to 53. Each is shortened with the metrics
        // of the font it is drawn in, or the cut would fall in the wrong place.
        p.drawText(QRectF(textLeft, height() / 2.0 - 22, textWidth, 22), Qt::AlignLeft | Qt::AlignBottom,
                   QFontMetrics(title).elidedText(m_title, Qt::ElideRight, int(textWidth)));
        QFont subtitle = font();
        subtitle.setPixelSize(14);
        p.setFont(subtitle);
        p.setPen(QColor::fromRgba(kProfilesMuted));
        p.drawText(QRectF(textLeft, height() / 2.0 + 1, textWidth, 20), Qt::AlignLeft | Qt::AlignTop,
                   QFontMetrics(subtitle).elidedText(m_subtitle, Qt::ElideRight, int(textWidth)));
        createChatSheetsPaintCheck(p,
                                   QRectF(width() - kCreateChatSheetsSheetPadding - kOptionCheck,
                                          (height() - kOptionCheck) / 2.0, kOptionCheck, kOptionCheck),
                                   m_selected);
    }

private:
    bool m_isPublicRow;
    bool m_selected = false;
    QString m_title;
    QString m_subtitle;
};

// --- both sheets ---------------------------------------------------------------------------------

namespace {

// Shared by both sheets. The sheet's sizeHint() asks for far more height than a window has, so
// maxHeightFactor decides how tall it gets. The sheet arrives without a parent and is handed to
// the frame, and the frame to the route; the sheet later finds that route again through
// ModalRoute::of().
void presentSheet(QWidget *context, CreateSheetBase *sheet, double heightShare)
{
    BottomSheetOptions frame;
    frame.topRadius = kCreateChatSheetsSheetRadius;
    ModalOptions route;
    route.transition = ModalTransition::SlideUp;
    route.placement = ModalPlacement::Bottom;
    route.maxWidth = kCreateChatSheetsSheetMaxWidth;
    route.maxHeightFactor = heightShare;
    ModalRoute::push(context, new BottomSheetFrame(sheet, frame), route);
}

} // namespace

void showCreateGroupSheet(QWidget *context)
{
    presentSheet(context, new CreateGroupSheet, kGroupHeightShare);
}

void showCreateChannelSheet(QWidget *context)
{
    presentSheet(context, new CreateChannelSheet, kChannelHeightShare);
}

CreateSheetBase::CreateSheetBase(QString titleKey, QString cropTitleKey, double heightShare, bool isPublic,
                                 QWidget *parent)
    : QWidget(parent)
    , m_body(new QVBoxLayout(this))
    , m_titleKey(std::move(titleKey))
    , m_cropTitleKey(std::move(cropTitleKey))
    , m_heightShare(heightShare)
    , m_public(isPublic)
{
    // Margins and spacing are zero so that the parts can set their own and the dividers run from
    // edge to edge. No part is built here: the create button depends on isCreatable(), which
    // belongs to the subclass and cannot be used while the base is being constructed.
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
}

QSize CreateSheetBase::sizeHint() const
{
    // As tall as the route allows: the sheet takes its share of the window.
    return {kCreateChatSheetsSheetMaxWidth, QWIDGETSIZE_MAX / 2};
}

QAbstractButton *CreateSheetBase::avatarTile() const
{
    // The conversion to QAbstractButton needs the full definition of AvatarTile, which is in this
    // source file.
    return m_tile;
}

// Call it once, and first, since it appends to m_body and so decides what stands at the top.
// `roundTile` selects the channel look as a whole: circle, 70 wide, megaphone; otherwise it is a
// rounded square, 60 wide, with a camera.
void CreateSheetBase::buildTop(bool roundTile)
{
    auto *header = new QWidget(this);
    header->setFixedHeight(kCreateChatSheetsHeaderHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 8, 0);
    auto *cancel = new QPushButton(header);
    cancel->setObjectName(u"createSheetCancel"_s);
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    setButtonVariant(cancel, ButtonVariant::Text);
    m_cancel = cancel;
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        // There is no route when the sheet is not shown in one, and the click then does nothing.
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close();
        }
    });
    m_title = new QLabel(header);
    m_title->setObjectName(u"createSheetTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    setPixelFont(m_title, 17, 600);
    m_create = new QPushButton(header);
    m_create->setObjectName(u"createSheetCreate"_s);
    m_create->setFlat(true);
    m_create->setCursor(Qt::PointingHandCursor);
    setPixelFont(m_create, 16, 600);
    m_create->setStyleSheet(u"QPushButton { border: none; background: transparent; padding: 6px 8px; }"_s);
    // As a child of the button the spinner lies over its label, which setCreating() empties while
    // the spinner is shown.
    m_spinner = new ProgressSpinner(kCreateChatSheetsSpinnerSide, m_create);
    m_spinner->hide();
    // A click handler cannot wait for a coroutine, so the task is handed to spawn(). A second
    // click during the run is turned away by the isCreating() test in create().
    connect(m_create, &QAbstractButton::clicked, this, [this] { spawn(kCreateChatSheetsArea, create()); });
    row->addWidget(m_cancel, 0);
    row->addWidget(m_title, 1);
    row->addWidget(m_create, 0);
    m_body->addWidget(header);

    auto *top = new QWidget(this);
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(kCreateChatSheetsSheetPadding, 8, kCreateChatSheetsSheetPadding, 8);
    topRow->setSpacing(14);
    m_tile = new AvatarTile(roundTile, roundTile ? kChannelTile : kGroupTile,
                            roundTile ? ToolIcon::Megaphone : ToolIcon::Camera, top);
    connect(m_tile, &QAbstractButton::clicked, this, [this] { spawn(kCreateChatSheetsArea, pickAvatar()); });
    m_name = new QLineEdit(top);
    m_name->setObjectName(u"createSheetName"_s);
    m_name->setMaxLength(kChatNameMaxLength);
    m_name->setFrame(false);
    m_name->setStyleSheet(u"QLineEdit { border: none; background: transparent; font-size: 17px; }"_s);
    m_counter = new QLabel(top);
    m_counter->setObjectName(u"createSheetCounter"_s);
    setPixelFont(m_counter, 12, 400);
    createChatSheetsSetTextColor(m_counter, QColor::fromRgba(kProfilesMuted));
    connect(m_name, &QLineEdit::textChanged, this, [this] {
        // size() counts UTF-16 units, as the field's maximum length does, so the counter reaches
        // its limit exactly when typing stops being accepted. An emoji outside the basic plane
        // adds 2.
        m_counter->setText(u"%1/%2"_s.arg(m_name->text().size()).arg(kChatNameMaxLength));
        refreshCreateButton();
    });
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(2);
    fieldColumn->addWidget(m_name);
    fieldColumn->addWidget(m_counter, 0, Qt::AlignRight);
    topRow->addWidget(m_tile, 0, Qt::AlignVCenter);
    topRow->addLayout(fieldColumn, 1);
    m_body->addWidget(top);
    // textChanged has not fired for the untouched field, so the first count is written directly.
    m_counter->setText(u"0/%1"_s.arg(kChatNameMaxLength));
}

void CreateSheetBase::addTypeOptions(const QString &publicTitle, const QString &publicSubtitle,
                                     const QString &privateTitle, const QString &privateSubtitle)
{
    // The arguments are translation keys, not finished texts. The public row is made first and so
    // stands above the private one.
    for (const bool isPublicRow : {true, false}) {
        auto *row = new TypeOptionRow(isPublicRow, this);
        // The keys stay on the row as properties, and retranslate() looks them up again after a
        // language change. Until it runs the row has no text.
        row->setProperty("titleKey", isPublicRow ? publicTitle : privateTitle);
        row->setProperty("subtitleKey", isPublicRow ? publicSubtitle : privateSubtitle);
        connect(row, &QAbstractButton::clicked, this, [this, isPublicRow] { setPublic(isPublicRow); });
        m_typeRows.append(row);
        m_body->addWidget(row);
    }
    // Marks the starting choice given to the constructor: private for a group, public for a
    // channel.
    setPublic(m_public);
}

void CreateSheetBase::setPublic(bool isPublic)
{
    // Goes over both rows rather than the clicked one, so the old mark is removed together with
    // setting the new one. Choosing the current row again changes nothing.
    m_public = isPublic;
    for (TypeOptionRow *row : std::as_const(m_typeRows)) {
        row->setSelected(row->isPublicRow() == isPublic);
    }
}

void CreateSheetBase::retranslate()
{
    // Needs the widgets from buildTop(). A subclass calls this from its own retranslate() and then
    // sets the texts it owns.
    m_cancel->setText(nimbrel::tr(u"cancel"_s));
    m_title->setText(nimbrel::tr(m_titleKey));
    // During creation the label has to stay empty, or a language change would put text under the
    // spinner.
    m_create->setText(m_creating ? QString() : nimbrel::tr(u"create"_s));
    for (TypeOptionRow *row : std::as_const(m_typeRows)) {
        row->setTexts(nimbrel::tr(row->property("titleKey").toString()),
                      nimbrel::tr(row->property("subtitleKey").toString()));
    }
    // Also needed for a theme change, because the button's colour is written into its style sheet
    // as a fixed value.
    refreshCreateButton();
}

void CreateSheetBase::refreshCreateButton()
{
    const bool creatable = isCreatable();
    // The colour below follows `creatable` alone, so during creation the button is disabled but
    // keeps its brand colour.
    m_create->setEnabled(creatable && !m_creating);
    createChatSheetsSetTextColor(m_create,
                                 creatable ? AppTheme::current().brand() : QColor::fromRgba(kProfilesMuted));
    // A colour in a style sheet wins over the palette, so it is written again at each change.
    // setStyleSheet() replaces the former text whole, which is why the border, background and
    // padding from buildTop() are repeated; keep the two in step.
    m_create->setStyleSheet(
        u"QPushButton { border: none; background: transparent; padding: 6px 8px; color: %1; }"_s.arg(
            (creatable ? AppTheme::current().brand() : QColor::fromRgba(kProfilesMuted)).name()));
}

void CreateSheetBase::setCreating(bool creating)
{
    m_creating = creating;
    m_create->setText(creating ? QString() : nimbrel::tr(u"create"_s));
    if (creating) {
        // The layout has not yet reacted to the emptied text, so width() is still the width with
        // the label. Holding it as the minimum stops the button from shrinking around the spinner
        // and shifting the title.
        m_create->setMinimumWidth(m_create->width());
        // Centres the spinner: in a button 70 wide it goes to (70 - 16) / 2 = 27.
        m_spinner->move((m_create->width() - kCreateChatSheetsSpinnerSide) / 2,
                        (m_create->height() - kCreateChatSheetsSpinnerSide) / 2);
    }
    m_spinner->setVisible(creating);
    refreshCreateButton();
}

QCoro::Task<> CreateSheetBase::pickAvatar()
{
    auto *picker = platformService<ImagePickerService>();
    // Without an image picker on this platform a click on the tile has no effect.
    if (!picker) {
        co_return;
    }
    // Picking and cropping both leave time for the sheet to be closed, so `self` is tested after
    // each wait, before a member is used.
    const QPointer<CreateSheetBase> self(this);
    QCoro::Task<std::optional<QString>> picking = picker->pickImage(this, kCreateChatSheetsAvatarPick);
    const std::optional<QString> picked = co_await picking;
    if (!self || !picked) {
        co_return;
    }
    QCoro::Task<std::optional<QString>> cropping =
        showAvatarCropDialog(this, *picked, nimbrel::tr(m_cropTitleKey));
    const std::optional<QString> cropped = co_await cropping;
    if (!self || !cropped) {
        co_return;
    }
    // Path and tile change together, after the crop has succeeded, so the picture shown is the one
    // create() uploads. Giving up at either step leaves an earlier picture in place.
    m_avatarPath = cropped;
    m_tile->setPicture(*cropped);
}

// The path is taken by value because a coroutine keeps its own copy of such a parameter; a
// reference might dangle during the wait. No member is used after the wait, so no QPointer is
// needed here. An empty result does not stop the creation: both create() methods pass it on as no
// avatar.
QCoro::Task<std::optional<QString>> CreateSheetBase::uploadAvatar(QString path)
{
    NIMBREL_CHECK(hasProviderContainer(), co_return std::nullopt);
    QCoro::Task<std::optional<QString>> uploading =
        providerContainer().read(uploadServiceProvider).uploadAvatar(path);
    co_return co_await uploading;
}

void CreateSheetBase::openCreated(const QString &chatId, const QString &name, bool isChannel)
{
    // After the close no member of the sheet is used, in case it goes away with its route.
    // `chatId` and `name` refer to the result held by the calling coroutine, not to the sheet.
    if (ModalRoute *route = ModalRoute::of(this)) {
        route->close();
    }
    NIMBREL_CHECK(hasProviderContainer(), return );
    openDesktopChat(providerContainer(), chatId, name, std::nullopt,
                    isChannel ? ChatType::Channel : ChatType::Group);
}

void CreateSheetBase::showRefusal(const QString &failedKey, const std::optional<QString> &refusal)
{
    QString text = nimbrel::tr(failedKey);
    // A reason is appended after a colon, as in "failed: reason"; an absent or empty one leaves
    // the translated text alone. The sheet stays open, so what was entered can be sent again.
    if (refusal && !refusal->isEmpty()) {
        text += u": "_s + *refusal;
    }
    SnackBarHost::show(this, SnackBarOptions(text).withBackground(AppTheme::current().colors.error));
}

// --- group ---------------------------------------------------------------------------------------

CreateGroupSheet::CreateGroupSheet(QWidget *parent)
    : CreateSheetBase(u"create_group"_s, u"crop_group_avatar"_s, kGroupHeightShare, false, parent)
    , m_model(new MemberOptionsModel(this))
    , m_list(new LazyListView(this))
    , m_empty(new QLabel(this))
    , m_selectLabel(new QLabel(this))
    , m_countLabel(new QLabel(this))
    , m_strip(new QScrollArea(this))
{
    setObjectName(u"createGroupSheet"_s);
    // The order of the calls from here on is the order on the screen, since each part is appended
    // to m_body.
    buildTop(false);
    nameField()->setPlaceholderText(nimbrel::tr(u"group_name"_s));
    addTypeOptions(u"public_group"_s, u"anyone_can_join"_s, u"private_group"_s, u"invite_only"_s);
    m_body->addWidget(divider(this));

    m_strip->setObjectName(u"createGroupStrip"_s);
    m_strip->setFixedHeight(kCreateChatSheetsStripHeight + 4);
    m_strip->setFrameShape(QFrame::NoFrame);
    // The content keeps the width it works out for itself, so a long selection scrolls sideways
    // instead of being squeezed into the viewport.
    m_strip->setWidgetResizable(false);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_strip->viewport()->setAutoFillBackground(false);
    m_body->addWidget(m_strip);
    // Kept as a member because it is shown and hidden together with the strip.
    m_stripDivider = divider(this);
    m_body->addWidget(m_stripDivider);

    auto *labels = new QHBoxLayout;
    labels->setContentsMargins(kCreateChatSheetsSheetPadding, 10, kCreateChatSheetsSheetPadding, 6);
    m_selectLabel->setObjectName(u"createGroupSelectLabel"_s);
    m_countLabel->setObjectName(u"createGroupCount"_s);
    setPixelFont(m_selectLabel, 14, 600);
    setPixelFont(m_countLabel, 13, 400);
    createChatSheetsSetTextColor(m_countLabel, QColor::fromRgba(kProfilesMuted));
    labels->addWidget(m_selectLabel);
    labels->addStretch(1);
    labels->addWidget(m_countLabel);
    m_body->addLayout(labels);

    m_list->setObjectName(u"createGroupMembers"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // A click on a row comes back as a uuid and goes through toggleMember(), the same way as a
    // click on a badge in the strip.
    m_list->setDelegate(
        std::make_unique<MemberRows>(m_model, [this](const QString &uuid) { toggleMember(uuid); }));
    m_list->setModel(m_model);
    m_body->addWidget(m_list, 1);
    m_empty->setObjectName(u"createGroupNoContacts"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    createChatSheetsSetTextColor(m_empty, QColor::fromRgba(kProfilesMuted));
    // List and label have the same stretch and setOptions() shows one of them at a time, so either
    // fills the space that is left.
    m_body->addWidget(m_empty, 1);

    // FireImmediately runs setOptions() during this call. It has to come after the list, the
    // label, the strip and its divider exist, because setOptions() and rebuildStrip() use them.
    // The provider container must be there before the sheet is built.
    m_chats = providerContainer().select(
        chatListProvider, [](const ChatListState &state) { return memberOptionsOf(state); },
        [this](const QList<MemberOption> &options) { setOptions(options); }, FireImmediately::Yes);
    // Puts the widgets in the state for an empty selection: counter hidden, create button
    // disabled.
    selectionChanged();
    followThemeAndLanguage(this, [this] { retranslate(); });
}

CreateGroupSheet::~CreateGroupSheet() = default;

bool CreateGroupSheet::isCreatable() const
{
    // A name of nothing but spaces counts as empty, and at least one member must be selected.
    return !nameField()->text().trimmed().isEmpty() && !m_selected.isEmpty();
}

void CreateGroupSheet::setOptions(const QList<MemberOption> &options)
{
    // The selection is not trimmed to the new options. A chosen member whose chat has left the
    // list stays selected, and its badge in the strip can still remove it.
    m_options = options;
    m_model->setOptions(options);
    m_model->setSelected(m_selected);
    const bool none = options.isEmpty();
    m_list->setVisible(!none);
    m_empty->setVisible(none);
    // Names and pictures of selected members may have changed with the options.
    rebuildStrip();
}

void CreateGroupSheet::toggleMember(const QString &uuid)
{
    // removeOne() returns false when the uuid was not selected, and it is then appended. The list
    // so keeps the order of clicks: with A, B selected, a click on A leaves B, and another gives
    // B, A.
    if (!m_selected.removeOne(uuid)) {
        m_selected.append(uuid);
    }
    selectionChanged();
}

void CreateGroupSheet::selectionChanged()
{
    // Has to run after each change of m_selected, since the model, counter, strip and button do
    // not watch it themselves.
    m_model->setSelected(m_selected);
    m_countLabel->setVisible(!m_selected.isEmpty());
    m_countLabel->setText(nimbrel::tr(u"selected_count"_s) + u' ' + QString::number(m_selected.size()));
    rebuildStrip();
    refreshCreateButton();
}

void CreateGroupSheet::rebuildStrip()
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    // A strip member leaves 4 before its avatar, so a margin of 12 puts the first avatar at 16, in
    // line with the rest of the sheet.
    row->setContentsMargins(kCreateChatSheetsSheetPadding - 4, 0, kCreateChatSheetsSheetPadding, 0);
    row->setSpacing(6);
    for (const QString &uuid : std::as_const(m_selected)) {
        // The uuid alone is the fallback for a selected member that is not among the options: the
        // strip then shows an entry without a name.
        MemberOption shown{.uuid = uuid};
        for (const MemberOption &option : std::as_const(m_options)) {
            if (option.uuid == uuid) {
                shown = option;
                break;
            }
        }
        // After the click has been handled: the strip, with the badge clicked, is rebuilt.
        const auto remove = [this, uuid] {
            QMetaObject::invokeMethod(
                this, [this, uuid] { toggleMember(uuid); }, Qt::QueuedConnection);
        };
        row->addWidget(new StripMember(shown, remove, content));
    }
    // The scroll area does not resize its content, so the content has to take its own size.
    content->adjustSize();
    // The scroll area owns its content and deletes the former one here, along with the badges in
    // it.
    m_strip->setWidget(content);
    // Must follow setWidget(), which turns the background filling on.
    content->setAutoFillBackground(false);
    const bool any = !m_selected.isEmpty();
    // isHidden() tells what was asked for and isVisible() what is on screen. Before the sheet is
    // first shown isVisible() is false for the strip in either case, so it could not be used here.
    // The function ends here when the strip is already in the right state, for instance when a
    // second member is added.
    if (any == !m_strip->isHidden()) {
        return;
    }
    // The strip comes or goes above the list: the rows stay where they are on the screen, so the
    // next click lands on the member under the pointer (as far as the list can scroll).
    const int listTop = m_list->mapTo(this, QPoint()).y();
    m_strip->setVisible(any);
    m_stripDivider->setVisible(any);
    // Before the sheet is on screen there is no scroll position to keep.
    if (isVisible() && layout()) {
        // Applies the new layout at once. Otherwise the list would still be at its old place and
        // `moved` would be 0.
        layout()->activate();
        // The strip is 84 high and its divider 1, so if they push the list from 300 down to 385,
        // `moved` is 85 and the list scrolls 85 further. When they go it is -85. The scroll bar
        // limits the value to its range.
        const int moved = m_list->mapTo(this, QPoint()).y() - listTop;
        QScrollBar *bar = m_list->verticalScrollBar();
        bar->setValue(bar->value() + moved);
    }
}

void CreateGroupSheet::retranslate()
{
    CreateSheetBase::retranslate();
    nameField()->setPlaceholderText(nimbrel::tr(u"group_name"_s));
    m_selectLabel->setText(nimbrel::tr(u"select_members"_s));
    // The same text as in selectionChanged(), built again because its label is translated; change
    // both together.
    m_countLabel->setText(nimbrel::tr(u"selected_count"_s) + u' ' + QString::number(m_selected.size()));
    m_empty->setText(nimbrel::tr(u"no_contacts"_s));
}

QCoro::Task<std::optional<QString>> CreateGroupSheet::gridAvatar()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return std::nullopt);
    QList<GroupAvatarMember> members;
    // The signed-in user goes first in the picture and is left out when there is none. `auth` is a
    // reference into the provider's state, so it is used up before the first wait.
    const AuthState &auth = providerContainer().read(authServiceProvider).state();
    if (auth.user) {
        members.append({.avatar = auth.user->avatar,
                        .name = auth.user->nickname,
                        .nicknameColor = auth.user->nicknameColor,
                        .identity = auth.user->uuid});
    }
    // The conversation list's order, not the selection's.
    for (const MemberOption &option : std::as_const(m_options)) {
        if (m_selected.contains(option.uuid)) {
            members.append({.avatar = option.avatar,
                            .name = option.name,
                            .nicknameColor = option.nicknameColor,
                            .identity = option.userId});
        }
    }
    const QPointer<CreateGroupSheet> self(this);
    QCoro::Task<std::optional<QString>> composing = composeGroupGridAvatar(members);
    const std::optional<QString> file = co_await composing;
    // uploadAvatar() is a member, so the sheet must still exist. Without a composed file the group
    // is created with no picture.
    if (!file || !self) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> uploading = uploadAvatar(*file);
    co_return co_await uploading;
}

QCoro::Task<> CreateGroupSheet::create()
{
    // The disabled button already blocks most of this; the test makes certain that a second run
    // cannot start while one is waiting.
    if (!isCreatable() || isCreating()) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    // Set before the first wait, so that a click during the upload finds isCreating() true.
    setCreating(true);
    const QPointer<CreateGroupSheet> self(this);
    std::optional<QString> avatar;
    // A picture the user picked goes before the grid composed from the members.
    if (avatarPath()) {
        QCoro::Task<std::optional<QString>> uploading = uploadAvatar(*avatarPath());
        avatar = co_await uploading;
    } else {
        QCoro::Task<std::optional<QString>> composing = gridAvatar();
        avatar = co_await composing;
    }
    if (!self) {
        co_return;
    }
    // Name, selection and public choice are read after the picture is done, so changes made during
    // that wait are included.
    const QString name = nameField()->text().trimmed();
    QCoro::Task<CreateChatOutcome> creating =
        providerContainer().read(chatListProvider).createGroup(name, m_selected, avatar, isPublic());
    const CreateChatOutcome outcome = co_await creating;
    if (!self) {
        co_return;
    }
    // Before either outcome is handled, so that after a refusal the button has its label back and
    // can be pressed again.
    setCreating(false);
    if (!outcome.chat) {
        showRefusal(u"create_group_failed"_s, outcome.refusal);
        co_return;
    }
    // Takes the id and name from the result, not from the field.
    openCreated(outcome.chat->id, outcome.chat->name, false);
}

// --- channel -------------------------------------------------------------------------------------

CreateChannelSheet::CreateChannelSheet(QWidget *parent)
    : CreateSheetBase(u"create_channel"_s, u"crop_channel_avatar"_s, kChannelHeightShare, true, parent)
    , m_description(new QPlainTextEdit(this))
{
    setObjectName(u"createChannelSheet"_s);
    buildTop(true);
    auto *descriptionRow = new QHBoxLayout;
    descriptionRow->setContentsMargins(kCreateChatSheetsSheetPadding, 4, kCreateChatSheetsSheetPadding, 12);
    m_description->setObjectName(u"createChannelDescription"_s);
    // Tab moves the focus on instead of typing a tab into the description.
    m_description->setTabChangesFocus(true);
    const int lineHeight = m_description->fontMetrics().lineSpacing();
    // Fixed at three lines, longer text scrolls. With a line spacing of 17 the height is 3 * 17 +
    // 24 = 75, where the 24 makes room for the border and padding set in retranslate().
    m_description->setFixedHeight(kDescriptionLines * lineHeight + 24);
    descriptionRow->addWidget(m_description);
    m_body->addLayout(descriptionRow);
    addTypeOptions(u"public_channel"_s, u"anyone_can_subscribe"_s, u"private_channel"_s,
                   u"invite_only_subscribe"_s);
    m_body->addSpacing(kChannelSpaceAtEnd);
    // The sheet is taller than its content, and the stretch takes up the rest so that the parts
    // stay at the top.
    m_body->addStretch(1);
    followThemeAndLanguage(this, [this] { retranslate(); });
}

bool CreateChannelSheet::isCreatable() const
{
    // No members are needed, unlike for a group.
    return !nameField()->text().trimmed().isEmpty();
}

void CreateChannelSheet::retranslate()
{
    CreateSheetBase::retranslate();
    nameField()->setPlaceholderText(nimbrel::tr(u"channel_name"_s));
    m_description->setPlaceholderText(nimbrel::tr(u"channel_description_optional"_s));
    const AppTheme &theme = AppTheme::current();
    // The divider colour becomes fixed text in the style sheet, so it has to be written again when
    // the theme changes; this method runs for that as well as for a new language.
    m_description->setStyleSheet(u"QPlainTextEdit { border: 1px solid %1; border-radius: 12px; padding: 6px;"
                                 " background: transparent; }"_s.arg(theme.divider.name()));
}

QCoro::Task<> CreateChannelSheet::create()
{
    if (nameField()->text().trimmed().isEmpty() || isCreating()) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    setCreating(true);
    const QPointer<CreateChannelSheet> self(this);
    std::optional<QString> avatar;
    // There is no composed picture for a channel: without a picked one it is created with none.
    if (avatarPath()) {
        QCoro::Task<std::optional<QString>> uploading = uploadAvatar(*avatarPath());
        avatar = co_await uploading;
    }
    if (!self) {
        co_return;
    }
    // A blank description is sent as no value rather than as an empty string.
    const QString description = m_description->toPlainText().trimmed();
    QCoro::Task<CreateChatOutcome> creating =
        providerContainer()
            .read(chatListProvider)
            .createChannel(nameField()->text().trimmed(),
                           description.isEmpty() ? std::nullopt : std::optional(description), isPublic(),
                           avatar);
    const CreateChatOutcome outcome = co_await creating;
    if (!self) {
        co_return;
    }
    // Ends the waiting state first, as in the group sheet, so that a refused channel can be tried
    // again with the text still in place.
    setCreating(false);
    if (!outcome.chat) {
        showRefusal(u"create_channel_failed"_s, outcome.refusal);
        co_return;
    }
    openCreated(outcome.chat->id, outcome.chat->name, true);
}

} // namespace nimbrel
