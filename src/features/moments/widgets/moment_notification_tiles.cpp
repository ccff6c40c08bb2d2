#include "features/moments/widgets/moment_notification_tiles.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_config.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/clock.h"
#include "core/widgets/text_lines.h"
#include "features/moments/utils/moment_notification_rules.h"
#include "features/moments/widgets/moment_glyphs.h"
#include "features/moments/widgets/moment_pictures.h"
#include "features/moments/widgets/moments_colors.h"
#include "shared/widgets/animated_emoji_text.h"
#include "shared/widgets/avatar_widget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr double kMomentNotificationTilesRadius = 14;
constexpr int kMomentNotificationTilesGap = 10; // between tiles
constexpr int kMomentNotificationTilesPad = 14;
constexpr int kMomentNotificationTilesSide = 16; // px from the list's sides
constexpr int kMomentNotificationTilesInset =
    kMomentNotificationTilesSide + kMomentNotificationTilesPad; // from the tile's sides to its content
constexpr int kBottom = kMomentNotificationTilesPad + kMomentNotificationTilesGap; // below the content
constexpr int kSpacing = 8; // between the parts of a tile
constexpr int kAvatarSmall = 38;
constexpr int kAvatarLike = 44;
constexpr int kAvatarBoxLike = kAvatarLike + 4; // with the heart over its corner
constexpr int kHeartSide = 18;
constexpr int kMomentNotificationTilesHeaderGap = 10; // avatar to names
constexpr int kLikeGap = 12;                          // between the parts of a like's row
constexpr int kNameLineGap = 2;
constexpr int kLikeLineGap = 4;
constexpr int kMomentNotificationTilesRunGap = 6; // name or time to its badge
constexpr int kMomentNotificationTilesMoreGlyph = 20;
constexpr int kMomentNotificationTilesNameFontPx = 15;
constexpr int kMomentNotificationTilesTimeFontPx = 12;
constexpr int kBodyFontPx = 14;
constexpr int kSmallFontPx = 13;
constexpr int kMomentNotificationTilesBadgeFontPx = 11;
constexpr int kMomentNotificationTilesBadgePadX = 6;
constexpr int kBadgePadY = 1;
constexpr double kMomentNotificationTilesBadgeRadius = 6;
constexpr int kMomentNotificationTilesBadgeFillAlpha = 36;
constexpr double kContentLineHeight = 1.4;
constexpr int kContentLines = 3;
constexpr int kBriefLines = 2;
constexpr int kThumbnailGap = 6;
constexpr int kQuoteBar = 3;
constexpr int kQuotePadX = 10;
constexpr int kQuotePadY = 6;
constexpr int kLabelFlags = Qt::AlignLeft | Qt::AlignVCenter;
// The counts under a moment: a red heart and the comment mark, spaced by non-breaking spaces.
const QString kHeart = u"♥"_s;
const QString kCountsGap = u"\u00a0\u00a0\u00a0"_s;
const QString kCommentMark = u"💬 "_s;
const QString kLock = u"🔒 "_s;

// The person's name: "user_name", else (for a moment) the text of "user".
QString nameOf(const Json &item, bool momentTile)
{
    const QString name = notificationText(item, "user_name");
    if (!name.isEmpty() || !momentTile) {
        return name;
    }
    return item.is_object() && item.contains("user_name") ? name : nimbrel::tr(u"user"_s);
}

QString avatarOf(const Json &item)
{
    const QString avatar = notificationText(item, "user_avatar");
    return avatar.isEmpty() ? QString() : ApiConfig::getMediaUrl(avatar);
}

// A one-line text's size as a label sizes it.
QSize runSize(const QFont &font, const QString &text)
{
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop, text)
        .size();
}

// A badge: its text indented by half an "x" inside the padding (and as much room left after it),
// on a rounded fill.
int badgeIndent(const QFont &font)
{
    return QFontMetrics(font).horizontalAdvance(u'x') / 2;
}

QSize badgeSizeOf(const QFont &font, const QString &text)
{
    const QSize size = runSize(font, text);
    return {size.width() + 2 * (kMomentNotificationTilesBadgePadX + badgeIndent(font)),
            size.height() + 2 * kBadgePadY};
}

QRect badgeTextBox(const QFont &font, const QRect &badge)
{
    const int indent = badgeIndent(font);
    return badge.adjusted(kMomentNotificationTilesBadgePadX + indent, kBadgePadY,
                          -kMomentNotificationTilesBadgePadX - indent, -kBadgePadY);
}

