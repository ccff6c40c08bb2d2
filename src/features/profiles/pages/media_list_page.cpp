/*
 * Shows one kind of media shared in a chat, either as a three-column picture grid or as rows of
 * cards. The page fetches numbered pages of items in coroutines and hands them to the model, which
 * flattens them into rows and adds one extra row for a spinner while more may come. The delegate
 * paints those rows, and painting a grid cell is also what starts the load of its picture.
 * Scrolling near the end asks for the next page; a tap copies an address, plays a voice message or
 * opens a viewer. Voice rows also depend on the page's play state, so the page repaints the list
 * whenever that state changes.
 */
#include "features/profiles/pages/media_list_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/audio_player.h"
#include "core/platform/platform_service.h"
#include "core/router/navigator.h"
#include "core/services/api/chat_service.h"
#include "core/services/api/models/message.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/profiles/utils/cached_picture.h"
#include "features/profiles/widgets/page_top_bar.h"
#include "features/profiles/widgets/profile_media_viewers.h"
#include "features/profiles/widgets/profiles_colors.h"
#include "features/profiles/widgets/shared_media_glyphs.h"

#include <QCache>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

constexpr int kLoadAheadPx = 200;                     // from the end, where the next page is asked for
constexpr int kThumbnailPx = 360;                     // grid pictures are decoded to cover this square
// A 360 x 360 picture at 4 bytes a pixel costs 518,400 bytes, so about 129 of them fit.
constexpr int kThumbnailCacheCost = 64 * 1024 * 1024; // bytes of decoded grid pictures kept
constexpr int kCellCacheCost = 32 * 1024 * 1024;      // bytes of pictures cut to their cells kept
constexpr int kMediaListPageGridGap = 2;              // px between cells and at the edges
constexpr int kMediaListPageColumns = 3;
constexpr int kMediaListPageRowHeight = 72;  // px, file and voice rows
constexpr int kLinkRowHeight = 76;           // px
constexpr int kMediaListPageCardMargin = 12; // px around a card
constexpr int kMediaListPageCardGap = 8;     // px between cards
constexpr int kMediaListPageCardRadius = 12; // px
constexpr int kLeadSize = 44;                // px, the leading icon's square or circle
constexpr int kMediaListPageTitlePx = 16;
constexpr int kMediaListPageSubtitlePx = 13;
constexpr int kMediaListPageEmptyIconPx = 80;
constexpr auto kNoticeDuration = 1s;

// An item without a sender name still gets the separator and the date.
QString senderDate(const wire::ChatMediaItem &item)
{
    return item.senderName.value_or(QString()) + u" · "_s + formatSharedDate(item.createdAt, clock().now());
}

// Paints the cells and rows of every kind.
class SharedMediaDelegate : public QStyledItemDelegate {
public:
    // Both pointers are borrowed: the model supplies rows and pictures, the page supplies the
    // variant for the wording and the play state of voice rows.
    SharedMediaDelegate(SharedMediaModel *model, const MediaListPage *page, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
        , m_page(page)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int width = option.rect.width() > 0 ? option.rect.width() : 360;
        const bool first = index.data(SharedMediaModel::FirstOfItemRole).toBool();
        const bool last = index.data(SharedMediaModel::LastOfItemRole).toBool();
        // Only the first link row of an item is taller, since the gap above the card belongs to
        // it: 76 + 8 = 84 px, then 76 px for each further link of the same item.
        const int extra = (first ? kMediaListPageCardGap : 0) + (last ? 0 : 0);
        if (m_model->kind() == wire::ChatMediaKind::kLink) {
            return {width, kLinkRowHeight + extra};
        }
        if (m_model->kind() != wire::ChatMediaKind::kFile && m_model->kind() != wire::ChatMediaKind::kVoice) {
            // A grid cell takes its whole square, so a click anywhere on the picture reaches it.
            const QSize cell = option.decorationSize;
            return cell.isEmpty() ? QSize(width, width) : cell;
        }
        // The row is 72 + 8 = 80 px high; card() takes the 8 px off the top again, which leaves a
        // 72 px card.
        return {width, kMediaListPageRowHeight + kMediaListPageCardGap};
    }

    // The view uses one painter for many rows, so each way out of this method has to restore what
    // was saved here.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const AppTheme &theme = AppTheme::current();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (index.data(SharedMediaModel::SpinnerRole).toBool()) {
            painter->restore();
            return; // the spinner widget sits on this row
        }
        const auto *item = m_model->itemAt(index.row());
        if (!item) {
            painter->restore();
            return;
        }
        const QString &kind = m_model->kind();
        if (kind == wire::ChatMediaKind::kLink) {
            paintLink(*painter, option, index, *item, theme);
        } else if (kind == wire::ChatMediaKind::kFile) {
            paintFile(*painter, option, *item, theme);
        } else if (kind == wire::ChatMediaKind::kVoice) {
            paintVoice(*painter, option, *item, theme);
        } else {
            paintCell(*painter, option, index.row(), *item, theme);
        }
        painter->restore();
    }

