/*
 * Flattens grouped contacts into one list of rows and shows them through a lazy list that builds
 * widgets per row kind. The model holds the sections plus a row table whose entries point into
 * them by index; the delegate reads an entry, creates the widget for its kind and binds the
 * current data to it. Changes flow one way: the view's setters update the model, which signals a
 * reset or a data change, and taps come back as signals of the view. Rows paint most of their
 * content themselves and use child widgets only for icons, avatars, dots and emoji. Jumping to a
 * section animates the scroll bar and works only for a header whose widget exists at that moment.
 */
#include "features/contacts/widgets/contact_list_view.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/clock.h"
#include "core/widgets/animation_controller.h"
#include "features/contacts/utils/contact_texts.h"
#include "features/contacts/widgets/contacts_colors.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/colored_name_widget.h"
#include "shared/widgets/emoji_status_widget.h"
#include "shared/widgets/glyph_icon.h"
#include "shared/widgets/official_badge.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <functional>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// Sizes are in logical pixels. The row heights serve twice, as the fixed height of the widgets and
// as the delegate's estimates, so changing one here keeps both in step.
constexpr int kContactListViewSidePadding = 16;
constexpr int kContactListViewActionHeight = 60;
constexpr int kActionIconBox = 42;
constexpr double kActionIconRadius = 12;
constexpr int kContactListViewActionIcon = 26;
constexpr int kActionTextGap = 14;
constexpr int kActionTitleSize = 16;
constexpr int kContactListViewBadgeHeight = 20;
constexpr int kContactListViewBadgePadding = 6;
constexpr int kContactListViewBadgeTextSize = 12;
constexpr int kContactListViewChevron = 14;
constexpr int kActionsEndHeight = 8;
constexpr int kContactListViewHeaderHeight = 30;
constexpr int kContactListViewHeaderTextSize = 13;
constexpr int kContactHeight = 64;
constexpr int kContactListViewAvatar = 46;
constexpr int kContactTextGap = 12;
constexpr int kContactListViewNameSize = 16;
constexpr int kContactListViewStatusSize = 13;
constexpr int kContactListViewLineGap = 3;
constexpr int kEmojiStatus = 18;
constexpr int kAfterNameGap = 4;
constexpr int kOnlineDot = 12;
constexpr int kOnlineRing = 2;
constexpr int kContactListViewEmptyHeight = 300;
constexpr int kContactListViewEmptyIcon = 56;
constexpr int kContactListViewEmptyTitleSize = 16;
constexpr int kEmptyHintSize = 13;
constexpr int kEndHeight = 20;
constexpr double kContactListViewHairline = 0.5;
constexpr int kCacheExtent = 250;

// Look of one action row. The strings are plain UTF-16 literals, turned into QString on use; the
// title is a translation key that is looked up at each paint.
struct ActionLook {
    const char16_t *title;
    const char16_t *icon;
    QRgb top;
    QRgb bottom;
    bool divider;
    const char16_t *objectName;
};

// Indexed by the integer value of ContactAction, so the order here must follow that enum. The
// number of entries also decides how many action rows the model creates. The last one has no
// divider because the row below it draws a line at its own top edge.
const ActionLook kActions[] = {
    {u"ct_new_friends", u"assets/icons/contacts/add_user.svg", contacts_colors::kNewFriendsTop,
     contacts_colors::kNewFriendsBottom, true, u"contactsNewFriendsRow"},
    {u"create_group", u"assets/icons/contacts/new_group.svg", contacts_colors::kNewGroupTop,
     contacts_colors::kNewGroupBottom, true, u"contactsCreateGroupRow"},
    {u"create_channel", u"assets/icons/contacts/new_channel.svg", contacts_colors::kNewChannelTop,
     contacts_colors::kNewChannelBottom, false, u"contactsCreateChannelRow"},
};

void drawHairline(QPainter &p, double fromX, double toX, double y)
{
    // The painter keeps this pen afterwards, so callers draw the line last or set their own pen
    // before painting on.
    QPen pen(AppTheme::current().divider);
    pen.setWidthF(kContactListViewHairline);
    p.setPen(pen);
    p.drawLine(QPointF(fromX, y), QPointF(toX, y));
}

