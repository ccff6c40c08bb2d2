/*
 * Shows one channel's messages as cards under day dividers, in a lazily built list with a sliding
 * top bar and a scroll-to-top button floating over it. The provider's message list is the source:
 * each change runs rebuild(), which turns it into entries, and AnnouncementModel::replace()
 * applies the difference to the rows. AnnouncementRows then creates and binds a widget for a row
 * by reading the same entries back through the page. Scrolling feeds onScroll(), which moves the
 * overlays and asks the provider for older messages. The provider is first initialized when the
 * page is shown, not when it is built.
 */
#include "features/announcement/pages/official_announcement_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/router.h"
#include "core/services/global_haptics.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/local_time.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "features/announcement/utils/announcement_format.h"
#include "features/announcement/widgets/announcement_card.h"
#include "features/chat/providers/message_list_provider.h"
#include "shared/navigation/app_navigation.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/chat_page_icons.h"
#include "shared/widgets/glyph_icon.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kOfficialAnnouncementPageLogArea = u"Chat";
// Used in three places that must agree: the height of the bar, the top margin that keeps the
// header's content below it, and the scroll offset up to which the bar stays shown.
constexpr int kOfficialAnnouncementPageTopBarHeight = 52;
constexpr int kBarButtonSize = 40;
constexpr int kBarGlyphSize = 22;
constexpr Millis kTopBarSlide{200};
constexpr int kTileSize = 72;
constexpr double kOfficialAnnouncementPageTileRadius = 20;
constexpr int kTileIconSize = 38;
constexpr int kHeaderNameSize = 20;
constexpr int kOfficialAnnouncementPageHeaderTextSize = 14;
constexpr int kOfficialAnnouncementPagePillHeight = 26;
constexpr int kPillTextSize = 12;
constexpr int kPillIconSize = 12;
constexpr int kDividerHeight = 44;
constexpr int kDividerTextSize = 12;
// The scroll-to-top button covers the lowest 44 + 20 = 64 px of the page, so 88 px of room lets
// the last card be scrolled clear of it.
constexpr int kFooterRoom = 88;
constexpr int kOfficialAnnouncementPageEmptyMinHeight = 260;
constexpr int kEmptyIconSize = 56;
constexpr int kTopButtonSize = 44;
constexpr int kTopButtonMargin = 20;
constexpr Millis kTopButtonGrow{200};
constexpr int kOfficialAnnouncementPageTagTextSize = 11;
constexpr int kSheetHandleWidth = 36;
constexpr int kOfficialAnnouncementPageSheetRowHeight = 52;
constexpr int kSheetIconSize = 22;
constexpr int kOfficialAnnouncementPageCardEstimate = 150;
constexpr int kHeaderEstimate = 260;

using Kind = OfficialAnnouncementPage::Entry::Kind;

// QLabel draws its text with the WindowText role. The palette is copied, changed and set again, so
// the label's other colours stay as they were.
void officialAnnouncementPageSetTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The alpha replaces the one the colour had; it is not multiplied with it.
QColor officialAnnouncementPageTinted(const QColor &color, float alpha)
{
    QColor out = color;
    out.setAlphaF(alpha);
    return out;
}

// The rounded tile with the megaphone, in the header and in the about sheet.
class MegaphoneTile : public QWidget {
public:
    explicit MegaphoneTile(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kTileSize, kTileSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, theme.brand().lighter(125));
        fill.setColorAt(1, theme.brand());
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), kOfficialAnnouncementPageTileRadius,
                            kOfficialAnnouncementPageTileRadius);
        p.fillPath(tile, fill);
        // Centres the icon: (72 - 38) / 2 leaves 17 px on each side.
        const double inset = (kTileSize - kTileIconSize) / 2.0;
        paintChatPageIcon(p, ChatPageIcon::Megaphone, QRectF(inset, inset, kTileIconSize, kTileIconSize),
                          Qt::white);
    }
};

// A small round icon button of the top bar.
class OfficialAnnouncementPageBarButton : public QAbstractButton {
public:
    using Painter = std::function<void(QPainter &, const QRectF &, const QColor &)>;
    OfficialAnnouncementPageBarButton(Painter painter, QWidget *parent)
        : QAbstractButton(parent)
        , m_painter(std::move(painter))
    {
        setFixedSize(kBarButtonSize, kBarButtonSize);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const double inset = (kBarButtonSize - kBarGlyphSize) / 2.0;
        m_painter(p, QRectF(inset, inset, kBarGlyphSize, kBarGlyphSize), AppTheme::current().textColor);
    }

private:
    Painter m_painter;
};