// Heights of a column's parts given `space` (its spacing taken off), shared out as a box layout
// shares room beyond what the parts ask for: equal parts, in 1/64 px with the remainder carried on,
// and a part that would get less than its own height keeps its own and leaves the rest to the others.
QList<int> shareOut(int space, const QList<int> &heights)
{
    QList<int> sizes(heights.size(), 0);
    QList<bool> fixed(heights.size(), false);
    int left = space;
    auto open = qsizetype(heights.size());
    while (open > 0) {
        bool tooSmall = false;
        qint64 share = 0;
        for (qsizetype i = 0; i < heights.size(); ++i) {
            if (fixed[i]) {
                continue;
            }
            share += qint64(left) * 64 / open;
            const auto size = int(share / 64 + (share % 64 >= 32 ? 1 : 0));
            share -= qint64(size) * 64;
            sizes[i] = size;
            tooSmall = tooSmall || size < heights[i];
        }
        if (!tooSmall) {
            break;
        }
        for (qsizetype i = 0; i < heights.size(); ++i) {
            if (!fixed[i] && sizes[i] < heights[i]) {
                sizes[i] = heights[i];
                fixed[i] = true;
                left -= heights[i];
                --open;
            }
        }
    }
    return sizes;
}

// A text of more than one format on one line, laid out as a label's document lays it out.
std::shared_ptr<QTextLayout> richLine(const QString &text, const QFont &font,
                                      const QList<QTextLayout::FormatRange> &formats)
{
    auto layout = std::make_shared<QTextLayout>(text, font);
    layout->setFormats(formats);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

double richHeight(const QTextLayout &layout)
{
    return layout.lineCount() > 0 ? layout.lineAt(0).height() : 0;
}

QTextLayout::FormatRange colored(int start, int length, const QColor &color)
{
    QTextLayout::FormatRange range;
    range.start = start;
    range.length = length;
    range.format.setForeground(color);
    return range;
}

QTextLayout::FormatRange bold(int start, int length)
{
    QTextLayout::FormatRange range;
    range.start = start;
    range.length = length;
    range.format.setFontWeight(QFont::Bold);
    return range;
}

// A heart badge at the lower right of the liker's avatar.
class HeartBadge : public QWidget {
public:
    explicit HeartBadge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kHeartSide, kHeartSide);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::current().colors.error);
        p.drawEllipse(rect());
        paintMomentGlyph(p, MomentGlyph::HeartFilled, QRectF(rect()).adjusted(4, 4, -4, -4), Qt::white);
    }
};

} // namespace

MomentNotificationTile::MomentNotificationTile(Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    setObjectName(u"momentNotificationTile"_s);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_cache.follow(*this);

    const bool like = kind == Kind::Like;
    m_avatar = new AvatarWidget({.size = double(like ? kAvatarLike : kAvatarSmall)}, this);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (like) {
        m_heart = new HeartBadge(this);
    }
    if (kind == Kind::MyMoment) {
        m_more = new MomentGlyphButton(MomentGlyph::More, kMomentNotificationTilesMoreGlyph, this);
        m_more->setObjectName(u"notificationMore"_s);
        m_more->setColor(AppTheme::current().secondaryText);
        connect(m_more, &QAbstractButton::clicked, this, &MomentNotificationTile::moreClicked);
    }
    if (kind == Kind::MyMoment || kind == Kind::LikedMoment) {
        // The pictures only show; a click on them opens the moment like one anywhere on the tile.
        m_cover = new MomentPicture(QString(), kCoverDecode, 8, this);
        m_cover->setObjectName(u"notificationVideoCover"_s);
        m_cover->setFixedSize(kCoverWidth, kCoverHeight);
        m_cover->setVideoMark(nimbrel::tr(u"video"_s));
        m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_cover->hide();
        for (int i = 0; i < kThumbnails; ++i) {
            auto *thumb = new MomentPicture(QString(), kThumbnailDecode, 8, this);
            thumb->setObjectName(u"notificationThumbnail_%1"_s.arg(i));
            thumb->setFixedSize(kThumbnailSide, kThumbnailSide);
            thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
            thumb->hide();
            m_thumbnails.append(thumb);
        }
    }
}

MomentNotificationTile::~MomentNotificationTile() = default;