// A row of the lazy list, as tall as its fixed height.
class FixedHeightRow : public QWidget {
public:
    using QWidget::QWidget;
    // setFixedHeight() also sets the minimum height, which is why that value can be reported here.
    // The width of 0 expresses no wish of its own.
    QSize sizeHint() const override { return {0, minimumHeight()}; }
};

// A row that reports a left click released inside it.
class TappableRow : public FixedHeightRow {
public:
    using FixedHeightRow::FixedHeightRow;
    // Receives the release position in row coordinates, so a handler can tell parts of the row
    // apart. It may stay empty; taps then do nothing.
    std::function<void(QPoint)> onTap;

protected:
    // QWidget ignores presses by default, which would hand the press, and with it the release, to
    // the parent. Accepting it makes this row the one that gets the release.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The pressed widget gets the release even when the pointer has left it, so the position
        // is checked: dragging off the row before letting go cancels the tap.
        const QPoint at = event->position().toPoint();
        if (event->button() == Qt::LeftButton && rect().contains(at) && onTap) {
            onTap(at);
        }
    }
};

class ActionRow : public TappableRow {
public:
    explicit ActionRow(QWidget *parent)
        : TappableRow(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kContactListViewActionHeight);
    }

    // Can be called again with a different action, so everything that depends on the action is set
    // anew here. A badge count passed for any action but NewFriends is replaced by 0.
    void bind(ContactAction action, qint64 badge)
    {
        m_action = action;
        const ActionLook &look = kActions[int(action)];
        setObjectName(QString::fromUtf16(look.objectName));
        m_badge = action == ContactAction::NewFriends ? badge : 0;
        // The badge is painted rather than held in a label; the property makes its text readable
        // from outside this class.
        setProperty("badgeText", badgeText());
        const QString icon = QString::fromUtf16(look.icon);
        // The icon widget is kept while the asset stays the same, so a mere badge update does not
        // rebuild it.
        if (!m_icon || m_icon->assetPath() != icon) {
            delete m_icon;
            m_icon = new AppIcon(icon, kContactListViewActionIcon, Qt::white, this);
            // Without this the icon would sit between the pointer and the row, and a click on it
            // would not start at the row itself.
            m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            m_icon->show();
        }
        // Centres the coloured box in the row and the icon in the box: (60 - 42) / 2 = 9 and (42 -
        // 26) / 2 = 8, which puts the icon at x 24, y 17.
        const int boxTop = (kContactListViewActionHeight - kActionIconBox) / 2;
        const int inset = (kActionIconBox - kContactListViewActionIcon) / 2;
        m_icon->setGeometry(kContactListViewSidePadding + inset, boxTop + inset, kContactListViewActionIcon,
                            kContactListViewActionIcon);
        update();
    }

    ContactAction action() const { return m_action; }
    QString badgeText() const { return friendRequestBadgeText(m_badge); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        const ActionLook &look = kActions[int(m_action)];
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(kContactListViewSidePadding, (kContactListViewActionHeight - kActionIconBox) / 2.0,
                         kActionIconBox, kActionIconBox);
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, QColor(look.top));
        fill.setColorAt(1, QColor(look.bottom));
        QPainterPath square;
        square.addRoundedRect(box, kActionIconRadius, kActionIconRadius);
        p.fillPath(square, fill);

        const int textX = kContactListViewSidePadding + kActionIconBox + kActionTextGap;
        // Content is laid out from the right. This edge moves left past the chevron and then the
        // badge, and the title is elided to whatever remains between it and textX.
        int right = width() - kContactListViewSidePadding;
        paintGlyph(p, Glyph::Forward,
                   QRectF(right - kContactListViewChevron, (height() - kContactListViewChevron) / 2.0,
                          kContactListViewChevron, kContactListViewChevron),
                   theme.secondaryText);
        right -= kContactListViewChevron + kAfterNameGap * 2;
        const QString badge = badgeText();
        if (!badge.isEmpty()) {
            const QFont font = pixelFont(kContactListViewBadgeTextSize, QFont::Bold, 0, p.font());
            const int textWidth = QFontMetrics(font).horizontalAdvance(badge);
            // The minimum width equals the height, so a short text gets a circle: a digit 7 wide
            // needs 7 + 12 = 19 and is widened to 20, while a text 15 wide gives a pill of 27.
            const int pillWidth =
                std::max(kContactListViewBadgeHeight, textWidth + 2 * kContactListViewBadgePadding);
            const QRectF pill(right - pillWidth, (height() - kContactListViewBadgeHeight) / 2.0, pillWidth,
                              kContactListViewBadgeHeight);
            QPainterPath path;
            path.addRoundedRect(pill, kContactListViewBadgeHeight / 2.0, kContactListViewBadgeHeight / 2.0);
            p.fillPath(path, QColor(contacts_colors::kBadgeRed));
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(pill, Qt::AlignCenter, badge);
            right -= pillWidth + kAfterNameGap * 2;
        }
        const QFont titleFont = pixelFont(kActionTitleSize, QFont::Normal, 0, p.font());
        p.setFont(titleFont);
        p.setPen(theme.textColor);
        // In a very narrow row the right edge can fall left of the text start; the limit of 0
        // keeps the eliding width from going negative.
        const QString title = QFontMetrics(titleFont).elidedText(nimbrel::tr(QString::fromUtf16(look.title)),
                                                                 Qt::ElideRight, std::max(0, right - textX));
        p.drawText(QRect(textX, 0, right - textX, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
        if (look.divider) {
            drawHairline(p, textX, width(), height() - kContactListViewHairline);
        }
    }

private:
    ContactAction m_action = ContactAction::NewFriends;
    qint64 m_badge = 0;
    AppIcon *m_icon = nullptr;
};

