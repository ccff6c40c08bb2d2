/*
 * Builds the two bottom sheets that change how chats look, one for the background and one for the
 * bubble colours, out of the same tiles, grid and preview bubbles. Control runs in a circle: a
 * click ends in choose(), which hands the new value to a notifier from the provider container; the
 * watch set up in the constructor then calls rebuild(), which recolours the preview and sets the
 * marks. The colours live in the notifiers, so a change made elsewhere shows too. Both
 * constructors build their widgets first and watch last, since rebuild() touches those widgets.
 */
#include "features/settings/widgets/chat_look_sheets.h"

#include "core/i18n/app_localizations.h"
#include "core/services/alert_feedback.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/follow_theme_and_language.h"
#include "features/settings/utils/chat_look_rules.h"
#include "features/settings/utils/settings_colors.h"
#include "features/settings/widgets/chat_settings_parts.h"
#include "shared/widgets/chat_wallpaper.h"
#include "shared/widgets/pattern_overlay.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr auto kChatLookSheetsArea = u"ChatSettings";
constexpr double kBackgroundSheetShare = 0.85;
constexpr double kBubbleSheetShare = 0.70;
constexpr int kTileColumns = 4;
constexpr double kChatLookSheetsTileAspect = 4.0 / 3.0; // height per width
constexpr int kCellColumns = 5;
// Height per width again, so a cell is taller than wide: 60 wide gives int(70.58) = 70 high.
constexpr double kCellAspect = 1 / 0.85;
constexpr int kChatLookSheetsGridGap = 10;
constexpr int kChatLookSheetsPad = 16;
constexpr double kChatLookSheetsTileRadius = 10;
constexpr double kMarkBorder = 2.5;
constexpr int kChatLookSheetsCheck = 18;
constexpr int kChatLookSheetsPreviewHeight = 190;
constexpr int kBubblePreviewHeight = 130;
constexpr int kSampleGap = 8;
constexpr double kPreviewTextureOpacity = 0.15;
constexpr int kChatLookSheetsLabelSize = 13;
constexpr int kSwatch = 44;
constexpr int kPillWidth = 26;
constexpr int kChatLookSheetsPillHeight = 10;

