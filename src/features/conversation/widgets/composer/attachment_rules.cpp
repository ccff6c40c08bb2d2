/*
 * Holds the decisions about files and layout that the composer needs, as free functions without
 * shared state. Files are sorted by the extension in their name alone; only readImageSize() opens
 * one. The rest formats sizes, words the preview of a media send and computes the menu's box.
 */
#include "features/conversation/widgets/composer/attachment_rules.h"

#include "core/i18n/app_localizations.h"
#include "features/conversation/widgets/composer/composer.h"

#include <QImageReader>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kAttachMenuMargin = 8; // px from the overlay's edges and above the button
constexpr double kAttachmentRulesMiB = 1024.0 * 1024.0;

// The pick lists are wider than the drop lists: heic, m4v, 3gp, flv, wmv and mpeg appear only
// here. A dropped "a.heic" is therefore a plain File although it can be picked as a picture.
const QStringList kPickImages = {u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"bmp"_s, u"webp"_s, u"heic"_s};
const QStringList kPickVideos = {u"mp4"_s, u"mov"_s, u"avi"_s, u"mkv"_s, u"webm"_s,
                                 u"m4v"_s, u"3gp"_s, u"flv"_s, u"wmv"_s, u"mpeg"_s};
const QStringList kDropImages = {u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"bmp"_s};
const QStringList kDropVideos = {u"mp4"_s, u"mov"_s, u"avi"_s, u"mkv"_s, u"webm"_s};

} // namespace

QString fileExtensionOf(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return (dot < 0 ? path : path.mid(dot + 1)).toLower();
}

QString fileNameOf(const QString &path)
{
    // Without a slash lastIndexOf() gives -1, so the text is taken from 0 and the whole path comes
    // back.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool isPickableMedia(const QString &path)
{
    const QString ext = fileExtensionOf(path);
    return kPickImages.contains(ext) || kPickVideos.contains(ext);
}

bool isPickedVideo(const QString &path)
{
    return kPickVideos.contains(fileExtensionOf(path));
}

DroppedKind droppedKind(const QString &path)
{
    const QString ext = fileExtensionOf(path);
    if (kDropImages.contains(ext)) {
        return DroppedKind::Image;
    }
    return kDropVideos.contains(ext) ? DroppedKind::Video : DroppedKind::File;
}

std::optional<QSize> readImageSize(const QString &path)
{
    // The header gives the size without decoding every pixel on the interface's thread.
    QImageReader reader(path);
    // The content decides the format, so a PNG named "a.jpg" is still measured.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        return std::nullopt;
    }
    const QSize size = reader.size();
    // A reader may accept a file and still not know its size; that also counts as no size.
    if (!size.isValid() || size.isEmpty()) {
        return std::nullopt;
    }
    return size;
}

QString megabytesWithOneDecimal(qint64 bytes)
{
    return QString::number(double(bytes) / kAttachmentRulesMiB, 'f', 1);
}

QString wholeMegabytes(qint64 bytes)
{
    // Rounds to the nearest whole number: 10.4 MiB shows as "10" and 10.6 as "11".
    return QString::number(double(bytes) / kAttachmentRulesMiB, 'f', 0);
}

MediaPreview mediaSendPreview(const QList<PendingMedium> &items, const std::optional<QString> &caption)
{
    const bool singleVideo = items.size() == 1 && items.constFirst().isVideo;
    const MessageItemType kind = singleVideo ? MessageItemType::Video : MessageItemType::Image;
    // A caption of blanks only counts as none. A real one replaces the text, while the kind still
    // follows the items.
    if (caption && !caption->trimmed().isEmpty()) {
        return {caption->trimmed(), kind};
    }
    if (items.size() >= 2) {
        return {nimbrel::tr(u"cd_preview_album"_s), kind};
    }
    return {nimbrel::tr(singleVideo ? u"cd_preview_video"_s : u"cd_preview_photo"_s), kind};
}

QRect attachMenuRect(const QRect &button, const QSize &overlay, int menuHeight)
{
    int left = button.left();
    // The right edge is handled first and the left last, so the left margin wins in a narrow
    // overlay. At 400 px wide a button at 300 gives 400 - 220 - 8 = 172; at 200 px the result of
    // -28 becomes 8.
    if (left + kAttachMenuWidth > overlay.width() - kAttachMenuMargin) {
        left = overlay.width() - kAttachMenuWidth - kAttachMenuMargin;
    }
    if (left < kAttachMenuMargin) {
        left = kAttachMenuMargin;
    }
    const int bottom = button.top() - kAttachMenuMargin; // bottom offset = height - top + 8
    return {left, bottom - menuHeight, kAttachMenuWidth, menuHeight};
}

} // namespace nimbrel
