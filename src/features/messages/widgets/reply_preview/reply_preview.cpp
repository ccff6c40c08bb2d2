#include "features/messages/widgets/reply_preview/reply_preview.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_config.h"
#include "core/theme/text_style.h"
#include "features/chat/utils/message_kind.h"
#include "features/messages/widgets/message_bubble/chat_picture.h"
#include "features/messages/widgets/message_bubble/chat_picture_cache.h"
#include "features/messages/widgets/message_bubble/media_address.h"
#include "shared/utils/sticker_url.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr double kReplyPreviewBarWidth = 3;
constexpr double kReplyPreviewGap = 8;
constexpr double kGapBeforeThumb = 6;
constexpr double kThumbRadius = 5;
constexpr double kThumbVerticalPad = 3;
constexpr double kTextPad = 4;
constexpr double kTextPadWithThumb = 2;
constexpr double kReplyPreviewLineGap = 1;
constexpr double kFilledEndPad = 8;
constexpr double kFontSize = 13;
constexpr double kReplyPreviewFillOpacity = 0.12;
constexpr double kThumbFallbackOpacity = 0.15;

QString senderLine(const ReplyPreviewContent &c)
{
    return c.senderName.isEmpty() ? nimbrel::tr(u"message"_s) : c.senderName;
}

// The widths of what comes before the text column and after it.
double leadingWidth(const ReplyPreviewContent &c)
{
    return kReplyPreviewBarWidth + (c.showsThumbnail()
                                        ? kGapBeforeThumb + ReplyPreview::kThumbSide + kReplyPreviewGap
                                        : kReplyPreviewGap);
}

double trailingPad(const ReplyPreviewContent &c)
{
    return c.filled ? kFilledEndPad : 0;
}

double textHeight(const ReplyPreviewContent &c)
{
    const double pad = c.showsThumbnail() ? kTextPadWithThumb : kTextPad;
    return 2 * pad + QFontMetricsF(pixelFont(kFontSize, 600)).height() + kReplyPreviewLineGap +
           QFontMetricsF(pixelFont(kFontSize)).height();
}

double quoteHeight(const ReplyPreviewContent &c)
{
    const double thumb = c.showsThumbnail() ? ReplyPreview::kThumbSide + 2 * kThumbVerticalPad : 0;
    return std::ceil(std::max(textHeight(c), thumb));
}

QColor replyPreviewWithOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

bool ReplyPreviewContent::showsThumbnail() const
{
    if (thumb.isNone()) {
        return false;
    }
    return messageKindInfo(type).quoteThumb != QuoteThumb::None;
}

