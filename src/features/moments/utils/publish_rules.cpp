/*
 * Computes the composer's and picker's decisions from plain values: toolbar state, topics, grid
 * sizes, labels and file names. These functions keep no state between calls; PickerSelection is
 * the exception, holding the chosen ids in order up to its limit. publishTopics builds on
 * hashtagTopics, and the others stand alone.
 */
#include "features/moments/utils/publish_rules.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr int kSideMargins = 32; // 16 on each side
constexpr int kTileGap = 4;
constexpr int kMinTile = 80;
constexpr int kMaxTile = 150;
constexpr double kSingleWidth = 0.7;
constexpr double kPublishRulesSingleAspect = 0.75;
constexpr int kMaxFallbackName = 80;

} // namespace

PublishToolbar publishToolbar(const PublishContent &content)
{
    PublishToolbar bar;
    if (content.images > 0) {
        bar.albumLabel = u"%1/%2"_s.arg(content.images).arg(kMaxPublishImages);
    } else {
        bar.albumLabelKey = u"album"_s;
    }
    // Pictures and a video exclude each other: a video disables album and camera, and one picture
    // disables video. At nine pictures the camera is off but the album stays enabled.
    bar.albumEnabled = !content.hasVideo;
    bar.cameraEnabled = !content.hasVideo && content.images < kMaxPublishImages;
    bar.videoEnabled = content.images == 0;
    bar.videoLabelKey = content.hasVideo ? u"mo_selected"_s : u"video"_s;
    bar.emojiActive = content.emojiShown;
    if (content.hasVideo) {
        bar.mediaBadge = 1;
        bar.mediaBadgeIsVideo = true;
    } else if (content.images > 0) {
        bar.mediaBadge = content.images;
    }
    if (!content.text.isEmpty()) {
        bar.lengthBadge = int(content.text.size());
    }
    return bar;
}

bool canPublish(const PublishContent &content)
{
    return !content.text.isEmpty() || content.images > 0 || content.hasVideo;
}

QStringList hashtagTopics(const QString &text)
{
    // The match runs to the next white space and takes in further "#" signs, so "#a#b c" gives the
    // single topic "a#b".
    static const QRegularExpression tag(u"#(\\S+)"_s, QRegularExpression::UseUnicodePropertiesOption);
    QStringList topics;
    for (const QRegularExpressionMatch &m : tag.globalMatch(text)) {
        topics << m.captured(1);
    }
    return topics;
}

QStringList publishTopics(const QStringList &chosen, const QString &text)
{
    return chosen + hashtagTopics(text);
}

std::optional<QString> customTopicName(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return QString(trimmed).remove(u'#');
}

PublishGridLayout publishImageGrid(int windowWidth, int count)
{
    PublishGridLayout grid;
    grid.spacing = kTileGap;
    grid.rowWidth = std::max(0, windowWidth - kSideMargins);
    if (count <= 1) {
        // A single picture gets a 4:3 tile: a window 400 wide leaves 368, which gives 257 by 192
        // after rounding down.
        const int width = int((windowWidth - kSideMargins) * kSingleWidth);
        grid.tile = QSize(width, int(width * kPublishRulesSingleAspect));
        grid.columns = 1;
        return grid;
    }
    // 36 is the side margins plus one gap, 40 the margins plus two. At 400 wide, three pictures
    // get 120 each, while two or four get 182, cut to 150.
    const double base = (count == 2 || count == 4) ? (windowWidth - 36) / 2.0 : (windowWidth - 40) / 3.0;
    const int side = int(std::clamp(base, double(kMinTile), double(kMaxTile)));
    grid.tile = QSize(side, side);
    // Adding one gap to the row makes up for the last tile, which has none after it: (368 + 4) /
    // (120 + 4) gives 3 columns. Wide windows fit more, as tiles stop growing at 150.
    grid.columns = std::max(1, (grid.rowWidth + kTileGap) / (side + kTileGap));
    return grid;
}

QString pickerDurationLabel(int seconds)
{
    seconds = std::max(0, seconds);
    return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

PickerSelection::Toggle PickerSelection::toggle(const QString &id)
{
    // Removal comes before the limit test, so an item can be deselected when the selection is
    // full. Later items then move up by one number.
    if (m_ids.removeAll(id) > 0) {
        return Toggle::Deselected;
    }
    if (m_ids.size() < m_max) {
        m_ids.append(id);
        return Toggle::Selected;
    }
    return Toggle::LimitReached;
}

QString pickerFallbackFileName(const QString &assetId, const QString &path, bool isVideo)
{
    QString base;
    for (const QChar c : assetId) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
            c == u'-') {
            base.append(c);
        } else {
            base.append(u'_');
        }
    }
    // Keep the end of a long id: for paths that is the file's own name.
    if (base.size() > kMaxFallbackName) {
        base = base.right(kMaxFallbackName);
    }
    // A name of nothing but underscores says nothing about the item, so it counts as empty.
    if (base.isEmpty() || base.count(u'_') == base.size()) {
        base = u"item"_s;
    }
    QString suffix = QFileInfo(path).suffix().toLower();
    // Filtering comes before the empty test, so an extension made up of dropped characters also
    // gets the default.
    suffix.removeIf([](QChar c) { return !c.isLetterOrNumber() || c.unicode() > 127; });
    if (suffix.isEmpty()) {
        suffix = isVideo ? u"mp4"_s : u"jpg"_s;
    }
    return base + u'.' + suffix;
}

} // namespace nimbrel
