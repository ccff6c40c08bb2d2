/*
 * Shows a bottom sheet with a camera tile and the recent photos, and runs the callback that fits
 * the user's choice. pickImage pushes the sheet as a modal route and waits; a tile or toolbar
 * button closes the route with a small map, which pickImage reads to pick the callback. Meanwhile
 * load() fills the asset list that the model counts and the delegate paints. Painting a tile
 * without a thumbnail requests it, and its arrival repaints that tile. Assets, thumbnails and the
 * loading flag live in the sheet; model and delegate only read them.
 */
#include "shared/widgets/attachment_sheet.h"

#include "core/platform/platform_service.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/shapes.h"
#include "shared/widgets/glyph_icon.h"
#include "shared/widgets/shared_colors.h"
#include "shared/widgets/tool_icons.h"

#include <QAbstractListModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kAttachmentSheetArea = u"Photos";
constexpr double kHeightShare = 0.92;
constexpr double kAttachmentSheetTopRadius = 20;
constexpr int kMaxWidth = 640;
constexpr int kToolbarHeight = 56;
constexpr int kToolbarButton = 36;
constexpr int kAttachmentSheetColumns = 3;
constexpr int kAttachmentSheetGap = 2;
constexpr int kAttachmentSheetTopSpace = 64;
constexpr int kAttachmentSheetBottomSpace = 8;
constexpr int kCameraIcon = 32;
constexpr int kAttachmentSheetSpinner = 32;
constexpr double kBarrierOpacity = 0.35;
constexpr double kToolbarTint = 0.6;

// The choice travels through the route's result as a map with one of these actions under
// kActionKey; a pick also carries the asset's id, path and modification time.
const QString kActionKey = u"action"_s;
const QString kCamera = u"camera"_s;
const QString kDelete = u"delete"_s;
const QString kPick = u"pick"_s;

QColor sheetBackground()
{
    return AppTheme::current().isDark() ? QColor::fromRgba(kAttachmentSheetDark) : QColor(Qt::white);
}

} // namespace

// The camera tile, then one tile per asset; the delegate paints them and asks for thumbnails.
class AttachmentGridModel : public QAbstractListModel {
public:
    explicit AttachmentGridModel(AttachmentSheet *sheet)
        : QAbstractListModel(sheet)
        , m_sheet(sheet)
    {
    }
    // The rows are counted from the sheet, so the sheet changes its assets and loading flag first
    // and then calls this to make the view count again.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    void thumbnailArrived(const QString &id)
    {
        for (qsizetype i = 0; i < m_sheet->m_assets.size(); ++i) {
            if (m_sheet->m_assets.at(i).id == id) {
                // Row 0 is the camera, so the asset at position 0 has row 1.
                const QModelIndex at = index(int(i) + 1);
                Q_EMIT dataChanged(at, at);
            }
        }
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // No rows while loading, not even the camera. Afterwards 5 assets give 6 rows, and an
        // empty library still gives the camera tile. Items have no children, so a valid parent has
        // none.
        return parent.isValid() || m_sheet->m_loading ? 0 : int(m_sheet->m_assets.size()) + 1;
    }
    // Nothing is handed out by role; the delegate reads assets and thumbnails straight from the
    // sheet.
    QVariant data(const QModelIndex &, int) const override { return {}; }
    AttachmentSheet *sheet() const { return m_sheet; }
    void requestThumbnail(const PhotoAsset &asset) const { m_sheet->requestThumbnail(asset); }

private:
    AttachmentSheet *m_sheet;
};