// A small gap between the actions and what follows. Its line at the top spans the full width,
// unlike the dividers between actions, which start at the text.
class ActionsEnd : public FixedHeightRow {
public:
    explicit ActionsEnd(QWidget *parent)
        : FixedHeightRow(parent)
    {
        setFixedHeight(kActionsEndHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        drawHairline(p, 0, width(), kContactListViewHairline);
    }
};

// Letter row above the contacts of one section. It is an ordinary row that scrolls with the rest,
// and its object name carries the letter so that a header can be found by it.
class ContactSectionHeader : public FixedHeightRow {
public:
    explicit ContactSectionHeader(QWidget *parent)
        : FixedHeightRow(parent)
    {
        setFixedHeight(kContactListViewHeaderHeight);
    }
    void bind(QChar letter)
    {
        m_letter = letter;
        setObjectName(u"contactsSection_"_s + letter);
        update();
    }
    QChar letter() const { return m_letter; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(pixelFont(kContactListViewHeaderTextSize, QFont::DemiBold, 0, p.font()));
        p.setPen(AppTheme::current().secondaryText);
        p.drawText(rect().adjusted(kContactListViewSidePadding, 0, -kContactListViewSidePadding, 0),
                   Qt::AlignLeft | Qt::AlignVCenter, QString(m_letter));
    }

private:
    QChar m_letter;
};

// The green dot on an avatar's corner, ringed in the page colour.
class OnlineDot : public QWidget {
public:
    explicit OnlineDot(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"contactOnlineDot"_s);
        setFixedSize(kOnlineDot, kOnlineDot);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::current().scaffoldBackground);
        // The full circle of 12 goes first, in the page colour; the green one is inset by 2 on
        // each side and covers all but that ring, leaving a dot 8 across.
        p.drawEllipse(rect());
        p.setBrush(QColor(contacts_colors::kOnlineGreen));
        p.drawEllipse(QRectF(rect()).adjusted(kOnlineRing, kOnlineRing, -kOnlineRing, -kOnlineRing));
    }
};

