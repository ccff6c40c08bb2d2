/*
 * Picks the view for a status once, in the constructor: none for an empty status, a StickerView
 * for an address and a plain-text label for the rest. The status has no setter, so a new one needs
 * a new widget.
 */
#include "shared/widgets/emoji_status_widget.h"

#include "shared/widgets/sticker_view.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace nimbrel {
namespace {

constexpr double kEmojiStatusWidgetPointsPerInch = 72.0;

} // namespace

bool EmojiStatusWidget::isStickerStatus(const QString &status)
{
    return status.contains(QLatin1String("/uploads/stickers/")) || status.startsWith(QLatin1String("http"));
}

EmojiStatusWidget::EmojiStatusWidget(const QString &emojiStatus, double size, QWidget *parent)
    : QWidget(parent)
    , m_status(emojiStatus)
{
    setObjectName(QStringLiteral("emojiStatus"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_status.isEmpty()) {
        // The layout stays empty and m_content stays null.
        setFixedSize(0, 0);
        return;
    }
    if (isStickerStatus(m_status)) {
        m_content =
            new StickerView({.url = m_status, .format = QString(), .size = size, .animate = true}, this);
    } else {
        auto *label = new QLabel(m_status, this);
        label->setObjectName(QStringLiteral("emojiStatusText"));
        label->setTextFormat(Qt::PlainText);
        // The wanted pixel height is turned into points: size 18 at 96 dpi gives 0.85 * 18 * 72 /
        // 96 = 11.475. The floor of 1 matters because Qt rejects point sizes of zero or less.
        QFont font = label->font();
        // Pixel sizes are whole numbers in Qt; a point size keeps the fraction.
        font.setPointSizeF(
            std::max(1.0, kEmojiFontShare * size * kEmojiStatusWidgetPointsPerInch / label->logicalDpiY()));
        label->setFont(font);
        m_content = label;
    }
    layout->addWidget(m_content);
}

} // namespace nimbrel