// The channel's header: the tile, the name, what announcements are, and the system tag.
class AnnouncementHeader : public QWidget {
public:
    AnnouncementHeader(const QString &name, QWidget *parent)
        : QWidget(parent)
        , m_name(new QLabel(name, this))
        , m_description(new QLabel(this))
        , m_pill(new QLabel(this))
    {
        setObjectName(u"announcementHeader"_s);
        m_name->setObjectName(u"announcementHeaderName"_s);
        m_name->setFont(pixelFont(kHeaderNameSize, QFont::DemiBold));
        m_name->setAlignment(Qt::AlignCenter);
        m_name->setWordWrap(true);
        m_description->setObjectName(u"announcementHeaderDescription"_s);
        m_description->setFont(pixelFont(kOfficialAnnouncementPageHeaderTextSize));
        m_description->setAlignment(Qt::AlignCenter);
        m_description->setWordWrap(true);
        m_pill->setObjectName(u"announcementSystemTag"_s);
        m_pill->setFont(pixelFont(kPillTextSize, QFont::Medium));
        m_pill->setFixedHeight(kOfficialAnnouncementPagePillHeight);
        // The left margin leaves room for the lock that paintEvent() draws: 26 / 2 + 12 + 4 = 29
        // px. The lock spans 13 to 25 px from the pill's left edge, so 4 px remain before the
        // text.
        m_pill->setContentsMargins(kOfficialAnnouncementPagePillHeight / 2 + kPillIconSize + 4, 0,
                                   kOfficialAnnouncementPagePillHeight / 2, 0);
        auto *column = new QVBoxLayout(this);
        // The list starts at the very top of the page, under the floating bar. The top margin of
        // 52 + 16 = 68 px keeps the tile below the bar when the list is at offset 0.
        column->setContentsMargins(24, kOfficialAnnouncementPageTopBarHeight + 16, 24, 12);
        column->setSpacing(10);
        column->addWidget(new MegaphoneTile(this), 0, Qt::AlignHCenter);
        column->addWidget(m_name);
        column->addWidget(m_description);
        column->addWidget(m_pill, 0, Qt::AlignHCenter);
        restyle();
    }

    // Sets the translated texts as well as the colours, and runs at each bind, so a rebound header
    // follows both theme and language. The name is not translated and keeps the text from
    // construction.
    void restyle()
    {
        const AppTheme &theme = AppTheme::current();
        officialAnnouncementPageSetTextColor(m_name, theme.textColor);
        officialAnnouncementPageSetTextColor(m_description, theme.secondaryText);
        officialAnnouncementPageSetTextColor(m_pill, theme.brand());
        m_description->setText(nimbrel::tr(u"gc_announcement_desc"_s));
        m_pill->setText(nimbrel::tr(u"gc_announcement_system_tag"_s));
        update();
    }

    bool hasHeightForWidth() const override { return true; }
    // The name and the description wrap, so a narrower header is a taller one. The layout is asked
    // for the height at that width instead of using a fixed size.
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The pill behind the tag, with its lock.
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawn here and not by the label: a parent paints before its children, so the pill and
        // the lock end up beneath the tag's text. The label's geometry places both.
        const QRectF pill = QRectF(m_pill->geometry());
        p.setPen(Qt::NoPen);
        p.setBrush(officialAnnouncementPageTinted(theme.brand(), theme.isDark() ? 0.2f : 0.1f));
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        paintGlyph(p, Glyph::Lock,
                   QRectF(pill.left() + kOfficialAnnouncementPagePillHeight / 2.0,
                          pill.center().y() - kPillIconSize / 2.0, kPillIconSize, kPillIconSize),
                   theme.brand());
    }

private:
    QLabel *m_name;
    QLabel *m_description;
    QLabel *m_pill;
};