ReplyPreview::ReplyPreview(ReplyPreviewContent content, bool expand, QMargins margin, QWidget *trailing,
                           std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_expand(expand)
    , m_margin(margin)
    , m_trailing(trailing)
    , m_onTap(std::move(onTap))
{
    setObjectName(u"replyPreview"_s);
    if (m_trailing) {
        m_trailing->setParent(this);
    }
    if (m_content.showsThumbnail()) {
        m_thumb = new ChatPicture(this);
        connect(m_thumb, &ChatPicture::changed, this, qOverload<>(&QWidget::update));
        m_thumb->setSource(m_content.thumb,
                           ChatPictureCache::decodeWidthFor(kThumbSide, devicePixelRatioF()));
    }
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
    }
    setSizePolicy(m_expand ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ReplyPreview *ReplyPreview::fromMessage(const MessageItem &message, const QColor &accentColor,
                                        const QColor &textColor, QWidget *trailing)
{
    // The user's own messages are quoted as "You" in the interface language, whatever their copy
    // calls the sender.
    const QString sender = message->isMe ? nimbrel::tr(u"cd_you"_s) : message->senderName;
    ReplyPreviewContent content{
        sender,    message->type, message->content, message->fileName, thumbForMessage(message), accentColor,
        textColor, false};
    return new ReplyPreview(std::move(content), true, {}, trailing);
}

std::optional<QString> ReplyPreview::firstNonEmpty(std::initializer_list<std::optional<QString>> texts)
{
    for (const std::optional<QString> &text : texts) {
        if (text && !text->isEmpty()) {
            return text;
        }
    }
    return std::nullopt;
}

MediaSource ReplyPreview::thumbForMessage(const MessageItem &message)
{
    std::optional<QString> address;
    switch (messageKindInfo(message->type).quoteThumb) {
    case QuoteThumb::Picture:
        address = firstNonEmpty({message->localPath, message->thumbnail, message->mediaUrl});
        break;
    case QuoteThumb::Poster:
        address = firstNonEmpty({message->thumbnail});
        break;
    case QuoteThumb::Sticker:
        address = firstNonEmpty({message->thumbnail, message->localPath, message->mediaUrl});
        if (address && isTgsUrl(*address)) {
            address.reset();
        }
        break;
    case QuoteThumb::None:
        break;
    }
    return address ? thumbSource(*address, message) : MediaSource::none();
}

MediaSource ReplyPreview::thumbSource(const QString &thumbUrl, const MessageItem &message)
{
    if (thumbUrl.isEmpty()) {
        return MediaSource::none();
    }
    if (thumbUrl.startsWith(u"http://"_s) || thumbUrl.startsWith(u"https://"_s)) {
        return MediaSource::network(thumbUrl);
    }
    const bool fileUrl = thumbUrl.startsWith(u"file://"_s);
    const QString path = fileUrl ? thumbUrl.mid(7) : thumbUrl;
    if (path.startsWith(u'/') && !path.startsWith(u"/uploads"_s) && isTrustedLocalPath(path, message)) {
        return MediaSource::localFile(path);
    }
    if (fileUrl) {
        return MediaSource::none();
    }
    return MediaSource::network(ApiConfig::getMediaUrl(thumbUrl));
}

QString ReplyPreview::previewText(MessageItemType type, const QString &content,
                                  const std::optional<QString> &fileName)
{
    return labelText(messageKindInfo(type).quote, content, fileName);
}

QSizeF ReplyPreview::measure(const ReplyPreviewContent &content, double maxWidth)
{
    const double text =
        std::max(QFontMetricsF(pixelFont(kFontSize, 600)).horizontalAdvance(senderLine(content)),
                 QFontMetricsF(pixelFont(kFontSize))
                     .horizontalAdvance(previewText(content.type, content.content, content.fileName)));
    const double natural = leadingWidth(content) + std::ceil(text) + trailingPad(content);
    return {std::min(natural, maxWidth), quoteHeight(content)};
}

void ReplyPreview::paint(QPainter &painter, const QRectF &box, const ReplyPreviewContent &content,
                         const ChatPicture *thumb)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    if (content.filled) {
        clip.addRoundedRect(box, kFilledRadius, kFilledRadius);
        painter.setClipPath(clip);
        painter.fillRect(box, replyPreviewWithOpacity(content.accentColor, kReplyPreviewFillOpacity));
    }
    painter.fillRect(QRectF(box.left(), box.top(), kReplyPreviewBarWidth, box.height()), content.accentColor);
    double x = box.left() + kReplyPreviewBarWidth;
    if (content.showsThumbnail()) {
        x += kGapBeforeThumb;
        const QRectF thumbBox(x, box.top() + (box.height() - kThumbSide) / 2, kThumbSide, kThumbSide);
        QPainterPath rounded;
        rounded.addRoundedRect(thumbBox, kThumbRadius, kThumbRadius);
        if (thumb && thumb->state() == ChatPicture::State::Ready) {
            painter.save();
            painter.setClipPath(rounded, Qt::IntersectClip);
            thumb->paint(painter, thumbBox, ChatPicture::Fit::Cover);
            painter.restore();
        } else {
            painter.fillPath(rounded, replyPreviewWithOpacity(content.accentColor, kThumbFallbackOpacity));
        }
        x += kThumbSide + kReplyPreviewGap;
    } else {
        x += kReplyPreviewGap;
    }
    const double textWidth = std::max(0.0, box.right() - trailingPad(content) - x);
    const QFont sender = pixelFont(kFontSize, 600);
    const QFont preview = pixelFont(kFontSize);
    const QFontMetricsF senderMetrics(sender);
    const QFontMetricsF previewMetrics(preview);
    const double top =
        box.top() +
        (box.height() - (senderMetrics.height() + kReplyPreviewLineGap + previewMetrics.height())) / 2;
    painter.setFont(sender);
    painter.setPen(content.accentColor);
    painter.drawText(QPointF(x, top + senderMetrics.ascent()),
                     senderMetrics.elidedText(senderLine(content), Qt::ElideRight, textWidth));
    painter.setFont(preview);
    painter.setPen(content.textColor);
    const QString line = previewText(content.type, content.content, content.fileName).simplified();
    painter.drawText(
        QPointF(x, top + senderMetrics.height() + kReplyPreviewLineGap + previewMetrics.ascent()),
        previewMetrics.elidedText(line, Qt::ElideRight, textWidth));
    painter.restore();
}

QRectF ReplyPreview::quoteBox() const
{
    const QRect inner = rect().marginsRemoved(m_margin);
    const double trailing = m_trailing ? m_trailing->sizeHint().width() : 0;
    const double available = std::max(0.0, inner.width() - trailing);
    const double width = m_expand ? available : measure(m_content, available).width();
    return QRectF(inner.left(), inner.top(), width, inner.height());
}

QSize ReplyPreview::sizeHint() const
{
    const QSizeF quote = measure(m_content, 1e6);
    const QSize trailing = m_trailing ? m_trailing->sizeHint() : QSize();
    return QSize(int(std::ceil(quote.width())) + trailing.width(),
                 std::max(int(quote.height()), trailing.height())) +
           QSize(m_margin.left() + m_margin.right(), m_margin.top() + m_margin.bottom());
}

QSize ReplyPreview::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void ReplyPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, quoteBox(), m_content, m_thumb);
}

void ReplyPreview::resizeEvent(QResizeEvent *)
{
    if (m_trailing) {
        const QSize hint = m_trailing->sizeHint();
        const QRect inner = rect().marginsRemoved(m_margin);
        m_trailing->setGeometry(inner.right() + 1 - hint.width(),
                                inner.top() + (inner.height() - hint.height()) / 2, hint.width(),
                                hint.height());
    }
}

void ReplyPreview::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace nimbrel
