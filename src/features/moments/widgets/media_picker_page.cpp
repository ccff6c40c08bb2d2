/*
 * Lets the user pick photos and videos from the device library, album by album, and hands the
 * chosen files back through a modal route. open() shows the page, the constructor starts
 * loadAlbums(), and loadAssets() fills m_assets, which the grid model and the cell delegate read
 * directly. Scrolling and resizing ask for thumbnails near the visible area; taps go through
 * toggleSelect(). confirm() turns the selection into file paths and finish() closes the route with
 * them. The slow steps are coroutines that may outlive the page, so they hold a QPointer and test
 * it after waiting before touching members.
 */
#include "features/moments/widgets/media_picker_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/platform_service.h"
#include "core/services/alert_feedback.h"
#include "core/services/temp_files.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/moments/widgets/moments_colors.h"
#include "features/moments/widgets/publish_glyphs.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

constexpr int kMediaPickerPageBarHeight = 52;
constexpr int kMediaPickerPageGap = 1; // between cells and around the grid
constexpr int kPrepareMargin = 500;    // px beyond the visible area whose thumbnails are asked
// Diameter in px of the round selection mark in a cell's top right corner.
constexpr int kMark = 24;
constexpr int kMarkInset = 6;
// Opacity of the white layer over a selected cell: 255 * 0.2 gives an alpha of 51.
constexpr double kMediaPickerPageVeil = 0.2;
constexpr auto kLimitNotice = 1s;
// Share of the window's height the album sheet may take at most.
constexpr double kAlbumSheetHeight = 0.7;
constexpr int kAlbumRowThumb = 56;

// The colours shared by the page, its cells, the album chip and the album sheet, chosen once per
// widget from the dark option rather than read from the current theme.
struct MediaPickerPagePalette {
    QColor background, text, secondary, cell, chip;
};

MediaPickerPagePalette mediaPickerPagePaletteFor(bool dark)
{
    if (dark) {
        const AppTheme theme = AppTheme::dark();
        return {theme.colors.background, theme.textColor, QColor::fromRgba(kMomentsSecondaryDark),
                theme.divider, QColor::fromRgba(kMomentsRaised2)};
    }
    const AppTheme theme = AppTheme::light();
    return {theme.canvas, QColor::fromRgba(kMomentsRaised), QColor::fromRgba(kMomentsSecondary),
            QColor::fromRgba(kMomentsHairline), theme.groupedBackground};
}

// A flat button that paints one glyph.
class MediaPickerPageGlyphButton : public QAbstractButton {
public:
    // The glyph is drawn side px wide inside a margin of 8 px on each edge, so the button is 16 px
    // larger: a side of 64 gives an 80 px button. paintEvent() takes off the same 8 px, so the two
    // numbers must change together.
    MediaPickerPageGlyphButton(PublishGlyph glyph, int side, QColor color, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_glyph(glyph)
        , m_color(std::move(color))
    {
        setFixedSize(side + 16, side + 16);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintPublishGlyph(p, m_glyph, QRectF(rect()).adjusted(8, 8, -8, -8), m_color);
    }

private:
    PublishGlyph m_glyph;
    QColor m_color;
};

// The accent pill "Done (n)".
class DoneButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    // Leaves 14 px on each side of the text but goes no narrower than 64 px. A text of 30 px would
    // need 58 and gets 64; one of 50 px gets 78. The font must stay the one paintEvent() uses, or
    // the text no longer fits.
    QSize sizeHint() const override
    {
        const QFontMetrics m(pixelFont(14, QFont::DemiBold));
        return {std::max(64, m.horizontalAdvance(text()) + 28), 32};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
        p.fillPath(pill, AppTheme::current().brand());
        // The page sets the "busy" property in refresh() while files are being fetched. The text
        // is left out then because the spinner, a child of this button, sits in the same place.
        if (!property("busy").toBool()) {
            p.setFont(pixelFont(14, QFont::DemiBold));
            p.setPen(Qt::white);
            p.drawText(rect(), Qt::AlignCenter, text());
        }
    }
};