// The label of a day between two lines.
class DayDivider : public QWidget {
public:
    explicit DayDivider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(kDividerHeight);
    }
    void bind(const QString &label)
    {
        m_label = label;
        setObjectName(u"announcementDivider"_s);
        update();
    }
    const QString &label() const { return m_label; }
    // The list can only learn the height from here or from the fixed height; the width just echoes
    // the current one, as the row has no preferred width.
    QSize sizeHint() const override { return QSize(width(), kDividerHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        const QFont font = pixelFont(kDividerTextSize, QFont::Medium);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(m_label);
        const double middle = height() / 2.0;
        // The lines stop 12 px short of the text on both sides. At a width of 400 with a 60 px
        // label, the left line runs from 32 to 158 and the right one from 242 to 368.
        const double gap = 12;
        p.setPen(QPen(theme.divider, 0.5));
        p.drawLine(QPointF(32, middle), QPointF(width() / 2.0 - textWidth / 2 - gap, middle));
        p.drawLine(QPointF(width() / 2.0 + textWidth / 2 + gap, middle), QPointF(width() - 32, middle));
        p.setFont(font);
        p.setPen(theme.secondaryText);
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
};

// The inbox and "gc_no_announcements" below the header.
class EmptyAnnouncements : public QWidget {
public:
    explicit EmptyAnnouncements(QWidget *parent)
        : QWidget(parent)
        , m_icon(new ChatPageIconView(ChatPageIcon::Inbox, kEmptyIconSize, this))
        , m_text(new QLabel(this))
    {
        setObjectName(u"announcementEmptyView"_s);
        m_text->setObjectName(u"announcementEmptyText"_s);
        m_text->setFont(pixelFont(kOfficialAnnouncementPageHeaderTextSize));
        m_text->setAlignment(Qt::AlignCenter);
        auto *column = new QVBoxLayout(this);
        column->addStretch();
        column->addWidget(m_icon, 0, Qt::AlignHCenter);
        column->addSpacing(8);
        column->addWidget(m_text);
        column->addStretch();
    }
    // The height is handed in by the delegate, which knows the viewport; the stretches above and
    // below then centre the icon and the text in it. Colours and text are set here too, so a bind
    // refreshes all of them.
    void bind(int height)
    {
        const AppTheme &theme = AppTheme::current();
        setFixedHeight(height);
        m_icon->setColor(officialAnnouncementPageTinted(theme.secondaryText, 0.6f));
        officialAnnouncementPageSetTextColor(m_text, theme.secondaryText);
        m_text->setText(nimbrel::tr(u"gc_no_announcements"_s));
    }
    // setFixedHeight() in bind() also sets the minimum height, so this reports the height bound
    // last.
    QSize sizeHint() const override { return QSize(width(), minimumHeight()); }

private:
    ChatPageIconView *m_icon;
    QLabel *m_text;
};

// The room below the last card.
class BottomRoom : public QWidget {
public:
    explicit BottomRoom(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(kFooterRoom);
    }
    QSize sizeHint() const override { return QSize(width(), kFooterRoom); }
};

// A sheet's grab handle.
class SheetHandle : public QWidget {
public:
    explicit SheetHandle(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(officialAnnouncementPageTinted(AppTheme::current().secondaryText, 0.4f));
        p.drawRoundedRect(QRectF((width() - kSheetHandleWidth) / 2.0, 8, kSheetHandleWidth, 4), 2, 2);
    }
};

// One entry of the options sheet: an icon and a text; closes the sheet with its name.
class SheetRow : public QAbstractButton {
public:
    SheetRow(const QString &name, Glyph glyph, const QString &text, QWidget *parent)
        : QAbstractButton(parent)
        , m_glyph(glyph)
    {
        setObjectName(name);
        setText(text);
        setFixedHeight(kOfficialAnnouncementPageSheetRowHeight);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [this, name] {
            // The route is looked up at the click, because the row is built before its sheet is
            // shown and has no route at that time.
            if (ModalRoute *route = ModalRoute::of(this)) {
                route->close(name);
            }
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        if (underMouse()) {
            p.fillRect(rect(), officialAnnouncementPageTinted(theme.textColor, 0.05f));
        }
        paintGlyph(p, m_glyph, QRectF(24, (height() - kSheetIconSize) / 2.0, kSheetIconSize, kSheetIconSize),
                   theme.textColor);
        p.setFont(pixelFont(16));
        p.setPen(theme.textColor);
        // The text starts after the icon: 24 + 22 + 16 = 62 px from the left, with 24 px kept free
        // on the right.
        p.drawText(rect().adjusted(24 + kSheetIconSize + 16, 0, -24, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   text());
    }

private:
    Glyph m_glyph;
};

} // namespace

// The top bar: back, the name with the "official" tag, the information button. It floats over the
// page: it leaves as the reader scrolls down and comes back in full on any scroll up.
class AnnouncementTopBar : public QWidget {
public:
    AnnouncementTopBar(const QString &name, QWidget *parent)
        : QWidget(parent)
        , m_back(new OfficialAnnouncementPageBarButton(
              [](QPainter &p, const QRectF &box, const QColor &color) {
                  paintGlyph(p, Glyph::Back, box, color);
              },
              this))
        , m_title(new QLabel(name, this))
        , m_tag(new QLabel(this))
        , m_info(new OfficialAnnouncementPageBarButton(
              [](QPainter &p, const QRectF &box, const QColor &color) {
                  paintChatPageIcon(p, ChatPageIcon::Info, box, color);
              },
              this))
    {
        setObjectName(u"announcementTopBar"_s);
        setFixedHeight(kOfficialAnnouncementPageTopBarHeight);
        // The bar lies over the scrolling cards, so it has to fill its own background; restyle()
        // supplies the colour through the Window role.
        setAutoFillBackground(true);
        m_back->setObjectName(u"announcementBack"_s);
        m_info->setObjectName(u"announcementInfo"_s);
        m_title->setObjectName(u"announcementTitle"_s);
        m_title->setFont(pixelFont(17, QFont::DemiBold));
        m_tag->setObjectName(u"announcementOfficialTag"_s);
        m_tag->setFont(pixelFont(kOfficialAnnouncementPageTagTextSize, QFont::Medium));
        m_tag->setContentsMargins(6, 1, 6, 1);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 0, 6, 0);
        row->addWidget(m_back);
        // Equal stretches between two buttons of the same width keep the title and its tag centred
        // in the bar as one group.
        row->addStretch();
        row->addWidget(m_title);
        row->addSpacing(6);
        row->addWidget(m_tag, 0, Qt::AlignVCenter);
        row->addStretch();
        row->addWidget(m_info);
    }

    QAbstractButton *back() const { return m_back; }
    QAbstractButton *info() const { return m_info; }

    // Must run again after a change of theme or language, since the colours and the tag's text are
    // stored in the widgets. The page does this from applyTheme().
    void restyle()
    {
        const AppTheme &theme = AppTheme::current();
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, theme.scaffoldBackground);
        setPalette(palette);
        officialAnnouncementPageSetTextColor(m_title, theme.textColor);
        m_tag->setText(nimbrel::tr(u"gc_official"_s));
        m_tag->setStyleSheet(
            u"QLabel { color: white; background: %1; border-radius: 4px; }"_s.arg(theme.brand().name()));
        update();
    }

private:
    OfficialAnnouncementPageBarButton *m_back;
    QLabel *m_title;
    QLabel *m_tag;
    OfficialAnnouncementPageBarButton *m_info;
};