private:
    // The gap is taken from the top only. Taking it from the bottom as well would put 16 px
    // between neighbouring cards instead of 8.
    QRectF card(const QStyleOptionViewItem &option) const
    {
        return QRectF(option.rect)
            .adjusted(kMediaListPageCardMargin, kMediaListPageCardGap, -kMediaListPageCardMargin, 0);
    }

    // Squares off the top or bottom corners by laying a plain rectangle over that half of the
    // rounded one. The link rows of one item use this to join into a single card: rounded above
    // the first, rounded below the last, straight in between.
    void paintCardBackground(QPainter &p, const QRectF &box, bool roundTop, bool roundBottom,
                             const AppTheme &theme) const
    {
        QPainterPath path;
        path.addRoundedRect(box, kMediaListPageCardRadius, kMediaListPageCardRadius);
        if (!roundTop) {
            path.addRect(box.adjusted(0, 0, 0, -box.height() / 2));
        }
        if (!roundBottom) {
            path.addRect(box.adjusted(0, box.height() / 2, 0, 0));
        }
        // White cards on the grey grouped background in light; raised grey on black in dark.
        p.fillPath(path.simplified(), theme.isDark() ? theme.card.background : theme.canvas);
    }

    // Draws a title of one or two lines with a subtitle 4 px below, the whole block centred
    // vertically in the box. The title's height is reserved for all its lines, so the subtitle
    // keeps its place when the second line stays empty.
    void paintTexts(QPainter &p, const QRectF &box, const QString &title, const QColor &titleColor,
                    int titleLines, const QString &subtitle, const QStyleOptionViewItem &option,
                    const AppTheme &theme) const
    {
        const QFont titleFont = pixelFont(kMediaListPageTitlePx, QFont::Medium, 0, option.font);
        const QFont subFont = pixelFont(kMediaListPageSubtitlePx, QFont::Normal, 0, option.font);
        const QFontMetrics tm(titleFont);
        const QFontMetrics sm(subFont);
        const int titleHeight = tm.height() * titleLines;
        // With a 20 px title line and a 16 px subtitle the block is 20 + 4 + 16 = 40 px, so in a
        // 72 px box it starts 16 px below the top.
        const double top = box.center().y() - (titleHeight + 4 + sm.height()) / 2.0;
        p.setFont(titleFont);
        p.setPen(titleColor);
        const QRectF titleBox(box.left(), top, box.width(), titleHeight);
        if (titleLines == 1) {
            p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                       tm.elidedText(title, Qt::ElideRight, int(box.width())));
        } else {
            // Two lines at most, the second cut with an ellipsis.
            QString rest = title;
            int fit = 0;
            // Grows the first line one character at a time while the longer text still fits. The
            // break can fall at any character, which suits web addresses, as they seldom hold
            // spaces to break at.
            while (fit < rest.size() && tm.horizontalAdvance(rest.left(fit + 1)) <= box.width()) {
                ++fit;
            }
            // At least one character is taken even when the box is narrower than that, so the
            // first line is not left empty while the rest moves to the second.
            const QString first = rest.left(std::max(fit, 1));
            rest = rest.mid(first.size());
            p.drawText(QRectF(titleBox.left(), titleBox.top(), titleBox.width(), tm.height()), Qt::AlignLeft,
                       first);
            if (!rest.isEmpty()) {
                p.drawText(
                    QRectF(titleBox.left(), titleBox.top() + tm.height(), titleBox.width(), tm.height()),
                    Qt::AlignLeft, tm.elidedText(rest, Qt::ElideRight, int(box.width())));
            }
        }
        p.setFont(subFont);
        p.setPen(theme.secondaryText);
        p.drawText(QRectF(box.left(), top + titleHeight + 4, box.width(), sm.height()), Qt::AlignLeft,
                   sm.elidedText(subtitle, Qt::ElideRight, int(box.width())));
    }

    // The low alpha lets the card show through, so one brand colour works on both the light and
    // the dark card.
    QColor faintAccent(const AppTheme &theme) const
    {
        QColor faint = theme.brand();
        faint.setAlphaF(0.12f);
        return faint;
    }

    // For a row 360 px wide the card spans 12 to 348, the icon 24 to 68 and the texts 80 to 336.
    // The 24 subtracted from the text width is 12 px after the icon and 12 px before the card's
    // edge.
    void paintFile(QPainter &p, const QStyleOptionViewItem &option, const wire::ChatMediaItem &item,
                   const AppTheme &theme) const
    {
        const QRectF box = card(option);
        paintCardBackground(p, box, true, true, theme);
        const QRectF lead(box.left() + 12, box.center().y() - kLeadSize / 2.0, kLeadSize, kLeadSize);
        QPainterPath square;
        square.addRoundedRect(lead, 8, 8);
        p.fillPath(square, faintAccent(theme));
        paintFileIcon(p, fileIconKind(item.fileName()), lead.adjusted(8, 8, -8, -8), theme.brand());
        const QString name = item.fileName().value_or(nimbrel::tr(
            m_page->variant() == ProfileVariant::User ? u"ch_unknown_file"_s : u"gc_unknown_file"_s));
        // A missing size is formatted as 0 bytes.
        const QString subtitle =
            formatSharedFileSize(item.fileSize().value_or(0)) + u" · "_s + senderDate(item);
        paintTexts(p, QRectF(lead.right() + 12, box.top(), box.right() - lead.right() - 24, box.height()),
                   name, theme.textColor, 1, subtitle, option, theme);
    }

    void paintVoice(QPainter &p, const QStyleOptionViewItem &option, const wire::ChatMediaItem &item,
                    const AppTheme &theme) const
    {
        const QRectF box = card(option);
        paintCardBackground(p, box, true, true, theme);
        // Compared by item id at paint time. The model knows nothing of playback and sends no
        // change for it, so the page has to update the viewport itself when playback starts or
        // ends.
        const bool playing = m_page->isPlaying() && m_page->playingId() == item.id;
        const QRectF lead(box.left() + 12, box.center().y() - kLeadSize / 2.0, kLeadSize, kLeadSize);
        p.setPen(Qt::NoPen);
        p.setBrush(playing ? theme.brand() : faintAccent(theme));
        p.drawEllipse(lead);
        paintSharedGlyph(p, playing ? SharedGlyph::SoundWave : SharedGlyph::Microphone,
                         lead.adjusted(10, 10, -10, -10), playing ? theme.colors.onPrimary : theme.brand());
        // The play mark keeps 36 px at the right. In a row 360 px wide it begins at 300, and the
        // texts run from 80 to 288, again with 12 px on both sides.
        const QRectF trail(box.right() - 12 - 36, box.center().y() - 18, 36, 36);
        paintSharedGlyph(p, playing ? SharedGlyph::StopCircle : SharedGlyph::PlayCircle, trail,
                         theme.brand());
        const QString title =
            nimbrel::tr(m_page->variant() == ProfileVariant::User ? u"ch_voice_message_duration"_s
                                                                  : u"gc_voice_message_duration"_s,
                        {{u"duration", formatMediaDuration(item.duration().value_or(0))}});
        paintTexts(p, QRectF(lead.right() + 12, box.top(), trail.left() - lead.right() - 24, box.height()),
                   title, theme.textColor, 1, senderDate(item), option, theme);
    }

    // Each link has its own row, while sender and date come from the item and so repeat on every
    // row of it.
    void paintLink(QPainter &p, const QStyleOptionViewItem &option, const QModelIndex &index,
                   const wire::ChatMediaItem &item, const AppTheme &theme) const
    {
        const bool first = index.data(SharedMediaModel::FirstOfItemRole).toBool();
        const bool last = index.data(SharedMediaModel::LastOfItemRole).toBool();
        // Only an item's first row leaves the gap at its top. sizeHint makes that row 8 px taller,
        // so the painted box is 76 px high on every link row.
        const QRectF box = QRectF(option.rect)
                               .adjusted(kMediaListPageCardMargin, first ? kMediaListPageCardGap : 0,
                                         -kMediaListPageCardMargin, 0);
        paintCardBackground(p, box, first, last, theme);
        const QRectF lead(box.left() + 12, box.center().y() - 12, 24, 24);
        paintSharedGlyph(p, SharedGlyph::Link, lead, theme.brand());
        paintTexts(p, QRectF(lead.right() + 12, box.top(), box.right() - lead.right() - 24, box.height()),
                   index.data(SharedMediaModel::UrlRole).toString(), theme.brand(), 2, senderDate(item),
                   option, theme);
    }

    // Draws the grey square first, then whatever is known of the picture, then the video badge on
    // top, so a video carries its badge even while its poster is loading or has failed.
    void paintCell(QPainter &p, const QStyleOptionViewItem &option, int row, const wire::ChatMediaItem &item,
                   const AppTheme &theme) const
    {
        // The gap is left at the left and top only. In a viewport 362 px wide the cells are 120
        // px, so the squares are 118 px wide and start at 2, 122 and 242; the last ends at 360,
        // and 2 px remain at the right edge.
        const int side = option.rect.width() - kMediaListPageGridGap;
        const QRect cell(option.rect.left() + kMediaListPageGridGap,
                         option.rect.top() + kMediaListPageGridGap, side, side);
        const QColor grey = QColor::fromRgba(theme.isDark() ? kMediaCellDark : kMediaCellLight);
        p.fillRect(cell, grey);
        const bool video = item.type == wire::WireMessageType::kVideo;
        const QString picture = m_model->pictureAt(row);
        const std::optional<QString> url = picture.isEmpty() ? std::nullopt : std::optional<QString>(picture);
        const QRectF mark(cell.center().x() - 16, cell.center().y() - 16, 32, 32);
        // Four outcomes: no address gives the image glyph, a decoded picture is drawn, a failed
        // load gives the broken glyph, and a picture still loading leaves the plain grey square.
        // Asking the model for the thumbnail starts the load when needed.
        if (!url || url->isEmpty()) {
            paintSharedGlyph(p, SharedGlyph::Image, mark, theme.secondaryText);
        } else if (const QImage *image = m_model->thumbnail(*url)) {
            p.drawPixmap(cell.topLeft(),
                         coverPixmap(*url, *image, cell.size(), p.device()->devicePixelRatioF()));
        } else if (m_model->thumbnailFailed(*url)) {
            paintSharedGlyph(p, SharedGlyph::BrokenImage, mark, theme.secondaryText);
        }
        if (video) {
            const QString length = item.duration() ? formatMediaDuration(*item.duration()) : QString();
            const QFont font = pixelFont(11, QFont::Medium, 0, option.font);
            // The extra 4 px is room around the text. A length 28 px wide makes a badge of 16 + 32
            // = 48 px; without a duration it shrinks to 16 px and holds only the play mark.
            const int textWidth = length.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(length) + 4;
            const QRectF badge(cell.right() - 6 - (16 + textWidth), cell.bottom() - 6 - 18, 16 + textWidth,
                               18);
            QPainterPath pill;
            pill.addRoundedRect(badge, 4, 4);
            p.fillPath(pill, QColor(0, 0, 0, 138));
            paintSharedGlyph(p, SharedGlyph::Play, QRectF(badge.left() + 2, badge.top() + 2, 14, 14),
                             Qt::white);
            if (!length.isEmpty()) {
                p.setFont(font);
                p.setPen(Qt::white);
                p.drawText(badge.adjusted(16, 0, -2, 0), Qt::AlignCenter, length);
            }
        }
    }

    // The picture cut to cover a cell of `size`, made once per picture and cell size: a scrolling
    // frame then only copies pixels instead of scaling every picture in sight.
    const QPixmap &coverPixmap(const QString &url, const QImage &image, QSize size, qreal ratio) const
    {
        // Size and pixel ratio are part of the key, so resizing the window or moving it to another
        // screen makes a new cut instead of stretching the old one. Cuts for former sizes are left
        // for the cache to evict.
        const QString key = u"%1@%2x%3x%4"_s.arg(url).arg(size.width()).arg(size.height()).arg(ratio);
        if (const QPixmap *cached = m_cells.object(key)) {
            return *cached;
        }
        const QSize pixels = (QSizeF(size) * ratio).toSize();
        // Works out which part of the picture fills the cell. A 720 x 360 picture for a 118 px
        // cell at ratio 2 needs 236 x 236 pixels; scaled to cover, it would be 472 x 236, so 118
        // are cut off at each side. Mapped back by 720 / 472, the source is the middle 360 x 360
        // starting at x = 180.
        const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(pixels), Qt::KeepAspectRatioByExpanding);
        const double fx = image.width() / scaled.width();
        const double fy = image.height() / scaled.height();
        const QRectF source((scaled.width() - pixels.width()) / 2 * fx,
                            (scaled.height() - pixels.height()) / 2 * fy, pixels.width() * fx,
                            pixels.height() * fy);
        QPixmap pixmap(pixels);
        // A new pixmap has undefined content, which would otherwise show through the transparent
        // parts of a picture.
        pixmap.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is changed and moved below; a
            // pixmap must not be moved while a painter is active on it.
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), image, source);
        }
        // Set only after drawing, so the painter above works in real pixels. From here on the
        // pixmap reports its logical size and fills the cell exactly.
        pixmap.setDevicePixelRatio(ratio);
        const qsizetype cost = qsizetype(pixels.width()) * pixels.height() * 4;
        // QCache deletes an object at once when its cost exceeds the maximum, so inserting such a
        // pixmap and then returning a reference to it would leave that reference dangling.
        if (cost > m_cells.maxCost()) {
            // Larger than the whole cache: made again at every paint.
            m_uncached = std::move(pixmap);
            return m_uncached;
        }
        auto *entry = new QPixmap(std::move(pixmap));
        // The cache now owns the pixmap and may evict it at a later insert, so callers must use
        // the returned reference at once and not keep it.
        m_cells.insert(key, entry, cost);
        return *entry;
    }

    SharedMediaModel *m_model;
    const MediaListPage *m_page;
    // Mutable because paint() is const. The cost of an entry is its size in bytes, 4 per pixel.
    mutable QCache<QString, QPixmap> m_cells{kCellCacheCost};
    // Holds only the latest oversized cut; the next one replaces it, and with it what an earlier
    // returned reference pointed to.
    mutable QPixmap m_uncached;
};