// The tick's corners are fractions of `box`, so it scales with the circle: in a box of 18 by 18
// they lie at (5.0, 9.4), (7.9, 12.2) and (13.3, 6.5). restore() puts the old opacity back, so it
// does not leak into later drawing.
void chatLookSheetsPaintCheck(QPainter &p, const QRectF &box, const QColor &accent, double opacity)
{
    p.save();
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(box);
    QPen tick(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    p.drawPolyline(QPolygonF{{box.left() + box.width() * 0.28, box.top() + box.height() * 0.52},
                             {box.left() + box.width() * 0.44, box.top() + box.height() * 0.68},
                             {box.left() + box.width() * 0.74, box.top() + box.height() * 0.36}});
    p.restore();
}

// Measured once, when a sheet opens: a window 1000 high and a share of 0.85 give 850. Without a
// context, 800 stands in for the window's height.
int sheetHeight(QWidget *context, double share)
{
    const QWidget *window = context ? context->window() : nullptr;
    return int((window ? window->height() : 800) * share);
}

// A scrolling grid of tiles, `columns` wide.
QScrollArea *gridOf(const QList<ChatLookTile *> &tiles, int columns, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget takes the viewport's width, which the stretched columns share; each tile
    // then gets its height from heightForWidth().
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto *grid = new QGridLayout(inner);
    grid->setContentsMargins(kChatLookSheetsPad, 4, kChatLookSheetsPad, kChatLookSheetsPad);
    grid->setSpacing(kChatLookSheetsGridGap);
    for (int i = 0; i < tiles.size(); ++i) {
        grid->addWidget(tiles[i], i / columns, i % columns);
    }
    for (int c = 0; c < columns; ++c) {
        grid->setColumnStretch(c, 1);
    }
    // The row below the last one takes the spare height, so a few tiles stay at the top instead of
    // spreading out. The division rounds up: 13 tiles in 4 columns fill rows 0 to 3, and (13 + 3)
    // / 4 = 4 is the empty row.
    grid->setRowStretch(int(tiles.size() + columns - 1) / columns, 1);
    scroll->setWidget(inner);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// The colour dialog's body: eight round swatches in a row that wraps.
class ColorDialogBody : public QWidget {
public:
    // `onPick` gets the colour and does the rest, closing included; the body knows neither the
    // sheet nor the route.
    explicit ColorDialogBody(std::function<void(QRgb)> onPick)
        : m_onPick(std::move(onPick))
    {
        setObjectName(u"solidColorDialog"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        auto *title = new QLabel(nimbrel::tr(u"st_choose_solid_color"_s), this);
        QFont font = title->font();
        font.setPixelSize(17);
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        column->addWidget(title);
        auto *grid = new QGridLayout;
        grid->setSpacing(12);
        for (int i = 0; i < int(kMoreSolidColors.size()); ++i) {
            auto *swatch = new Swatch(kMoreSolidColors[size_t(i)], this);
            swatch->setObjectName(u"solidColorSwatch_%1"_s.arg(i));
            connect(swatch, &QAbstractButton::clicked, this,
                    [this, i] { m_onPick(kMoreSolidColors[size_t(i)]); });
            grid->addWidget(swatch, i / 4, i % 4);
        }
        column->addLayout(grid);
    }

private:
    class Swatch : public QAbstractButton {
    public:
        Swatch(QRgb color, QWidget *parent)
            : QAbstractButton(parent)
            , m_color(color)
        {
            setFixedSize(kSwatch, kSwatch);
            setCursor(Qt::PointingHandCursor);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(AppTheme::current().divider, 1));
            p.setBrush(QColor::fromRgba(m_color));
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }

    private:
        QRgb m_color;
    };

    std::function<void(QRgb)> m_onPick;
};

} // namespace

// The tile draws itself from its kind and index. The index is a row in that kind's table and must
// lie inside it. The mark is a value from 0 to 1 that m_mark runs and paintEvent() reads, so each
// step of the fade asks for a repaint.
ChatLookTile::ChatLookTile(Kind kind, int index, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_index(index)
    , m_mark(new AnimationController(Millis(kMarkMs), this))
{
    setObjectName((kind == Kind::Preset ? u"presetCell_"_s : u"backgroundTile_"_s) + QString::number(index));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes the layout ask heightForWidth(), which keeps the tile's proportions as the column
    // width changes.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_mark, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    // Only a solid tile carries a texture, matched to its colour. The tile has no size from a
    // layout yet, so paintEvent() fits the overlay again later.
    if (kind == Kind::Solid) {
        const QColor color = QColor::fromRgba(kChatBackgroundSolidColors[size_t(index)]);
        const TileTexture texture = solidTileTexture(color);
        auto *overlay = new PatternOverlay(texture.color, texture.opacity, this);
        overlay->setObjectName(u"tileTexture"_s);
        overlay->setGeometry(rect());
    }
}

// rebuild() calls this on all tiles after each change, so an unchanged flag must not start the
// fade again. The flag flips at once and the drawn value follows: on a tile just unmarked,
// m_marked is already false while the mark still fades.
void ChatLookTile::setMarked(bool marked)
{
    if (marked != m_marked) {
        m_marked = marked;
        m_mark->animateTo(marked ? 1 : 0);
    }
}

double ChatLookTile::markValue() const
{
    return m_mark->value();
}

int ChatLookTile::heightForWidth(int width) const
{
    return int(width * (m_kind == Kind::Preset ? kCellAspect : kChatLookSheetsTileAspect));
}

QSize ChatLookTile::sizeHint() const
{
    return {60, heightForWidth(60)};
}

void ChatLookTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the tile before the release chooses nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

void ChatLookTile::paintEvent(QPaintEvent *)
{
    // The overlay is in no layout, so it is fitted to the tile here once the size has changed.
    if (auto *overlay = findChild<PatternOverlay *>(u"tileTexture"_s); overlay && overlay->size() != size()) {
        overlay->setGeometry(rect());
        // Clipped to the rounded tile by its own paint; the corners show the sheet behind.
    }
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border pen is 2.5 wide and half of it, 1.25, falls outside the path; the inset of 1.5
    // keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kChatLookSheetsTileRadius, kChatLookSheetsTileRadius);
    switch (m_kind) {
    case Kind::Solid:
        p.fillPath(shape, QColor::fromRgba(kChatBackgroundSolidColors[size_t(m_index)]));
        break;
    case Kind::Gradient:
        p.fillPath(shape, ChatBackground::preset(m_index).toLinearGradient(box));
        break;
    case Kind::Preset: {
        p.fillPath(shape, theme.inputFill);
        const BubbleColorPreset &row = bubbleColorPresets()[size_t(m_index)];
        // Two pills 10 high with a gap of 6, centred: they run from 13 above the middle to 13
        // below. A marked cell lifts them by up to 6 to make room for the check. In a cell of 60
        // by 70 the lower pill then ends at 42 and the check starts at 42.5; without the lift it
        // would end at 48. The lift depends on m_marked too, so on unmarking the pills drop back
        // at once while the check fades.
        const double x = box.center().x() - kPillWidth / 2.0;
        const double y =
            box.center().y() - kChatLookSheetsPillHeight - 3 - (m_marked ? 6 : 0) * m_mark->value();
        p.setPen(QPen(theme.divider, 0.5));
        p.setBrush(QColor::fromRgba(row.incoming));
        p.drawRoundedRect(QRectF(x, y, kPillWidth, kChatLookSheetsPillHeight),
                          kChatLookSheetsPillHeight / 2.0, kChatLookSheetsPillHeight / 2.0);
        p.setBrush(QColor::fromRgba(row.outgoing));
        p.drawRoundedRect(QRectF(x, y + kChatLookSheetsPillHeight + 6, kPillWidth, kChatLookSheetsPillHeight),
                          kChatLookSheetsPillHeight / 2.0, kChatLookSheetsPillHeight / 2.0);
        break;
    }
    }
    const double mark = m_mark->value();
    if (mark <= 0) {
        return;
    }
    const QColor accent = chatSettingsAccent();
    p.save();
    p.setOpacity(mark);
    QPen border(accent, kMarkBorder);
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.restore();
    // A preset cell has its check centred near the bottom, under the pills; the other tiles have
    // it in the top right corner, 5 in from both edges of the box.
    const QRectF check =
        m_kind == Kind::Preset
            ? QRectF(box.center().x() - kChatLookSheetsCheck / 2.0, box.bottom() - kChatLookSheetsCheck - 8,
                     kChatLookSheetsCheck, kChatLookSheetsCheck)
            : QRectF(box.right() - kChatLookSheetsCheck - 5, box.top() + 5, kChatLookSheetsCheck,
                     kChatLookSheetsCheck);
    chatLookSheetsPaintCheck(p, check, accent, mark);
}

BackgroundPickerSheet::BackgroundPickerSheet(bool isDark, QWidget *parent)
    : QWidget(parent)
    , m_dark(isDark)
{
    setObjectName(u"backgroundPickerSheet"_s);
    auto *header = new SheetHeader(u"chat_background"_s, this);
    connect(header, &SheetHeader::done, this, [this] {
        // Null while the sheet stands in no route; then there is nothing to close.
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close();
        }
    });

    m_preview = ChatWallpaper::create(this);
    // There may be no wallpaper widget; a plain one then holds the sample bubbles, and rebuild()
    // skips the background.
    QWidget *previewBox = m_preview ? static_cast<QWidget *>(m_preview) : new QWidget(this);
    previewBox->setObjectName(u"backgroundPreview"_s);
    previewBox->setFixedHeight(kChatLookSheetsPreviewHeight);
    auto *samples = new QVBoxLayout(previewBox);
    samples->setContentsMargins(kChatLookSheetsPad, kChatLookSheetsPad, kChatLookSheetsPad,
                                kChatLookSheetsPad);
    samples->setSpacing(kSampleGap);
    // The order matters: rebuild() colours bubbles 0 and 2 as incoming and bubble 1 as outgoing,
    // by position.
    const std::pair<const char16_t *, PreviewBubble::Side> lines[] = {
        {u"st_preview_msg_1", PreviewBubble::Side::Incoming},
        {u"st_preview_msg_2", PreviewBubble::Side::Outgoing},
        {u"st_preview_msg_3", PreviewBubble::Side::Incoming},
    };
    for (const auto &[key, side] : lines) {
        auto *bubble = new PreviewBubble(QString::fromUtf16(key), side, previewBox);
        m_bubbles.append(bubble);
        samples->addWidget(bubble, 0, side == PreviewBubble::Side::Outgoing ? Qt::AlignRight : Qt::AlignLeft);
    }
    samples->addStretch();

    for (int i = 0; i < kSolidTileCount; ++i) {
        m_tiles.append(new ChatLookTile(ChatLookTile::Kind::Solid, i));
    }
    for (int i = 0; i < kGradientTileCount; ++i) {
        m_tiles.append(new ChatLookTile(ChatLookTile::Kind::Gradient, i));
    }
    for (ChatLookTile *tile : std::as_const(m_tiles)) {
        connect(tile, &ChatLookTile::clicked, this, [this, tile] { choose(tile); });
    }
    QScrollArea *grid = gridOf(m_tiles, kTileColumns, this);

    auto *album = new CustomOptionButton(CustomOptionButton::Icon::Photos, u"st_choose_from_album"_s, this);
    auto *solid = new CustomOptionButton(CustomOptionButton::Icon::Palette, u"st_solid_color_bg"_s, this);
    m_album = album;
    m_solid = solid;
    // Choosing a picture as the background is not offered yet: the button stays without effect.
    connect(solid, &QAbstractButton::clicked, this, [this] { openColorDialog(); });
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(kChatLookSheetsPad, 0, kChatLookSheetsPad, kChatLookSheetsPad);
    buttons->setSpacing(12);
    buttons->addWidget(album, 1);
    buttons->addWidget(solid, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(header);
    auto *previewRow = new QHBoxLayout;
    previewRow->setContentsMargins(kChatLookSheetsPad, 0, kChatLookSheetsPad, 0);
    previewRow->addWidget(previewBox);
    column->addLayout(previewRow);
    column->addWidget(grid, 1);
    column->addLayout(buttons);

    // Watched only now, because rebuild() reaches into the bubbles and tiles made above. The first
    // rebuild() is called by hand to show the current values.
    m_background = providerContainer().watch(chatBackgroundProvider, [this] { rebuild(); });
    m_colors = providerContainer().watch(bubbleColorProvider, [this] { rebuild(); });
    rebuild();
    for (ChatLookTile *tile : std::as_const(m_tiles)) {
        // The first marks show at once; later changes fade.
        if (tile->isMarked()) {
            tile->setMarked(false);
            tile->setMarked(true);
        }
    }
}

ModalRoute *BackgroundPickerSheet::open(QWidget *context)
{
    auto *sheet = new BackgroundPickerSheet(AppTheme::current().isDark());
    sheet->setFixedHeight(sheetHeight(context, kBackgroundSheetShare));
    BottomSheetOptions options;
    options.scrollControlled = true;
    return pushModalBottomSheet(context, sheet, options);
}

// Shows the current state and changes none of it. Without a notifier the default values stand in,
// so the preview is filled either way.
void BackgroundPickerSheet::rebuild()
{
    const ChatBackground background = m_background ? m_background->state() : ChatBackground::defaultValue();
    const BubbleColors colors = m_colors ? m_colors->state() : BubbleColors{};
    if (m_preview) {
        m_preview->setBackground(background, m_dark);
    }
    m_bubbles[0]->setColor(colors.incoming);
    m_bubbles[1]->setColor(colors.outgoing);
    m_bubbles[2]->setColor(colors.incoming);
    // An empty optional equals no number, so a background that matches no tile leaves them all
    // unmarked. Gradient tiles are numbered after the solid ones: gradient 2 is kSolidTileCount +
    // 2.
    const std::optional<int> marked = markedBackgroundTile(background);
    for (ChatLookTile *tile : std::as_const(m_tiles)) {
        const int number =
            tile->kind() == ChatLookTile::Kind::Solid ? tile->index() : kSolidTileCount + tile->index();
        tile->setMarked(marked == number);
    }
}

// Sets no mark itself: the mark moves when the new state comes back through the watch and
// rebuild(). Without a notifier the tap does nothing, not even the haptic.
void BackgroundPickerSheet::choose(ChatLookTile *tile)
{
    if (!m_background) {
        return;
    }
    alertFeedback().haptic(HapticKind::Light);
    if (tile->kind() == ChatLookTile::Kind::Solid) {
        spawn(kChatLookSheetsArea, m_background->setSolidColor(
                                       QColor::fromRgba(kChatBackgroundSolidColors[size_t(tile->index())])));
    } else {
        spawn(kChatLookSheetsArea,
              m_background->setGradient(ChatBackground::preset(tile->index()), tile->index()));
    }
}

// The body needs the route in order to close it, but the route exists only once the body has been
// pushed. So the callback shares a pointer that is empty at first and filled after pushDialog(); a
// click comes later and finds it set.
ModalRoute *BackgroundPickerSheet::openColorDialog()
{
    const QPointer<BackgroundPickerSheet> self(this);
    auto route = std::make_shared<QPointer<ModalRoute>>();
    auto *body = new ColorDialogBody([self, route](QRgb color) {
        // The sheet can be gone by the time a colour is picked; the QPointer then reads null and
        // the colour is dropped.
        if (self && self->m_background) {
            spawn(kChatLookSheetsArea, self->m_background->setSolidColor(QColor::fromRgba(color)));
        }
        // Only the dialog closes: the sheet stays.
        if (*route) {
            (*route)->close();
        }
    });
    *route = pushDialog(this, body);
    return *route;
}

// The two bubbles take m_previewBox as their parent, so it has to be declared before them in the
// class: members are initialised in the order of their declaration, whatever the order here.
BubbleColorPickerSheet::BubbleColorPickerSheet(bool isDark, QWidget *parent)
    : QWidget(parent)
    , m_dark(isDark)
    , m_previewBox(new QWidget(this))
    , m_incoming(new PreviewBubble(u"st_received_message"_s, PreviewBubble::Side::Incoming, m_previewBox))
    , m_outgoing(new PreviewBubble(u"st_sent_message"_s, PreviewBubble::Side::Outgoing, m_previewBox))
{
    setObjectName(u"bubbleColorPickerSheet"_s);
    auto *header = new SheetHeader(u"bubble_color"_s, this);
    connect(header, &SheetHeader::done, this, [this] {
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close();
        }
    });
    m_previewBox->setObjectName(u"bubblePreview"_s);
    m_previewBox->setFixedHeight(kBubblePreviewHeight);
    // In no layout, so rebuild() and paintEvent() size it by hand. Made after the bubbles, it
    // would lie on top of them; rebuild() lowers it.
    auto *texture = new PatternOverlay(Qt::white, kPreviewTextureOpacity, m_previewBox);
    texture->setObjectName(u"bubblePreviewTexture"_s);
    auto *samples = new QVBoxLayout(m_previewBox);
    samples->setContentsMargins(kChatLookSheetsPad, kChatLookSheetsPad, kChatLookSheetsPad,
                                kChatLookSheetsPad);
    samples->setSpacing(kSampleGap);
    samples->addWidget(m_incoming, 0, Qt::AlignLeft);
    samples->addWidget(m_outgoing, 0, Qt::AlignRight);
    samples->addStretch();

    auto *label = new QLabel(nimbrel::tr(u"st_preset_colors"_s), this);
    label->setObjectName(u"presetColorsLabel"_s);
    QFont font = label->font();
    font.setPixelSize(kChatLookSheetsLabelSize);
    label->setFont(font);
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, AppTheme::current().secondaryText);
    label->setPalette(lp);

    // The number i is at once the cell's index, its place in m_cells and its row in the preset
    // table.
    for (int i = 0; i < kBubbleColorPresetCount; ++i) {
        auto *cell = new ChatLookTile(ChatLookTile::Kind::Preset, i);
        connect(cell, &ChatLookTile::clicked, this, [this, i] { choose(i); });
        m_cells.append(cell);
    }
    QScrollArea *grid = gridOf(m_cells, kCellColumns, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(header);
    auto *previewRow = new QHBoxLayout;
    previewRow->setContentsMargins(kChatLookSheetsPad, 0, kChatLookSheetsPad, 0);
    previewRow->addWidget(m_previewBox);
    column->addLayout(previewRow);
    auto *labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(kChatLookSheetsPad, 4, kChatLookSheetsPad, 0);
    labelRow->addWidget(label);
    column->addLayout(labelRow);
    column->addWidget(grid, 1);

    m_background = providerContainer().watch(chatBackgroundProvider, [this] { rebuild(); });
    m_colors = providerContainer().watch(bubbleColorProvider, [this] { rebuild(); });
    m_cells[0]->setMarked(true);
    rebuild();
    // After the first frame: the preset chosen last, when it is one of the table's.
    const QPointer<BubbleColorPickerSheet> self(this);
    // Queued, so it runs once control is back in the event loop. The remembered index is taken
    // only when it differs and lies in the table: -1, say, would match no cell and leave the sheet
    // without a mark.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->m_colors) {
                return;
            }
            const int remembered = self->m_colors->presetIndex();
            if (remembered != self->m_selectedIndex && remembered >= 0 &&
                remembered < kBubbleColorPresetCount) {
                self->m_selectedIndex = remembered;
                self->rebuild();
            }
        },
        Qt::QueuedConnection);
}