// One contact: avatar (with the online dot), name, emoji status, official badge, and the status line.
class ContactRow : public TappableRow {
public:
    explicit ContactRow(QWidget *parent)
        : TappableRow(parent)
        , m_avatar(new AvatarWidget({.size = kContactListViewAvatar}, this))
        , m_dot(new OnlineDot(this))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kContactHeight);
        m_avatar->setObjectName(u"contactAvatar"_s);
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        const int top = (kContactHeight - kContactListViewAvatar) / 2;
        m_avatar->setGeometry(kContactListViewSidePadding, top, kContactListViewAvatar,
                              kContactListViewAvatar);
        // Pushes the dot past the avatar's lower right corner by the width of its ring. The avatar
        // ends at x 16 + 46 = 62, the dot starts at 52 and ends at 64.
        m_dot->move(kContactListViewSidePadding + kContactListViewAvatar - kOnlineDot + kOnlineRing,
                    top + kContactListViewAvatar - kOnlineDot + kOnlineRing);
    }

    // Replaces everything the row shows, so a widget can move from one contact to another. The
    // status arrives ready-made because its text depends on the time of binding.
    void bind(const ContactItem &contact, bool official, bool lastInSection, const ContactStatusLine &status)
    {
        m_contact = contact;
        m_official = official;
        // The last contact of a section has no divider; the next header or the end of the list
        // separates it.
        m_divider = !lastInSection;
        m_status = status;
        setProperty("statusText", status.text);
        setProperty("official", official);
        setObjectName(u"contactRow_"_s + contact.id);
        m_avatar->setConfig({.name = contact.name,
                             .avatar = contact.avatar.value_or(QString()),
                             .id = contact.id,
                             .nicknameColor = contact.nicknameColor.value_or(QString()),
                             .size = kContactListViewAvatar});
        m_dot->setVisible(contact.isOnline);
        // The dot overlaps its sibling, the avatar, and has to stay on top of it to be seen.
        m_dot->raise();
        const QString emoji = contact.emojiAvatar.value_or(QString());
        // An existing emoji widget is reused while its status is unchanged. Otherwise it is
        // deleted, and the pointer is cleared at once because an empty status creates no successor
        // and the layout code tests that pointer.
        if (!m_emoji || m_emoji->emojiStatus() != emoji) {
            delete m_emoji;
            m_emoji = nullptr;
            if (!emoji.isEmpty()) {
                m_emoji = new EmojiStatusWidget(emoji, kEmojiStatus, this);
                m_emoji->setAttribute(Qt::WA_TransparentForMouseEvents);
                m_emoji->show();
            }
        }
        // Has to come after contact, official flag, status and emoji widget are set, since the
        // name layout reads all four.
        placeEmoji();
        update();
    }

    const ContactItem &contact() const { return m_contact; }
    bool isOfficial() const { return m_official; }
    const ContactStatusLine &status() const { return m_status; }
    QRect avatarRect() const { return m_avatar->geometry(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        TappableRow::resizeEvent(event);
        // A new width can change where the name is elided, and the emoji sits right behind the
        // name.
        placeEmoji();
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The same layout positions the emoji widget in placeEmoji(). Both must go on using it, or
        // the painted name and the child widget drift apart.
        const NameLayout name = nameLayout();
        p.setFont(name.font);
        p.setPen(ColoredNameWidget::nameColor(m_contact.nicknameColor, std::nullopt, theme));
        p.drawText(QRect(textX(), name.top, name.width, name.height), Qt::AlignLeft | Qt::AlignVCenter,
                   name.text);
        if (m_official) {
            const int side = OfficialBadgeStatic::kSide;
            const QPixmap badge = OfficialBadgeImage::picture(side, devicePixelRatioF());
            p.drawPixmap(QRect(name.badgeX, name.top + (name.height - side) / 2, side, side), badge);
        }
        // Without a status the line is skipped, and the name layout has already centred the name
        // alone in the row.
        if (m_status.kind != ContactStatusLine::Kind::None) {
            const QFont font = pixelFont(kContactListViewStatusSize, QFont::Normal, 0, p.font());
            p.setFont(font);
            p.setPen(m_status.kind == ContactStatusLine::Kind::Online ? QColor(contacts_colors::kOnlineGreen)
                                                                      : theme.secondaryText);
            const int available = width() - kContactListViewSidePadding - textX();
            const QString line =
                QFontMetrics(font).elidedText(m_status.text, Qt::ElideRight, std::max(0, available));
            const int top = name.top + name.height + kContactListViewLineGap;
            p.drawText(QRect(textX(), top, available, QFontMetrics(font).height()),
                       Qt::AlignLeft | Qt::AlignVCenter, line);
        }
        if (m_divider) {
            drawHairline(p, textX(), width(), height() - kContactListViewHairline);
        }
    }

private:
    // Positions of the first text line, in row coordinates. emojiX is set only when there is an
    // emoji widget; badgeX is always computed but is read only for official contacts.
    struct NameLayout {
        QFont font;
        QString text;
        int top = 0;
        int width = 0;
        int height = 0;
        int emojiX = 0;
        int badgeX = 0;
    };

    // Left edge of both text lines and of the divider: 16 + 46 + 12 = 74.
    static int textX() { return kContactListViewSidePadding + kContactListViewAvatar + kContactTextGap; }

    // Works out the name line from the current width and contact without storing it, so no cached
    // layout can go stale. Emoji and badge get their room first and the name is elided to the
    // rest. In a row 320 wide with an emoji, 320 - 16 - 74 - 22 = 208 is left for the name; a name
    // 100 wide ends at 174, the emoji starts at 178 and a badge would start at 200.
    NameLayout nameLayout() const
    {
        NameLayout layout;
        layout.font = pixelFont(kContactListViewNameSize, QFont::Medium, 0, font());
        const QFontMetrics metrics(layout.font);
        layout.height = metrics.height();
        const int statusHeight =
            QFontMetrics(pixelFont(kContactListViewStatusSize, QFont::Normal, 0, font())).height();
        // Name and status are centred as one block, so the name sits higher when there is a status
        // line.
        const bool twoLines = m_status.kind != ContactStatusLine::Kind::None;
        const int block = layout.height + (twoLines ? kContactListViewLineGap + statusHeight : 0);
        layout.top = (height() - block) / 2;
        int trailing = 0;
        if (m_emoji) {
            trailing += kAfterNameGap + kEmojiStatus;
        }
        if (m_official) {
            trailing += kAfterNameGap + OfficialBadgeStatic::kSide;
        }
        const int available = std::max(0, width() - kContactListViewSidePadding - textX() - trailing);
        layout.text = metrics.elidedText(m_contact.name, Qt::ElideRight, available);
        // The box shrinks to the text so that emoji and badge follow a short name closely. The cap
        // matters in a very narrow row, where even the elided text may be wider than the space.
        layout.width = std::min(available, metrics.horizontalAdvance(layout.text));
        int x = textX() + layout.width;
        if (m_emoji) {
            layout.emojiX = x + kAfterNameGap;
            x = layout.emojiX + kEmojiStatus;
        }
        layout.badgeX = x + kAfterNameGap;
        return layout;
    }

    void placeEmoji()
    {
        if (!m_emoji) {
            return;
        }
        const NameLayout name = nameLayout();
        m_emoji->setGeometry(name.emojiX, name.top + (name.height - kEmojiStatus) / 2, kEmojiStatus,
                             kEmojiStatus);
    }

    ContactItem m_contact;
    bool m_official = false;
    bool m_divider = false;
    ContactStatusLine m_status;
    AvatarWidget *m_avatar;
    OnlineDot *m_dot;
    EmojiStatusWidget *m_emoji = nullptr;
};