// The large grey icon of the empty screen.
class MediaListPageEmptyIcon : public QWidget {
public:
    MediaListPageEmptyIcon(SharedGlyph glyph, QWidget *parent)
        : QWidget(parent)
        , m_glyph(glyph)
    {
        setFixedSize(kMediaListPageEmptyIconPx, kMediaListPageEmptyIconPx);
    }

protected:
    // The colour is read at each paint, so a theme change needs only a repaint.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintSharedGlyph(p, m_glyph, rect(), AppTheme::current().secondaryText);
    }

private:
    SharedGlyph m_glyph;
};

// The content's own "text", empty when it has none.
QString contentText(const wire::ChatMediaItem &item)
{
    // The type is checked first because reading a number or null as a string would throw; such
    // content counts as having no text.
    const auto text = item.content.find("text");
    return text != item.content.end() && text->is_string() ? QString::fromStdString(text->get<std::string>())
                                                           : QString();
}

// A grid cell shows a video's poster and any other item's own picture.
QString mediaListPagePictureOf(const wire::ChatMediaItem &item)
{
    // A video without a poster yields an empty address, not the address of the video, which could
    // not be decoded as a picture. The cell then shows the placeholder glyph.
    const bool video = item.type == wire::WireMessageType::kVideo;
    return (video ? item.thumbnailUrl() : item.mediaUrl()).value_or(QString());
}

