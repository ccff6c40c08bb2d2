/*
 * Shows and saves the editable settings of one group or channel. The constructor watches the
 * chat's details; each change reaches onDetailsChanged, which has loadChatData fill m_values and
 * m_row, and showScreen then picks the spinner, the not-found text or the editor. Name,
 * description and username live in their input widgets until values() gathers them, while choices
 * and switches write straight into m_values and are redrawn through rebuildChoices. A new avatar
 * is uploaded at once but reaches the chat only when saveChanges sends everything together. m_busy
 * is shared by uploading and saving, so neither starts while the other runs.
 */
#include "features/profiles/pages/group_edit_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/image_picker.h"
#include "core/platform/platform_service.h"
#include "core/platform/still_capture.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/services/alert_feedback.h"
#include "core/services/api/api_config.h"
#include "core/services/api/chat_service.h"
#include "core/services/upload_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/profiles/widgets/profile_page_parts.h"
#include "features/profiles/widgets/profiles_colors.h"
#include "features/settings/widgets/chat_settings_parts.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/avatar_crop_dialog.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/glyph_icon.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

constexpr auto kGroupEditPageArea = u"Profiles";
// Time between an edit that passes the immediate checks and its verdict. Timers already running
// are not cancelled; checkUsername compares the text when one fires to see whether it still
// counts.
constexpr auto kUsernameCheckDelay = 500ms;
constexpr auto kSavedDuration = 1s;
constexpr auto kUploadedDuration = 2s;
constexpr double kGroupEditPageSnackRadius = 10;
constexpr int kGroupEditPageAvatarSize = 96;
constexpr int kGroupEditPageSideMargin = 16;
constexpr int kGroupEditPageCardRadius = 10;
// Also feeds the divider indent of the permission card in buildEditor, so the hairlines move along
// with the tile when this changes.
constexpr int kGroupEditPageTileSide = 30;
constexpr double kDisabledOpacity = 0.55;
constexpr int kDescriptionMinLines = 3;
constexpr int kDescriptionMaxLines = 6;
// Shared by the camera and the gallery branch of runAvatarAction, so both ask for a picture under
// the same limits before it goes to the crop dialog.
constexpr ImagePickOptions kGroupEditPageAvatarPick{.quality = 85, .maxWidth = 1200, .maxHeight = 1200};

// One of the editor's icons, tinted.
QPixmap iconPixmap(const QString &name, int side, const QColor &color)
{
    // The name is the bare file stem inside the group icon folder; PermissionTile, in contrast,
    // takes a whole asset path. Rendering at the application's pixel ratio keeps the icon sharp on
    // dense screens.
    return AppIcon(u"assets/icons/group/%1.svg"_s.arg(name), side, color).render(qApp->devicePixelRatio());
}

// Read from the current theme on each call. EditCard asks again at every repaint, but a style
// sheet that embeds the result keeps the old colour until its widget is built again.
QColor groupEditPageCardColor()
{
    return AppTheme::current().isDark() ? QColor::fromRgba(kProfilesRaised) : QColor(Qt::white);
}

// Apart from the page's background, this colours the ring around the camera badge and the band
// above "cancel" in the avatar sheet, so both look like the page showing through.
QColor pageColor()
{
    return AppTheme::current().isDark() ? QColor::fromRgba(kProfilesPageDark)
                                        : AppTheme::current().groupedBackground;
}

// Returns a label without a parent, so the caller has to add it to a layout, which then gives it
// one. Plain text format keeps characters such as "<" in the text from being read as markup.
QLabel *greyLabel(const QString &text, int px = 13)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(px));
    label->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().secondaryText.name()));
    return label;
}

// A card of rows with hairlines between them, optionally with a red border.
class EditCard : public QWidget {
public:
    explicit EditCard(QList<QWidget *> rows, int dividerIndent = kGroupEditPageSideMargin,
                      QWidget *parent = nullptr)
        : QWidget(parent)
        , m_indent(dividerIndent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // The one-pixel gap is the room in which paintEvent draws the hairline; with no spacing
        // the rows would cover it.
        column->setSpacing(1);
        for (QWidget *row : rows) {
            column->addWidget(row);
            m_rows.append(row);
        }
    }
    void setErrorBorder(bool on)
    {
        m_error = on;
        update();
    }
    bool hasErrorBorder() const { return m_error; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A pen one pixel wide is centred on its path, so the half-pixel inset keeps the whole
        // stroke inside the widget. At a width of 300 the path runs from 0.5 to 299.5 and the
        // border covers 0 to 1 and 299 to 300.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kGroupEditPageCardRadius,
                            kGroupEditPageCardRadius);
        p.fillPath(path, groupEditPageCardColor());
        if (m_error) {
            p.setPen(QPen(AppTheme::current().colors.error, 1));
            p.drawPath(path);
        }
        p.setPen(QPen(AppTheme::current().divider, 0.5));
        // Stops one short of the end so that no line follows the last row: three rows give two
        // lines, and one row or none gives no line.
        for (int i = 0; i + 1 < m_rows.size(); ++i) {
            // QRect::bottom() is the row's last pixel, so one more lands in the gap. A first row
            // 44 high has its bottom at 43, the line is drawn at 44 and the next row starts at 45.
            const int y = m_rows.at(i)->geometry().bottom() + 1;
            p.drawLine(QPointF(m_indent, y), QPointF(width(), y));
        }
    }

private:
    // Kept only to find the dividers' positions. The rows belong to the card as its child widgets
    // and must not be deleted through this list.
    QList<QWidget *> m_rows;
    int m_indent;
    bool m_error = false;
};

// A row that reports a click anywhere on it.
class GroupEditPageTapRow : public QWidget {
public:
    explicit GroupEditPageTapRow(std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Dragging off the row before letting go cancels the tap, as with an ordinary button. The
        // last test matters because calling an empty std::function throws.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }

private:
    std::function<void()> m_onTap;
};

// A title over a grey subtitle and a check mark that fades in when selected.
class ChoiceRow : public GroupEditPageTapRow {
public:
    ChoiceRow(const QString &title, const QString &subtitle, std::function<void()> onSelect)
        : GroupEditPageTapRow([this] {
            // The base class is constructed before m_onSelect and m_selected, which is fine
            // because this body runs only on a later tap. Tapping the row that is already selected
            // does nothing, not even the haptic.
            if (!m_selected && m_onSelect) {
                alertFeedback().haptic(HapticKind::Selection);
                m_onSelect();
            }
        })
        , m_onSelect(std::move(onSelect))
        , m_check(new QLabel)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(kGroupEditPageSideMargin, 10, kGroupEditPageSideMargin, 10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLabel = new QLabel(title);
        titleLabel->setFont(pixelFont(16));
        titleLabel->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().textColor.name()));
        texts->addWidget(titleLabel);
        texts->addWidget(greyLabel(subtitle));
        row->addLayout(texts, 1);
        m_check->setFixedSize(22, 22);
        m_check->setPixmap(iconPixmap(u"check"_s, 22, AppTheme::current().brand()));
        row->addWidget(m_check);
    }
    // Only records and draws the state and never calls m_onSelect, so the page can refresh both
    // rows of a pair without setting off another selection. A tap alone does not select the row:
    // the callback changes the page's values and the refresh comes back here.
    void setSelected(bool selected)
    {
        m_selected = selected;
        m_check->setVisible(selected);
    }
    bool isSelected() const { return m_selected; }

