/*
 * Composes a group's picture from its members' avatars and writes it to a temporary PNG. The
 * member list is cut to the maximum, the avatars are downloaded side by side, and the cells are
 * laid out and painted, with a coloured initial wherever a picture is missing. Members, pictures
 * and cells are matched by index, so all three lists must keep the same order. A failed download
 * costs only its own cell, while a failed render or write yields no path.
 */
#include "features/profiles/utils/group_grid_avatar.h"

#include "core/avatar/avatar_identity.h"
#include "core/avatar/avatar_palette.h"
#include "core/services/api/api_config.h"
#include "core/services/avatar_cache_manager.h"
#include "core/services/temp_files.h"
#include "core/utils/log.h"
#include "features/profiles/widgets/profiles_colors.h"
#include "shared/widgets/avatar_widget.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kGroupGridAvatarArea = u"GroupAvatar";
constexpr double kGroupGridAvatarGap = 6;
constexpr double kLabelScale = 0.43; // of the cell's side
constexpr int kGroupGridAvatarLabelWeight = 700;

int columnsFor(int count)
{
    if (count <= 1) {
        return 1;
    }
    // Two to four members share two columns, five or more use three.
    return count <= 4 ? 2 : 3;
}

// The centred square of a picture, never stretched.
QRectF centredSquare(const QImage &picture)
{
    // A 600 x 400 picture gives a square of side 400 starting at x = 100, y = 0.
    const double side = std::min(picture.width(), picture.height());
    return {(picture.width() - side) / 2.0, (picture.height() - side) / 2.0, side, side};
}

QString placeholderSeed(const GroupAvatarMember &member)
{
    return AvatarIdentity::canonicalId(member.identity).value_or(QString());
}

void drawPlaceholder(QPainter &painter, const QRectF &cell, const GroupAvatarMember &member)
{
    const QString seed = placeholderSeed(member);
    // An empty nickname colour counts as unset, so the colour is then derived from the seed.
    const std::optional<QString> colour = member.nicknameColor && !member.nicknameColor->isEmpty()
                                              ? member.nicknameColor
                                              : AvatarIdentity::nicknameColorOf(seed);
    const ColorPair pair = AvatarPalette::backgroundGradient(seed, colour);
    QLinearGradient gradient(QPointF(cell.center().x(), cell.top()),
                             QPointF(cell.center().x(), cell.bottom()));
    gradient.setColorAt(0, pair.first);
    gradient.setColorAt(1, pair.second);
    painter.fillRect(cell, gradient);

    QFont font;
    // The label scales with the cell: a width of 100 gives 43 pixels. The lower bound of 1 is
    // there because QFont rejects a pixel size of zero.
    font.setPixelSize(std::max(1, int(std::lround(cell.width() * kLabelScale))));
    font.setWeight(QFont::Weight(kGroupGridAvatarLabelWeight));
    QTextLayout layout(AvatarWidget::initialOf(member.name).toUpper(), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) {
        return;
    }
    // Line height 1.0: the box is as tall as the font size.
    const double boxHeight = font.pixelSize();
    const double leading = (line.height() - boxHeight) / 2.0;
    const QPointF origin(cell.center().x() - line.naturalTextWidth() / 2.0,
                         cell.center().y() - boxHeight / 2.0 - leading);
    painter.setPen(Qt::white);
    layout.draw(&painter, origin);
}

QImage decodeFirstFrame(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

// The picture of one avatar address through the avatar cache; a null image on any failure.
QCoro::Task<QImage> loadPicture(QString address)
{
    // Addresses beginning with "http" are used as they are; others are turned into a media URL
    // first.
    const QString url = address.startsWith(u"http"_s) ? address : ApiConfig::getMediaUrl(address);
    if (url.isEmpty()) {
        co_return QImage();
    }
    QCoro::Task<std::optional<CachedFile>> fetching = AvatarCacheManager::instance().getSingleFile(url);
    const std::optional<CachedFile> file = co_await fetching;
    if (!file) {
        log(kGroupGridAvatarArea, u"a member picture could not be fetched; its cell shows the placeholder"_s);
        co_return QImage();
    }
    co_return decodeFirstFrame(file->path);
}

std::optional<QString> writePng(const QImage &image)
{
    // Encoding into memory first means that a failed encode leaves no file behind.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty()) {
        return std::nullopt;
    }
    const QString path = createUniqueFile(privateTemporaryDirectory(), u"group_grid_"_s, u"png"_s);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a short write cannot leave a partial PNG at
    // the path. The file reserved under that name is removed on failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        QFile::remove(path);
        return std::nullopt;
    }
    return path;
}

} // namespace