// A row of the album sheet.
class AlbumRow : public QAbstractButton {
public:
    // Takes its texts and colours by value, so the row doesn't depend on the page's album list
    // after it is built. The thumbnail arrives later through setThumbnail(); until then the row
    // paints a placeholder glyph.
    AlbumRow(QString name, int count, bool current, const MediaPickerPagePalette &palette,
             QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_name(std::move(name))
        , m_count(count)
        , m_current(current)
        , m_palette(palette)
    {
        // 56 px of picture with 8 px above and below, 72 px in all; the sheet's minimum height is
        // computed from the same sum.
        setFixedHeight(kAlbumRowThumb + 16);
        setCursor(Qt::PointingHandCursor);
    }
    void setThumbnail(QPixmap pixmap)
    {
        m_thumb = std::move(pixmap);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF thumb(16, 8, kAlbumRowThumb, kAlbumRowThumb);
        QPainterPath clip;
        clip.addRoundedRect(thumb, 6, 6);
        p.fillPath(clip, m_palette.cell);
        if (!m_thumb.isNull()) {
            // The rounded clip must be undone before the texts are drawn, since they lie outside
            // the picture and would be cut away entirely.
            p.save();
            p.setClipPath(clip);
            p.drawPixmap(thumb, m_thumb, m_thumb.rect());
            p.restore();
        } else {
            paintPublishGlyph(p, PublishGlyph::Album, thumb.adjusted(16, 16, -16, -16), m_palette.secondary);
        }
        const double textLeft = thumb.right() + 12;
        // The current album's row keeps 48 px free for its check mark: the mark starts 40 px from
        // the right edge, which leaves 8 px after the text. In a row 360 px wide the text runs
        // from 84 to 312, or to 344 when the row is not the current one.
        const double right = width() - (m_current ? 48 : 16);
        p.setPen(m_palette.text);
        p.setFont(pixelFont(16, m_current ? QFont::Bold : QFont::Normal));
        p.drawText(QRectF(textLeft, 12, right - textLeft, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(m_name, Qt::ElideRight, int(right - textLeft)));
        p.setPen(m_palette.secondary);
        p.setFont(pixelFont(13));
        p.drawText(QRectF(textLeft, 38, right - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   nimbrel::tr(u"mo_item_count"_s, {{u"n", QString::number(m_count)}}));
        if (m_current) {
            paintPublishGlyph(p, PublishGlyph::Check, QRectF(width() - 40, height() / 2.0 - 12, 24, 24),
                              AppTheme::current().brand());
        }
    }

private:
    QString m_name;
    int m_count;
    bool m_current;
    MediaPickerPagePalette m_palette;
    QPixmap m_thumb;
};

} // namespace

// The grid's rows: the picker's items; the cells read the picker's thumbnails and selection.
class PickerGridModel : public QAbstractListModel {
public:
    explicit PickerGridModel(MediaPickerPage *page)
        : QAbstractListModel(page)
        , m_page(page)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: a valid parent means a question about an item's children, and items have
        // none.
        return parent.isValid() ? 0 : int(m_page->m_assets.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The cell size is the same for each item and is kept here, so layoutGrid() changes it in
        // one place and the delegate's sizeHint() reads the same value.
        if (role == Qt::SizeHintRole) {
            return m_cell;
        }
        if (role == Qt::DisplayRole && index.isValid()) {
            return m_page->m_assets.at(index.row()).id;
        }
        return {};
    }
    // Tells the view that the rows were replaced as a whole. The model holds no copy of the items,
    // so this has to follow each replacement of m_assets, or the view keeps asking for rows by the
    // old count.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    void changed() { Q_EMIT dataChanged(index(0), index(rowCount() - 1)); }
    // Stores the size without telling the view; the caller has to lay the items out again
    // afterwards, as layoutGrid() does.
    void setCell(QSize cell) { m_cell = cell; }

    MediaPickerPage *m_page;
    QSize m_cell{90, 90};
};

namespace {

// Paints one cell from the page's own state: picture or placeholder, video badge, veil and
// selection mark. It starts no loading itself, so a missing thumbnail shows as a plain cell until
// the page repaints the viewport.
class PickerCellDelegate : public QStyledItemDelegate {
public:
    PickerCellDelegate(MediaPickerPage *page, PickerGridModel *model, bool dark)
        : QStyledItemDelegate(page)
        , m_page(page)
        , m_model(model)
        , m_palette(mediaPickerPagePaletteFor(dark))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return m_model->m_cell;
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const PhotoAsset &asset = m_page->assets().at(index.row());
        // The gap is taken from the left and top of the item, so neighbouring items can touch in
        // the layout and still show a line between them. A 90 px item paints an 89 px cell, the
        // size fetchThumbnail() scales to.
        const QRect cell = option.rect.adjusted(kMediaPickerPageGap, kMediaPickerPageGap, 0, 0);
        p->save();
        p->fillRect(cell, m_palette.cell);
        const auto thumb = m_thumbs->constFind(asset.id);
        if (thumb != m_thumbs->constEnd()) {
            // A thumbnail made for the current cell size is copied without scaling, which keeps
            // scrolling cheap. After a resize the sizes differ, and the kept picture is scaled on
            // each paint instead of being fetched again.
            if (thumb->deviceIndependentSize().toSize() == cell.size()) {
                p->drawPixmap(cell.topLeft(), *thumb);
            } else {
                p->drawPixmap(cell, *thumb);
            }
        } else if (m_broken->contains(asset.id)) {
            paintPublishGlyph(*p, PublishGlyph::BrokenPicture,
                              QRectF(cell.center() - QPointF(14, 14), QSizeF(28, 28)), m_palette.secondary);
        }
        p->setRenderHint(QPainter::Antialiasing);
        if (asset.type == PhotoAssetType::Video) {
            const QRectF badge(cell.left() + 4, cell.bottom() - 22, 58, 18);
            QPainterPath back;
            back.addRoundedRect(badge, 4, 4);
            p->fillPath(back, QColor(0, 0, 0, 140));
            QPainterPath play;
            play.moveTo(badge.left() + 6, badge.top() + 4);
            play.lineTo(badge.left() + 14, badge.center().y());
            play.lineTo(badge.left() + 6, badge.bottom() - 4);
            p->fillPath(play, Qt::white);
            p->setPen(Qt::white);
            p->setFont(pixelFont(11, QFont::Medium));
            p->drawText(badge.adjusted(17, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        pickerDurationLabel(asset.durationSeconds));
        }
        const int number = m_page->selection().numberOf(asset.id);
        if (number > 0) {
            // Painted after the picture and the video badge, so it lightens both, and before the
            // mark, which keeps its full colour.
            p->fillRect(cell, QColor(255, 255, 255, int(255 * kMediaPickerPageVeil)));
        }
        // QRect::right() is one less than left plus width, which the + 1 makes up for. In an 89 px
        // cell starting at 0, right() is 88, the mark runs from 59 to 83, and 6 px remain to the
        // edge.
        const QRectF mark(cell.right() - kMark - kMarkInset + 1, cell.top() + kMarkInset, kMark, kMark);
        if (number > 0) {
            p->setPen(Qt::NoPen);
            QColor glow = AppTheme::current().brand();
            glow.setAlpha(90);
            p->setBrush(glow);
            p->drawEllipse(mark.adjusted(-3, -3, 3, 3));
            p->setBrush(AppTheme::current().brand());
        } else {
            p->setBrush(QColor(0, 0, 0, 60));
        }
        // Set after the branch above because the glow was drawn with no pen; the white outline is
        // common to selected and unselected marks, and the number is written with the same pen.
        p->setPen(QPen(Qt::white, 2));
        p->drawEllipse(mark.adjusted(1, 1, -1, -1));
        if (number > 0) {
            p->setFont(pixelFont(12, QFont::Bold));
            p->drawText(mark, Qt::AlignCenter, QString::number(number));
        }
        p->restore();
    }

    // Borrowed from the page and null until its constructor sets them. paint() dereferences both
    // without a check, so they have to be set before the grid is first painted.
    const QHash<QString, QPixmap> *m_thumbs = nullptr;
    const QSet<QString> *m_broken = nullptr;

private:
    MediaPickerPage *m_page;
    PickerGridModel *m_model;
    MediaPickerPagePalette m_palette;
};

} // namespace

// Waits until the route closes and translates its answer. nullopt means the picker closed without
// a list, while an empty list is a real answer: confirm() gives one when no file could be
// obtained. Callers have to tell the two apart.
QCoro::Task<std::optional<QList<SelectedMedia>>> MediaPickerPage::open(QWidget *context,
                                                                       MediaPickerOptions options)
{
    auto *page = new MediaPickerPage(options);
    ModalOptions modal;
    modal.barrierColor = Qt::transparent;
    modal.barrierDismissible = false;
    modal.escapeDismisses = true;
    QCoro::Task<QVariant> showing = ModalRoute::present(context, page, modal);
    const QVariant answer = co_await showing;
    // finish() passes an invalid QVariant when there is no result, and that cannot be converted to
    // a list.
    if (!answer.canConvert<QList<SelectedMedia>>()) {
        co_return std::nullopt;
    }
    co_return answer.value<QList<SelectedMedia>>();
}

// Builds the widgets in the order later steps need: refresh() touches the chip, the done button,
// the stack and the grid, so it comes after them, and loading starts last because a QCoro task
// runs at once until its first wait.
MediaPickerPage::MediaPickerPage(MediaPickerOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_selection(options.maxCount)
{
    setObjectName(u"mediaPickerPage"_s);
    const MediaPickerPagePalette palette = mediaPickerPagePaletteFor(options.dark);
    setAutoFillBackground(true);
    QPalette pal = this->palette();
    pal.setColor(QPalette::Window, palette.background);
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());

    m_body = new QStackedWidget;
    m_loadingView = new QWidget;
    m_loadingView->setObjectName(u"mediaPickerLoading"_s);
    {
        auto *c = new QVBoxLayout(m_loadingView);
        c->addStretch();
        auto *spinner = new ProgressSpinner(28);
        spinner->setColor(AppTheme::current().brand());
        c->addWidget(spinner, 0, Qt::AlignHCenter);
        auto *text = new QLabel(nimbrel::tr(u"loading"_s));
        text->setFont(pixelFont(14));
        text->setStyleSheet(u"color: %1;"_s.arg(palette.secondary.name()));
        c->addWidget(text, 0, Qt::AlignHCenter);
        c->addStretch();
    }
    m_empty = new QWidget;
    m_empty->setObjectName(u"mediaPickerEmpty"_s);
    {
        auto *c = new QVBoxLayout(m_empty);
        c->addStretch();
        auto *icon = new MediaPickerPageGlyphButton(
            options.videoOnly ? PublishGlyph::CameraOff : PublishGlyph::Album, 64, palette.secondary);
        // This is a button used as a picture; passing mouse events through keeps it from reacting
        // to clicks.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->addWidget(icon, 0, Qt::AlignHCenter);
        m_emptyText = new QLabel(nimbrel::tr(options.videoOnly ? u"mo_no_videos"_s : u"mo_no_photos"_s));
        m_emptyText->setObjectName(u"mediaPickerEmptyText"_s);
        m_emptyText->setFont(pixelFont(15));
        m_emptyText->setStyleSheet(u"color: %1;"_s.arg(palette.secondary.name()));
        c->addWidget(m_emptyText, 0, Qt::AlignHCenter);
        c->addStretch();
    }
    m_model = new PickerGridModel(this);
    m_grid = new QListView;
    m_grid->setObjectName(u"mediaPickerGrid"_s);
    m_grid->setModel(m_model);
    auto *delegate = new PickerCellDelegate(this, m_model, options.dark);
    m_grid->setItemDelegate(delegate);
    // ListMode by default runs top to bottom without wrapping. Flow and wrapping are therefore set
    // explicitly, which gives rows of cells that the user cannot drag about.
    m_grid->setViewMode(QListView::ListMode);
    m_grid->setFlow(QListView::LeftToRight);
    m_grid->setWrapping(true);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setUniformItemSizes(true);
    m_grid->setLayoutMode(QListView::SinglePass);
    // The choice is kept in m_selection, which also numbers the items and enforces the limit; the
    // view's own selection would be a second, unrelated one.
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    // requestVisibleThumbnails() reads the scroll bar's value as pixels. Scrolling per item would
    // make that value a count and the computed rows wrong.
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setMouseTracking(false);
    m_grid->setStyleSheet(u"QListView { background: %1; }"_s.arg(palette.background.name()));
    connect(m_grid, &QListView::clicked, this,
            [this](const QModelIndex &index) { toggleSelect(index.row()); });
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { requestVisibleThumbnails(); });
    m_body->addWidget(m_loadingView);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_grid);
    column->addWidget(m_body, 1);