private:
    std::function<void()> m_onSelect;
    QLabel *m_check;
    bool m_selected = false;
};

// A title and a switch.
class SwitchRow : public QWidget {
public:
    SwitchRow(const QString &title, std::function<void(bool)> onChanged)
        : m_switch(new ToggleSwitch)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(kGroupEditPageSideMargin, 8, kGroupEditPageSideMargin, 8);
        auto *label = new QLabel(title);
        label->setFont(pixelFont(16));
        label->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().textColor.name()));
        row->addWidget(label, 1);
        row->addWidget(m_switch);
        // Has to be on for clicked to carry the new state; for a button that is not checkable the
        // argument is false on each click.
        m_switch->setCheckable(true);
        // clicked comes from user actions and not from setChecked(), so the page can push its
        // values into the switch through m_refreshRows without triggering onChanged again. With
        // toggled each refresh that changes the state would call back into the page.
        QObject::connect(m_switch, &QAbstractButton::clicked, m_switch, [onChanged](bool on) {
            alertFeedback().haptic(HapticKind::Selection);
            onChanged(on);
        });
    }
    ToggleSwitch *toggle() const { return m_switch; }

private:
    ToggleSwitch *m_switch;
};

// A tinted icon tile, a title over a grey subtitle, and a switch; drawn faded when it cannot be
// toggled.
class PermissionTile : public QWidget {
public:
    PermissionTile(const QString &icon, const QColor &color, const QString &title, const QString &subtitle,
                   std::function<void(bool)> onChanged)
        : m_switch(new ToggleSwitch)
        , m_opacity(1.0)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(kGroupEditPageSideMargin, 10, kGroupEditPageSideMargin, 10);
        row->setSpacing(12);
        auto *tile = new QWidget;
        tile->setFixedSize(kGroupEditPageTileSide, kGroupEditPageTileSide);
        QColor fill = color;
        fill.setAlphaF(AppTheme::current().isDark() ? 0.30 : 0.22);
        // HexArgb keeps the alpha that plain name() would drop. An alpha of 0.22 becomes the
        // prefix "#38", and without it the tile would be filled with the same solid colour as its
        // icon.
        tile->setStyleSheet(u"background: %1; border-radius: 7px;"_s.arg(fill.name(QColor::HexArgb)));
        auto *tileLayout = new QHBoxLayout(tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        tileLayout->addWidget(new AppIcon(icon, 18, color), 0, Qt::AlignCenter);
        // Top alignment keeps the icon level with the title when the subtitle wraps onto more
        // lines.
        row->addWidget(tile, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *label = new QLabel(title);
        label->setFont(pixelFont(16));
        label->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().textColor.name()));
        texts->addWidget(label);
        texts->addWidget(greyLabel(subtitle));
        row->addLayout(texts, 1);
        row->addWidget(m_switch);
        m_switch->setCheckable(true);
        // An empty callback is how buildEditor asks for a read-only tile: the switch is disabled,
        // so it emits no clicks, and the whole tile is faded. The switch still shows the current
        // value through the page's refresh list.
        if (onChanged) {
            QObject::connect(m_switch, &QAbstractButton::clicked, m_switch, [onChanged](bool on) {
                alertFeedback().haptic(HapticKind::Selection);
                onChanged(on);
            });
        } else {
            m_switch->setEnabled(false);
            m_opacity = kDisabledOpacity;
            // setGraphicsEffect() takes ownership of the effect, which fades the icon, texts and
            // switch as one picture instead of each needing its own colour.
            auto *fade = new QGraphicsOpacityEffect(this);
            fade->setOpacity(kDisabledOpacity);
            setGraphicsEffect(fade);
        }
    }
    ToggleSwitch *toggle() const { return m_switch; }
    double drawnOpacity() const { return m_opacity; }

private:
    ToggleSwitch *m_switch;
    double m_opacity;
};

// The sheet of the avatar's actions: a grab handle, the entries and "cancel".
class AvatarSheet : public QWidget {
public:
    explicit AvatarSheet(const QList<GroupEditPage::AvatarAction> &actions)
    {
        setObjectName(u"groupEditAvatarSheet"_s);
        const bool dark = AppTheme::current().isDark();
        // The selector names this object so that the background and rounded corners do not cascade
        // to the buttons and the handle inside it.
        setStyleSheet(u"#groupEditAvatarSheet { background: %1; border-top-left-radius: 14px; "
                      "border-top-right-radius: 14px; }"_s.arg(groupEditPageCardColor().name()));
        // Asks Qt to paint the style sheet's background for this plain widget. It matters here
        // because changeAvatar opens the sheet on a transparent background.
        setAttribute(Qt::WA_StyledBackground);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(0);
        auto *handle = new QWidget;
        handle->setFixedSize(36, 5);
        handle->setStyleSheet(
            u"background: %1; border-radius: 2px;"_s.arg(AppTheme::current().divider.name()));
        column->addWidget(handle, 0, Qt::AlignHCenter);
        column->addSpacing(8);
        const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
        for (const GroupEditPage::AvatarAction action : actions) {
            const bool destructive = action == GroupEditPage::AvatarAction::DeletePhoto;
            const QString key = action == GroupEditPage::AvatarAction::TakePhoto ? u"take_photo"_s
                                : action == GroupEditPage::AvatarAction::Gallery ? u"gallery"_s
                                                                                 : u"delete_photo"_s;
            const QString glyph = action == GroupEditPage::AvatarAction::TakePhoto ? u"camera"_s
                                  : action == GroupEditPage::AvatarAction::Gallery ? u"photo"_s
                                                                                   : u"bin"_s;
            // The action travels as an int inside the QVariant, and runAvatarAction gets it back
            // through a cast in changeAvatar. "Cancel" below carries an invalid QVariant instead,
            // which is how the two are told apart.
            column->addWidget(entry(
                key, glyph, destructive ? AppTheme::current().colors.error : AppTheme::current().brand(),
                destructive ? AppTheme::current().colors.error : text, QVariant(int(action)), false));
        }
        auto *band = new QWidget;
        band->setFixedHeight(8);
        band->setStyleSheet(u"background: %1;"_s.arg(pageColor().name()));
        column->addWidget(band);
        column->addWidget(entry(u"cancel"_s, QString(), AppTheme::current().brand(), text, QVariant(), true));
    }

private:
    // `bold` marks the closing entry: it makes the text heavier and also centres it, where the
    // actions are left-aligned. An empty glyph leaves the button without an icon.
    QWidget *entry(const QString &key, const QString &glyph, const QColor &glyphColor,
                   const QColor &textColor, QVariant value, bool bold)
    {
        auto *button = new QPushButton(nimbrel::tr(key));
        button->setObjectName(u"avatarSheet_"_s + key);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(52);
        button->setFont(pixelFont(17, bold ? QFont::DemiBold : QFont::Normal));
        if (!glyph.isEmpty()) {
            button->setIcon(QIcon(iconPixmap(glyph, 22, glyphColor)));
            button->setIconSize(QSize(22, 22));
        }
        button->setStyleSheet(
            u"QPushButton { color: %1; border: none; text-align: %2; padding: 0 20px; }"_s.arg(
                textColor.name(), bold ? u"center"_s : u"left"_s));
        // The value handed to the route is what changeAvatar receives from its await. Outside a
        // modal route there is nothing to close, so the click has no effect.
        connect(button, &QPushButton::clicked, this, [this, value] {
            if (ModalRoute *route = ModalRoute::of(this)) {
                route->close(value);
            }
        });
        return button;
    }
};