void MomentNotificationTile::setItem(const Json &item)
{
    m_item = item;
    const bool momentTile = m_kind == Kind::MyMoment || m_kind == Kind::LikedMoment;
    m_name = nameOf(item, momentTile);
    m_avatar->setConfig({.name = m_name,
                         .avatar = avatarOf(item),
                         .id = notificationText(item, "user_id"),
                         .size = double(m_kind == Kind::Like ? kAvatarLike : kAvatarSmall)});
    m_time = formatNotificationTime(notificationText(item, "created_at"), clock().now());
    m_brief = notificationText(item, "moment_brief");
    m_content = m_kind == Kind::Like ? QString() : notificationText(item, "content");
    m_badge.clear();
    switch (m_kind) {
    case Kind::MyMoment:
    case Kind::LikedMoment: {
        m_private = isPrivateNotificationItem(item);
        if (m_private) {
            m_badge = kLock + nimbrel::tr(u"mo_vis_private"_s);
        }
        m_likes = notificationInt(item, "like_count", 0);
        m_comments = notificationInt(item, "comment_count", 0);
        const QStringList pictures = notificationPictures(item);
        const QString thumbnail = notificationText(item, "video_thumbnail");
        m_video =
            notificationInt(item, "content_type", 1) == 3 && (!thumbnail.isEmpty() || !pictures.isEmpty());
        m_cover->setVisible(m_video);
        m_cover->setUrl(m_video ? thumbnail : QString());
        for (int i = 0; i < kThumbnails; ++i) {
            const bool shown = !m_video && i < pictures.size();
            m_thumbnails[i]->setVisible(shown);
            m_thumbnails[i]->setUrl(shown ? pictures[i] : QString());
        }
        break;
    }
    case Kind::Like:
        break;
    case Kind::Comment: {
        const QString type = notificationText(item, "type");
        m_reply = type == u"received_reply"_s;
        if (m_reply || type == u"received_comment"_s) {
            m_badge = nimbrel::tr(m_reply ? u"mo_replied_you"_s : u"mo_commented_your_moment"_s);
        }
        break;
    }
    }
    m_layout = {};
    m_cache.invalidate();
    if (width() > 0) {
        placeChildren();
    }
    updateGeometry();
    update();
}

QString MomentNotificationTile::nameText() const
{
    return m_kind == Kind::Like ? m_name + nimbrel::tr(u"mo_liked_your_moment"_s) : m_name;
}

QString MomentNotificationTile::timeText() const
{
    return m_time;
}

QString MomentNotificationTile::badgeText() const
{
    return m_badge;
}

QStringList MomentNotificationTile::pictureUrls() const
{
    QStringList urls;
    for (const MomentPicture *thumb : m_thumbnails) {
        if (!thumb->isHidden()) {
            urls.append(thumb->url());
        }
    }
    return urls;
}

bool MomentNotificationTile::showsVideoCover() const
{
    return m_cover && !m_cover->isHidden();
}

bool MomentNotificationTile::showsPrivateBadge() const
{
    return (m_kind == Kind::MyMoment || m_kind == Kind::LikedMoment) && m_private;
}

QString MomentNotificationTile::footerText() const
{
    if (m_kind != Kind::MyMoment && m_kind != Kind::LikedMoment) {
        return {};
    }
    return kHeart + u' ' + QString::number(m_likes) + kCountsGap + kCommentMark + QString::number(m_comments);
}

QStringList MomentNotificationTile::paintedTexts() const
{
    const Layout &layout = layoutFor(width());
    QStringList texts;
    for (const Run &run : layout.runs) {
        texts.append(run.text);
    }
    for (const RichRun &run : layout.richRuns) {
        texts.append(run.layout->text());
    }
    return texts;
}

QFont MomentNotificationTile::contentFont() const
{
    TextStyle style;
    style.size = kBodyFontPx;
    return style.font(font());
}

QColor MomentNotificationTile::badgeColor() const
{
    if (m_kind == Kind::Comment) {
        return m_reply ? QColor::fromRgba(kMomentsBadgePurple) : QColor::fromRgba(kMomentsBadgeGreen);
    }
    return QColor::fromRgba(kMomentsBadgeOrange);
}

const MomentNotificationTile::Layout &MomentNotificationTile::layoutFor(int width) const
{
    if (m_layout.width != width) {
        m_layout = layOut(width);
    }
    return m_layout;
}