QList<QRectF> groupGridCells(int count)
{
    const int n = std::clamp(count, 0, kGroupGridMaxMembers);
    QList<QRectF> cells;
    if (n == 0) {
        return cells;
    }
    const int columns = columnsFor(n);
    // Rounds up, so five members in three columns need two rows.
    const int rows = (n + columns - 1) / columns;
    // One gap is taken off at each edge and between columns: three columns lose 4 x 6 = 24 before
    // the division.
    const double side = (kGroupGridSide - (columns + 1) * kGroupGridAvatarGap) / columns;
    const double top = (kGroupGridSide - (rows * side + (rows - 1) * kGroupGridAvatarGap)) / 2.0;
    // The first row takes the remainder and later rows are full. Five members give 2 + 3, seven
    // give 1 + 3 + 3, and nine give 3 + 3 + 3.
    const int firstRow = n - columns * (rows - 1);
    const auto rowLeft = [side](int inRow) {
        // Centres a row by its own number of cells, so a short first row sits in the middle; a
        // full row starts exactly one gap from the edge.
        return (kGroupGridSide - (inRow * side + (inRow - 1) * kGroupGridAvatarGap)) / 2.0;
    };
    for (int i = 0; i < n; ++i) {
        // With five members, index 1 is row 0, column 1, and index 2 is row 1, column 0.
        const int row = i < firstRow ? 0 : 1 + (i - firstRow) / columns;
        const int column = i < firstRow ? i : (i - firstRow) % columns;
        const int inRow = row == 0 ? firstRow : columns;
        cells.append(QRectF(rowLeft(inRow) + column * (side + kGroupGridAvatarGap),
                            top + row * (side + kGroupGridAvatarGap), side, side));
    }
    return cells;
}

QImage renderGroupGrid(const QList<GroupAvatarMember> &members, const QList<QImage> &pictures)
{
    const QList<QRectF> cells = groupGridCells(int(members.size()));
    if (cells.isEmpty()) {
        return {};
    }
    QImage image(kGroupGridSide, kGroupGridSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(kGroupGridBackdrop));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // The picture list may be shorter than the member list; missing entries are treated like
        // null images and get the placeholder.
        const QImage picture = i < pictures.size() ? pictures.at(i) : QImage();
        if (picture.isNull()) {
            drawPlaceholder(painter, cells.at(i), members.at(i));
        } else {
            painter.drawImage(cells.at(i), picture, centredSquare(picture));
        }
    }
    // Painting has to end before the image is handed out, since the painter is still active on it
    // until then.
    painter.end();
    return image;
}

QCoro::Task<std::optional<QString>> composeGroupGridAvatar(QList<GroupAvatarMember> members)
{
    // The same limit is applied in groupGridCells, so trimming here avoids downloading avatars
    // that would get no cell.
    if (members.size() > kGroupGridMaxMembers) {
        members.resize(kGroupGridMaxMembers);
    }
    if (members.isEmpty()) {
        co_return std::nullopt;
    }
    // Every download starts before the first is awaited, so they run side by side.
    std::vector<std::optional<QCoro::Task<QImage>>> loads;
    loads.reserve(std::size_t(members.size()));
    for (const GroupAvatarMember &member : std::as_const(members)) {
        if (member.avatar && !member.avatar->isEmpty()) {
            loads.emplace_back(loadPicture(*member.avatar));
        } else {
            // An empty slot keeps the indexes aligned with the members; skipping it would put
            // later pictures in the wrong cells.
            loads.emplace_back(std::nullopt);
        }
    }
    QList<QImage> pictures;
    for (std::optional<QCoro::Task<QImage>> &load : loads) {
        // Results are collected in member order, whichever download finishes first. A task can be
        // awaited only as an rvalue here, hence the move.
        pictures.append(load ? co_await std::move(*load) : QImage());
    }
    const QImage image = renderGroupGrid(members, pictures);
    if (image.isNull()) {
        co_return std::nullopt;
    }
    const std::optional<QString> path = writePng(image);
    if (!path) {
        log(kGroupGridAvatarArea, u"the group picture could not be written"_s);
    }
    co_return path;
}

} // namespace nimbrel