// The header's avatar: the picture, a dark veil with a spinner while busy, and the camera badge.
class AvatarHolder : public GroupEditPageTapRow {
public:
    AvatarHolder(AvatarWidget *avatar, QWidget *veil, std::function<void()> onTap)
        : GroupEditPageTapRow(std::move(onTap))
    {
        setFixedSize(kGroupEditPageAvatarSize, kGroupEditPageAvatarSize);
        avatar->setParent(this);
        avatar->move(0, 0);
        veil->setParent(this);
        // The fixed size set first already applies, so rect() is 96 by 96 here and the veil covers
        // the whole avatar.
        veil->setGeometry(rect());
        veil->raise();
        auto *badge = new QLabel(this);
        badge->setFixedSize(28, 28);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(iconPixmap(u"camera"_s, 16, Qt::white));
        badge->setStyleSheet(u"background: %1; border-radius: 14px; border: 2px solid %2;"_s.arg(
            AppTheme::current().brand().name(), pageColor().name()));
        // 96 - 28 puts the badge at (68, 68), flush with the bottom right corner. It is raised
        // after the veil, so the stacking is picture, veil, badge, and the badge stays visible
        // while busy.
        badge->move(kGroupEditPageAvatarSize - 28, kGroupEditPageAvatarSize - 28);
        badge->raise();
    }
};

} // namespace

GroupEditPage::GroupEditPage(const QString &chatId, Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_chatId(chatId)
    , m_presentation(presentation)
    , m_stack(new QStackedWidget(this))
{
    setObjectName(u"groupEditPage"_s);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    // Has to be assigned before the onDetailsChanged() call at the end, which reads m_details
    // without a null check.
    m_details = providerContainer().watch(chatDetailProvider(m_chatId), [this] { onDetailsChanged(); });
    followThemeAndLanguage(this, [this] { applyTheme(); });
    // Details kept from a profile shown moments ago are there at once.
    onDetailsChanged();
}

GroupEditPage::~GroupEditPage() = default;

// m_row is tested first, so once the chat's row has been found a later reload of the details does
// not replace the editor with the spinner. Without a row, the loading flag decides between waiting
// and not found.
GroupEditPage::Screen GroupEditPage::screen() const
{
    if (m_row) {
        return Screen::Editor;
    }
    return m_details && m_details->state().isLoading ? Screen::Loading : Screen::NotFound;
}

// The type comes from the list row, so this is false until loadChatData has found one. buildEditor
// asks once and fixes its wording and sections by the answer.
bool GroupEditPage::isChannel() const
{
    return m_row && m_row->type == ChatType::Channel;
}

// The text in m_values is only what the inputs were filled with, so while they exist their current
// content wins. One test of m_name is enough because buildEditor creates the three inputs
// together.
GroupEditValues GroupEditPage::values() const
{
    GroupEditValues out = m_values;
    if (m_name) {
        out.name = m_name->text();
        out.description = m_description->toPlainText();
        out.username = m_username->text();
    }
    // m_newAvatar has three states: no value leaves the avatar alone, an empty string removes it,
    // and anything else is the address of an uploaded picture. Folding the first two together
    // would delete avatars on saves that never touched them.
    out.newAvatar = m_newAvatar;
    return out;
}

// --- filling ------------------------------------------------------------------------------------

void GroupEditPage::onDetailsChanged()
{
    const ChatDetailState &state = m_details->state();
    // A value that is present during a reload is passed over until loading ends, so the form is
    // not filled from details that are about to be replaced.
    if (!state.isLoading && state.value) {
        loadChatData(state.value);
    }
    // Loading ended without a usable value, so the chat list's row is tried as a substitute. If
    // that finds nothing either, m_row stays empty and showScreen shows the not-found text.
    if (!m_row && !state.isLoading) {
        loadChatData(std::nullopt);
    }
    showScreen();
}

void GroupEditPage::loadChatData(const std::optional<wire::Chat> &chat)
{
    // The form is filled once. Later changes of the details, including the reload set off by a
    // save, must not overwrite what the user has typed or switched.
    if (m_loaded) {
        return;
    }
    m_row.reset();
    const ChatListState &list = providerContainer().read(chatListProvider).state();
    for (const QList<ChatItem> *section : {&list.pinnedChats, &list.regularChats}) {
        for (const ChatItem &row : *section) {
            // The test of m_row keeps the first match, with pinned chats searched before regular
            // ones. The row is copied, so later changes to the list do not reach this page.
            if (!m_row && row.id == m_chatId) {
                m_row = row;
            }
        }
    }
    if (!chat) {
        if (!m_row) {
            // Leaves m_loaded unset, so details that arrive later can still fill the form.
            return;
        }
        // On this path only the name and description are known and m_fromDetails stays false. The
        // form can be looked at, but saveChanges refuses to send it.
        m_values.name = m_row->name;
        m_values.description = m_row->description.value_or(QString());
    } else {
        // A missing or empty name in the details falls back to the row's name, and to an empty
        // string when there is no row.
        m_values.name =
            chat->name && !chat->name->isEmpty() ? *chat->name : (m_row ? m_row->name : QString());
        m_values.description = chat->description.value_or(QString());
        m_values.username = chat->username.value_or(QString());
        m_values.canSendMessage = chat->canSendMessage;
        m_values.canSendMedia = chat->canSendMedia;
        m_values.canSendLinks = chat->canSendLinks;
        m_values.canAddMembers = chat->canAddMembers;
        m_values.canPinMessages = chat->canPinMessages;
        m_values.allowViewProfile = chat->allowViewProfile;
        // permissionEnabled and the subtitle of the view-profile tile depend on this, so it has to
        // be set before buildEditor runs; the tile's switch is locked or unlocked at that moment.
        m_values.isOwner = chat->myRole == wire::ChatRole::kCreator;
        m_values.isPublic = chat->isPublic;
        m_values.joinApproval = chat->joinApproval;
        m_fromDetails = true;
    }
    m_loaded = true;
}

void GroupEditPage::showScreen()
{
    // Clears the spinner or not-found page left by an earlier call. removeWidget() does not delete
    // the page, hence the deleteLater(). With an editor in place the loop is not entered, so
    // repeated notifications leave it and the user's input alone.
    while (m_stack->count() > 0 && !m_editor) {
        QWidget *w = m_stack->widget(0);
        m_stack->removeWidget(w);
        w->deleteLater();
    }
    const Screen now = screen();
    if (now == Screen::Editor) {
        if (!m_editor) {
            buildEditor();
        }
        return;
    }
    // A bar over a spinner or the not-found text.
    auto *holder = new QWidget;
    holder->setObjectName(now == Screen::Loading ? u"groupEditLoading"_s : u"groupEditNotFound"_s);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QLabel(nimbrel::tr(now == Screen::Loading ? u"loading"_s : u"edit"_s));
    bar->setObjectName(u"groupEditBarTitle"_s);
    bar->setAlignment(Qt::AlignCenter);
    bar->setFixedHeight(52);
    bar->setFont(pixelFont(17, QFont::DemiBold));
    bar->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().textColor.name()));
    column->addWidget(bar);
    column->addStretch();
    if (now == Screen::Loading) {
        auto *spinner = new ProgressSpinner(32);
        spinner->setColor(AppTheme::current().brand());
        column->addWidget(spinner, 0, Qt::AlignCenter);
    } else {
        auto *text = greyLabel(nimbrel::tr(u"gc_chat_not_found"_s), 15);
        text->setObjectName(u"groupEditNotFoundText"_s);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    }
    column->addStretch();
    m_stack->addWidget(holder);
    m_stack->setCurrentWidget(holder);
}