    // The delegate reads the picker's caches directly.
    delegate->m_broken = &m_broken;
    delegate->m_thumbs = &m_thumbnails;

    refresh();
    spawn(u"MediaPicker", loadAlbums());
}

MediaPickerPage::~MediaPickerPage() = default;

// videoOnly wins over includeVideos: with both set, the library is asked for videos alone.
PhotoRequestType MediaPickerPage::requestType() const
{
    if (m_options.videoOnly) {
        return PhotoRequestType::Video;
    }
    return m_options.includeVideos ? PhotoRequestType::Common : PhotoRequestType::Image;
}

QWidget *MediaPickerPage::buildTopBar()
{
    const MediaPickerPagePalette palette = mediaPickerPagePaletteFor(m_options.dark);
    auto *bar = new QWidget;
    bar->setObjectName(u"mediaPickerBar"_s);
    bar->setFixedHeight(kMediaPickerPageBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 12, 0);
    m_close = new MediaPickerPageGlyphButton(PublishGlyph::Cross, 22, palette.text);
    m_close->setObjectName(u"mediaPickerClose"_s);
    connect(m_close, &QAbstractButton::clicked, this, &MediaPickerPage::closeWithoutResult);

    class Chip : public QAbstractButton {
    public:
        explicit Chip(MediaPickerPagePalette palette)
            : m_palette(std::move(palette))
        {
            setCursor(Qt::PointingHandCursor);
            setFixedHeight(34);
        }
        // The extra 52 px cover the left margin and the chevron. A name of 60 px gives a chip of
        // 112 px, of which paintEvent() offers 70 to the text, so the name is elided just when the
        // bar gives the chip less than its hint.
        QSize sizeHint() const override
        {
            return {QFontMetrics(pixelFont(15, QFont::DemiBold)).horizontalAdvance(text()) + 52, 34};
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath pill;
            pill.addRoundedRect(QRectF(rect()), 17, 17);
            p.fillPath(pill, m_palette.chip);
            p.setPen(m_palette.text);
            p.setFont(pixelFont(15, QFont::DemiBold));
            p.drawText(QRectF(14, 0, width() - 42, height()), Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, width() - 42));
            paintPublishGlyph(p, PublishGlyph::ChevronDown, QRectF(width() - 30, 9, 16, 16), m_palette.text);
        }

    private:
        MediaPickerPagePalette m_palette;
    };
    m_chip = new Chip(palette);
    m_chip->setObjectName(u"mediaPickerAlbumChip"_s);
    // Does nothing visible until loadAlbums() has filled m_albums, because showAlbumPicker()
    // returns on an empty list.
    connect(m_chip, &QAbstractButton::clicked, this, [this] { spawn(u"MediaPicker", showAlbumPicker()); });

    m_done = new DoneButton;
    m_done->setObjectName(u"mediaPickerDone"_s);
    m_done->setCursor(Qt::PointingHandCursor);
    connect(m_done, &QAbstractButton::clicked, this, [this] { spawn(u"MediaPicker", confirm()); });
    // A child of the done button, not of a layout, so refresh() has to centre it by hand.
    m_doneSpinner = new ProgressSpinner(16, m_done);
    m_doneSpinner->setColor(Qt::white);
    m_doneSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_doneSpinner->hide();

    row->addWidget(m_close);
    row->addStretch();
    row->addWidget(m_chip);
    row->addStretch();
    // A box of fixed width around the done button, so that showing or hiding the button with the
    // first selection doesn't shift the chip.
    auto *doneBox = new QWidget;
    doneBox->setFixedWidth(110);
    auto *doneRow = new QHBoxLayout(doneBox);
    doneRow->setContentsMargins(0, 0, 0, 0);
    doneRow->addStretch();
    doneRow->addWidget(m_done);
    row->addWidget(doneBox);
    // Keeps the chip centred against the done button's room.
    m_close->setFixedWidth(110);
    return bar;
}

