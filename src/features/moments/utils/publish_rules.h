#pragma once

// The moment composer's and its picker's rules as values: what the toolbar offers, when publishing
// is possible, which topics a post carries, the picture grid's sizes, the picker's selection and the
// names of the files it writes.
//
//   const PublishToolbar bar = publishToolbar({.images = 3, .hasVideo = false, .text = text});
//   const QStringList topics = publishTopics(chosen, text);   // chosen ones, then each "#tag"
//   const PublishGridLayout grid = publishImageGrid(window()->width(), images.size());

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel {

inline constexpr int kMaxPublishImages = 9;
inline constexpr int kPickerAssetLimit = 2000; // items of one album the picker lists

// What the composer holds, as far as the toolbar and the publish button care.
struct PublishContent {
    int images = 0;
    bool hasVideo = false;
    bool emojiShown = false;
    QString text;
};

struct PublishToolbar {
    QString albumLabelKey; // "album", or empty when `albumLabel` counts the images
    QString albumLabel;    // "3/9" while images are chosen
    bool albumEnabled = true;
    bool cameraEnabled = true;
    bool videoEnabled = true;
    QString videoLabelKey; // "mo_selected" or "video"
    bool emojiActive = false;
    // The media badge: none without media; else a video ("1") or the number of pictures.
    std::optional<int> mediaBadge;
    bool mediaBadgeIsVideo = false;
    // The text badge: its length in UTF-16 units, none for an empty text.
    std::optional<int> lengthBadge;

    bool operator==(const PublishToolbar &) const = default;
};

PublishToolbar publishToolbar(const PublishContent &content);

// Text as typed (blanks count) or media.
bool canPublish(const PublishContent &content);

// Each "#" followed by one or more characters other than white space (Unicode's, so U+3000 ends
// a tag), in text order, without the "#".
QStringList hashtagTopics(const QString &text);
// The chosen topics in their order, then the text's tags; nothing removed.
QStringList publishTopics(const QStringList &chosen, const QString &text);
// A typed topic: trimmed and without any "#"; none when only blanks were typed. A text of "#" signs
// alone gives an empty name: the sheet closes and nothing is added.
std::optional<QString> customTopicName(const QString &typed);

// The preview of the chosen pictures: tiles of `tile` in rows that wrap at `rowWidth`, 4 apart.
struct PublishGridLayout {
    QSize tile;
    int spacing = 4;
    int columns = 1;  // tiles in one row at this width
    int rowWidth = 0; // the window's width less the side margins
    bool operator==(const PublishGridLayout &) const = default;
};
PublishGridLayout publishImageGrid(int windowWidth, int count);

// "1:05": whole minutes, then the seconds in two digits.
QString pickerDurationLabel(int seconds);

// The picker's selection in the order of choosing.
class PickerSelection {
public:
    enum class Toggle { Selected, Deselected, LimitReached };

    explicit PickerSelection(int maxCount)
        : m_max(maxCount)
    {
    }

    Toggle toggle(const QString &id);
    bool contains(const QString &id) const { return m_ids.contains(id); }
    // The 1-based number shown on the item, 0 when it is not selected.
    int numberOf(const QString &id) const { return int(m_ids.indexOf(id)) + 1; }
    const QStringList &ids() const { return m_ids; }
    int size() const { return int(m_ids.size()); }
    int maxCount() const { return m_max; }

private:
    int m_max;
    QStringList m_ids;
};

// The name of the file an item's source bytes are written to: its id reduced to [A-Za-z0-9_-]
// (cut to 80 characters, "item" when nothing is left) and the extension of its own file name
// ("jpg" when it has none, "mp4" for a video without one).
QString pickerFallbackFileName(const QString &assetId, const QString &path, bool isVideo);

} // namespace nimbrel