SharedGlyph emptyGlyph(const QString &type)
{
    if (type == wire::ChatMediaKind::kMedia) {
        return SharedGlyph::PhotoLibrary;
    }
    if (type == wire::ChatMediaKind::kLink) {
        return SharedGlyph::Link;
    }
    if (type == wire::ChatMediaKind::kVoice) {
        return SharedGlyph::Microphone;
    }
    // Covers files and any type not named above.
    return SharedGlyph::Folder;
}

} // namespace

// --- model -----------------------------------------------------------------------------------

SharedMediaModel::SharedMediaModel(QString kind, QObject *parent)
    : QAbstractListModel(parent)
    , m_kind(std::move(kind))
    , m_thumbnails(kThumbnailCacheCost)
{
}

int SharedMediaModel::rowCount(const QModelIndex &parent) const
{
    // The spinner row sits just past the real rows: 30 rows with more to come count as 31, and row
    // 30 is the spinner. A valid parent has no children, as a flat list requires.
    return parent.isValid() ? 0 : int(m_rows.size()) + (m_more ? 1 : 0);
}

QVariant SharedMediaModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // Answered before the range check, because the spinner row's number equals m_rows.size() and
    // would be turned away there.
    if (role == SpinnerRole) {
        return isSpinnerRow(row);
    }
    if (row < 0 || row >= m_rows.size()) {
        return {};
    }
    switch (role) {
    case UrlRole:
        return urlAt(row);
    case FirstOfItemRole:
        return m_rows[row].first;
    case LastOfItemRole:
        return m_rows[row].last;
    case Qt::AccessibleTextRole:
        // Screen readers get the address for a link and the item's id for the other kinds.
        return m_kind == wire::ChatMediaKind::kLink ? urlAt(row) : m_items[m_rows[row].item].id;
    default:
        return {};
    }
}

