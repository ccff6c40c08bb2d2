#pragma once

// A user's emoji status beside a name: an emoji drawn as text, or a sticker when the status is the
// address of one. An empty status takes no space.
//
//   auto *status = new EmojiStatusWidget(user.emojiStatus, 18);

#include <QWidget>

namespace nimbrel {

class EmojiStatusWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double kEmojiFontShare = 0.85;

    EmojiStatusWidget(const QString &emojiStatus, double size, QWidget *parent = nullptr);

    const QString &emojiStatus() const { return m_status; }
    // The view showing the status (a StickerView or a text); nullptr for an empty status.
    QWidget *content() const { return m_content; }

    // A sticker address rather than an emoji.
    static bool isStickerStatus(const QString &status);

private:
    QString m_status;
    QWidget *m_content = nullptr;
};

} // namespace nimbrel