// The round button that brings the reader back to the top; it grows in when it appears.
class ScrollToTopButton : public QAbstractButton {
public:
    explicit ScrollToTopButton(QWidget *parent)
        : QAbstractButton(parent)
        , m_grow(new AnimationController(kTopButtonGrow, this))
    {
        setObjectName(u"announcementScrollToTop"_s);
        setFixedSize(kTopButtonSize, kTopButtonSize);
        setCursor(Qt::PointingHandCursor);
        // OutBack runs past 1 before it settles, so the button swells slightly beyond its final
        // size and then shrinks back.
        m_grow->setCurve(QEasingCurve::OutBack);
        connect(m_grow, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        hide();
    }
    // The value goes back to 0 before show(), so the first frame is not drawn at the full size
    // left by the previous run. There is no matching animation for leaving: onScroll() simply
    // hides the button.
    void appear()
    {
        m_grow->setValue(0);
        show();
        raise();
        m_grow->forward();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A negative scale would draw the button mirrored, so the value is held at 0 or above.
        const double scale = std::max(0.0, m_grow->curvedValue());
        // Moving the origin to the centre, scaling and moving it back makes the button grow from
        // its middle instead of its top left corner.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale, scale);
        p.translate(-width() / 2.0, -height() / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(officialAnnouncementPageTinted(Qt::black, 0.12f));
        // The shadow is an ellipse of the same size as the button's face, set 1 px lower, so only
        // a thin edge shows beneath it.
        p.drawEllipse(QRectF(rect()).adjusted(1, 2, -1, 0));
        p.setBrush(theme.card.background);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        paintChatPageIcon(p, ChatPageIcon::ChevronUp, QRectF(rect()).adjusted(10, 10, -10, -10),
                          theme.brand());
    }

private:
    AnimationController *m_grow;
};

// The page's lines, kept in step with the page's state: a change replaces only the lines that
// differ, so the list keeps the reader's place when older cards arrive above.
class AnnouncementModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_entries.size());
    }
    // Gives only the row number. The delegate takes the content from entries(), so an index is
    // useful only while it matches the current list.
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(index.row()) : QVariant();
    }
    const QList<OfficialAnnouncementPage::Entry> &entries() const { return m_entries; }

    // Keeps the rows whose keys match at the start and at the end, and replaces what lies between.
    // With [header, day Mon, card b, footer] becoming [header, day Sun, card a, day Mon, card b,
    // footer], the prefix is 1 and the suffix 3, so nothing is removed and two rows are inserted
    // at row 1.
    void replace(const QList<OfficialAnnouncementPage::Entry> &next)
    {
        const qsizetype oldCount = m_entries.size();
        qsizetype prefix = 0;
        while (prefix < oldCount && prefix < next.size() && m_entries[prefix].key() == next[prefix].key()) {
            ++prefix;
        }
        qsizetype suffix = 0;
        // The suffix is counted only within what the prefix left over in both lists. Without that
        // bound one row could count for both ends, and the numbers removed or added could turn
        // negative.
        while (suffix < oldCount - prefix && suffix < next.size() - prefix &&
               m_entries[oldCount - 1 - suffix].key() == next[next.size() - 1 - suffix].key()) {
            ++suffix;
        }
        const qsizetype removed = oldCount - prefix - suffix;
        const qsizetype added = next.size() - prefix - suffix;
        // Removal comes before insertion, and each change of m_entries sits between its begin and
        // end call, as Qt requires. The row ranges are inclusive, hence the - 1, and an empty
        // range is skipped.
        if (removed > 0) {
            beginRemoveRows({}, int(prefix), int(prefix + removed - 1));
            m_entries.remove(prefix, removed);
            endRemoveRows();
        }
        if (added > 0) {
            beginInsertRows({}, int(prefix), int(prefix + added - 1));
            for (qsizetype i = 0; i < added; ++i) {
                m_entries.insert(prefix + i, next[prefix + i]);
            }
            endInsertRows();
        }
        // Both lists now have the same length and the same keys row by row, so next[i] exists for
        // each i. What can still differ is the content behind a key, such as an edited message or
        // a shifted position, and that is reported as a change in place.
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (!(m_entries[i] == next[i])) {
                m_entries[i] = next[i];
                const QModelIndex at = index(int(i));
                Q_EMIT dataChanged(at, at);
            }
        }
    }

