/*
 * Builds the emoji panel: section buttons and a scrolling grid, plus a sticker page and tab pills
 * when a sticker action is given. The recents are loaded first, the sections are built from them,
 * and the buttons and grid blocks then share the sections' indexes. A section button scrolls the
 * grid, and the grid's scroll signal in turn moves the highlight in the bar. Picking an emoji
 * calls the owner's action and then updates and saves the recents, while the chosen tab lives in a
 * provider shared by the pickers of one account session.
 */
#include "features/conversation/widgets/composer/emoji_picker.h"

#include "core/i18n/app_localizations.h"
#include "core/i18n/emoji_category.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "core/state/ref.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/widgets/follow_theme_and_language.h"
#include "features/conversation/widgets/conversation_colors.h"
#include "features/stickers/widgets/sticker_grid_view.h"
#include "features/stickers/widgets/sticker_panel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {

const QString EmojiPicker::kRecentsKey = u"recent_emojis"_s;

namespace {

constexpr int kEmojiPx = 30;
constexpr int kSymbolPx = 22;
constexpr int kEmojiPickerBarButton = 36; // px, square
constexpr int kBarButtonRadius = 10;
constexpr int kEmojiPickerBottomSpace = 8;
constexpr int kTabHeight = 30;
constexpr int kTabPadding = 14;
constexpr int kTabGap = 8;

// The colour emoji face first, so no text-style glyph of another font stands in for an emoji.
QFont emojiFont(const QFont &base, int px)
{
    QFont f = base;
    f.setFamilies({u"Noto Color Emoji"_s, base.family()});
    f.setPixelSize(px);
    return f;
}

// Callers must accept null: loadRecents then falls back to the default emoji, and pick keeps the
// new order in memory only.
PreferenceStore *emojiPickerPreferences()
{
    NIMBREL_CHECK(hasPlatform(), return nullptr);
    return platform().find<PreferenceStore>();
}

// One emoji; the whole cell takes the click.
class EmojiCell : public QAbstractButton {
public:
    EmojiCell(const QString &emoji, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(emoji);
        setObjectName(u"emojiCell"_s);
        setCursor(Qt::PointingHandCursor);
        // Without a focus policy a click leaves the keyboard focus where it was, for instance in a
        // text field being typed in.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(emojiFont(font(), kEmojiPx));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A 36 × 36 button of the section bar, tinted while its section is current.
class SectionButton : public QAbstractButton {
public:
    // With `clock` set the button paints a clock face and ignores its text, which is why the
    // recents button can be given an empty symbol.
    SectionButton(const QString &symbol, bool clock, QWidget *parent)
        : QAbstractButton(parent)
        , m_clock(clock)
    {
        setText(symbol);
        setFixedSize(kEmojiPickerBarButton, kEmojiPickerBarButton);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setCheckable(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            // The tint is a copy, so changing its alpha leaves the theme's brand colour alone. The
            // dark theme uses white at 38/255, about 15 %, and the light one the brand colour at
            // 10 %.
            QColor tint = theme.isDark() ? QColor(255, 255, 255, 38) : theme.brand();
            if (!theme.isDark()) {
                tint.setAlphaF(0.1);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(rect(), kBarButtonRadius, kBarButtonRadius);
        }
        if (m_clock) {
            const QColor c = isChecked() ? theme.brand() : theme.secondaryText;
            p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Insetting the 36 px button by 9 px on each side leaves an 18 px face; the hands run
            // 5 px up and 4 px to the right of its centre.
            const QRectF face = QRectF(rect()).adjusted(9, 9, -9, -9);
            p.drawEllipse(face);
            p.drawLine(face.center(), face.center() + QPointF(0, -5));
            p.drawLine(face.center(), face.center() + QPointF(4, 0));
            return;
        }
        // A colour emoji keeps its own colours whatever the pen, so the state is shown by opacity
        // here, where the clock changes colour instead.
        p.setOpacity(isChecked() ? 1.0 : 0.5);
        p.setFont(emojiFont(font(), kSymbolPx));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_clock;
};

// A pill of the tab bar.
class TabPill : public QAbstractButton {
public:
    TabPill(const QString &icon, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
    {
        setCheckable(true);
        setFixedHeight(kTabHeight);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

    QSize sizeHint() const override
    {
        // The width is measured in bold even while the pill is unchecked, so that checking it does
        // not widen it and shift its neighbour. A 40 px label gives 2 * 14 + 18 + 6 + 40 + 2 = 94
        // px.
        const int textWidth = QFontMetrics(labelFont(true)).horizontalAdvance(text());
        return {kTabPadding * 2 + kTabIcon + kTabIconGap + textWidth + 2, kTabHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme.isDark() ? QColor(255, 255, 255, 40) : QColor(Qt::white));
            // A radius of half the height, 15 px, turns both ends into half circles.
            p.drawRoundedRect(rect(), kTabHeight / 2.0, kTabHeight / 2.0);
        }
        p.setOpacity(isChecked() ? 1.0 : 0.55);
        p.setPen(theme.textColor); // the fill left no pen, and text needs one
        p.setFont(emojiFont(font(), 15));
        p.drawText(QRect(kTabPadding, 0, kTabIcon, height()), Qt::AlignCenter, m_icon);
        p.setFont(labelFont(isChecked()));
        p.setPen(theme.textColor);
        // The label starts after the padding, the icon and the gap, at 14 + 18 + 6 = 38 px;
        // sizeHint adds up the same parts, so the two must change together.
        p.drawText(QRect(kTabPadding + kTabIcon + kTabIconGap, 0, width(), height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    static constexpr int kTabIcon = 18;
    static constexpr int kTabIconGap = 6;

    QFont labelFont(bool bold) const { return pixelFont(13, bold ? QFont::Bold : QFont::Normal, 0, font()); }

    QString m_icon;
};

} // namespace

// These are not only shown: pick() saves the whole list, so the first pick of a new emoji stores
// it together with these twelve, 13 in all.
QStringList EmojiPicker::defaultRecents()
{
    return {u"\U0001F44D"_s, u"\U0001F602"_s, u"\u2764\uFE0F"_s, u"\U0001F60E"_s,
            u"\U0001F914"_s, u"\U0001F525"_s, u"\U0001F389"_s,   u"\U0001F60D"_s,
            u"\u2728"_s,     u"\U0001F44F"_s, u"\U0001F64F"_s,   u"\U0001F605"_s};
}

double EmojiPicker::cellSideFor(double width)
{
    // Eight columns have seven gaps between them. At a width of 380 this is (380 - 24 - 84) / 8 =
    // 34 px.
    return (width - 2 * kSidePadding - (kColumns - 1) * kGap) / kColumns;
}

// Adds up the section heights from the constants that the grid's layout function also uses, so a
// change to how a section is built there has to be repeated here. At a width of 380, sizes 12 and
// 20 give the offsets 6 and 118, since the first section takes 32 + 2 * 34 + 12 = 112 px.
QList<double> EmojiPicker::sectionOffsetsFor(double width, const QList<int> &sizes)
{
    const double side = cellSideFor(width);
    QList<double> offsets;
    double at = kTop;
    for (int count : sizes) {
        offsets.append(at);
        // Rounds up to whole rows: 12 emoji need (12 + 7) / 8 = 2 rows. An empty section has no
        // rows, and the max below keeps its gap count from going negative, so it takes up just its
        // header.
        const int rows = (count + kColumns - 1) / kColumns;
        at += kHeaderHeight + rows * side + std::max(rows - 1, 0) * kGap;
    }
    return offsets;
}

const Provider<EmojiPickerTabMemory> emojiPickerTabProvider(
    [](Ref &ref) {
        // Watching the session ties the memory to it: a change of account builds a fresh object,
        // whose tab is the emoji again.
        ref.watch(accountSessionProvider);
        return std::make_unique<EmojiPickerTabMemory>();
    },
    "emojiPickerTab");

EmojiPicker::Tab EmojiPicker::lastTab()
{
    NIMBREL_CHECK(hasProviderContainer(), return Tab::Emoji);
    return providerContainer().read(emojiPickerTabProvider).lastTab;
}

EmojiPicker::EmojiPicker(OnEmoji onEmoji, OnSticker onSticker, int height, QWidget *parent)
    : QWidget(parent)
    , m_onEmoji(std::move(onEmoji))
    , m_onSticker(std::move(onSticker))
{
    setObjectName(u"emojiPicker"_s);
    setFixedHeight(height);
    setAttribute(Qt::WA_TranslucentBackground);
    // The order matters: the sections copy the recents, and the button loop and the grid below
    // read the sections.
    loadRecents();
    buildSections();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_body = new QStackedLayout;
    column->addLayout(m_body, 1);

    m_emojiBody = new QWidget(this);
    auto *emojiColumn = new QVBoxLayout(m_emojiBody);
    emojiColumn->setContentsMargins(0, 0, 0, 0);
    emojiColumn->setSpacing(0);
    auto *bar = new QWidget(m_emojiBody);
    bar->setFixedHeight(kSectionBarHeight);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 4, 8, 4);
    barRow->setSpacing(2);
    for (int i = 0; i < m_sections.size(); ++i) {
        // Section 0 is the recents and has no category, so the category index is one behind:
        // section 3 shows the symbol of values()[2].
        const bool recents = i == 0;
        auto *button =
            new SectionButton(recents ? QString() : EmojiCategory::values()[i - 1].symbol(), recents, bar);
        button->setObjectName(u"emojiSection_%1"_s.arg(i));
        connect(button, &QAbstractButton::clicked, this, [this, i] { jumpTo(i); });
        barRow->addWidget(button);
        m_sectionButtons.append(button);
        if (recents) {
            auto *divider = new QWidget(bar);
            divider->setFixedSize(1, 24);
            divider->setObjectName(u"emojiSectionDivider"_s);
            // The divider is painted by filling itself with its palette's Window colour, which
            // applyTheme sets after finding the widget by its object name; the name must stay the
            // same in both places.
            divider->setAutoFillBackground(true);
            barRow->addWidget(divider);
        }
    }
    barRow->addStretch(1);
    emojiColumn->addWidget(bar);

    m_grid = new StickerGridView(m_emojiBody);
    m_grid->setObjectName(u"emojiGrid"_s);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid asks for its blocks through this function, one per section and in the order of
    // m_sections, so block offsets and section indexes match in jumpTo and onScroll. The width is
    // not needed because the number of columns is fixed.
    m_grid->setLayoutFunction([this](int) {
        StickerGridView::Layout layout;
        layout.top = kTop;
        layout.bottom = kEmojiPickerBottomSpace;
        for (int s = 0; s < m_sections.size(); ++s) {
            const Section &section = m_sections[s];
            StickerGridView::Block block;
            block.id = u"s%1"_s.arg(s);
            block.headerHeight = kHeaderHeight;
            block.header = [label = section.label](QWidget *parent) {
                auto *header = new QLabel(label.toUpper(), parent);
                header->setAlignment(Qt::AlignCenter);
                QColor grey = AppTheme::current().secondaryText;
                grey.setAlphaF(0.6);
                header->setStyleSheet(u"font-size: 13px; color: %1; padding: 8px 16px 6px 16px;"_s.arg(
                    grey.name(QColor::HexArgb)));
                return header;
            };
            block.count = int(section.emojis.size());
            block.columns = kColumns;
            block.rowGap = kGap;
            block.columnGap = kGap;
            block.left = kSidePadding;
            block.right = kSidePadding;
            // The list is captured by value, which is cheap as Qt shares the data, so the cells do
            // not depend on m_sections staying unchanged.
            block.item = [this, emojis = section.emojis](int index, QWidget *parent) {
                auto *cell = new EmojiCell(emojis[index], parent);
                connect(cell, &QAbstractButton::clicked, this,
                        [this, emoji = emojis[index]] { pick(emoji); });
                return cell;
            };
            layout.blocks.append(block);
        }
        return layout;
    });
    connect(m_grid, &StickerGridView::scrolled, this, &EmojiPicker::onScroll);
    emojiColumn->addWidget(m_grid, 1);
    m_body->addWidget(m_emojiBody);

    // Without a sticker action no pills are made and both tab pointers stay null; other methods
    // test m_emojiTab alone, since the two are created together.
    if (m_onSticker) {
        auto *tabs = new QWidget(this);
        tabs->setObjectName(u"emojiPickerTabs"_s);
        auto *tabRow = new QHBoxLayout(tabs);
        tabRow->setContentsMargins(0, 4, 0, 6);
        tabRow->setSpacing(kTabGap);
        tabRow->addStretch(1);
        auto *emojiTab = new TabPill(u"\U0001F642"_s, tabs);
        emojiTab->setObjectName(u"emojiTab"_s);
        auto *stickerTab = new TabPill(u"\U0001F5D2"_s, tabs);
        stickerTab->setObjectName(u"stickerTab"_s);
        m_emojiTab = emojiTab;
        m_stickerTab = stickerTab;
        tabRow->addWidget(emojiTab);
        tabRow->addWidget(stickerTab);
        tabRow->addStretch(1);
        column->addWidget(tabs);
        connect(emojiTab, &QAbstractButton::clicked, this, [this] { setTab(Tab::Emoji); });
        connect(stickerTab, &QAbstractButton::clicked, this, [this] { setTab(Tab::Stickers); });
        // Assigned directly so that the setTab call below finds the tab unchanged and does not
        // write it back as a new choice, yet still creates and shows the right page.
        m_tab = lastTab();
    }
    // Must come after the grid and the pills exist: it dereferences m_grid, and it gives the pills
    // their labels, which they lack until then.
    applyTheme();
    followThemeAndLanguage(this, [this] { applyTheme(); });
    setTab(m_tab);
    refreshBar();
}

void EmojiPicker::loadRecents()
{
    const PreferenceStore *prefs = emojiPickerPreferences();
    const std::optional<QStringList> stored =
        prefs ? prefs->getStringList(kRecentsKey).value : std::optional<QStringList>();
    // A stored list that is empty is kept as it is; the defaults are for when nothing is stored or
    // there is no store.
    m_recents = stored ? *stored : defaultRecents();
}

void EmojiPicker::buildSections()
{
    // Runs once, from the constructor, so the first section keeps the recents as they were when
    // the picker opened. Later picks change recents() but do not reorder the cells under the
    // user's pointer; the next picker shows them.
    m_sections = {Section{nimbrel::tr(u"recently_used"_s), m_recents}};
    for (EmojiCategory category : EmojiCategory::values()) {
        m_sections.append(Section{nimbrel::tr(category.labelKey()), category.emojis()});
    }
}

void EmojiPicker::setTab(Tab tab)
{
    // Without a sticker action there is no sticker page to show, so a request for it falls back to
    // the emoji.
    if (!m_onSticker) {
        tab = Tab::Emoji;
    }
    if (tab != m_tab) {
        NIMBREL_CHECK(hasProviderContainer(), return );
        providerContainer().read(emojiPickerTabProvider).lastTab = tab;
    }
    m_tab = tab;
    // The sticker panel is created the first time its tab is shown and then kept, so a picker used
    // for emoji alone never builds it.
    if (tab == Tab::Stickers && !m_stickerPanel) {
        m_stickerPanel = new StickerPanel(m_onSticker, kEmojiPickerBottomSpace, this);
        m_stickerPanel->setObjectName(u"stickerPanel"_s);
        m_body->addWidget(m_stickerPanel);
    }
    m_body->setCurrentWidget(tab == Tab::Stickers ? static_cast<QWidget *>(m_stickerPanel) : m_emojiBody);
    // Needed even when the tab has not changed: a click on a checkable pill toggles it before this
    // method runs, so clicking the current one would otherwise leave it unchecked.
    refreshTabs();
}

void EmojiPicker::refreshTabs()
{
    if (m_emojiTab) {
        m_emojiTab->setChecked(m_tab == Tab::Emoji);
        m_stickerTab->setChecked(m_tab == Tab::Stickers);
    }
}

void EmojiPicker::jumpTo(int section)
{
    // The offsets come from the grid's own layout, and a section it has none for is ignored. The
    // highlight is not set here; it follows from onScroll as the grid moves.
    const QList<double> &offsets = m_grid->blockOffsets();
    if (section < 0 || section >= offsets.size()) {
        return;
    }
    m_grid->scrollTo(offsets[section], kJumpDuration);
}

void EmojiPicker::onScroll(int offset)
{
    const QList<double> &offsets = m_grid->blockOffsets();
    if (offsets.isEmpty()) {
        return;
    }
    int found = 0;
    for (int i = 0; i < offsets.size(); ++i) {
        // The offsets are fractional and the scroll position is whole, so a section counts as
        // reached 1 px early: with offsets 6 and 118, position 117 already belongs to section 1.
        // Above the first header, at position 0, the result stays section 0.
        if (offset >= offsets[i] - 1) {
            found = i;
        } else {
            // The offsets ascend, so no later section can match once one has failed.
            break;
        }
    }
    // Scrolling reports many positions within one section; the bar is refreshed only when the
    // section changes.
    if (found != m_currentSection) {
        m_currentSection = found;
        refreshBar();
    }
}

void EmojiPicker::refreshBar()
{
    for (int i = 0; i < m_sectionButtons.size(); ++i) {
        m_sectionButtons[i]->setChecked(i == m_currentSection);
    }
}

void EmojiPicker::pick(const QString &emoji)
{
    if (m_onEmoji) {
        m_onEmoji(emoji);
    }
    // Removing the emoji before putting it in front keeps it from appearing twice. With 30
    // recents, picking one of them leaves 30, while a new one makes 31 and the oldest is dropped.
    m_recents.removeOne(emoji);
    m_recents.prepend(emoji);
    if (m_recents.size() > kMaxRecents) {
        m_recents.resize(kMaxRecents);
    }
    // A failed save is not reported; the list in memory keeps the new order.
    if (PreferenceStore *prefs = emojiPickerPreferences()) {
        // The save runs on its own and pick does not wait for it.
        spawn(u"Chat", prefs->setStringList(kRecentsKey, m_recents));
    }
}

QAbstractButton *EmojiPicker::sectionButton(int section) const
{
    return section >= 0 && section < m_sectionButtons.size() ? m_sectionButtons[section] : nullptr;
}

// Null for either tab when the picker was made without a sticker action.
QAbstractButton *EmojiPicker::tabButton(Tab tab) const
{
    return tab == Tab::Emoji ? m_emojiTab : m_stickerTab;
}

void EmojiPicker::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    if (auto *divider = findChild<QWidget *>(u"emojiSectionDivider"_s)) {
        QPalette pal = divider->palette();
        pal.setColor(QPalette::Window, theme.divider);
        divider->setPalette(pal);
    }
    if (m_emojiTab) {
        m_emojiTab->setText(nimbrel::tr(u"sk_tab_emoji"_s));
        m_stickerTab->setText(nimbrel::tr(u"sk_tab_stickers"_s));
        // The labels have just changed with the language and sizeHint depends on them, so the row
        // has to be told to lay the pills out again.
        m_emojiTab->updateGeometry();
        m_stickerTab->updateGeometry();
    }
    QPalette pal = m_grid->viewport()->palette();
    // The grid and its viewport are made see-through so that the background painted in paintEvent
    // shows behind the emoji.
    pal.setColor(QPalette::Base, Qt::transparent);
    m_grid->viewport()->setPalette(pal);
    m_grid->viewport()->setAutoFillBackground(false);
    m_grid->setStyleSheet(u"background: transparent;"_s);
    update();
}

void EmojiPicker::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // As a QRectF the right and bottom edges lie at the full width and height, not one pixel short
    // as with QRect.
    const QRectF r = rect();
    shape.moveTo(r.left(), r.bottom());
    shape.lineTo(r.left(), r.top() + kRadius);
    // Qt counts angles counter-clockwise from three o'clock, so starting at 180 and sweeping -90
    // goes clockwise from the left side to the top. Only the two top corners are rounded; the
    // bottom ones stay square.
    shape.arcTo(QRectF(r.left(), r.top(), 2 * kRadius, 2 * kRadius), 180, -90);
    shape.lineTo(r.right() - kRadius, r.top());
    shape.arcTo(QRectF(r.right() - 2 * kRadius, r.top(), 2 * kRadius, 2 * kRadius), 90, -90);
    shape.lineTo(r.right(), r.bottom());
    shape.closeSubpath();
    p.fillPath(shape, theme.isDark() ? QColor::fromRgb(kConversationDarkBar) : theme.groupedBackground);
    if (m_emojiTab) {
        // The hairline over the tab bar.
        const int y = m_emojiTab->parentWidget()->geometry().top();
        p.setPen(QPen(theme.divider, 0.5));
        p.drawLine(QPointF(0, y), QPointF(width(), y));
    }
}

} // namespace nimbrel