// Fills the list when there are no sections. It has two forms: a search without matches shows only
// a title, an empty contact list also shows a hint.
class EmptyState : public FixedHeightRow {
public:
    explicit EmptyState(QWidget *parent)
        : FixedHeightRow(parent)
        , m_icon(new AppIcon(u"assets/icons/tab_contacts_active.png"_s, kContactListViewEmptyIcon,
                             AppTheme::current().brand(), this))
    {
        setObjectName(u"contactsEmptyState"_s);
        setFixedHeight(kContactListViewEmptyHeight);
    }
    void bind(bool searching)
    {
        m_searching = searching;
        setProperty("title", title());
        setProperty("hint", hint());
        // The colour given at construction is that of the theme in force then; setting it on each
        // bind picks up a later theme.
        m_icon->setColor(AppTheme::current().brand());
        layoutIcon();
        update();
    }
    QString title() const { return nimbrel::tr(m_searching ? u"no_contacts_found"_s : u"no_contacts_yet"_s); }
    QString hint() const { return m_searching ? QString() : nimbrel::tr(u"click_to_add_friends"_s); }

protected:
    void resizeEvent(QResizeEvent *) override { layoutIcon(); }
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        // The text hangs below the icon instead of being centred by itself. At height 300 the icon
        // starts at 120 - 56 = 64, so the title starts at 64 + 56 + 16 = 136.
        int y = iconTop() + kContactListViewEmptyIcon + kContactListViewSidePadding;
        const QFont titleFont = pixelFont(kContactListViewEmptyTitleSize, QFont::Medium, 0, p.font());
        p.setFont(titleFont);
        p.setPen(theme.textColor);
        const int titleHeight = QFontMetrics(titleFont).height();
        p.drawText(
            QRect(kContactListViewSidePadding, y, width() - 2 * kContactListViewSidePadding, titleHeight),
            Qt::AlignCenter, title());
        if (!m_searching) {
            y += titleHeight + kContactListViewLineGap * 2;
            const QFont hintFont = pixelFont(kEmptyHintSize, QFont::Normal, 0, p.font());
            p.setFont(hintFont);
            p.setPen(theme.secondaryText);
            p.drawText(QRect(kContactListViewSidePadding, y, width() - 2 * kContactListViewSidePadding,
                             QFontMetrics(hintFont).height()),
                       Qt::AlignCenter, hint());
        }
    }