QAbstractButton *MediaPickerPage::doneButton() const
{
    return m_done;
}

QAbstractButton *MediaPickerPage::closeButton() const
{
    return m_close;
}

QAbstractButton *MediaPickerPage::albumChip() const
{
    return m_chip;
}

QString MediaPickerPage::albumName(const PhotoAlbum &album) const
{
    // The condition covers both tests before the question mark: the album of all items and an
    // album without a name get the same translated label.
    return album.isAll || album.name.isEmpty() ? nimbrel::tr(u"pb_all_items"_s) : album.name;
}

// Brings the bar and the body in line with the members. It is called after changes to the album,
// the selection, m_loading or m_confirming; none of these updates the widgets by itself.
void MediaPickerPage::refresh()
{
    m_chip->setText(m_current ? albumName(*m_current) : nimbrel::tr(u"album"_s));
    m_chip->updateGeometry();
    m_done->setText(nimbrel::tr(u"mo_done_count"_s, {{u"n", QString::number(m_selection.size())}}));
    m_done->setVisible(m_selection.size() > 0);
    m_done->setProperty("busy", m_confirming);
    m_done->setEnabled(!m_confirming);
    m_done->updateGeometry();
    m_doneSpinner->setVisible(m_confirming);
    m_doneSpinner->move((m_done->width() - 16) / 2, (m_done->height() - 16) / 2);
    // Changing the "busy" property doesn't repaint the button, so the update is asked for here.
    m_done->update();
    // Loading is tested first because m_assets still holds the previous album's items during a
    // switch; otherwise they would stay on show under the new album's name.
    if (m_loading) {
        m_body->setCurrentWidget(m_loadingView);
    } else if (m_assets.isEmpty()) {
        m_body->setCurrentWidget(m_empty);
    } else {
        m_body->setCurrentWidget(m_grid);
    }
    m_grid->viewport()->update();
}