// --- the editor ---------------------------------------------------------------------------------

namespace {
// Wraps a card with its title and notes. An empty header leaves the title out, as for the name
// card. The layout makes the holder the parent of everything passed in, so the caller only has to
// place the holder.
QWidget *section(const QString &header, QWidget *card, QList<QWidget *> below = {})
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(kGroupEditPageSideMargin, 0, kGroupEditPageSideMargin, 20);
    column->setSpacing(6);
    if (!header.isEmpty()) {
        auto *title = greyLabel(header.toUpper(), 13);
        title->setContentsMargins(kGroupEditPageSideMargin, 0, 0, 0);
        column->addWidget(title);
    }
    column->addWidget(card);
    for (QWidget *w : below) {
        column->addWidget(w);
    }
    return holder;
}
} // namespace

// Expects m_row to be set and m_editor to be null, and fills every input from m_values. applyTheme
// runs it again for a new theme or language, so anything that must survive a rebuild has to be in
// a member by then, not just in a widget.
void GroupEditPage::buildEditor()
{
    const bool channel = isChannel();
    const AppTheme &theme = AppTheme::current();
    // These callbacks hold raw pointers to rows of the previous editor, which is about to be
    // deleted. Left in the list, they would be called on dead widgets by the next
    // rebuildChoices().
    m_refreshRows.clear();
    m_editor = new QWidget;
    m_editor->setObjectName(u"groupEditEditor"_s);
    auto *page = new QVBoxLayout(m_editor);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // The save button: "done" in the page's bar, "gc_save_changes" above the embedded body.
    auto *saveRow = new QWidget;
    saveRow->setObjectName(u"groupEditBar"_s);
    auto *bar = new QHBoxLayout(saveRow);
    bar->setContentsMargins(8, 6, 12, 6);
    auto *save = new QPushButton(
        nimbrel::tr(m_presentation == Presentation::Embedded ? u"gc_save_changes"_s : u"done"_s));
    save->setObjectName(u"groupEditSave"_s);
    save->setFlat(true);
    save->setCursor(Qt::PointingHandCursor);
    save->setFont(pixelFont(16, QFont::DemiBold));
    save->setStyleSheet(u"QPushButton { color: %1; border: none; padding: 6px 8px; }"_s.arg(
        AppTheme::current().brand().name()));
    m_save = save;
    m_saveSpinner = new ProgressSpinner(18, save);
    m_saveSpinner->setColor(AppTheme::current().brand());
    m_saveSpinner->hide();
    // saveChanges tests m_busy too, but only after the name. Testing it here as well means that a
    // click during an upload with an empty name does not bring up the "name required" message.
    connect(save, &QPushButton::clicked, this, [this] {
        if (!m_busy) {
            spawn(kGroupEditPageArea, saveChanges());
        }
    });
    if (m_presentation == Presentation::Standalone) {
        auto *closeButton = new QToolButton;
        closeButton->setObjectName(u"groupEditClose"_s);
        closeButton->setAutoRaise(true);
        // Sized in physical pixels, so a ratio of 2 gives 44 by 44. Setting the ratio on the
        // pixmap lets the painter below go on working in the logical 22 by 22. A new pixmap's
        // content is undefined, hence the transparent fill.
        QPixmap cross(QSize(22, 22) * devicePixelRatioF());
        cross.setDevicePixelRatio(devicePixelRatioF());
        cross.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is copied into the QIcon, since a
            // pixmap should not be copied while it is being painted on.
            QPainter p(&cross);
            p.setRenderHint(QPainter::Antialiasing);
            paintGlyph(p, Glyph::Close, QRectF(0, 0, 22, 22), theme.textColor);
        }
        closeButton->setIcon(QIcon(cross));
        closeButton->setIconSize(QSize(22, 22));
        connect(closeButton, &QToolButton::clicked, this, [this] { close(); });
        bar->addWidget(closeButton);
        bar->addStretch();
        auto *title = new QLabel(nimbrel::tr(channel ? u"gc_edit_channel"_s : u"gc_edit_group"_s));
        title->setObjectName(u"groupEditTitle"_s);
        title->setFont(pixelFont(17, QFont::DemiBold));
        title->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
        bar->addWidget(title);
        bar->addStretch();
    } else {
        bar->addStretch();
    }
    bar->addWidget(save);
    page->addWidget(saveRow);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"groupEditScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(u"groupEditBody"_s);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 12, 0, 24);
    column->setSpacing(0);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() turns this property on for its widget, so it has to be switched off
    // after that call for the page's colour to show through.
    body->setAutoFillBackground(false);
    page->addWidget(scroll, 1);

    // Header: avatar, "change avatar", the name.
    m_avatar =
        new AvatarWidget({.size = kGroupEditPageAvatarSize, .borderRadius = kGroupEditPageAvatarSize / 2.0});
    m_avatar->setObjectName(u"groupEditAvatar"_s);
    m_avatarBusy = new QWidget;
    // 48px is half of kGroupEditPageAvatarSize, which makes the veil a circle over the round
    // avatar. It is written out here, so it has to be changed together with that constant.
    m_avatarBusy->setStyleSheet(u"background: rgba(0, 0, 0, 0.45); border-radius: 48px;"_s);
    auto *veilLayout = new QHBoxLayout(m_avatarBusy);
    auto *veilSpinner = new ProgressSpinner(28);
    veilSpinner->setColor(Qt::white);
    veilLayout->addWidget(veilSpinner, 0, Qt::AlignCenter);
    m_avatarBusy->hide();
    // Shared by the picture and the text button under it. While a save or an upload is running the
    // tap is ignored, so the sheet does not open.
    const auto tapAvatar = [this] {
        if (!m_busy) {
            spawn(kGroupEditPageArea, changeAvatar());
        }
    };
    auto *holder = new AvatarHolder(m_avatar, m_avatarBusy, tapAvatar);
    holder->setObjectName(u"groupEditAvatarHolder"_s);
    column->addWidget(holder, 0, Qt::AlignHCenter);
    auto *change = new QPushButton(nimbrel::tr(u"gc_change_avatar"_s));
    change->setObjectName(u"groupEditChangeAvatar"_s);
    change->setFlat(true);
    change->setCursor(Qt::PointingHandCursor);
    change->setStyleSheet(
        u"QPushButton { color: %1; border: none; padding: 8px; }"_s.arg(AppTheme::current().brand().name()));
    connect(change, &QPushButton::clicked, this, tapAvatar);
    column->addWidget(change, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    m_name = new QLineEdit(m_values.name);
    m_name->setObjectName(u"groupEditName"_s);
    m_name->setFrame(false);
    m_name->setPlaceholderText(nimbrel::tr(channel ? u"channel_name"_s : u"group_name"_s));
    m_name->setStyleSheet(
        u"QLineEdit { background: transparent; color: %1; font-size: 16px; }"_s.arg(theme.textColor.name()));
    m_nameCounter = greyLabel(QString(), 13);
    m_nameCounter->setObjectName(u"groupEditNameCounter"_s);
    auto *nameRow = new QWidget;
    auto *nameLayout = new QHBoxLayout(nameRow);
    nameLayout->setContentsMargins(kGroupEditPageSideMargin, 10, kGroupEditPageSideMargin, 10);
    nameLayout->addWidget(m_name, 1);
    nameLayout->addWidget(m_nameCounter);
    column->addWidget(section(QString(), new EditCard({nameRow})));
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The limit counts graphemes, so an emoji made of several code units uses up one place.
        // setText() emits textChanged again with the shortened text, which passes this test, so
        // the nesting ends after one level.
        if (graphemeCount(text) > kEditNameMaxLength) {
            // Saved first because setText() moves the cursor to the end. Positions are in UTF-16
            // units, so it is limited by the text's size() and not by the grapheme limit.
            const int cursor = m_name->cursorPosition();
            m_name->setText(leftGraphemes(text, kEditNameMaxLength));
            m_name->setCursorPosition(std::min(cursor, int(m_name->text().size())));
        }
        refreshCounters();
    });

    // Description.
    m_description = new QPlainTextEdit(m_values.description);
    m_description->setObjectName(u"groupEditDescription"_s);
    m_description->setFrameShape(QFrame::NoFrame);
    m_description->setPlaceholderText(nimbrel::tr(u"gc_add_description_hint"_s));
    m_description->setStyleSheet(
        u"QPlainTextEdit { background: transparent; color: %1; font-size: 15px; }"_s.arg(
            theme.textColor.name()));
    // Measured at the same 15 pixels as the style sheet above. With a line spacing of 20, for
    // example, the field may be from 3 * 20 + 16 = 76 to 6 * 20 + 16 = 136 high, and longer text
    // scrolls inside it.
    const int line = QFontMetrics(pixelFont(15)).lineSpacing();
    m_description->setMinimumHeight(line * kDescriptionMinLines + 16);
    m_description->setMaximumHeight(line * kDescriptionMaxLines + 16);
    auto *descriptionRow = new QWidget;
    auto *descriptionLayout = new QHBoxLayout(descriptionRow);
    // The 4 taken off on the left is made up for by QTextDocument's default margin of 4, so the
    // text starts at the usual side margin.
    descriptionLayout->setContentsMargins(kGroupEditPageSideMargin - 4, 6, kGroupEditPageSideMargin, 6);
    descriptionLayout->addWidget(m_description);
    m_descriptionCounter = greyLabel(QString(), 13);
    m_descriptionCounter->setObjectName(u"groupEditDescriptionCounter"_s);
    m_descriptionCounter->setAlignment(Qt::AlignRight);
    column->addWidget(
        section(nimbrel::tr(u"gc_description"_s), new EditCard({descriptionRow}), {m_descriptionCounter}));
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_description->toPlainText();
        if (graphemeCount(text) > kEditDescriptionMaxLength) {
            // Unlike the name field, this one blocks its signals, so the replacement does not
            // re-enter the handler. The counter is still refreshed by the direct call after the
            // block. setPlainText() puts the cursor at the start, so it is moved to the end.
            const QSignalBlocker block(m_description);
            m_description->setPlainText(leftGraphemes(text, kEditDescriptionMaxLength));
            m_description->moveCursor(QTextCursor::End);
        }
        refreshCounters();
    });

    // Public or private.
    auto *publicRow =
        new ChoiceRow(nimbrel::tr(channel ? u"public_channel"_s : u"public_group"_s),
                      nimbrel::tr(channel ? u"gc_public_channel_desc"_s : u"gc_public_group_desc"_s),
                      [this] { setPublic(true); });
    publicRow->setObjectName(u"groupEditPublic"_s);
    auto *privateRow =
        new ChoiceRow(nimbrel::tr(channel ? u"private_channel"_s : u"private_group"_s),
                      nimbrel::tr(channel ? u"invite_only_subscribe"_s : u"gc_private_group_desc"_s),
                      [this] { setPublic(false); });
    privateRow->setObjectName(u"groupEditPrivate"_s);
    // Both rows are derived from the one flag, so exactly one of them carries the check mark after
    // each refresh.
    m_refreshRows.append([this, publicRow, privateRow] {
        publicRow->setSelected(m_values.isPublic);
        privateRow->setSelected(!m_values.isPublic);
    });
    column->addWidget(section(nimbrel::tr(channel ? u"gc_channel_type"_s : u"gc_group_type"_s),
                              new EditCard({publicRow, privateRow})));

    // Username.
    const QString usernameTitle = nimbrel::tr(channel ? u"gc_channel_username"_s : u"gc_group_username"_s);
    m_username = new QLineEdit(m_values.username);
    m_username->setObjectName(u"groupEditUsername"_s);
    m_username->setFrame(false);
    m_username->setPlaceholderText(usernameTitle);
    m_username->setStyleSheet(
        u"QLineEdit { background: transparent; color: %1; font-size: 16px; }"_s.arg(theme.textColor.name()));
    auto *usernameRow = new QWidget;
    auto *usernameLayout = new QHBoxLayout(usernameRow);
    usernameLayout->setContentsMargins(kGroupEditPageSideMargin, 10, kGroupEditPageSideMargin, 10);
    usernameLayout->setSpacing(2);
    usernameLayout->addWidget(greyLabel(u"@"_s, 16));
    usernameLayout->addWidget(m_username, 1);
    m_usernameStatus = new QLabel;
    m_usernameStatus->setObjectName(u"groupEditUsernameStatus"_s);
    m_usernameStatus->setFixedSize(20, 20);
    // A child of the status label, because refreshUsernameStatus looks it up there with
    // findChild() and uses the result without a null check. The offset of 2 centres 16 in the
    // label's 20.
    auto *statusSpinner = new ProgressSpinner(16, m_usernameStatus);
    statusSpinner->setObjectName(u"groupEditUsernameSpinner"_s);
    statusSpinner->setColor(theme.secondaryText);
    statusSpinner->move(2, 2);
    usernameLayout->addWidget(m_usernameStatus);
    auto *usernameCard = new EditCard({usernameRow});
    m_usernameCard = usernameCard;
    m_usernameErrorLabel = new QLabel;
    m_usernameErrorLabel->setObjectName(u"groupEditUsernameError"_s);
    m_usernameErrorLabel->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().colors.error.name()));
    m_usernameErrorLabel->setFont(pixelFont(13));
    m_usernameErrorLabel->setContentsMargins(kGroupEditPageSideMargin, 0, 0, 0);
    auto *usernameFooter =
        greyLabel(nimbrel::tr(channel ? u"gc_channel_username_desc"_s : u"gc_group_username_desc"_s) +
                  u"\n"_s + nimbrel::tr(u"gc_username_rules"_s));
    usernameFooter->setContentsMargins(kGroupEditPageSideMargin, 0, 0, 0);
    column->addWidget(section(usernameTitle, usernameCard, {m_usernameErrorLabel, usernameFooter}));
    // textEdited fires for the user's typing but not for setText(). That lets onUsernameEdited
    // write the filtered text back without calling itself, and a rebuilt editor does not start a
    // new check.
    connect(m_username, &QLineEdit::textEdited, this,
            [this](const QString &text) { onUsernameEdited(text); });

    // Join settings.
    auto *approval = new SwitchRow(nimbrel::tr(channel ? u"gc_subscribe_approval"_s : u"gc_join_approval"_s),
                                   [this](bool on) { setJoinApproval(on); });
    approval->setObjectName(u"groupEditApproval"_s);
    m_refreshRows.append([this, approval] { approval->toggle()->setChecked(m_values.joinApproval); });
    auto *approvalFooter =
        greyLabel(nimbrel::tr(channel ? u"gc_subscribe_approval_desc"_s : u"gc_join_approval_desc"_s));
    approvalFooter->setContentsMargins(kGroupEditPageSideMargin, 0, 0, 0);
    column->addWidget(section(nimbrel::tr(channel ? u"gc_subscribe_settings"_s : u"gc_join_settings"_s),
                              new EditCard({approval}), {approvalFooter}));

    // What members may do (groups only).
    if (!channel) {
        struct TileSpec {
            Permission permission;
            const char16_t *title;
            const char16_t *subtitle;
            const char16_t *icon;
            QRgb color;
        };
        const TileSpec tiles[] = {
            {Permission::MuteAll, u"gc_perm_mute_all", u"gc_perm_mute_all_desc",
             u"assets/icons/profile/mute.svg", kPermissionMuteTint},
            {Permission::SendMedia, u"gc_perm_send_media", u"gc_perm_send_media_desc",
             u"assets/icons/group/photo.svg", kPermissionMediaTint},
            {Permission::SendLinks, u"gc_perm_send_links", u"gc_perm_send_links_desc",
             u"assets/icons/discover/link.svg", kPermissionLinksTint},
            {Permission::AddMembers, u"add_members", u"gc_perm_add_members_desc",
             u"assets/icons/discover/user_plus.svg", kPermissionMembersTint},
            {Permission::PinMessages, u"gc_perm_pin_messages", u"gc_perm_pin_messages_desc",
             u"assets/icons/group/pin.svg", kPermissionPinTint},
            {Permission::ViewProfile, u"gc_perm_view_profile",
             m_values.isOwner ? u"gc_perm_view_profile_desc" : u"gc_perm_owner_only",
             u"assets/icons/group/profile.svg", kPermissionProfileTint},
        };
        QList<QWidget *> rows;
        for (const TileSpec &spec : tiles) {
            // Copied because the lambdas live as long as the editor, while `spec` refers into a
            // table that is gone when this function returns.
            const Permission permission = spec.permission;
            std::function<void(bool)> onChanged;
            if (permissionEnabled(permission)) {
                onChanged = [this, permission](bool shown) { togglePermission(permission, shown); };
            }
            auto *tile = new PermissionTile(QString::fromUtf16(spec.icon), QColor::fromRgb(spec.color),
                                            nimbrel::tr(QString::fromUtf16(spec.title)),
                                            nimbrel::tr(QString::fromUtf16(spec.subtitle)), onChanged);
            tile->setObjectName(u"groupEditPermission%1"_s.arg(int(permission)));
            m_refreshRows.append(
                [this, tile, permission] { tile->toggle()->setChecked(permissionShown(permission)); });
            rows.append(tile);
        }
        // The indent is margin 16 + tile 30 + spacing 12 = 58, so the hairlines start under the
        // titles and leave the icon column free. The 12 repeats the row spacing set in
        // PermissionTile.
        column->addWidget(
            section(nimbrel::tr(u"gc_permission_settings"_s),
                    new EditCard(rows, kGroupEditPageSideMargin + kGroupEditPageTileSide + 12)));
    }
    column->addStretch();

    m_stack->addWidget(m_editor);
    m_stack->setCurrentWidget(m_editor);
    // The widgets were created without their counters, marks and switch states, so all of these
    // are drawn now from the members. setBusy() comes with them because a rebuild during an upload
    // or a save creates a save button that does not yet show the spinner.
    refreshCounters();
    refreshAvatar();
    refreshUsernameStatus();
    rebuildChoices();
    setBusy(m_busy);
}