namespace {

// Paints a tile in one of three states: the camera, a plain square while the thumbnail is missing,
// or the thumbnail cropped to fill the square.
class TileDelegate : public QStyledItemDelegate {
public:
    TileDelegate(AttachmentGridModel *model, QListView *view)
        : QStyledItemDelegate(view)
        , m_model(model)
        , m_view(view)
    {
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const AppTheme &theme = AppTheme::current();
        // The gap is taken from the right and bottom of each cell, because the grid itself has no
        // spacing.
        const QRect tile = option.rect.adjusted(0, 0, -kAttachmentSheetGap, -kAttachmentSheetGap);
        const QColor empty =
            theme.isDark() ? QColor::fromRgba(kAttachmentTileDark) : QColor::fromRgba(kAttachmentTileLight);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->fillRect(tile, empty);
        if (index.row() == 0) {
            const QRectF icon(tile.center().x() - kCameraIcon / 2.0, tile.center().y() - kCameraIcon / 2.0,
                              kCameraIcon, kCameraIcon);
            paintToolIcon(*p, ToolIcon::Camera, icon, theme.secondaryText);
            p->restore();
            return;
        }
        AttachmentSheet *sheet = m_model->sheet();
        const PhotoAsset &asset = sheet->assets().at(index.row() - 1);
        const auto found = sheet->thumbnails().constFind(asset.id);
        if (found == sheet->thumbnails().constEnd()) {
            // Only tiles in sight are painted, so thumbnails are asked for lazily.
            m_model->requestThumbnail(asset);
        } else {
            const QImage &thumb = *found;
            // Scaled until both sides are covered: a 200 by 100 thumbnail on a 100 by 100 tile is
            // drawn 200 by 100, and the clip hides 50 on the left and right. The clip ends with
            // restore(), so it does not reach the next tile.
            const QSizeF covered = QSizeF(thumb.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
            p->setClipRect(tile);
            // QRect::center() is a whole pixel: 49 for a tile from 0 that is 100 wide. The added
            // half brings the picture nearer to the true middle at 50.
            p->drawImage(QRectF(tile.center().x() - covered.width() / 2.0 + 0.5,
                                tile.center().y() - covered.height() / 2.0 + 0.5, covered.width(),
                                covered.height()),
                         thumb);
        }
        p->restore();
    }
    // A tile fills its grid cell.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return m_view->gridSize();
    }

private:
    AttachmentGridModel *m_model;
    QListView *m_view;
};

} // namespace

// `actions` is taken by value, so the callbacks stay alive in the coroutine for as long as the
// sheet is open.
QCoro::Task<> AttachmentSheet::pickImage(QWidget *context, Actions actions)
{
    auto *sheet = new AttachmentSheet(actions.title, bool(actions.onDelete));
    BottomSheetOptions frame;
    frame.topRadius = kAttachmentSheetTopRadius;
    // The sheet paints its own rounded background, so the frame behind it must not show at the
    // corners.
    frame.background = Qt::transparent;
    ModalOptions route;
    route.barrierColor = QColor(0, 0, 0, int(255 * kBarrierOpacity));
    route.transition = ModalTransition::SlideUp;
    route.placement = ModalPlacement::Bottom;
    route.maxWidth = kMaxWidth;
    route.maxHeightFactor = kHeightShare;
    ModalRoute *shown = ModalRoute::push(context, new BottomSheetFrame(sheet, frame), route);
    if (!shown) {
        co_return;
    }
    QCoro::Task<QVariant> closing = shown->result();
    // The callbacks run only after the route has delivered its result. A result that is no map
    // becomes an empty one, matches no action and calls nothing, as does an action whose callback
    // is not set.
    const QVariantMap choice = (co_await closing).toMap();
    const QString action = choice.value(kActionKey).toString();
    if (action == kCamera && actions.onCamera) {
        actions.onCamera();
    } else if (action == kDelete && actions.onDelete) {
        actions.onDelete();
    } else if (action == kPick && actions.onPick) {
        // The asset is rebuilt from the map, so nothing here reaches back into the sheet.
        actions.onPick(PhotoAsset{.id = choice.value(u"id"_s).toString(),
                                  .path = choice.value(u"path"_s).toString(),
                                  .modified = choice.value(u"modified"_s).toDateTime()});
    }
}