// Makes the cells square and fits kColumns of them into the width. One px is set aside first for
// the gap at the right edge: a viewport of 361 px shares out 360. The page's own width stands in
// while the viewport has none, and the side is at least 1, which the divisions in
// requestVisibleThumbnails() rely on.
void MediaPickerPage::layoutGrid()
{
    const int width = m_grid->viewport()->width() > 0 ? m_grid->viewport()->width() : this->width();
    const int side = std::max(1, (width - kMediaPickerPageGap) / kColumns);
    // Laying out again is skipped when the size is unchanged, since loadAssets() and each resize
    // come through here.
    if (m_model->m_cell != QSize(side, side)) {
        m_model->setCell(QSize(side, side));
        m_grid->doItemsLayout();
    }
}

void MediaPickerPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutGrid();
    // Put off to the event loop so that the grid has taken its new size before its height and
    // scroll position are read.
    Timer::singleShot(0ms, this, [this] { requestVisibleThumbnails(); });
}

bool MediaPickerPage::eventFilter(QObject *watched, QEvent *event)
{
    // The cells follow the grid's own width (the scroll bar comes and goes with the items).
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize) {
        layoutGrid();
        Timer::singleShot(0ms, this, [this] { requestVisibleThumbnails(); });
    }
    return QWidget::eventFilter(watched, event);
}

// Lists the albums and opens the first one. Without a library service, or with no albums, loading
// ends and the empty view shows.
QCoro::Task<> MediaPickerPage::loadAlbums()
{
    auto *library = platformService<PhotoLibraryService>();
    if (!library) {
        m_loading = false;
        refresh();
        co_return;
    }
    const QPointer<MediaPickerPage> self(this);
    QCoro::Task<QList<PhotoAlbum>> listing = library->albums(requestType());
    QList<PhotoAlbum> albums = co_await listing;
    if (!self) {
        co_return;
    }
    if (!albums.isEmpty()) {
        m_current = albums.first();
        QCoro::Task<> loading = loadAssets();
        co_await loading;
        if (!self) {
            co_return;
        }
    }
    // Stored after the first album's items have been loaded. Until then m_albums is empty, so the
    // album sheet cannot open and no switch can run alongside this first load.
    m_albums = std::move(albums);
    m_loading = false;
    refresh();
}