// Null for the spinner row and for rows out of range. The pointer leads into m_items, so it holds
// only until the next reset or append, which may move the items.
const wire::ChatMediaItem *SharedMediaModel::itemAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_items[m_rows[row].item] : nullptr;
}

// m_pictures runs parallel to m_items, so it is indexed by the row's item and not by the row.
QString SharedMediaModel::pictureAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_pictures.value(m_rows[row].item) : QString();
}

QString SharedMediaModel::urlAt(int row) const
{
    // A negative url index marks a row that stands for no link.
    if (row < 0 || row >= m_rows.size() || m_rows[row].url < 0) {
        return {};
    }
    return m_links[m_rows[row].item].value(m_rows[row].url);
}

// Turns items from fromItem onwards into rows. Other kinds get one row per item, links one per
// address: items with 2, 0 and 1 links give three rows, two for the first item, none for the
// second and one for the third, which is both first and last. m_links must already cover these
// items.
void SharedMediaModel::addRows(int fromItem, QList<Row> &into) const
{
    const bool links = m_kind == wire::ChatMediaKind::kLink;
    for (int i = fromItem; i < m_items.size(); ++i) {
        if (!links) {
            into.append({i});
            continue;
        }
        const int count = int(m_links[i].size());
        for (int u = 0; u < count; ++u) {
            into.append({i, u, u == 0, u == count - 1});
        }
    }
}

// Replaces all items. Decoded pictures and the record of failed ones are kept, as they depend on
// the address and not on the row.
void SharedMediaModel::reset(QList<wire::ChatMediaItem> items, bool more)
{
    beginResetModel();
    m_items = std::move(items);
    m_links.clear();
    m_pictures.clear();
    for (const auto &item : m_items) {
        m_pictures.append(mediaListPagePictureOf(item));
        m_links.append(m_kind == wire::ChatMediaKind::kLink ? extractUrls(contentText(item)) : QStringList());
    }
    // Rows are built after m_links is filled, since addRows counts the links there. m_more is set
    // before endResetModel because views ask for rowCount() again at that point.
    m_rows.clear();
    addRows(0, m_rows);
    m_more = more;
    endResetModel();
}

void SharedMediaModel::append(const QList<wire::ChatMediaItem> &items, bool more)
{
    // Index of the first new item, taken before the list grows, so that only the new items are
    // turned into rows.
    const int from = int(m_items.size());
    m_items.append(items);
    for (const auto &item : items) {
        m_pictures.append(mediaListPagePictureOf(item));
        m_links.append(m_kind == wire::ChatMediaKind::kLink ? extractUrls(contentText(item)) : QStringList());
    }
    // Built aside first, because beginInsertRows needs the exact range before m_rows changes. With
    // 10 rows and 3 new ones the range is 10 to 12, and the spinner moves from 10 to 13.
    QList<Row> added;
    addRows(from, added);
    // A page of messages without any links adds items but no rows, and an empty range must not be
    // announced.
    if (!added.isEmpty()) {
        // The new rows go before the spinner row.
        const int first = int(m_rows.size());
        beginInsertRows({}, first, first + int(added.size()) - 1);
        m_rows.append(added);
        endInsertRows();
    }
    // Comes last because setMore finds the spinner row from m_rows.size(), which must include the
    // new rows by then.
    setMore(more);
}