void GroupEditPage::applyTheme()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, pageColor());
    setPalette(palette);
    if (m_editor) {
        // Built again in the new colours and language, with what the user typed.
        m_values = values();
        m_stack->removeWidget(m_editor);
        m_editor->deleteLater();
        m_editor = nullptr;
        buildEditor();
        return;
    }
    showScreen();
}

// m_values is the one source for the choices: the setters write there and call this. It can run at
// any time, as the callbacks only copy state into the widgets and do not report changes back.
void GroupEditPage::rebuildChoices()
{
    for (const std::function<void()> &refresh : m_refreshRows) {
        refresh();
    }
}

// Called by the text handlers and at the end of buildEditor. It counts graphemes just as the
// trimming does, so a field at its limit shows the same number on both sides.
void GroupEditPage::refreshCounters()
{
    if (!m_nameCounter) {
        return;
    }
    m_nameCounter->setText(u"%1/%2"_s.arg(graphemeCount(m_name->text())).arg(kEditNameMaxLength));
    m_descriptionCounter->setText(
        u"%1/%2"_s.arg(graphemeCount(m_description->toPlainText())).arg(kEditDescriptionMaxLength));
}

void GroupEditPage::refreshAvatar()
{
    if (!m_avatar || !m_row) {
        return;
    }
    // The row's picture is used until the user changes it. A new address goes through
    // getMediaUrl(), and an empty one, meaning deleted, leaves the picture blank.
    QString picture = m_row->avatar.value_or(QString());
    if (m_newAvatar) {
        picture = m_newAvatar->isEmpty() ? QString() : ApiConfig::getMediaUrl(*m_newAvatar);
    }
    m_avatar->setConfig({.name = m_row->name,
                         .avatar = picture,
                         .id = m_row->id,
                         .nicknameColor = m_row->nicknameColor.value_or(QString()),
                         .size = kGroupEditPageAvatarSize,
                         .borderRadius = kGroupEditPageAvatarSize / 2.0});
}