private:
    QList<OfficialAnnouncementPage::Entry> m_entries;
};

// Builds and fills the list's rows from the page's entries. The row type is the entry's kind, and
// the casts in bindRow() rely on a widget being bound only to entries of the kind it was created
// for. A new kind needs a case in createRow(), bindRow() and estimatedHeight().
class AnnouncementRows : public LazyListDelegate {
public:
    explicit AnnouncementRows(OfficialAnnouncementPage *page)
        : m_page(page)
    {
    }
    int rowType(const QModelIndex &index) const override { return int(entryAt(index).kind); }
    QWidget *createRow(int type, QWidget *parent) override
    {
        switch (Kind(type)) {
        case Kind::Header:
            return new AnnouncementHeader(m_page->name(), parent);
        case Kind::Empty:
            return new EmptyAnnouncements(parent);
        case Kind::Divider:
            return new DayDivider(parent);
        case Kind::Card: {
            // The card keeps this callback, so it holds a guarded pointer and does nothing once
            // the page is gone.
            const QPointer<OfficialAnnouncementPage> page(m_page);
            return new AnnouncementCard(
                [page](const MessageItem &item) {
                    if (page) {
                        page->showMessageOptions(item);
                    }
                },
                parent);
        }
        case Kind::Footer:
            break;
        }
        return new BottomRoom(parent);
    }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        const OfficialAnnouncementPage::Entry &entry = entryAt(index);
        switch (entry.kind) {
        case Kind::Header:
            static_cast<AnnouncementHeader *>(row)->restyle();
            break;
        case Kind::Empty: {
            // An empty list has just the header at row 0 and this row at 1, so the view takes what
            // the header leaves of the viewport, but at least 260 px. With a viewport of 700 and a
            // header of 240 it gets 460.
            const int header = m_page->list()->rowRect(0).height();
            static_cast<EmptyAnnouncements *>(row)->bind(std::max(
                kOfficialAnnouncementPageEmptyMinHeight, m_page->list()->viewport()->height() - header));
            break;
        }
        case Kind::Divider:
            static_cast<DayDivider *>(row)->bind(entry.label);
            break;
        case Kind::Card: {
            auto *card = static_cast<AnnouncementCard *>(row);
            card->bind(entry.item);
            // Asking entranceFor() also marks the card as entered, so it must be asked once per
            // bind. The else branch matters for reused widgets: a card may still be in the middle
            // of the entrance of the message it showed before.
            if (const std::optional<Millis> delay = m_page->entranceFor(entry)) {
                card->startEntrance(*delay);
            } else {
                card->finishEntrance();
            }
            break;
        }
        case Kind::Footer:
            break;
        }
    }
    void unbindRow(QWidget *row) override
    {
        // A spare card answers to no message.
        if (qobject_cast<AnnouncementCard *>(row)) {
            row->setObjectName(u"announcementCard"_s);
        }
    }
    // The divider and the footer have exactly these heights. The header and the card are rough
    // values, as their real height depends on their text, and the empty view gives its lower
    // limit.
    int estimatedHeight(const QModelIndex &index, int) const override
    {
        switch (entryAt(index).kind) {
        case Kind::Header:
            return kHeaderEstimate;
        case Kind::Empty:
            return kOfficialAnnouncementPageEmptyMinHeight;
        case Kind::Divider:
            return kDividerHeight;
        case Kind::Card:
            return kOfficialAnnouncementPageCardEstimate;
        case Kind::Footer:
            break;
        }
        return kFooterRoom;
    }