void SharedMediaModel::setMore(bool more)
{
    // Leaving early keeps the view in step: announcing the spinner row twice, or removing one that
    // is not there, would make its row count differ from the model's.
    if (more == m_more) {
        return;
    }
    const int row = int(m_rows.size());
    if (more) {
        beginInsertRows({}, row, row);
        // Changed between the begin and end calls, so rowCount() gives the old count before and
        // the new one after, as views expect.
        m_more = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        m_more = false;
        endRemoveRows();
    }
}

// Returns the decoded picture, or null after starting its load. The cache owns the image and may
// drop it at a later insert, so use the pointer at once. A picture that was evicted is loaded
// again the next time its cell is painted.
const QImage *SharedMediaModel::thumbnail(const QString &url)
{
    if (const QImage *image = m_thumbnails.object(url)) {
        return image;
    }
    // Cells ask at every repaint, so both sets are needed: one stops a second load of an address
    // under way, the other stops a failed address from being tried at each paint.
    if (!m_loading.contains(url) && !m_failed.contains(url)) {
        // Recorded before the load starts, because loadThumbnail takes it out again when it ends.
        m_loading.insert(url);
        spawn(u"Media", loadThumbnail(url));
    }
    return nullptr;
}

// The address is taken by value because the coroutine outlives the call, and a reference could
// point to a string already gone.
QCoro::Task<> SharedMediaModel::loadThumbnail(QString url)
{
    // The model may be destroyed while the load is suspended, so no member may be touched after
    // the await until this pointer has been checked.
    const QPointer<SharedMediaModel> self(this);
    auto loading = loadCachedPicture(url, kThumbnailPx);
    QImage image = co_await loading;
    if (!self) {
        co_return;
    }
    m_loading.remove(url);
    if (image.isNull()) {
        m_failed.insert(url);
    } else {
        // Read before the image is moved. Inside the call below, the order of evaluation could
        // leave an empty image to measure.
        const qsizetype cost = image.sizeInBytes();
        m_thumbnails.insert(url, new QImage(std::move(image)), cost);
    }
    // Also sent after a failure, so the cell changes from plain grey to the broken glyph.
    thumbnailReady(url);
}

// Goes through all rows because several items can share one address, which is loaded only once.
void SharedMediaModel::thumbnailReady(const QString &url)
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_pictures.value(m_rows[row].item) == url) {
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
}

// --- page ------------------------------------------------------------------------------------

MediaListPage::MediaListPage(QString chatId, QString title, QString type, ProfileVariant variant,
                             QWidget *parent)
    : QWidget(parent)
    , m_chatId(std::move(chatId))
    , m_title(std::move(title))
    , m_type(std::move(type))
    , m_variant(variant)
    , m_stack(new QStackedWidget(this))
    , m_spinner(new ProgressSpinner(32))
    , m_list(new QListView)
    , m_model(new SharedMediaModel(m_type, this))
    , m_empty(new QWidget)
    , m_emptyText(new QLabel)
{
    setObjectName(u"mediaListPage"_s);
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new PageTopBar(u"mediaListBack"_s, m_title, this);
    m_titleLabel = bar->title();
    m_titleLabel->setObjectName(u"mediaListTitle"_s);
    column->addWidget(bar);
    column->addWidget(m_stack, 1);

    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // Must stay the first page added: refreshBody selects the spinner by index 0 and the other two
    // by widget.
    m_stack->addWidget(spinnerPage);

    m_list->setObjectName(u"mediaList"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SharedMediaDelegate(m_model, this, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(false);
    // The grid depends on the viewport's width, which also changes when the scroll bar comes or
    // goes without the page itself being resized.
    m_list->viewport()->installEventFilter(this);
    if (isGrid()) {
        m_list->setViewMode(QListView::IconMode);
        m_list->setMovement(QListView::Static);
        m_list->setResizeMode(QListView::Adjust);
        m_list->setUniformItemSizes(true);
        m_list->setWrapping(true);
        m_list->setFlow(QListView::LeftToRight);
    } else {
        // With uniform sizes the view takes one row's height for all. Link rows differ, 84 px for
        // an item's first and 76 px for the rest, so they have to be measured one by one.
        m_list->setUniformItemSizes(m_type != wire::ChatMediaKind::kLink);
    }
    m_list->verticalScrollBar()->setSingleStep(24);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &MediaListPage::onScroll);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { tapRow(index.row()); });
    m_stack->addWidget(m_list);

    m_empty->setObjectName(u"mediaListEmpty"_s);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    emptyLayout->addWidget(new MediaListPageEmptyIcon(emptyGlyph(m_type), m_empty), 0, Qt::AlignHCenter);
    m_emptyText->setObjectName(u"mediaListEmptyText"_s);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    emptyLayout->addWidget(m_emptyText);
    emptyLayout->addStretch();
    m_stack->addWidget(m_empty);

    // Without an audio service m_player stays null; the list still works, and a tap on a voice row
    // shows the play failure notice.
    AudioPlayerService *audio = platformService<AudioPlayerService>();
    if (audio) {
        m_player = audio->createPlayer();
        connect(m_player.get(), &AudioController::completed, this, &MediaListPage::clearPlaying);
        connect(m_player.get(), &AudioController::failed, this, [this] {
            clearPlaying();
            SnackBarHost::show(
                this, SnackBarOptions(key("gc_play_failed", "ch_play_failed")).withDuration(kNoticeDuration));
        });
    }

    refreshBody();
    followThemeAndLanguage(this, [this] { applyTheme(); });
    spawn(u"Media", loadData());
}