void GroupEditPage::setBusy(bool busy)
{
    // Stored even when there is no editor yet, because buildEditor applies the flag to the button
    // it creates.
    m_busy = busy;
    if (!m_save) {
        return;
    }
    m_avatarBusy->setVisible(busy);
    m_saveSpinner->setVisible(busy);
    // Centres the 18-pixel spinner: a button of 80 by 32 gives (31, 7).
    m_saveSpinner->move((m_save->width() - 18) / 2, (m_save->height() - 18) / 2);
    if (busy) {
        // Fixes the current width before the text is cleared below; otherwise the button would
        // shrink around the spinner and the bar would shift.
        m_save->setMinimumWidth(m_save->width());
    }
    m_save->setText(
        busy ? QString()
             : nimbrel::tr(m_presentation == Presentation::Embedded ? u"gc_save_changes"_s : u"done"_s));
}

// --- choices ------------------------------------------------------------------------------------

void GroupEditPage::setPublic(bool isPublic)
{
    m_values.isPublic = isPublic;
    rebuildChoices();
}

void GroupEditPage::setJoinApproval(bool on)
{
    m_values.joinApproval = on;
    rebuildChoices();
}

bool GroupEditPage::permissionShown(Permission permission) const
{
    switch (permission) {
    case Permission::MuteAll:
        // The switch says "muted" while the stored value says "may send", so the two are
        // opposites: canSendMessage == false shows the switch on. togglePermission negates in the
        // same way when writing, and the two have to stay in step.
        return !m_values.canSendMessage;
    case Permission::SendMedia:
        return m_values.canSendMedia;
    case Permission::SendLinks:
        return m_values.canSendLinks;
    case Permission::AddMembers:
        return m_values.canAddMembers;
    case Permission::PinMessages:
        return m_values.canPinMessages;
    case Permission::ViewProfile:
        return m_values.allowViewProfile;
    }
    return false;
}