// Reads the items of m_current and replaces the grid's contents. It leaves m_loading alone; the
// callers clear it. The selection is untouched too, so choices made in one album survive a switch
// to another.
QCoro::Task<> MediaPickerPage::loadAssets()
{
    auto *library = platformService<PhotoLibraryService>();
    if (!m_current || !library) {
        co_return;
    }
    // Each load takes a new number. If the user moves from album A to B while A is being read, A's
    // answer finds a higher m_assetGeneration and is dropped, even when it arrives after B's.
    const quint64 generation = ++m_assetGeneration;
    const PhotoAlbum album = *m_current;
    const QPointer<MediaPickerPage> self(this);
    // A negative count is taken as 0 and a large one is cut to kPickerAssetLimit. The length is
    // checked again after the read, in case the service returns more than was asked.
    QCoro::Task<QList<PhotoAsset>> reading =
        library->assets(album, 0, std::min(kPickerAssetLimit, std::max(album.count, 0)));
    QList<PhotoAsset> assets = co_await reading;
    // An answer for an album that is no longer current (or after the picker closed) is dropped.
    if (!self || generation != m_assetGeneration) {
        co_return;
    }
    if (assets.size() > kPickerAssetLimit) {
        assets.resize(kPickerAssetLimit);
    }
    m_assets = std::move(assets);
    // Follows the replacement directly, with no wait between, so the view cannot paint an old row
    // number against the new list.
    m_model->reset();
    layoutGrid();
    m_grid->scrollToTop();
    refresh();
    requestVisibleThumbnails();
    // Again once the grid has its final size.
    Timer::singleShot(0ms, this, [this] { requestVisibleThumbnails(); });
}

// Ignores an index out of range and the album already open, so choosing the current row again
// doesn't reload it.
QCoro::Task<> MediaPickerPage::switchAlbum(int albumIndex)
{
    if (albumIndex < 0 || albumIndex >= m_albums.size()) {
        co_return;
    }
    const PhotoAlbum album = m_albums.at(albumIndex);
    if (m_current && m_current->id == album.id) {
        co_return;
    }
    m_current = album;
    m_loading = true;
    refresh();
    const QPointer<MediaPickerPage> self(this);
    QCoro::Task<> loading = loadAssets();
    co_await loading;
    if (!self) {
        co_return;
    }
    // If a different album was chosen during the wait, m_loading now belongs to that later call,
    // and clearing it here would show the old items too early.
    if (m_current && m_current->id == album.id) {
        m_loading = false;
        refresh();
    }
}

// The row comes from a click on the grid. Taps are ignored while confirm() runs, so the count on
// the button stays the one being processed.
void MediaPickerPage::toggleSelect(int row)
{
    if (row < 0 || row >= m_assets.size() || m_confirming) {
        return;
    }
    const PhotoAsset &asset = m_assets.at(row);
    switch (m_selection.toggle(asset.id)) {
    case PickerSelection::Toggle::Selected:
        // The whole asset is kept, not just its id, because m_assets is replaced on a switch and
        // confirm() still needs the assets chosen in earlier albums.
        m_selectedAssets.insert(asset.id, asset);
        break;
    case PickerSelection::Toggle::Deselected:
        m_selectedAssets.remove(asset.id);
        break;
    case PickerSelection::Toggle::LimitReached:
        SnackBarHost::show(this,
                           SnackBarOptions(nimbrel::tr(u"mo_max_select"_s,
                                                       {{u"n", QString::number(m_selection.maxCount())}}))
                               .withDuration(kLimitNotice));
        // Nothing was changed at the limit, so there is nothing to refresh.
        return;
    }
    refresh();
}

// Works out the rows from pixels, without asking the view. With 90 px cells, a scroll position of
// 1000 and a viewport of 600, the range is 500 to 2100, which is rows 5 to 23. The first index is
// row 5 times kColumns; the last is cut to the end of the list.
void MediaPickerPage::requestVisibleThumbnails()
{
    if (m_assets.isEmpty()) {
        return;
    }
    auto *library = platformService<PhotoLibraryService>();
    if (!library) {
        return;
    }
    const int side = std::max(1, m_model->m_cell.height());
    const int top = std::max(0, m_grid->verticalScrollBar()->value() - kPrepareMargin);
    const int bottom = m_grid->verticalScrollBar()->value() + m_grid->viewport()->height() + kPrepareMargin;
    const int first = (top / side) * kColumns;
    const int last = std::min(int(m_assets.size()) - 1, ((bottom / side) + 1) * kColumns - 1);
    for (int i = first; i <= last; ++i) {
        const PhotoAsset &asset = m_assets.at(i);
        // m_asked is not cleared, so an id is requested once for the life of the page. That stops
        // repeated requests while one is under way, and a picture that failed keeps its broken
        // glyph instead of being retried on each scroll.
        if (!m_thumbnails.contains(asset.id) && !m_asked.contains(asset.id)) {
            m_asked.insert(asset.id);
            spawn(u"MediaPicker", fetchThumbnail(asset));
        }
    }
}