private:
    // A little above the middle of the row.
    int iconTop() const { return height() * 2 / 5 - kContactListViewEmptyIcon; }
    void layoutIcon()
    {
        m_icon->setGeometry((width() - kContactListViewEmptyIcon) / 2, iconTop(), kContactListViewEmptyIcon,
                            kContactListViewEmptyIcon);
    }

    AppIcon *m_icon;
    bool m_searching = false;
};

// Connects the model's rows with the widgets above. The view is handed this object as its
// delegate, so the plain pointer back to the view is not owned. Rows hold no index: they keep what
// was last bound to them, and their tap handlers read it from there.
class Delegate : public LazyListDelegate {
public:
    explicit Delegate(ContactListView *view)
        : m_view(view)
    {
    }

    // The kind doubles as the widget type. createRow() casts the number back, and bindRow() relies
    // on a widget being used only for rows of the type it was created for.
    int rowType(const QModelIndex &index) const override { return int(model().row(index.row()).kind); }

    QWidget *createRow(int type, QWidget *parent) override
    {
        switch (ContactListModel::Kind(type)) {
        case ContactListModel::Kind::Action: {
            auto *row = new ActionRow(parent);
            // The handler is stored in the row it captures, so it cannot outlive that row. It asks
            // for the action at tap time, which stays right after the row is bound to another one.
            row->onTap = [this, row](QPoint) { Q_EMIT m_view->actionClicked(row->action()); };
            return row;
        }
        case ContactListModel::Kind::ActionsEnd:
            return new ActionsEnd(parent);
        case ContactListModel::Kind::Header:
            return new ContactSectionHeader(parent);
        case ContactListModel::Kind::Contact: {
            auto *row = new ContactRow(parent);
            row->onTap = [this, row](QPoint at) {
                // Copied because a slot may change the list while the signal is being delivered; a
                // rebind would overwrite the row's own contact under the remaining receivers.
                const ContactItem contact = row->contact();
                // The avatar ignores the mouse, so a tap on it lands here too and is told apart by
                // position. Each tap emits exactly one of the two signals.
                if (row->avatarRect().contains(at)) {
                    Q_EMIT m_view->avatarClicked(contact);
                } else {
                    Q_EMIT m_view->contactClicked(contact);
                }
            };
            return row;
        }
        case ContactListModel::Kind::Empty:
            return new EmptyState(parent);
        case ContactListModel::Kind::End:
            break;
        }
        // The end row is blank space of height 20 below the last entry and needs no class of its
        // own.
        auto *end = new FixedHeightRow(parent);
        end->setFixedHeight(kEndHeight);
        return end;
    }