ModalRoute *BubbleColorPickerSheet::open(QWidget *context)
{
    auto *sheet = new BubbleColorPickerSheet(AppTheme::current().isDark());
    sheet->setFixedHeight(sheetHeight(context, kBubbleSheetShare));
    BottomSheetOptions options;
    options.scrollControlled = true;
    return pushModalBottomSheet(context, sheet, options);
}

// The chat's own gradient when it has colours, otherwise the default preview colours, so a
// background without a gradient, or with an empty one, still has something to paint.
QList<QColor> BubbleColorPickerSheet::previewGradient() const
{
    const ChatBackground background = m_background ? m_background->state() : ChatBackground::defaultValue();
    if (background.gradient && !background.gradient->colors.isEmpty()) {
        return background.gradient->colors;
    }
    QList<QColor> colors;
    for (QRgb c : settings_colors::kDefaultPreview) {
        colors.append(QColor::fromRgba(c));
    }
    return colors;
}

// The mark moves at once, through m_selectedIndex, without waiting for the notifier; the preview
// bubbles take the new colours only when these come back through the watch. The range is tested
// first because `index` picks a row of the table below.
void BubbleColorPickerSheet::choose(int index)
{
    if (index < 0 || index >= kBubbleColorPresetCount) {
        return;
    }
    alertFeedback().haptic(HapticKind::Light);
    m_selectedIndex = index;
    rebuild();
    if (!m_colors) {
        return;
    }
    const BubbleColorPreset &row = bubbleColorPresets()[size_t(index)];
    spawn(kChatLookSheetsArea, m_colors->setOutgoingColor(QColor::fromRgba(row.outgoing)));
    spawn(kChatLookSheetsArea, m_colors->setIncomingColor(QColor::fromRgba(row.incoming)));
    spawn(kChatLookSheetsArea, m_colors->setPresetIndex(index));
}