MomentNotificationTile::Layout MomentNotificationTile::layOut(int width) const
{
    Layout layout;
    layout.width = width;
    switch (m_kind) {
    case Kind::MyMoment:
    case Kind::LikedMoment:
        layOutMoment(layout);
        break;
    case Kind::Like:
        layOutLike(layout);
        break;
    case Kind::Comment:
        layOutComment(layout);
        break;
    }
    return layout;
}

void MomentNotificationTile::layOutMoment(Layout &layout) const
{
    const int width = layout.width;
    const int right = width - kMomentNotificationTilesInset;
    const QFont nameFont = pixelFont(kMomentNotificationTilesNameFontPx, QFont::Bold, 0, font());
    const QFont timeFont = pixelFont(kMomentNotificationTilesTimeFontPx, QFont::Normal, 0, font());
    const QFont badgeFont = pixelFont(kMomentNotificationTilesBadgeFontPx, QFont::Medium, 0, font());

    // The header: the avatar, the name over the time (and the private badge), the more button.
    const int namesLeft = kMomentNotificationTilesInset + kAvatarSmall + kMomentNotificationTilesHeaderGap;
    const int moreSide = m_more ? m_more->sizeHint().width() : 0;
    const int namesRight = m_more ? right - moreSide - kMomentNotificationTilesHeaderGap : right;
    const int namesWidth = std::max(0, namesRight - namesLeft);
    const QSize timeSize = runSize(timeFont, m_time);
    const QSize badgeSize = m_badge.isEmpty() ? QSize() : badgeSizeOf(badgeFont, m_badge);
    const int nameHeight = runSize(nameFont, m_name).height();
    const int timeRowHeight = std::max(timeSize.height(), badgeSize.height());
    const int header = std::max({kAvatarSmall, nameHeight + kNameLineGap + timeRowHeight, moreSide});
    const QList<int> lines = shareOut(header - kNameLineGap, {nameHeight, timeRowHeight});
    int y = kMomentNotificationTilesPad;
    layout.avatar =
        QRect(kMomentNotificationTilesInset, y + (header - kAvatarSmall) / 2, kAvatarSmall, kAvatarSmall);
    if (m_more) {
        layout.more = QRect(right - moreSide, y, moreSide, moreSide);
    }
    layout.runs.append({QRect(namesLeft, y, namesWidth, lines[0]),
                        QFontMetrics(nameFont).elidedText(m_name, Qt::ElideRight, namesWidth), kLabelFlags,
                        nameFont, Tone::Text});
    const int timeTop = y + lines[0] + kNameLineGap;
    layout.runs.append({QRect(namesLeft, timeTop, timeSize.width(), lines[1]), m_time, kLabelFlags, timeFont,
                        Tone::Secondary});
    if (!m_badge.isEmpty()) {
        layout.badge = QRect(namesLeft + timeSize.width() + kMomentNotificationTilesRunGap, timeTop,
                             badgeSize.width(), lines[1]);
        layout.runs.append(
            {badgeTextBox(badgeFont, layout.badge), m_badge, kLabelFlags, badgeFont, Tone::Badge});
    }
    y += header + kSpacing;

    // Up to three lines of the post.
    if (!m_content.isEmpty()) {
        const QFont font = contentFont();
        const double lineHeight = kBodyFontPx * kContentLineHeight;
        const int textWidth = width - 2 * kMomentNotificationTilesInset;
        const QStringList lines = emojiTextLines(m_content, font, textWidth, kContentLines);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRectF box(kMomentNotificationTilesInset, y + double(i) * lineHeight, textWidth,
                             lineHeight);
            layout.runs.append({box, lines[i], kLabelFlags | Qt::TextSingleLine, font, Tone::Text});
        }
        y += int(std::ceil(double(std::max<qsizetype>(1, lines.size())) * lineHeight)) + kSpacing;
    }

    // The video's cover or up to three pictures.
    if (m_video) {
        layout.pictures.append(QRect(kMomentNotificationTilesInset, y, kCoverWidth, kCoverHeight));
        y += kCoverHeight + kSpacing;
    } else if (!m_thumbnails.isEmpty() && !m_thumbnails.first()->isHidden()) {
        for (int i = 0; i < kThumbnails; ++i) {
            layout.pictures.append(QRect(kMomentNotificationTilesInset + i * (kThumbnailSide + kThumbnailGap),
                                         y, kThumbnailSide, kThumbnailSide));
        }
        y += kThumbnailSide + kSpacing;
    }

    // The counts.
    const QString counts = footerText();
    auto footer = richLine(counts, pixelFont(kSmallFontPx, QFont::Normal, 0, font()),
                           {colored(0, int(kHeart.size()), AppTheme::current().colors.error)});
    layout.richRuns.append({QPoint(kMomentNotificationTilesInset, y), footer});
    y += int(std::ceil(richHeight(*footer)));
    layout.height = y + kBottom;
}