// Takes the asset by value because m_assets, where the caller's reference points, may be replaced
// during the wait. The result is filed by id, so it is still of use after a switch of album.
QCoro::Task<> MediaPickerPage::fetchThumbnail(PhotoAsset asset)
{
    auto *library = platformService<PhotoLibraryService>();
    if (!library) {
        co_return;
    }
    ++m_thumbnailRequests;
    const QPointer<MediaPickerPage> self(this);
    QCoro::Task<QByteArray> making =
        library->thumbnailData(asset, QSize(kThumbnailSide, kThumbnailSide), kThumbnailQuality);
    const QByteArray bytes = co_await making;
    if (!self) {
        co_return;
    }
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes)) {
        m_broken.insert(asset.id);
    } else {
        // Kept at the cell's size, so a frame only copies it.
        const QSize cell =
            (m_model->m_cell - QSize(kMediaPickerPageGap, kMediaPickerPageGap)) * devicePixelRatioF();
        // The picture is scaled to cover the cell and the excess cut off at the right or bottom.
        // For an 89 px cell at a pixel ratio of 2 the target is 178 px: a 300 by 200 picture
        // becomes 267 by 178, and its first 178 columns are kept.
        QPixmap pixmap =
            QPixmap::fromImage(image.scaled(cell, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                   .copy(QRect(QPoint(0, 0), cell)));
        // Makes the 178 px pixmap count as 89 px, the size paint() compares with the cell before
        // it copies without scaling.
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        m_thumbnails.insert(asset.id, pixmap);
    }
    m_grid->viewport()->update();
}

// Shows the albums in a bottom sheet and switches to the chosen one. Each row closes the sheet's
// route with its index into m_albums; a sheet closed without a choice gives an invalid answer and
// changes nothing.
QCoro::Task<> MediaPickerPage::showAlbumPicker()
{
    if (m_albums.isEmpty()) {
        co_return;
    }
    const MediaPickerPagePalette palette = mediaPickerPagePaletteFor(m_options.dark);
    auto *sheet = new QWidget;
    sheet->setObjectName(u"mediaPickerAlbumSheet"_s);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(0);
    auto *handle = new QWidget;
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(palette.secondary.name()));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto *title = new QLabel(nimbrel::tr(u"mo_select_album"_s));
    title->setFont(pixelFont(17, QFont::DemiBold));
    title->setStyleSheet(u"color: %1;"_s.arg(palette.text.name()));
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto *library = platformService<PhotoLibraryService>();
    for (int i = 0; i < m_albums.size(); ++i) {
        const PhotoAlbum &album = m_albums.at(i);
        auto *row =
            new AlbumRow(albumName(album), album.count, m_current && m_current->id == album.id, palette);
        row->setObjectName(u"mediaPickerAlbum_%1"_s.arg(i));
        connect(row, &QAbstractButton::clicked, sheet, [sheet, i] {
            if (ModalRoute *route = ModalRoute::of(sheet)) {
                route->close(i);
            }
        });
        rows->addWidget(row);
        if (library && album.count > 0) {
            // The lambda captures nothing and takes copies as parameters, which live in the
            // coroutine's own frame. Captures would be lost with the lambda at the end of this
            // block, while the coroutine is still waiting. The row is a QPointer because the sheet
            // may close before its picture arrives.
            auto first = [](QPointer<AlbumRow> target, PhotoLibraryService *lib,
                            PhotoAlbum a) -> QCoro::Task<> {
                QCoro::Task<QList<PhotoAsset>> reading = lib->assets(a, 0, 1);
                const QList<PhotoAsset> items = co_await reading;
                if (!target || items.isEmpty()) {
                    co_return;
                }
                QCoro::Task<QImage> making =
                    lib->thumbnail(items.first(), QSize(kAlbumThumbnailSide, kAlbumThumbnailSide));
                const QImage image = co_await making;
                if (target && !image.isNull()) {
                    target->setThumbnail(QPixmap::fromImage(image));
                }
            };
            spawn(u"MediaPicker", first(QPointer<AlbumRow>(row), library, album));
        }
    }
    rows->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    const int wanted = int(window()->height() * kAlbumSheetHeight);
    // Few albums make a small sheet, many a scrolling one. In a window 800 px high the limit is
    // 560: three albums need 120 + 3 * 72 = 336 and get that, seven would need 624 and get 560.
    sheet->setMinimumHeight(std::min(wanted, 120 + int(m_albums.size()) * (kAlbumRowThumb + 16)));
    sheet->setMaximumHeight(wanted);
    const QPointer<MediaPickerPage> self(this);
    BottomSheetOptions options;
    options.background = palette.background;
    options.scrollControlled = true;
    QCoro::Task<QVariant> showing = showModalBottomSheet(this, sheet, options);
    const QVariant chosen = co_await showing;
    if (!self || !chosen.isValid()) {
        co_return;
    }
    QCoro::Task<> switching = switchAlbum(chosen.toInt());
    co_await switching;
}