// Marks by m_selectedIndex and not by comparing colours, so colours set elsewhere leave the mark
// where it was.
void BubbleColorPickerSheet::rebuild()
{
    const BubbleColors colors = m_colors ? m_colors->state() : BubbleColors{};
    m_incoming->setColor(colors.incoming);
    m_outgoing->setColor(colors.outgoing);
    for (ChatLookTile *cell : std::as_const(m_cells)) {
        cell->setMarked(cell->index() == m_selectedIndex);
    }
    if (auto *texture = m_previewBox->findChild<PatternOverlay *>(u"bubblePreviewTexture"_s)) {
        texture->setGeometry(m_previewBox->rect());
        texture->lower();
    }
    // The gradient under the preview box is drawn by the sheet itself, so recolouring the children
    // does not bring it up to date.
    update();
}

void BubbleColorPickerSheet::paintEvent(QPaintEvent *)
{
    // The preview's base, drawn on the sheet beneath the preview box (which draws nothing itself).
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box is a direct child, so its geometry is already in the sheet's coordinates and the
    // fill lands exactly beneath it.
    const QRectF box(m_previewBox->geometry());
    const QList<QColor> colors = previewGradient();
    const ChatBackground background = m_background ? m_background->state() : ChatBackground::defaultValue();
    const bool chatGradient = background.gradient && !background.gradient->colors.isEmpty();
    // The chat's gradient runs corner to corner; the default one from left to right.
    QLinearGradient fill(box.topLeft(), chatGradient ? box.bottomRight() : box.topRight());
    for (qsizetype i = 0; i < colors.size(); ++i) {
        // Spreads the colours evenly: three lie at 0, 0.5 and 1. A single colour goes to 0, since
        // 0 / 0 is no position.
        fill.setColorAt(colors.size() == 1 ? 0 : double(i) / double(colors.size() - 1), colors[i]);
    }
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    p.fillPath(shape, fill);
    // The constructor's rebuild() ran before the layout had given the box its size, and a resize
    // does not call it again; this catches both.
    if (auto *texture = m_previewBox->findChild<PatternOverlay *>(u"bubblePreviewTexture"_s);
        texture && texture->size() != m_previewBox->size()) {
        texture->setGeometry(m_previewBox->rect());
    }
}

} // namespace nimbrel