private:
    const OfficialAnnouncementPage::Entry &entryAt(const QModelIndex &index) const
    {
        return m_page->entries().at(index.row());
    }

    OfficialAnnouncementPage *m_page;
};

// The identity of a line across rebuilds, which replace() uses to match old and new rows. Position
// and message content are left out on purpose: a card that moves down or is edited keeps its row
// and is only bound again.
QString OfficialAnnouncementPage::Entry::key() const
{
    switch (kind) {
    case Kind::Header:
        return u"header"_s;
    case Kind::Empty:
        return u"empty"_s;
    case Kind::Divider:
        return u"day:"_s + label;
    case Kind::Card:
        return u"card:"_s + item->id;
    case Kind::Footer:
        break;
    }
    return u"footer"_s;
}

// Full equality, stricter than key(). Because position counts, cards below newly added older ones
// compare as changed and are bound again; their entrance does not replay, since entranceFor()
// remembers their ids.
bool OfficialAnnouncementPage::Entry::operator==(const Entry &other) const
{
    return kind == other.kind && label == other.label && position == other.position &&
           (item.isSameValue(other.item) || item == other.item);
}

OfficialAnnouncementPage::OfficialAnnouncementPage(const QString &channelId, const QString &name,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_channelId(channelId)
    , m_name(name)
    , m_list(new LazyListView(this))
    , m_model(std::make_unique<AnnouncementModel>())
    , m_topBar(new AnnouncementTopBar(name, this))
    , m_topBarSlide(new AnimationController(kTopBarSlide, this))
    , m_scrollToTop(new ScrollToTopButton(this))
    , m_scrolling(new AnimationController(kScrollToTopDuration, this))
{
    setObjectName(u"officialAnnouncementPage"_s);
    setAttribute(Qt::WA_StyledBackground);
    m_list->setObjectName(u"announcementList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setDelegate(std::make_unique<AnnouncementRows>(this));
    m_list->setModel(m_model.get());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);

    // The bar starts fully shown. The value is set before valueChanged is connected, so it does
    // not trigger placeOverlays() here.
    m_topBarSlide->setValue(1);
    m_topBarSlide->setCurve(QEasingCurve::OutCubic);
    connect(m_topBarSlide, &AnimationController::valueChanged, this, [this] { placeOverlays(); });
    connect(m_topBar->back(), &QAbstractButton::clicked, this, [this] {
        if (Router *router = AppNavigation::routerOf(this)) {
            router->pop();
        }
    });
    connect(m_topBar->info(), &QAbstractButton::clicked, this, &OfficialAnnouncementPage::showAbout);
    connect(m_scrollToTop, &QAbstractButton::clicked, this, &OfficialAnnouncementPage::scrollToTop);
    m_scrolling->setCurve(QEasingCurve::OutCubic);
    // Scrolls through the scroll bar, so onScroll() sees these steps like the reader's own: the
    // top bar comes in, the button hides and older messages may be requested on the way up.
    connect(m_scrolling, &AnimationController::valueChanged, this, [this] {
        m_list->verticalScrollBar()->setValue(
            int(std::lround(m_scrollFrom * (1 - m_scrolling->curvedValue()))));
    });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &OfficialAnnouncementPage::onScroll);

    m_messages = providerContainer().watch(messageListProvider(m_channelId), [this] { rebuild(); });
    // Shows what the provider already holds without waiting for its next change.
    rebuild();
    // A card's entry holds the message and not its formatted time, so after a change of language
    // it would compare equal and never be bound again. Emptying the model first forces the rows to
    // be filled anew.
    followThemeAndLanguage(this, [this] {
        applyTheme();
        // Dividers and card times are texts of the language.
        m_model->replace({});
        rebuild();
    });
}

OfficialAnnouncementPage::~OfficialAnnouncementPage()
{
    if (m_messages) {
        m_messages->setActive(false);
    }
    // The members, and the model with them, are destroyed before the QWidget base deletes its
    // children. The list therefore lets go of the model while it still exists.
    m_list->setModel(nullptr);
}

const QList<OfficialAnnouncementPage::Entry> &OfficialAnnouncementPage::entries() const
{
    return m_model->entries();
}

void OfficialAnnouncementPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeOverlays();
    // The page can be shown many times, for instance after being covered, but the provider is
    // initialized only on the first.
    if (!m_initialized && m_messages) {
        m_initialized = true;
        spawn(kOfficialAnnouncementPageLogArea, m_messages->initialize());
    }
}

void OfficialAnnouncementPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// The bar and the button are in no layout, so this places them after each resize, on show and at
// each step of the bar's slide.
void OfficialAnnouncementPage::placeOverlays()
{
    // The slide value 1 puts the bar at 0 and the value 0 puts it at -52, just out of sight;
    // halfway it stands at -26.
    const int barY =
        int(std::lround(-kOfficialAnnouncementPageTopBarHeight * (1 - m_topBarSlide->curvedValue())));
    m_topBar->setGeometry(0, barY,
                          width() - m_list->verticalScrollBar()->sizeHint().width() *
                                        (m_list->verticalScrollBar()->isVisible() ? 1 : 0),
                          kOfficialAnnouncementPageTopBarHeight);
    m_topBar->raise();
    m_scrollToTop->move(width() - kTopButtonSize - kTopButtonMargin,
                        height() - kTopButtonSize - kTopButtonMargin);
    m_scrollToTop->raise();
}

void OfficialAnnouncementPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    setStyleSheet(
        u"#officialAnnouncementPage, #announcementList, #announcementList > QWidget { background: %1; }"_s
            .arg(theme.scaffoldBackground.name(QColor::HexArgb)));
    m_topBar->restyle();
    m_scrollToTop->update();
}

// Turns the provider's list into rows, reading it from the end. A state of [C Tue, B Mon, A Mon]
// becomes header, Mon, A, B, Tue, C, footer, with positions 0, 1 and 2 for the cards. Without
// messages there are only the header and the empty view, and no footer.
void OfficialAnnouncementPage::rebuild()
{
    const QList<MessageItem> &messages = m_messages->state();
    QList<Entry> next;
    next.append(Entry{.kind = Kind::Header});
    if (messages.isEmpty()) {
        next.append(Entry{.kind = Kind::Empty});
    } else {
        const QDate today = toDisplayTime(clock().now()).date();
        QDate previousDay;
        const qsizetype count = messages.size();
        for (qsizetype k = 0; k < count; ++k) {
            const MessageItem &item = messages[count - 1 - k];
            const QDate day = toDisplayDate(item->createdAt);
            // The first card always gets a divider. The test for k == 0 is needed because
            // previousDay starts as a null date, which a message without a valid day would equal.
            if (k == 0 || day != previousDay) {
                next.append(Entry{.kind = Kind::Divider, .label = announcementDayLabel(day, today)});
            }
            previousDay = day;
            next.append(Entry{.kind = Kind::Card, .item = item, .position = int(k)});
        }
        next.append(Entry{.kind = Kind::Footer});
    }
    m_model->replace(next);
}

// Gives a delay only the first time an id is asked for, so scrolling a card out and back does not
// replay its entrance. The delay grows with the position, the third card waiting two steps, and
// stops growing at kMaxEntranceSteps so that cards far down do not wait long.
std::optional<Millis> OfficialAnnouncementPage::entranceFor(const Entry &card)
{
    if (m_entered.contains(card.item->id)) {
        return std::nullopt;
    }
    m_entered.insert(card.item->id);
    return kEntranceStep * std::min(card.position, kMaxEntranceSteps);
}

void OfficialAnnouncementPage::onScroll(int offset)
{
    const bool show = offset > kScrollToTopOffset;
    // Acts only when the threshold is crossed; otherwise each scroll step beyond it would restart
    // the button's growing.
    if (show != m_showScrollToTop) {
        m_showScrollToTop = show;
        if (show) {
            m_scrollToTop->appear();
        } else {
            m_scrollToTop->hide();
        }
    }
    const int delta = offset - m_lastOffset;
    // Scrolling down hides the bar only past its own height, so at an offset of 40 it stays and at
    // 60 it leaves. Within the first 52 px it is shown whatever the direction, since the header
    // keeps that space free for it.
    if (delta > 0 && offset > kOfficialAnnouncementPageTopBarHeight) {
        setTopBarShown(false);
    } else if (delta < 0 || offset <= kOfficialAnnouncementPageTopBarHeight) {
        setTopBarShown(true);
    }
    // Back up at the top: the announcements before the oldest one shown.
    if (delta < 0 && offset <= kLoadOlderDistance && m_lastOffset > kLoadOlderDistance && m_messages &&
        m_messages->hasMore() && !m_messages->isLoadingMore()) {
        spawn(kOfficialAnnouncementPageLogArea, m_messages->loadMoreMessages());
    }
    // Stored last, because both the direction and the crossing test above need the previous
    // offset.
    m_lastOffset = offset;
}

