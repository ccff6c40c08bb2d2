#include "features/moments/widgets/moment_notification_tiles.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_config.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "features/moments/utils/moment_notification_rules.h"
#include "features/moments/widgets/moment_card.h"
#include "features/moments/widgets/moment_glyphs.h"
#include "features/moments/widgets/moment_pictures.h"
#include "shared/widgets/animated_emoji_text.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/page_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr double kRadius = 14;
constexpr int kGap = 10; // between tiles
constexpr int kPad = 14;
constexpr int kSide = 16; // px from the list's sides
constexpr int kAvatarSmall = 38;
constexpr int kAvatarLike = 44;
constexpr int kNameFontPx = 15;
constexpr int kTimeFontPx = 12;
constexpr int kBodyFontPx = 14;
constexpr int kContentLines = 3;
constexpr int kThumbnailGap = 6;
const QColor kOrange(0xfb, 0x8c, 0x00);
const QColor kGreen(0x43, 0xa0, 0x47);
const QColor kPurple(0x8e, 0x24, 0xaa);
const QColor kBlue(0x1e, 0x88, 0xe5);
const QColor kRed(0xe5, 0x39, 0x35);

QLabel *textLabel(int px, const QColor &color, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel;
    label->setFont(pageFont(px, weight));
    label->setStyleSheet(u"color: %1;"_s.arg(color.name(QColor::HexArgb)));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QLabel *badgeLabel(const QColor &color)
{
    auto *badge = textLabel(11, color, QFont::Medium);
    badge->setStyleSheet(u"color: %1; background: %2; border-radius: 6px; padding: 1px 6px;"_s.arg(
        color.name(), QColor(color.red(), color.green(), color.blue(), 36).name(QColor::HexArgb)));
    return badge;
}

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

// A heart badge at the lower right of the liker's avatar.
class HeartBadge : public QWidget {
public:
    explicit HeartBadge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(18, 18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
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
    switch (kind) {
    case Kind::MyMoment:
    case Kind::LikedMoment:
        buildMomentTile();
        break;
    case Kind::Like:
        buildLikeTile();
        break;
    case Kind::Comment:
        buildCommentTile();
        break;
    }
}

void MomentNotificationTile::buildMomentTile()
{
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSide + kPad, kPad, kSide + kPad, kPad + kGap);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_avatar = new AvatarWidget({.size = kAvatarSmall});
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    header->addWidget(m_avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = textLabel(kNameFontPx, theme.textColor, QFont::Bold);
    m_name->setObjectName(u"notificationName"_s);
    names->addWidget(m_name);
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(6);
    m_time = textLabel(kTimeFontPx, theme.secondaryText);
    m_badge = badgeLabel(kOrange);
    m_badge->setObjectName(u"notificationPrivateBadge"_s);
    timeRow->addWidget(m_time);
    timeRow->addWidget(m_badge);
    timeRow->addStretch();
    names->addLayout(timeRow);
    header->addLayout(names, 1);
    if (m_kind == Kind::MyMoment) {
        m_more = new MomentGlyphButton(MomentGlyph::More, 20);
        m_more->setObjectName(u"notificationMore"_s);
        m_more->setColor(theme.secondaryText);
        connect(m_more, &QAbstractButton::clicked, this, &MomentNotificationTile::moreClicked);
        header->addWidget(m_more, 0, Qt::AlignTop);
    }
    column->addLayout(header);

    m_content = makeMomentText(QString(), kBodyFontPx, 1.4);
    m_content->setMaxLines(kContentLines);
    m_content->setOverflow(Qt::ElideRight);
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_content);

    m_media = new QWidget;
    m_media->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *mediaRow = new QHBoxLayout(m_media);
    mediaRow->setContentsMargins(0, 0, 0, 0);
    mediaRow->setSpacing(kThumbnailGap);
    m_cover = new MomentPicture(QString(), kCoverDecode, 8);
    m_cover->setObjectName(u"notificationVideoCover"_s);
    m_cover->setFixedSize(kCoverWidth, kCoverHeight);
    m_cover->setVideoMark(nimbrel::tr(u"video"_s));
    mediaRow->addWidget(m_cover);
    for (int i = 0; i < kThumbnails; ++i) {
        auto *thumb = new MomentPicture(QString(), kThumbnailDecode, 8);
        thumb->setObjectName(u"notificationThumbnail_%1"_s.arg(i));
        thumb->setFixedSize(kThumbnailSide, kThumbnailSide);
        mediaRow->addWidget(thumb);
        m_thumbnails.append(thumb);
    }
    mediaRow->addStretch();
    column->addWidget(m_media);

    m_footer = textLabel(13, theme.secondaryText);
    m_footer->setObjectName(u"notificationCounts"_s);
    m_footer->setTextFormat(Qt::RichText);
    column->addWidget(m_footer);
}

void MomentNotificationTile::buildLikeTile()
{
    const AppTheme &theme = AppTheme::current();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kSide + kPad, kPad, kSide + kPad, kPad + kGap);
    row->setSpacing(12);
    auto *avatarBox = new QWidget;
    avatarBox->setFixedSize(kAvatarLike + 4, kAvatarLike + 4);
    m_avatar = new AvatarWidget({.size = kAvatarLike}, avatarBox);
    auto *heart = new HeartBadge(avatarBox);
    heart->move(avatarBox->width() - heart->width(), avatarBox->height() - heart->height());
    avatarBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatarBox, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    m_name = textLabel(kBodyFontPx, theme.textColor);
    m_name->setObjectName(u"notificationName"_s);
    m_name->setTextFormat(Qt::RichText);
    column->addWidget(m_name);
    m_brief = textLabel(13, theme.secondaryText);
    m_brief->setObjectName(u"notificationBrief"_s);
    column->addWidget(m_brief);
    row->addLayout(column, 1);
    m_time = textLabel(kTimeFontPx, theme.secondaryText);
    row->addWidget(m_time, 0, Qt::AlignTop);
}