void MomentNotificationTile::layOutLike(Layout &layout) const
{
    const int width = layout.width;
    const QFont bodyFont = pixelFont(kBodyFontPx, QFont::Normal, 0, font());
    const QFont briefFont = pixelFont(kSmallFontPx, QFont::Normal, 0, font());
    const QFont timeFont = pixelFont(kMomentNotificationTilesTimeFontPx, QFont::Normal, 0, font());
    const QSize timeSize = runSize(timeFont, m_time);
    const int columnLeft = kMomentNotificationTilesInset + kAvatarBoxLike + kLikeGap;
    const int timeLeft = width - kMomentNotificationTilesInset - timeSize.width();
    const int columnWidth = std::max(0, timeLeft - kLikeGap - columnLeft);

    // "<name> liked your moment": the name in bold, cut short when the line does not fit.
    const QString suffix = nimbrel::tr(u"mo_liked_your_moment"_s);
    QFont boldFont = bodyFont;
    boldFont.setWeight(QFont::Bold);
    const int suffixWidth = QFontMetrics(bodyFont).horizontalAdvance(suffix);
    const QString name =
        QFontMetrics(boldFont).elidedText(m_name, Qt::ElideRight, std::max(0, columnWidth - suffixWidth));
    auto line = richLine(name + suffix, bodyFont, {bold(0, int(name.size()))});
    const double nameHeight = richHeight(*line);
    const int briefHeight = m_brief.isEmpty() ? 0 : runSize(briefFont, m_brief).height();

    QList<int> hints = {int(std::ceil(nameHeight))};
    int column = hints[0];
    if (!m_brief.isEmpty()) {
        hints.append(briefHeight);
        column += kLikeLineGap + briefHeight;
    }
    const int row = std::max({kAvatarBoxLike, column, timeSize.height()});
    const QList<int> lines = shareOut(row - (m_brief.isEmpty() ? 0 : kLikeLineGap), hints);
    const int y = kMomentNotificationTilesPad;
    layout.avatar = QRect(kMomentNotificationTilesInset, y, kAvatarLike, kAvatarLike);
    // The name's line sits in the middle of its share, as a label places its document.
    const int nameTop = y + int(std::max((lines[0] - nameHeight) / 2, 0.0));
    layout.richRuns.append({QPoint(columnLeft, nameTop), line});
    if (!m_brief.isEmpty()) {
        layout.runs.append({QRect(columnLeft, y + lines[0] + kLikeLineGap, columnWidth, lines[1]),
                            QFontMetrics(briefFont).elidedText(m_brief, Qt::ElideRight, columnWidth),
                            kLabelFlags, briefFont, Tone::Secondary});
    }
    layout.runs.append({QRect(timeLeft, y, timeSize.width(), timeSize.height()), m_time, kLabelFlags,
                        timeFont, Tone::Secondary});
    layout.height = y + row + kBottom;
}