// m_title is created as a child of m_toolbar, so the class has to declare the toolbar before the
// title: members are initialised in the order of declaration.
AttachmentSheet::AttachmentSheet(QString title, bool withDelete, QWidget *parent)
    : QWidget(parent)
    , m_model(new AttachmentGridModel(this))
    , m_grid(new QListView(this))
    , m_spinner(new ProgressSpinner(kAttachmentSheetSpinner, this))
    , m_toolbar(new QWidget(this))
    , m_title(new QLabel(title, m_toolbar))
{
    setObjectName(u"attachmentSheet"_s);
    m_grid->setObjectName(u"attachmentGrid"_s);
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setMovement(QListView::Static);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setFlow(QListView::LeftToRight);
    m_grid->setWrapping(true);
    m_grid->setUniformItemSizes(true);
    m_grid->setSpacing(0);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->setMouseTracking(true);
    m_grid->viewport()->setCursor(Qt::PointingHandCursor);
    m_grid->setItemDelegate(new TileDelegate(m_model, m_grid));
    m_grid->setModel(m_model);
    m_grid->setStyleSheet(u"QListView { background: transparent; }"_s);
    // Lets eventFilter() see the viewport's resizes, which can happen without a resize of the
    // sheet.
    m_grid->viewport()->installEventFilter(this);
    connect(m_grid, &QListView::clicked, this,
            [this](const QModelIndex &index) { activateTile(index.row()); });

    // Makes the paint function for a round toolbar button. `isDelete` is captured by value because
    // the function is used long after the constructor returns, and the theme is read at each
    // painting so that a switch shows.
    const auto circle = [](bool isDelete) {
        return [isDelete](QPainter &p, const QRectF &box, bool hovered) {
            const AppTheme &theme = AppTheme::current();
            QColor fill = theme.isDark() ? QColor(255, 255, 255, hovered ? 46 : 30)
                                         : QColor(0, 0, 0, hovered ? 24 : 14);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawEllipse(box);
            // A 36-pixel button leaves 18 pixels for the icon.
            const QRectF icon = box.adjusted(9, 9, -9, -9);
            if (isDelete) {
                paintToolIcon(p, ToolIcon::Trash, icon, AppTheme::current().colors.error);
            } else {
                paintGlyph(p, Glyph::Close, icon, theme.textColor);
            }
        };
    };
    m_close = new PaintedButton(QSize(kToolbarButton, kToolbarButton), circle(false), m_toolbar);
    m_close->setObjectName(u"attachmentClose"_s);
    // An empty choice closes the sheet without running a callback.
    connect(m_close, &QAbstractButton::clicked, this, [this] { finish({}); });
    // Without a delete callback the button is not created, so code that uses m_delete checks it
    // first.
    if (withDelete) {
        m_delete = new PaintedButton(QSize(kToolbarButton, kToolbarButton), circle(true), m_toolbar);
        m_delete->setObjectName(u"attachmentDelete"_s);
        connect(m_delete, &QAbstractButton::clicked, this, [this] {
            finish(QVariantMap{{kActionKey, kDelete}});
        });
    }
    m_title->setObjectName(u"attachmentTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    QFont font = m_title->font();
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.43);
    m_title->setFont(font);
    m_toolbar->setAutoFillBackground(false);

    // The title's colour sits in its palette and has to be written again for another theme;
    // update() renews what paintEvent() draws from the theme.
    followThemeAndLanguage(this, [this] {
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, AppTheme::current().textColor);
        m_title->setPalette(palette);
        update();
    });
    // Started last: load() uses the spinner, model and grid, and without a photo library it
    // reaches them with nothing to wait for.
    spawn(kAttachmentSheetArea, load());
}

AttachmentSheet::~AttachmentSheet() = default;

QSize AttachmentSheet::sizeHint() const
{
    // Far taller than a screen, so the route's height limit decides how high the sheet gets.
    return {kMaxWidth, QWIDGETSIZE_MAX / 2};
}

QCoro::Task<> AttachmentSheet::load()
{
    auto *library = platformService<PhotoLibraryService>();
    QList<PhotoAsset> assets;
    if (library && library->isAvailable()) {
        // The sheet may be closed while the library answers, so members are touched again only
        // after this pointer has been checked.
        const QPointer<AttachmentSheet> self(this);
        QCoro::Task<QList<PhotoAsset>> listing = library->recentImages(kMaxAssets);
        assets = co_await listing;
        if (!self) {
            co_return;
        }
    }
    // Keeps the limit even when the library returns more than it was asked for.
    if (assets.size() > kMaxAssets) {
        assets.resize(kMaxAssets);
    }
    m_assets = assets;
    // Must be cleared before the model's reset, since rowCount() answers 0 while it is set.
    // Without a usable library the list is empty and the camera tile alone appears.
    m_loading = false;
    m_spinner->hide();
    m_model->reset();
    layoutGrid();
    Q_EMIT loaded();
}

void AttachmentSheet::requestThumbnail(const PhotoAsset &asset)
{
    // A tile can be painted many times before its thumbnail arrives; the set keeps that to one
    // request.
    if (m_requested.contains(asset.id)) {
        return;
    }
    // Marked before the fetch starts, because a failed fetch takes the mark off again; the other
    // order could leave it on.
    m_requested.insert(asset.id);
    spawn(kAttachmentSheetArea, fetchThumbnail(asset));
}