// Stops playback, so sound does not go on after the page has closed.
MediaListPage::~MediaListPage()
{
    if (m_player) {
        m_player->stop();
    }
}

// Decided by exclusion, the same way the delegate's sizeHint and paint treat unknown kinds as
// cells. A new kind shown as rows has to be added in all three places and in tapRow.
bool MediaListPage::isGrid() const
{
    return m_type != wire::ChatMediaKind::kLink && m_type != wire::ChatMediaKind::kFile &&
           m_type != wire::ChatMediaKind::kVoice;
}

// Takes the group key first and the user key second, and returns the translated text, not the key.
QString MediaListPage::key(const char *groupKey, const char *userKey) const
{
    return nimbrel::tr(QString::fromLatin1(m_variant == ProfileVariant::User ? userKey : groupKey));
}

QString MediaListPage::emptyText() const
{
    return nimbrel::tr(m_variant == ProfileVariant::User ? u"ch_no_items"_s : u"gc_no_items"_s,
                       {{u"title", m_title}});
}

// Also sets the empty screen's text again, so that a language change reaches it.
void MediaListPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(palette);
    m_list->setStyleSheet(
        u"QListView { background: %1; border: none; }"_s.arg(theme.scaffoldBackground.name()));
    m_emptyText->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    m_spinner->setColor(theme.brand());
    m_emptyText->setText(emptyText());
    // The delegate reads colours and wording while painting, so a repaint is all the rows need.
    m_list->viewport()->update();
}

// The spinner page is only for a load with nothing to show yet. While later pages load, the list
// stays and its last row shows the small spinner.
MediaListPage::Body MediaListPage::body() const
{
    if (m_loading && items().isEmpty()) {
        return Body::Spinner;
    }
    return items().isEmpty() ? Body::Empty : Body::List;
}

void MediaListPage::refreshBody()
{
    switch (body()) {
    case Body::Spinner:
        m_stack->setCurrentIndex(0);
        break;
    case Body::List:
        m_stack->setCurrentWidget(m_list);
        break;
    case Body::Empty:
        m_stack->setCurrentWidget(m_empty);
        break;
    }
    // The spinner cell at the end while more may come.
    const int spinnerRow = m_model->rowCount() - 1;
    // A widget is attached only if the spinner row has none. The view follows the row when new
    // ones are inserted before it, and deletes the widget when the row is removed or the model
    // reset, so this is called again after each load.
    if (m_more && spinnerRow >= 0 && m_model->isSpinnerRow(spinnerRow)) {
        const QModelIndex index = m_model->index(spinnerRow);
        if (!m_list->indexWidget(index)) {
            auto *holder = new QWidget;
            // Lets clicks and wheel turns over the spinner go through to the list.
            holder->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto *layout = new QVBoxLayout(holder);
            m_moreSpinner = new ProgressSpinner(20, holder);
            m_moreSpinner->setColor(AppTheme::current().brand());
            layout->addWidget(m_moreSpinner, 0, Qt::AlignCenter);
            // Hands the holder, and with it the spinner, over to the view.
            m_list->setIndexWidget(index, holder);
        }
    }
}

// One gap is set aside for the right edge, and the rest is shared by three columns: a 362 px
// viewport gives (362 - 2) / 3 = 120 px. Pixels lost in the division stay free at the right. The
// minimum of 1 keeps the size valid while the viewport is still very narrow.
void MediaListPage::layoutGrid()
{
    if (!isGrid()) {
        return;
    }
    const int available = m_list->viewport()->width() - kMediaListPageGridGap;
    const int cell = std::max(1, available / kMediaListPageColumns);
    // Setting the grid size lays the list out again, which can show or hide the scroll bar and
    // bring another resize here; an unchanged width ends that.
    if (m_list->gridSize().width() != cell) {
        m_list->setGridSize(QSize(cell, cell));
        // The delegate's sizeHint gets this as decorationSize and returns it as the cell size, so
        // it has to match the grid size.
        m_list->setIconSize(QSize(cell, cell));
    }
}