    // The unchecked casts hold because createRow() builds the matching class for each kind. A new
    // kind needs a case here, in createRow() and in estimatedHeight().
    void bindRow(QWidget *widget, const QModelIndex &index) override
    {
        const ContactListModel &rows = model();
        const ContactListModel::Row &row = rows.row(index.row());
        switch (row.kind) {
        case ContactListModel::Kind::Action:
            static_cast<ActionRow *>(widget)->bind(ContactAction(row.index), rows.badgeCount());
            break;
        case ContactListModel::Kind::Header:
            static_cast<ContactSectionHeader *>(widget)->bind(rows.sections()[row.section].letter);
            break;
        case ContactListModel::Kind::Contact: {
            const ContactItem &contact = rows.contact(row);
            // The status line is computed against the present time and then stays as it is in the
            // widget, so it ages until the row is bound again.
            static_cast<ContactRow *>(widget)->bind(contact, rows.isOfficial(contact),
                                                    rows.isLastInSection(row),
                                                    contactStatusLine(contact, clock().now()));
            break;
        }
        case ContactListModel::Kind::Empty:
            static_cast<EmptyState *>(widget)->bind(rows.isSearching());
            break;
        case ContactListModel::Kind::ActionsEnd:
        case ContactListModel::Kind::End:
            // These rows carry no data; the repaint alone lets them take up current theme colours.
            widget->update();
            break;
        }
    }

    // Each value equals the fixed height that the row's widget gets on creation, so the estimate
    // is exact. The width is ignored because no row wraps its text.
    int estimatedHeight(const QModelIndex &index, int) const override
    {
        switch (model().row(index.row()).kind) {
        case ContactListModel::Kind::Action:
            return kContactListViewActionHeight;
        case ContactListModel::Kind::ActionsEnd:
            return kActionsEndHeight;
        case ContactListModel::Kind::Header:
            return kContactListViewHeaderHeight;
        case ContactListModel::Kind::Contact:
            return kContactHeight;
        case ContactListModel::Kind::Empty:
            return kContactListViewEmptyHeight;
        case ContactListModel::Kind::End:
            break;
        }
        return kEndHeight;
    }

private:
    const ContactListModel &model() const { return *m_view->rows(); }

    ContactListView *m_view;
};

} // namespace

// --- ContactListModel ------------------------------------------------------------------------------

ContactListModel::ContactListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Gives the model rows before any contacts arrive: the three actions, the row that ends them,
    // the empty state and the end row. The table is therefore never empty afterwards.
    rebuildRows();
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, meaning one of its rows, has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    // Offers only plain text for headers and contacts. The delegate does not go through here; it
    // reads the row table directly.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const Row &r = m_rows[index.row()];
    switch (r.kind) {
    case Kind::Header:
        return QString(m_sections[r.section].letter);
    case Kind::Contact:
        return contact(r).name;
    default:
        return {};
    }
}

void ContactListModel::setSections(const ContactSections &sections, bool searching)
{
    // Rows refer to sections by position, so both are replaced within one reset. Outside it, a
    // view could follow an old row into the new sections.
    beginResetModel();
    m_sections = sections;
    m_searching = searching;
    rebuildRows();
    endResetModel();
}

void ContactListModel::setBadgeCount(qint64 count)
{
    if (count == m_badge) {
        return;
    }
    m_badge = count;
    // The actions fill the first rows in enum order, so the enum value is also the row number.
    // Only that row shows the badge, so only that row is reported.
    const QModelIndex first = index(int(ContactAction::NewFriends));
    Q_EMIT dataChanged(first, first);
}

void ContactListModel::setOfficialUsers(const QSet<QString> &uuids)
{
    if (uuids == m_official) {
        return;
    }
    m_official = uuids;
    touchContacts();
}

// Reports every row as changed, actions and headers included, although the stored data is the
// same. It serves values worked out at bind time, such as the status line and the official mark,
// and keeps the row table and its indexes intact.
void ContactListModel::touchContacts()
{
    if (!m_rows.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
    }
}

// Valid only for rows of kind Contact; the others carry no usable pair of section and index. The
// reference points into the stored sections and must not be kept across setSections().
const ContactItem &ContactListModel::contact(const Row &row) const
{
    return m_sections[row.section].contacts[row.index];
}

bool ContactListModel::isLastInSection(const Row &row) const
{
    return row.index == m_sections[row.section].contacts.size() - 1;
}

bool ContactListModel::isOfficial(const ContactItem &contact) const
{
    // The set holds uuids, not the contact's id; a contact without a uuid never counts as
    // official.
    return contact.uuid && m_official.contains(*contact.uuid);
}