// Only the view-profile permission is tied to the owner. buildEditor uses this to decide which
// tiles get a callback, and togglePermission asks again, so a call that does not come from a tile
// obeys the same rule.
bool GroupEditPage::permissionEnabled(Permission permission) const
{
    return permission != Permission::ViewProfile || m_values.isOwner;
}

void GroupEditPage::togglePermission(Permission permission, bool shown)
{
    if (!permissionEnabled(permission)) {
        return;
    }
    switch (permission) {
    case Permission::MuteAll:
        m_values.canSendMessage = !shown;
        break;
    case Permission::SendMedia:
        m_values.canSendMedia = shown;
        break;
    case Permission::SendLinks:
        m_values.canSendLinks = shown;
        break;
    case Permission::AddMembers:
        m_values.canAddMembers = shown;
        break;
    case Permission::PinMessages:
        m_values.canPinMessages = shown;
        break;
    case Permission::ViewProfile:
        m_values.allowViewProfile = shown;
        break;
    }
    rebuildChoices();
}

// --- the username -------------------------------------------------------------------------------

void GroupEditPage::onUsernameEdited(const QString &text)
{
    // Filtered first and then cut, so characters that are dropped do not use up places within the
    // length limit.
    QString kept = usernameCharacters(text);
    if (graphemeCount(kept) > kEditUsernameMaxLength) {
        kept = leftGraphemes(kept, kEditUsernameMaxLength);
    }
    if (kept != text) {
        // Dropped characters before the cursor move it back by as many.
        const int cursor = m_username->cursorPosition();
        // Filtering only the part to the left of the cursor counts what survives there: six
        // characters with one dropped put the cursor at 5. The limit in the next lines covers text
        // that was also cut at the end.
        const int keptBefore = int(usernameCharacters(text.left(cursor)).size());
        m_username->setText(kept);
        m_username->setCursorPosition(std::min(keptBefore, int(kept.size())));
    }
    checkUsername(kept);
}

// Sets the error, the valid flag and the checking flag together, and refreshUsernameStatus draws
// all three. A case that forgot to clear the checking flag would leave the spinner running, since
// an older timer gives up once the text has changed.
void GroupEditPage::checkUsername(const QString &text)
{
    switch (immediateUsernameCheck(text)) {
    // Having no username is allowed, so an empty field counts as valid and shows no error.
    case UsernameCheck::Empty:
        m_usernameError.reset();
        m_usernameValid = true;
        m_checkingUsername = false;
        break;
    case UsernameCheck::TooShort:
        m_usernameError = nimbrel::tr(u"gc_username_min_5"_s);
        m_usernameValid = false;
        m_checkingUsername = false;
        break;
    case UsernameCheck::BadStart:
        m_usernameError = nimbrel::tr(u"gc_username_start_letter"_s);
        m_usernameValid = false;
        m_checkingUsername = false;
        break;
    case UsernameCheck::NeedsWait:
        m_checkingUsername = true;
        m_usernameError.reset();
        Timer::singleShot(kUsernameCheckDelay, this, [this, text] {
            // Drops verdicts for text that has since changed. Typing "abcde" and then "abcdef"
            // within the delay starts two timers: the first finds a different text and returns,
            // the second answers. Reading m_username afresh also lets the check survive a rebuild
            // of the editor.
            if (!m_username || m_username->text() != text) {
                return;
            }
            const bool available = !isReservedUsername(text);
            m_checkingUsername = false;
            m_usernameValid = available;
            m_usernameError = available ? std::nullopt : std::optional(nimbrel::tr(u"gc_username_taken"_s));
            refreshUsernameStatus();
        });
        break;
    }
    refreshUsernameStatus();
}

void GroupEditPage::refreshUsernameStatus()
{
    if (!m_usernameCard) {
        return;
    }
    // The cast relies on buildEditor having stored an EditCard in this member. The status label
    // below is cast on the same terms.
    static_cast<EditCard *>(m_usernameCard)->setErrorBorder(m_usernameError.has_value());
    m_usernameErrorLabel->setVisible(m_usernameError.has_value());
    m_usernameErrorLabel->setText(m_usernameError.value_or(QString()));
    auto *status = static_cast<QLabel *>(m_usernameStatus);
    auto *spinner = status->findChild<ProgressSpinner *>();
    spinner->setVisible(m_checkingUsername);
    // No mark is shown while the check is pending, because m_usernameValid may still hold the
    // verdict on the previous text. An empty field is valid but gets no tick either.
    if (m_checkingUsername || m_username->text().isEmpty()) {
        status->setPixmap(QPixmap());
    } else {
        status->setPixmap(m_usernameValid
                              ? iconPixmap(u"check_circle"_s, 20, QColor::fromRgba(kProfilesSwitchGreen))
                              : iconPixmap(u"error"_s, 20, AppTheme::current().colors.error));
    }
}

// --- the avatar ---------------------------------------------------------------------------------

QList<GroupEditPage::AvatarAction> GroupEditPage::avatarActions() const
{
    QList<AvatarAction> actions;
    auto *picker = platformService<ImagePickerService>();
    // The camera entry needs both a picker that offers still capture and a camera that is present;
    // the gallery entry is always listed.
    if (StillCapture *camera = StillCapture::of(picker); camera && camera->hasCamera()) {
        actions.append(AvatarAction::TakePhoto);
    }
    actions.append(AvatarAction::Gallery);
    const bool hasAvatar = m_row && m_row->avatar && !m_row->avatar->isEmpty();
    // Either a picture in the row or an avatar change made in this editor brings up the delete
    // entry.
    if (hasAvatar || m_newAvatar) {
        actions.append(AvatarAction::DeletePhoto);
    }
    return actions;
}