bool MediaListPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        layoutGrid();
    }
    // The event is passed on and not swallowed, because the list needs the resize for its own
    // layout.
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> MediaListPage::loadData()
{
    // The page can be closed while the reply is awaited; nothing of it may be used after that
    // until this is checked.
    const QPointer<MediaListPage> self(this);
    m_loading = true;
    refreshBody();
    auto request = providerContainer().read(chatServiceProvider).getChatMedia(m_chatId, m_type, 1);
    const auto reply = co_await request;
    if (!self) {
        co_return;
    }
    if (reply.isSuccess() && reply.data) {
        m_page = 1;
        // The total covers all pages: 30 items out of 75 means more will come.
        m_more = reply.data->list.size() < reply.data->total;
        // Cleared before refreshBody below, or an empty reply would go on showing the spinner
        // instead of the empty screen.
        m_loading = false;
        m_model->reset(reply.data->list, m_more);
    } else {
        // A failed first page leaves the empty screen; nothing retries.
        m_loading = false;
        m_more = false;
        m_model->reset({}, false);
    }
    layoutGrid();
    refreshBody();
}

void MediaListPage::onScroll()
{
    QScrollBar *bar = m_list->verticalScrollBar();
    // With a maximum of 2000 the next page is asked for from 1800 on. Many scroll steps fall in
    // that stretch, and m_loading keeps them from each sending a request.
    if (bar->value() >= bar->maximum() - kLoadAheadPx && !m_loading && m_more) {
        spawn(u"Media", loadMore());
    }
}

QCoro::Task<> MediaListPage::loadMore()
{
    if (m_loading || !m_more) {
        co_return;
    }
    const QPointer<MediaListPage> self(this);
    // Set before the first suspension, so a scroll event that arrives during the request finds it
    // and does not ask for the same page again.
    m_loading = true;
    auto request = providerContainer().read(chatServiceProvider).getChatMedia(m_chatId, m_type, m_page + 1);
    const auto reply = co_await request;
    if (!self) {
        co_return;
    }
    // Cleared before the reply is examined, so a failure does not block later attempts.
    m_loading = false;
    if (!reply.isSuccess() || !reply.data) {
        // The same page is asked for again at the next scroll that qualifies.
        co_return;
    }
    // Raised only on success, so m_page is the last page that was loaded.
    ++m_page;
    // Summed before the append, so the new page is counted once. With a total of 75 and 30 items
    // loaded, 30 more give 60 and the spinner stays; the last 15 give 75 and it goes.
    const qsizetype loaded = items().size() + reply.data->list.size();
    m_more = loaded < reply.data->total;
    m_model->append(reply.data->list, m_more);
    refreshBody();
}

void MediaListPage::tapRow(int row)
{
    if (m_model->isSpinnerRow(row)) {
        return;
    }
    const wire::ChatMediaItem *item = m_model->itemAt(row);
    if (!item) {
        return;
    }
    if (m_type == wire::ChatMediaKind::kLink) {
        openUrl(m_model->urlAt(row));
    } else if (m_type == wire::ChatMediaKind::kFile) {
        copyFileAddress(*item);
    } else if (m_type == wire::ChatMediaKind::kVoice) {
        playVoice(*item);
    } else {
        openProfileMediaViewer(this, *item);
    }
}

void MediaListPage::openUrl(const QString &url)
{
    // Copied, never opened: the address comes from another user.
    QGuiApplication::clipboard()->setText(url);
    SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"link_copied"_s)).withDuration(kNoticeDuration));
}

// A file without an address is passed over silently: the clipboard keeps its content and no notice
// appears.
void MediaListPage::copyFileAddress(const wire::ChatMediaItem &item)
{
    const std::optional<QString> url = item.fileUrl();
    if (!url || url->isEmpty()) {
        return;
    }
    QGuiApplication::clipboard()->setText(*url);
    SnackBarHost::show(
        this,
        SnackBarOptions(key("gc_file_link_copied", "ch_file_link_copied")).withDuration(kNoticeDuration));
}

// A tap on the item being played stops it; a tap on another one switches to it. One player serves
// the whole page, so at most one message is marked as playing.
void MediaListPage::playVoice(const wire::ChatMediaItem &item)
{
    const std::optional<QString> url = item.voiceUrl();
    if (!url || url->isEmpty()) {
        return;
    }
    if (m_playing && m_playingId == item.id) {
        if (m_player) {
            m_player->stop();
        }
        clearPlaying();
        return;
    }
    if (!m_player) {
        SnackBarHost::show(
            this, SnackBarOptions(key("gc_play_failed", "ch_play_failed")).withDuration(kNoticeDuration));
        return;
    }
    // Ends whatever another row was playing before the same player is given the new address.
    m_player->stop();
    m_player->play(QUrl(*url));
    m_playingId = item.id;
    m_playing = true;
    // Repaints all visible rows, so the former row loses its stop mark and the new one gains it
    // without either being looked up.
    m_list->viewport()->update();
}

// Shared by the stop tap and the player's completed and failed signals. It changes only the page's
// state and does not stop the player, so a caller that needs silence has to stop it first.
void MediaListPage::clearPlaying()
{
    m_playingId.reset();
    m_playing = false;
    m_list->viewport()->update();
}

} // namespace nimbrel