void MomentNotificationTile::buildCommentTile()
{
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSide + kPad, kPad, kSide + kPad, kPad + kGap);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_avatar = new AvatarWidget({.size = kAvatarSmall});
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    header->addWidget(m_avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    m_name = textLabel(kNameFontPx, theme.textColor, QFont::Bold);
    m_name->setObjectName(u"notificationName"_s);
    m_badge = badgeLabel(kGreen);
    m_badge->setObjectName(u"notificationKindBadge"_s);
    nameRow->addWidget(m_name);
    nameRow->addWidget(m_badge);
    nameRow->addStretch();
    names->addLayout(nameRow);
    m_time = textLabel(kTimeFontPx, theme.secondaryText);
    names->addWidget(m_time);
    header->addLayout(names, 1);
    column->addLayout(header);
    m_content = makeMomentText(QString(), kBodyFontPx, 1.4);
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_content);
    m_quote = new QWidget;
    m_quote->setObjectName(u"notificationQuote"_s);
    m_quote->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_quote->setStyleSheet(u"#notificationQuote { border-left: 3px solid %1; background: %2; }"_s.arg(
        kBlue.name(), theme.inputFill.name(QColor::HexArgb)));
    auto *quoteBox = new QVBoxLayout(m_quote);
    quoteBox->setContentsMargins(10, 6, 10, 6);
    m_brief = textLabel(13, theme.secondaryText);
    m_brief->setObjectName(u"notificationBrief"_s);
    m_brief->setWordWrap(true);
    m_brief->setMaximumHeight(m_brief->fontMetrics().lineSpacing() * 2 + 2);
    quoteBox->addWidget(m_brief);
    column->addWidget(m_quote);
}