QCoro::Task<> GroupEditPage::changeAvatar()
{
    // The page can be destroyed while a coroutine waits. The QPointer then turns null, so it has
    // to be tested after each co_await before any member is touched; the other coroutines here
    // follow the same rule.
    const QPointer<GroupEditPage> self(this);
    alertFeedback().haptic(HapticKind::Selection);
    QCoro::Task<QVariant> choosing =
        showModalBottomSheet(this, new AvatarSheet(avatarActions()), {.background = QColor(Qt::transparent)});
    const QVariant chosen = co_await choosing;
    // "Cancel" closes the sheet with an invalid QVariant, which ends the flow here. Casting it
    // would give 0 and so pick an action nobody chose.
    if (!self || !chosen.isValid()) {
        co_return;
    }
    QCoro::Task<> running = runAvatarAction(AvatarAction(chosen.toInt()));
    co_await running;
}

QCoro::Task<> GroupEditPage::runAvatarAction(AvatarAction action)
{
    const QPointer<GroupEditPage> self(this);
    if (action == AvatarAction::DeletePhoto) {
        // An empty string, not an unset value, marks the avatar for removal. Nothing is sent yet:
        // the preview changes now and the chat follows when the user saves.
        m_newAvatar = QString();
        refreshAvatar();
        co_return;
    }
    auto *picker = platformService<ImagePickerService>();
    if (!picker) {
        co_return;
    }
    std::optional<QString> picked;
    if (action == AvatarAction::TakePhoto) {
        StillCapture *camera = StillCapture::of(picker);
        if (!camera) {
            co_return;
        }
        QCoro::Task<std::optional<QString>> capturing = camera->captureStill(this, kGroupEditPageAvatarPick);
        picked = co_await capturing;
    } else {
        QCoro::Task<std::optional<QString>> picking = picker->pickImage(this, kGroupEditPageAvatarPick);
        picked = co_await picking;
    }
    // No value means that no picture came back, so the current avatar stays as it is and no
    // message appears.
    if (!self || !picked) {
        co_return;
    }
    QCoro::Task<> cropping = cropAndUploadAvatar(*picked);
    co_await cropping;
}

// The path is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could outlive the caller's string while the crop dialog is open.
QCoro::Task<> GroupEditPage::cropAndUploadAvatar(QString path)
{
    const QPointer<GroupEditPage> self(this);
    QCoro::Task<std::optional<QString>> cropping = showAvatarCropDialog(
        this, path, nimbrel::tr(isChannel() ? u"crop_channel_avatar"_s : u"crop_group_avatar"_s));
    const std::optional<QString> cropped = co_await cropping;
    if (!self || !cropped) {
        co_return;
    }
    QCoro::Task<> uploading = uploadGroupAvatar(*cropped);
    co_await uploading;
}

QCoro::Task<> GroupEditPage::uploadGroupAvatar(QString file)
{
    // The flag was last tested at the tap, before the sheet, the picker and the crop dialog were
    // awaited, so it is tested again before the upload claims it.
    if (m_busy) {
        co_return;
    }
    const QPointer<GroupEditPage> self(this);
    setBusy(true);
    QCoro::Task<std::optional<QString>> uploading =
        providerContainer().read(uploadServiceProvider).uploadAvatar(file);
    const std::optional<QString> address = co_await uploading;
    if (!self) {
        co_return;
    }
    // Released before the result is looked at, so a failed upload also gives the save button back.
    setBusy(false);
    // An empty address has to count as a failure too: stored in m_newAvatar it would mean "remove
    // the avatar" at the next save.
    if (!address || address->isEmpty()) {
        showSnack(nimbrel::tr(u"upload_avatar_failed"_s), true);
        co_return;
    }
    m_newAvatar = *address;
    refreshAvatar();
    SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"gc_avatar_uploaded_save"_s))
                                 .withRadius(kGroupEditPageSnackRadius)
                                 .withDuration(kUploadedDuration));
}

// --- saving -------------------------------------------------------------------------------------

void GroupEditPage::showSnack(const QString &text, bool red)
{
    SnackBarOptions options = SnackBarOptions(text).withRadius(kGroupEditPageSnackRadius);
    if (red) {
        options = options.withBackground(AppTheme::current().colors.error);
    }
    SnackBarHost::show(this, options);
}

void GroupEditPage::close()
{
    closeProfileScreen(this, m_presentation);
}

QCoro::Task<> GroupEditPage::saveChanges()
{
    // A snapshot taken before the request. The list row below is updated from the same copy that
    // was sent, even if the user goes on typing while the reply is on its way.
    const GroupEditValues edited = values();
    // Trimming makes a name of nothing but spaces count as missing.
    if (edited.name.trimmed().isEmpty()) {
        showSnack(nimbrel::tr(u"gc_name_required"_s));
        co_return;
    }
    if (m_busy || !m_row) {
        co_return;
    }
    if (!m_fromDetails) {
        // Filled from the row alone: its switches are guesses that would overwrite the server's.
        showSnack(nimbrel::tr(u"gc_load_failed"_s));
        co_return;
    }
    const QPointer<GroupEditPage> self(this);
    setBusy(true);
    ProviderContainer &container = providerContainer();
    QCoro::Task<ApiResponse<wire::Chat>> sending =
        container.read(chatServiceProvider).updateChat(m_chatId, chatUpdateOf(edited));
    const ApiResponse<wire::Chat> reply = co_await sending;
    if (!self) {
        co_return;
    }
    setBusy(false);
    // This code gets the translated "save failed" text with the message placed inside it, while
    // other failures show the reply's message as it came. Either way the page stays open with the
    // user's input, and the button is free for another try.
    if (reply.code == -1) {
        showSnack(nimbrel::tr(u"gc_save_failed"_s, {{u"error", reply.message.value_or(QString())}}));
        co_return;
    }
    if (!reply.isSuccess()) {
        showSnack(reply.message.value_or(QString()));
        co_return;
    }
    // Starts from a copy of the known row so that the fields this page does not edit keep their
    // values in the chat list.
    ChatItem row = *m_row;
    row.name = edited.name.trimmed();
    row.description = edited.description.trimmed();
    if (m_newAvatar) {
        row.avatar = m_newAvatar->isEmpty() ? QString() : ApiConfig::getMediaUrl(*m_newAvatar);
    }
    container.read(chatListProvider).updateChat(row);
    // The kept details still hold the values from before the save, so they are given up here. A
    // reload that reaches onDetailsChanged does not refill the form, because m_loaded is set.
    container.invalidate(chatDetailProvider(m_chatId));
    alertFeedback().haptic(HapticKind::Medium);
    // Fetched before close(), because the page may be on its way out afterwards; the message is
    // shown on the window, which does not depend on this page staying visible.
    QWidget *host = window();
    close();
    SnackBarHost::show(host, SnackBarOptions(nimbrel::tr(u"gc_saved"_s))
                                 .withRadius(kGroupEditPageSnackRadius)
                                 .withDuration(kSavedDuration));
}

} // namespace nimbrel