void MomentNotificationTile::layOutComment(Layout &layout) const
{
    const int width = layout.width;
    const QFont nameFont = pixelFont(kMomentNotificationTilesNameFontPx, QFont::Bold, 0, font());
    const QFont timeFont = pixelFont(kMomentNotificationTilesTimeFontPx, QFont::Normal, 0, font());
    const QFont badgeFont = pixelFont(kMomentNotificationTilesBadgeFontPx, QFont::Medium, 0, font());
    const QFont briefFont = pixelFont(kSmallFontPx, QFont::Normal, 0, font());

    // The header: the avatar, the name and the kind's badge over the time.
    const int namesLeft = kMomentNotificationTilesInset + kAvatarSmall + kMomentNotificationTilesHeaderGap;
    const int namesWidth = std::max(0, width - kMomentNotificationTilesInset - namesLeft);
    const QSize badgeSize = m_badge.isEmpty() ? QSize() : badgeSizeOf(badgeFont, m_badge);
    const QSize nameSize = runSize(nameFont, m_name);
    const int nameRoom = std::max(
        0, namesWidth - (m_badge.isEmpty() ? 0 : badgeSize.width() + kMomentNotificationTilesRunGap));
    const int nameWidth = std::min(nameSize.width(), nameRoom);
    const int timeHeight = runSize(timeFont, m_time).height();
    const int nameRowHeight = std::max(nameSize.height(), badgeSize.height());
    const int header = std::max(kAvatarSmall, nameRowHeight + kNameLineGap + timeHeight);
    const QList<int> lines = shareOut(header - kNameLineGap, {nameRowHeight, timeHeight});
    int y = kMomentNotificationTilesPad;
    layout.avatar =
        QRect(kMomentNotificationTilesInset, y + (header - kAvatarSmall) / 2, kAvatarSmall, kAvatarSmall);
    layout.runs.append({QRect(namesLeft, y, nameWidth, lines[0]),
                        QFontMetrics(nameFont).elidedText(m_name, Qt::ElideRight, nameWidth), kLabelFlags,
                        nameFont, Tone::Text});
    if (!m_badge.isEmpty()) {
        layout.badge =
            QRect(namesLeft + nameWidth + kMomentNotificationTilesRunGap, y, badgeSize.width(), lines[0]);
        layout.runs.append(
            {badgeTextBox(badgeFont, layout.badge), m_badge, kLabelFlags, badgeFont, Tone::Badge});
    }
    layout.runs.append({QRect(namesLeft, y + lines[0] + kNameLineGap, namesWidth, lines[1]), m_time,
                        kLabelFlags, timeFont, Tone::Secondary});
    y += header + kSpacing;

    // The comment, every line of it.
    const QFont font = contentFont();
    const double lineHeight = kBodyFontPx * kContentLineHeight;
    const int textWidth = width - 2 * kMomentNotificationTilesInset;
    const QStringList content = emojiTextLines(m_content, font, textWidth, std::nullopt);
    for (qsizetype i = 0; i < content.size(); ++i) {
        const QRectF box(kMomentNotificationTilesInset, y + double(i) * lineHeight, textWidth, lineHeight);
        layout.runs.append({box, content[i], kLabelFlags | Qt::TextSingleLine, font, Tone::Text});
    }
    y += int(std::ceil(double(std::max<qsizetype>(1, content.size())) * lineHeight));

    // The post it was left on, in a quote of up to two lines.
    if (!m_brief.isEmpty()) {
        y += kSpacing;
        const int briefWidth = width - 2 * kMomentNotificationTilesInset - 2 * kQuotePadX;
        const int flags = kLabelFlags | Qt::TextWordWrap;
        const QFontMetrics metrics(briefFont);
        QString brief = m_brief;
        if (metrics.boundingRect(QRect(0, 0, briefWidth, 2000), flags, brief).height() >
            metrics.lineSpacing() * kBriefLines + 2) {
            brief = wrapTextLines(m_brief, briefFont, briefWidth, kBriefLines).join(u'\n');
        }
        const int briefHeight = metrics.boundingRect(QRect(0, 0, briefWidth, 2000), flags, brief).height();
        layout.quote = QRect(kMomentNotificationTilesInset, y, width - 2 * kMomentNotificationTilesInset,
                             briefHeight + 2 * kQuotePadY);
        layout.runs.append(
            {QRect(kMomentNotificationTilesInset + kQuotePadX, y + kQuotePadY, briefWidth, briefHeight),
             brief, flags, briefFont, Tone::Secondary});
        y += layout.quote.height();
    }
    layout.height = y + kBottom;
}

void MomentNotificationTile::placeChildren()
{
    const Layout &layout = layoutFor(width());
    m_avatar->setGeometry(layout.avatar);
    if (m_heart) {
        m_heart->move(layout.avatar.left() + kAvatarBoxLike - kHeartSide,
                      layout.avatar.top() + kAvatarBoxLike - kHeartSide);
    }
    if (m_more) {
        m_more->setGeometry(layout.more);
    }
    if (m_cover && m_video && !layout.pictures.isEmpty()) {
        m_cover->setGeometry(layout.pictures.first());
    } else {
        for (int i = 0; i < int(m_thumbnails.size()) && i < int(layout.pictures.size()); ++i) {
            m_thumbnails[i]->setGeometry(layout.pictures[i]);
        }
    }
}