// Takes its own copy of the asset, whose id is needed after the wait; the caller passes a
// reference into the sheet's list.
QCoro::Task<> AttachmentSheet::fetchThumbnail(PhotoAsset asset)
{
    auto *library = platformService<PhotoLibraryService>();
    if (!library) {
        co_return;
    }
    const QPointer<AttachmentSheet> self(this);
    QCoro::Task<QImage> making = library->thumbnail(asset, QSize(kThumbnailSide, kThumbnailSide));
    const QImage thumb = co_await making;
    if (!self) {
        co_return;
    }
    if (thumb.isNull()) {
        // Asked again the next time the tile is painted.
        m_requested.remove(asset.id);
        co_return;
    }
    // Stored before the model is told, since the repaint looks the thumbnail up in this map.
    m_thumbnails.insert(asset.id, thumb);
    m_model->thumbnailArrived(asset.id);
}

void AttachmentSheet::activateTile(int row)
{
    // A row equal to the number of assets is valid because of the camera tile: with 5 assets, row
    // 5 is the last photo.
    if (m_loading || row < 0 || row > m_assets.size()) {
        return;
    }
    if (row == 0) {
        finish(QVariantMap{{kActionKey, kCamera}});
        return;
    }
    const PhotoAsset &asset = m_assets.at(row - 1);
    finish(QVariantMap{
        {kActionKey, kPick}, {u"id"_s, asset.id}, {u"path"_s, asset.path}, {u"modified"_s, asset.modified}});
}

void AttachmentSheet::finish(const QVariant &choice)
{
    // Outside a modal route there is nothing to close and the choice is dropped.
    if (ModalRoute *route = ModalRoute::of(this)) {
        route->close(choice);
    }
}

void AttachmentSheet::resizeEvent(QResizeEvent *)
{
    m_toolbar->setGeometry(0, 0, width(), kToolbarHeight);
    m_close->move(12, (kToolbarHeight - kToolbarButton) / 2);
    if (m_delete) {
        m_delete->move(width() - 12 - kToolbarButton, (kToolbarHeight - kToolbarButton) / 2);
    }
    // An empty 36-wide space stands for a missing delete button, so the title stays centred.
    const int side = 12 + kToolbarButton + 8;
    // Each side keeps 12 + 36 + 8 = 56 pixels, so a 640-pixel sheet leaves 528 for the title. The
    // width stops at 0 on a very narrow sheet.
    m_title->setGeometry(side, 0, std::max(0, width() - 2 * side), kToolbarHeight);
    m_spinner->move((width() - kAttachmentSheetSpinner) / 2, (height() - kAttachmentSheetSpinner) / 2);
    layoutGrid();
    m_toolbar->raise();
}

void AttachmentSheet::layoutGrid()
{
    // At a height of 600 the grid runs from 64 to 592, below the 56-pixel toolbar.
    m_grid->setGeometry(0, kAttachmentSheetTopSpace, width(),
                        std::max(0, height() - kAttachmentSheetTopSpace - kAttachmentSheetBottomSpace));
    updateGridSize();
}

bool AttachmentSheet::eventFilter(QObject *watched, QEvent *event)
{
    // The scroll bar coming or going changes the viewport's width.
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize) {
        updateGridSize();
    }
    return QWidget::eventFilter(watched, event);
}

void AttachmentSheet::updateGridSize()
{
    const int viewport = m_grid->viewport()->width();
    // Whole-number division keeps three cells within the width: 640 gives 213 each and 1 pixel
    // left over. At least 1, so the grid size stays valid before the first layout.
    const int cell = std::max(1, viewport / kAttachmentSheetColumns);
    // Setting the size lays the grid out again, which can resize the viewport and lead back here;
    // an unchanged size ends that round.
    if (m_grid->gridSize() != QSize(cell, cell)) {
        m_grid->setGridSize(QSize(cell, cell));
    }
}

void AttachmentSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = topRoundedRect(QRectF(rect()), kAttachmentSheetTopRadius);
    p.fillPath(shape, sheetBackground());
    QColor tint = AppTheme::current().isDark() ? QColor(Qt::black) : QColor(Qt::white);
    tint.setAlphaF(kToolbarTint);
    p.save();
    // Keeps the toolbar's tint inside the rounded top corners, which a plain rectangle would fill.
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, width(), kToolbarHeight), tint);
    p.restore();
}

} // namespace nimbrel