// Searches from the top and returns the first header with this letter, or -1 if there is none.
int ContactListModel::headerRow(QChar letter) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].kind == Kind::Header && m_sections[m_rows[i].section].letter == letter) {
            return i;
        }
    }
    return -1;
}

// Derives the row table from the sections; after construction it must run inside a model reset. An
// entry holds kind, section and index, where an action keeps its number as the index. With section
// A of two contacts and K of one, rows 0 to 2 are actions, 3 ends them, 4 is header A, 5 and 6 its
// contacts, 7 is header K, 8 its contact and 9 the end.
void ContactListModel::rebuildRows()
{
    m_rows.clear();
    for (int action = 0; action < int(std::size(kActions)); ++action) {
        m_rows.append({Kind::Action, -1, action});
    }
    m_rows.append({Kind::ActionsEnd});
    // Depends on the sections alone; whether a search is running only changes the text of the
    // empty state.
    if (m_sections.isEmpty()) {
        m_rows.append({Kind::Empty});
    }
    for (int s = 0; s < m_sections.size(); ++s) {
        m_rows.append({Kind::Header, s, -1});
        for (int i = 0; i < m_sections[s].contacts.size(); ++i) {
            m_rows.append({Kind::Contact, s, i});
        }
    }
    m_rows.append({Kind::End});
}

// --- ContactListView -------------------------------------------------------------------------------

ContactListView::ContactListView(QWidget *parent)
    : LazyListView(parent)
    , m_model(new ContactListModel(this))
    , m_jump(new AnimationController(kJumpDuration, this))
{
    setObjectName(u"contactsList"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCacheExtent(kCacheExtent);
    // View and viewport leave their background unfilled so that the page behind shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setDelegate(std::make_unique<Delegate>(this));
    setModel(m_model);
    m_jump->setCurve(QEasingCurve::OutCubic);
    connect(m_jump, &AnimationController::valueChanged, this, [this] {
        const double t = m_jump->curvedValue();
        // Moves from start to target by the eased progress: from 100 to 400, a curved value of 0.5
        // gives 250. Rounding the distance lands exactly on the target at 1.
        verticalScrollBar()->setValue(m_jumpFrom + int(std::lround((m_jumpTo - m_jumpFrom) * t)));
    });
}

ContactListView::~ContactListView() = default;

void ContactListView::setSections(const ContactSections &sections, bool searching)
{
    // A running jump aims at a position measured in the old rows; left alone, it would go on
    // scrolling the new ones toward it.
    m_jump->stop();
    m_model->setSections(sections, searching);
}

void ContactListView::setBadgeCount(qint64 count)
{
    m_model->setBadgeCount(count);
}

void ContactListView::setOfficialUsers(const QSet<QString> &uuids)
{
    m_model->setOfficialUsers(uuids);
}

void ContactListView::refresh()
{
    // Makes bound rows recompute what depends on the time, such as the status text, without new
    // sections.
    m_model->touchContacts();
}

bool ContactListView::isSectionBuilt(QChar letter) const
{
    const int row = m_model->headerRow(letter);
    // Widgets exist only for part of the rows, so a section can be in the list and still count as
    // not built. The row check comes first because an unknown letter yields -1.
    return row >= 0 && rowWidget(row) != nullptr;
}

// Returns false and leaves the scroll position alone when the letter has no header or its header
// has no widget. True means the jump has started, not that it has arrived.
bool ContactListView::scrollToSection(QChar letter)
{
    if (!isSectionBuilt(letter)) {
        return false;
    }
    const int row = m_model->headerRow(letter);
    QScrollBar *bar = verticalScrollBar();
    m_jumpFrom = bar->value();
    // The top of the row is relative to the current scroll position, so adding it gives the
    // target: at 500, a header at 120 leads to 620 and one at -80 to 420. With a maximum of 580
    // the first stops at 580, so late sections may not reach the top edge.
    m_jumpTo = std::clamp(m_jumpFrom + rowRect(row).top(), bar->minimum(), bar->maximum());
    // Rewinds the animation so that a new jump can start while another runs. The start position is
    // stored first: progress 0 then maps to where the bar already stands and nothing flickers.
    m_jump->setValue(0);
    m_jump->forward();
    return true;
}

} // namespace nimbrel
