#pragma once

// The quote of a message: a bar in the accent colour, an optional thumbnail, the quoted sender and a
// one-line preview of what was said. The composer's reply strip shows it as a widget with a close
// button; a reply bubble paints it inside itself with the same geometry:
//
//   auto *strip = ReplyPreview::fromMessage(replyingTo, accent, muted, closeButton);
//
//   ReplyPreviewContent quote{...};                       // inside a bubble
//   const QSizeF size = ReplyPreview::measure(quote, maxWidth);
//   ReplyPreview::paint(painter, box, quote, thumbnail);
//
// The thumbnail is resolved once, with the quoted message at hand (thumbForMessage): a local path
// shows only when the message may read it from disk (see media_address.h).

#include "features/chat/providers/message_item.h"
#include "features/messages/widgets/message_bubble/media_source.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

namespace nimbrel {

class ChatPicture;

struct ReplyPreviewContent {
    QString senderName;
    MessageItemType type = MessageItemType::Text;
    QString content;
    std::optional<QString> fileName;
    MediaSource thumb;
    QColor accentColor;
    QColor textColor;
    bool filled = false; // on a tinted, rounded box

    // Whether a thumbnail is drawn: an address and a kind that has pictures.
    bool showsThumbnail() const;
    bool operator==(const ReplyPreviewContent &) const = default;
};

class ReplyPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr double kThumbSide = 32;
    static constexpr double kFilledRadius = 6;

    ReplyPreview(ReplyPreviewContent content, bool expand, QMargins margin = {}, QWidget *trailing = nullptr,
                 std::function<void()> onTap = {}, QWidget *parent = nullptr);

    // A quote of a message for the composer: taking the whole width, not filled, no tap action.
    static ReplyPreview *fromMessage(const MessageItem &message, const QColor &accentColor,
                                     const QColor &textColor, QWidget *trailing = nullptr);
    // The thumbnail of a quoted message by its kind; none for kinds without a picture and for
    // animated stickers.
    static MediaSource thumbForMessage(const MessageItem &message);
    // A thumbnail address as the quote loads it: web addresses as they are, "file://" and local
    // paths from disk when the message may read them (else nothing), anything else on the server.
    static MediaSource thumbSource(const QString &thumbUrl, const MessageItem &message);
    // The second line of the quote.
    static QString previewText(MessageItemType type, const QString &content,
                               const std::optional<QString> &fileName);
    // The first text that is present and not empty.
    static std::optional<QString> firstNonEmpty(std::initializer_list<std::optional<QString>> texts);

    // The quote's size when it takes only what it needs, at most `maxWidth` wide.
    static QSizeF measure(const ReplyPreviewContent &content, double maxWidth);
    // Paints the quote into `box`; `thumb` draws the thumbnail (nullptr: none loaded yet).
    static void paint(QPainter &painter, const QRectF &box, const ReplyPreviewContent &content,
                      const ChatPicture *thumb);

    const ReplyPreviewContent &content() const { return m_content; }
    ChatPicture *thumbnail() const { return m_thumb; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF quoteBox() const;

    ReplyPreviewContent m_content;
    bool m_expand;
    QMargins m_margin;
    QWidget *m_trailing;
    std::function<void()> m_onTap;
    ChatPicture *m_thumb = nullptr;
};

} // namespace nimbrel