void MomentNotificationTile::setItem(const Json &item)
{
    m_item = item;
    const bool momentTile = m_kind == Kind::MyMoment || m_kind == Kind::LikedMoment;
    const QString name = nameOf(item, momentTile);
    m_avatar->setConfig({.name = name,
                         .avatar = avatarOf(item),
                         .id = notificationText(item, "user_id"),
                         .size = double(m_kind == Kind::Like ? kAvatarLike : kAvatarSmall)});
    m_time->setText(formatNotificationTime(notificationText(item, "created_at"), clock().now()));
    const QString brief = notificationText(item, "moment_brief");
    switch (m_kind) {
    case Kind::MyMoment:
    case Kind::LikedMoment: {
        m_name->setText(name);
        m_badge->setText(u"🔒 "_s + nimbrel::tr(u"mo_vis_private"_s));
        m_badge->setVisible(isPrivateNotificationItem(item));
        const QString content = notificationText(item, "content");
        m_content->setText(content);
        m_content->setVisible(!content.isEmpty());
        const QStringList pictures = notificationPictures(item);
        const QString thumbnail = notificationText(item, "video_thumbnail");
        const bool video =
            notificationInt(item, "content_type", 1) == 3 && (!thumbnail.isEmpty() || !pictures.isEmpty());
        m_cover->setVisible(video);
        m_cover->setUrl(video ? thumbnail : QString());
        for (int i = 0; i < kThumbnails; ++i) {
            const bool shown = !video && i < pictures.size();
            m_thumbnails[i]->setVisible(shown);
            m_thumbnails[i]->setUrl(shown ? pictures[i] : QString());
        }
        m_media->setVisible(video || !pictures.isEmpty());
        m_footer->setText(u"<span style='color:%1'>♥</span> %2&nbsp;&nbsp;&nbsp;💬 %3"_s.arg(
            kRed.name(), QString::number(notificationInt(item, "like_count", 0)),
            QString::number(notificationInt(item, "comment_count", 0))));
        break;
    }
    case Kind::Like:
        m_name->setText(u"<b>%1</b>%2"_s.arg(name.toHtmlEscaped(),
                                             nimbrel::tr(u"mo_liked_your_moment"_s).toHtmlEscaped()));
        m_brief->setText(brief);
        m_brief->setVisible(!brief.isEmpty());
        break;
    case Kind::Comment: {
        m_name->setText(name);
        const QString type = notificationText(item, "type");
        const bool reply = type == u"received_reply"_s;
        const bool comment = type == u"received_comment"_s;
        m_badge->setVisible(reply || comment);
        m_badge->setText(nimbrel::tr(reply ? u"mo_replied_you"_s : u"mo_commented_your_moment"_s));
        const QColor color = reply ? kPurple : kGreen;
        m_badge->setStyleSheet(u"color: %1; background: %2; border-radius: 6px; padding: 1px 6px;"_s.arg(
            color.name(), QColor(color.red(), color.green(), color.blue(), 36).name(QColor::HexArgb)));
        m_content->setText(notificationText(item, "content"));
        m_brief->setText(brief);
        m_quote->setVisible(!brief.isEmpty());
        break;
    }
    }
    updateGeometry();
    update();
}

QString MomentNotificationTile::nameText() const
{
    return m_name->text();
}

QString MomentNotificationTile::timeText() const
{
    return m_time->text();
}

QString MomentNotificationTile::badgeText() const
{
    return m_badge && !m_badge->isHidden() ? m_badge->text() : QString();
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
    return (m_kind == Kind::MyMoment || m_kind == Kind::LikedMoment) && !m_badge->isHidden();
}

QString MomentNotificationTile::footerText() const
{
    return m_footer ? m_footer->text() : QString();
}

int MomentNotificationTile::heightForWidth(int width) const
{
    // A layout without any height-for-width part answers -1: its plain height then.
    const int height = layout()->totalHeightForWidth(width);
    return height >= 0 ? height : layout()->totalSizeHint().height();
}

QSize MomentNotificationTile::sizeHint() const
{
    return {360, heightForWidth(360)};
}

void MomentNotificationTile::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.isDark() ? QColor(0x1c, 0x1c, 0x1e) : QColor(Qt::white));
    p.drawRoundedRect(QRectF(kSide, 0, width() - 2 * kSide, height() - kGap), kRadius, kRadius);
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

} // namespace nimbrel