// Does nothing when the bar is already at the target or on its way there, so the stream of scroll
// steps does not restart the slide. A slide in the other direction is turned round at once.
void OfficialAnnouncementPage::setTopBarShown(bool shown)
{
    const double target = shown ? 1 : 0;
    if (m_topBarSlide->value() != target &&
        !(m_topBarSlide->isAnimating() &&
          (m_topBarSlide->status() == AnimationController::Status::Forward) == shown)) {
        m_topBarSlide->animateTo(target);
    }
}

void OfficialAnnouncementPage::scrollToTop()
{
    // The start must be stored before the animation is reset, as the handler computes the offset
    // from it: from 1200, a curved value of 0.75 gives 300, and 1 gives 0.
    m_scrollFrom = m_list->verticalScrollBar()->value();
    m_scrolling->setValue(0);
    m_scrolling->forward();
}

void OfficialAnnouncementPage::showMessageOptions(const MessageItem &item)
{
    spawn(kOfficialAnnouncementPageLogArea, runMessageOptions(item));
}

// The item is taken by value so that it lives in the coroutine's frame. The caller's reference may
// no longer be valid when the sheet closes, which can be much later.
QCoro::Task<> OfficialAnnouncementPage::runMessageOptions(MessageItem item)
{
    GlobalHaptics::medium();
    auto *sheet = new QWidget;
    sheet->setObjectName(u"announcementOptionsSheet"_s);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    column->addWidget(new SheetHandle(sheet));
    column->addWidget(new SheetRow(u"announcementCopy"_s, Glyph::Copy, nimbrel::tr(u"copy"_s), sheet));
    column->addWidget(
        new SheetRow(u"announcementForward"_s, Glyph::Forward, nimbrel::tr(u"forward"_s), sheet));
    // The page can be destroyed while the sheet is open, so it is checked after the await before
    // any member is used.
    const QPointer<OfficialAnnouncementPage> self(this);
    QCoro::Task<QVariant> showing = showModalBottomSheet(this, sheet);
    const QVariant picked = co_await showing;
    if (!self) {
        co_return;
    }
    // "forward" only closes the sheet: an announcement is not passed on.
    if (picked.toString() == u"announcementCopy"_s) {
        copyMessage(item);
    }
}

void OfficialAnnouncementPage::copyMessage(const MessageItem &item)
{
    QGuiApplication::clipboard()->setText(item->content);
    AppToast::show(this, nimbrel::tr(u"gc_copied"_s));
}

void OfficialAnnouncementPage::showAbout()
{
    spawn(kOfficialAnnouncementPageLogArea, runAbout());
}

// Builds the sheet and waits until it closes. Nothing after the await touches the page, so unlike
// runMessageOptions() it keeps no guarded pointer.
QCoro::Task<> OfficialAnnouncementPage::runAbout()
{
    const AppTheme &theme = AppTheme::current();
    auto *sheet = new QWidget;
    sheet->setObjectName(u"announcementAboutSheet"_s);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(12);
    column->addWidget(new SheetHandle(sheet));
    column->addWidget(new MegaphoneTile(sheet), 0, Qt::AlignHCenter);
    auto *title = new QLabel(nimbrel::tr(u"gc_about_announcements"_s), sheet);
    title->setFont(pixelFont(18, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    officialAnnouncementPageSetTextColor(title, theme.textColor);
    auto *text = new QLabel(nimbrel::tr(u"gc_about_announcements_desc"_s), sheet);
    text->setFont(pixelFont(kOfficialAnnouncementPageHeaderTextSize));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    officialAnnouncementPageSetTextColor(text, theme.secondaryText);
    auto *gotIt = new QPushButton(nimbrel::tr(u"gc_got_it"_s), sheet);
    gotIt->setObjectName(u"announcementGotIt"_s);
    gotIt->setCursor(Qt::PointingHandCursor);
    setButtonVariant(gotIt, ButtonVariant::Raised);
    // The button is its own context, so the connection ends with it and does not depend on the
    // page. The route is found at the click, when the sheet is showing, and closes without a
    // result.
    connect(gotIt, &QPushButton::clicked, gotIt, [gotIt] {
        if (ModalRoute *route = ModalRoute::of(gotIt)) {
            route->close();
        }
    });
    column->addWidget(title);
    column->addWidget(text);
    column->addSpacing(8);
    column->addWidget(gotIt);
    QCoro::Task<QVariant> showing = showModalBottomSheet(this, sheet);
    co_await showing;
}

} // namespace nimbrel