int MomentNotificationTile::heightForWidth(int width) const
{
    if (width == m_layout.width || m_layout.width < 0 || width == this->width()) {
        return layoutFor(width).height;
    }
    // Another width than the tile's (a size hint): measured without replacing the kept layout.
    return layOut(width).height;
}

QSize MomentNotificationTile::sizeHint() const
{
    return {360, heightForWidth(360)};
}

void MomentNotificationTile::prepare()
{
    if (!size().isEmpty()) {
        m_cache.prepare(*this, rect(), AppTheme::current().isDark() ? 1 : 0,
                        [this](QPainter &painter) { paintTile(painter); });
    }
}

void MomentNotificationTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_cache.draw(painter, *this, rect(), AppTheme::current().isDark() ? 1 : 0,
                 [this](QPainter &target) { paintTile(target); });
}

void MomentNotificationTile::paintTile(QPainter &p) const
{
    const AppTheme &theme = AppTheme::current();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.isDark() ? QColor::fromRgba(kMomentsRaised) : QColor(Qt::white));
    p.drawRoundedRect(QRectF(kMomentNotificationTilesSide, 0, width() - 2 * kMomentNotificationTilesSide,
                             height() - kMomentNotificationTilesGap),
                      kMomentNotificationTilesRadius, kMomentNotificationTilesRadius);

    const Layout &layout = layoutFor(width());
    const QColor badge = badgeColor();
    if (!layout.badge.isEmpty()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(layout.badge), kMomentNotificationTilesBadgeRadius,
                            kMomentNotificationTilesBadgeRadius);
        p.fillPath(path,
                   QColor(badge.red(), badge.green(), badge.blue(), kMomentNotificationTilesBadgeFillAlpha));
    }
    if (!layout.quote.isEmpty()) {
        p.fillRect(layout.quote, theme.inputFill);
        p.fillRect(QRect(layout.quote.topLeft(), QSize(kQuoteBar, layout.quote.height())),
                   QColor::fromRgba(kMomentsTopicBlue));
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const Run &run : layout.runs) {
        p.setFont(run.font);
        p.setPen(run.tone == Tone::Badge       ? badge
                 : run.tone == Tone::Secondary ? theme.secondaryText
                                               : theme.textColor);
        p.drawText(run.box, run.flags, run.text);
    }
    for (const RichRun &run : layout.richRuns) {
        p.setPen(m_kind == Kind::Like ? theme.textColor : theme.secondaryText);
        run.layout->draw(&p, run.origin);
    }
}

void MomentNotificationTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void MomentNotificationTile::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        m_layout = {};
        m_cache.invalidate();
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

void MomentNotificationTile::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void MomentNotificationTile::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click) {
        Q_EMIT clicked();
    }
}

void MomentNotificationTile::warmUpGlyphs(const QFont &base)
{
    TextStyle content;
    content.size = kBodyFontPx;
    QFont bodyBold = pixelFont(kBodyFontPx, QFont::Bold).resolve(base);
    const QList<QFont> faces = {pixelFont(kMomentNotificationTilesNameFontPx, QFont::Bold).resolve(base),
                                pixelFont(kMomentNotificationTilesTimeFontPx).resolve(base),
                                pixelFont(kMomentNotificationTilesBadgeFontPx, QFont::Medium).resolve(base),
                                pixelFont(kSmallFontPx).resolve(base),
                                bodyBold,
                                content.font(base)};
    const QString shown = u"0123456789-:… abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ "_s + kHeart +
                          kCountsGap + kCommentMark + kLock + nimbrel::tr(u"mo_vis_private"_s) +
                          nimbrel::tr(u"mo_liked_your_moment"_s) + nimbrel::tr(u"mo_replied_you"_s) +
                          nimbrel::tr(u"mo_commented_your_moment"_s);
    int width = 1;
    int height = 0;
    for (const QFont &face : faces) {
        const QFontMetrics metrics(face);
        width = std::max(width, metrics.horizontalAdvance(shown));
        height += metrics.lineSpacing();
    }
    // Drawn inside the canvas: glyphs outside it would be skipped rather than drawn.
    QPixmap canvas(width, std::max(1, height));
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    int y = 0;
    for (const QFont &face : faces) {
        const QFontMetrics metrics(face);
        painter.setFont(face);
        painter.drawText(0, y + metrics.ascent(), shown);
        y += metrics.lineSpacing();
    }
}

} // namespace nimbrel