// Prefers the library's own file and falls back to writing the asset's bytes to a temporary one.
// nullopt means neither way worked. fallbackFolder belongs to the caller, must outlive the wait,
// and is filled on first need so that later assets of the same confirmation share one folder.
QCoro::Task<std::optional<QString>> MediaPickerPage::fileFor(PhotoAsset asset, QString *fallbackFolder)
{
    auto *library = platformService<PhotoLibraryService>();
    if (!library) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> finding = library->file(asset);
    const std::optional<QString> file = co_await finding;
    // A path alone isn't enough; it has to name an existing regular file, or the bytes are tried
    // instead.
    if (file && QFileInfo(*file).isFile()) {
        log(u"MediaPicker", u"File path: "_s + *file);
        co_return file;
    }
    log(u"MediaPicker", u"Warning: Could not get file for asset %1, trying originBytes..."_s.arg(asset.id));
    QCoro::Task<QByteArray> reading = library->sourceBytes(asset);
    const QByteArray bytes = co_await reading;
    if (bytes.isEmpty()) {
        co_return std::nullopt;
    }
    if (fallbackFolder->isEmpty()) {
        const QString temporary = privateTemporaryDirectory();
        if (temporary.isEmpty()) {
            co_return std::nullopt;
        }
        // A folder of its own (owner only), never the shared temporary folder.
        QTemporaryDir folder(temporary + u"/media_XXXXXX"_s);
        if (!folder.isValid()) {
            co_return std::nullopt;
        }
        // Otherwise the folder would be deleted when this local object goes out of scope, before
        // the file is written. The files have to outlast the picker, since their paths are its
        // result.
        folder.setAutoRemove(false);
        QFile::setPermissions(folder.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        *fallbackFolder = folder.path();
    }
    const QString path =
        QDir(*fallbackFolder)
            .filePath(pickerFallbackFileName(asset.id, asset.path, asset.type == PhotoAssetType::Video));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(bytes) != bytes.size()) {
        out.remove();
        co_return std::nullopt;
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    log(u"MediaPicker", u"Saved to temp file: "_s + path);
    co_return path;
}

// Turns the selection into files one after another, in the order m_selection gives the ids.
// m_confirming is set before the first wait, so a second click returns at once, and it stays set
// because the page closes at the end.
QCoro::Task<> MediaPickerPage::confirm()
{
    if (m_selection.size() == 0 || m_confirming) {
        co_return;
    }
    m_confirming = true;
    refresh();
    alertFeedback().haptic(HapticKind::Medium);
    const QPointer<MediaPickerPage> self(this);
    // An asset whose file cannot be had is logged and left out, so this list may be shorter than
    // the selection. An exception is caught per asset and doesn't cost the others.
    QList<SelectedMedia> result;
    QString fallbackFolder;
    const QStringList ids = m_selection.ids();
    for (const QString &id : ids) {
        const PhotoAsset asset = m_selectedAssets.value(id);
        try {
            QCoro::Task<std::optional<QString>> finding = fileFor(asset, &fallbackFolder);
            const std::optional<QString> path = co_await finding;
            if (!path) {
                log(u"MediaPicker", u"Error: Failed to get file for asset "_s + id);
                continue;
            }
            result.append({*path, asset.type == PhotoAssetType::Video});
        } catch (const std::exception &e) {
            log(u"MediaPicker", u"Error processing asset %1: %2"_s.arg(id, QString::fromUtf8(e.what())));
        }
        if (!self) {
            co_return;
        }
    }
    log(u"MediaPicker", u"Confirm completed: %1 files selected"_s.arg(result.size()));
    if (self) {
        finish(result);
    }
}

void MediaPickerPage::closeWithoutResult()
{
    finish(std::nullopt);
}

// The common way out for confirming and for the close button. Once m_outcome holds a value, later
// calls return at once, so a confirmation that ends after that cannot replace it or close the
// route again.
void MediaPickerPage::finish(std::optional<QList<SelectedMedia>> result)
{
    if (m_outcome) {
        return;
    }
    // Stored before the signal and the closing of the route, so that code reacting to either
    // already finds the outcome in place.
    m_outcome = result;
    Q_EMIT finished();
    if (ModalRoute *route = ModalRoute::of(this)) {
        // An invalid QVariant stands for no result, which open() turns into nullopt; an empty list
        // is still sent as a list.
        route->close(result ? QVariant::fromValue(*result) : QVariant());
    }
}

} // namespace nimbrel
