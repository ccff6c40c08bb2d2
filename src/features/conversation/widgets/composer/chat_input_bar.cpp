/*
 * Builds the message row: an attach button, a text field that grows with its lines, an emoji
 * button and a trailing button that either sends or asks for a voice message. The bar sends
 * nothing itself; it turns clicks and keys into signals and leaves the rest to its owner. Each
 * text change refreshes the trailing button and the height. The bar creates and removes the emoji
 * overlay, but whether the picker counts as shown is told to it through setShowEmojiPicker().
 */
#include "features/conversation/widgets/composer/chat_input_bar.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/conversation/widgets/composer/emoji_overlay.h"
#include "shared/widgets/app_icon.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kChatInputBarButtonWidth = 44;  // px of a button's hit area
constexpr int kChatInputBarButtonHeight = 46; // px
constexpr int kAssetIconPx = 24;
constexpr int kSendIconPx = 22;
constexpr int kChatInputBarTrailingGap = 4;  // px after the trailing button
constexpr int kChatInputBarFieldPadding = 6; // px above and below the text

const QString kAttachIcon = u"assets/icons/chat/tg_attach.svg"_s;
const QString kStickerIcon = u"assets/icons/chat/tg_sticker.svg"_s;
const QString kKeyboardIcon = u"assets/icons/chat/tg_keyboard.svg"_s;
const QString kMicIcon = u"assets/icons/chat/tg_mic.svg"_s;

} // namespace

// A flat button whose whole 44 × 46 px surface takes clicks: an asset icon, or the send glyph.
class ComposerButton : public QAbstractButton {
public:
    explicit ComposerButton(const QString &asset, QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(kChatInputBarButtonWidth, kChatInputBarButtonHeight);
        setCursor(Qt::PointingHandCursor);
        // Clicking a button must not take the keyboard focus away from the text field.
        setFocusPolicy(Qt::NoFocus);
        m_icon = new AppIcon(asset, kAssetIconPx, Qt::gray, this);
        // The icon is a child widget lying over the button, so without this it could take the
        // presses meant for the button.
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_icon->move((kChatInputBarButtonWidth - kAssetIconPx) / 2,
                     (kChatInputBarButtonHeight - kAssetIconPx) / 2);
    }

    void setAsset(const QString &asset)
    {
        // refreshTrailing() comes through here on every text change, so an unchanged asset must
        // not rebuild the icon.
        if (asset == m_icon->assetPath()) {
            return;
        }
        const QColor color = m_color;
        delete m_icon;
        m_icon = new AppIcon(asset, kAssetIconPx, color, this);
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_icon->move((kChatInputBarButtonWidth - kAssetIconPx) / 2,
                     (kChatInputBarButtonHeight - kAssetIconPx) / 2);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly. The send glyph, when on, keeps the new icon hidden.
        m_icon->setVisible(!m_sendGlyph);
    }
    const QString &asset() const { return m_icon->assetPath(); }

    void setColor(const QColor &color)
    {
        m_color = color;
        m_icon->setColor(color);
    }

    // The send glyph in the accent blue instead of the asset.
    void setSendGlyph(bool on)
    {
        m_sendGlyph = on;
        m_icon->setVisible(!on);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // In asset mode the child icon paints itself and the button has nothing to add.
        if (!m_sendGlyph) {
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box((width() - kSendIconPx) / 2.0, (height() - kSendIconPx) / 2.0, kSendIconPx,
                         kSendIconPx);
        // A paper plane pointing right.
        QPainterPath plane;
        plane.moveTo(box.left() + 0.08 * box.width(), box.top() + 0.12 * box.height());
        plane.lineTo(box.right() - 0.04 * box.width(), box.center().y());
        plane.lineTo(box.left() + 0.08 * box.width(), box.bottom() - 0.12 * box.height());
        // This point lies further right than the two tail corners, 0.2 against 0.08 of the width,
        // which cuts the notch into the plane's tail.
        plane.lineTo(box.left() + 0.2 * box.width(), box.center().y());
        plane.closeSubpath();
        p.fillPath(plane, AppTheme::current().brand());
    }

private:
    AppIcon *m_icon = nullptr;
    QColor m_color = Qt::gray;
    bool m_sendGlyph = false;
};

// ---- the text field ---------------------------------------------------------------------------

ComposerTextEdit::ComposerTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(u"chatInput"_s);
    setAcceptDrops(false); // files dropped on it go to the screen
    // Tab moves on to the next widget instead of typing a tab character.
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
}

void ComposerTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Shift is tested first, so it gives a new line even when Ctrl or Alt is held too.
    if (enter && (event->modifiers() & Qt::ShiftModifier)) {
        // A paragraph break, so the text reads back with a plain "\n".
        textCursor().insertText(u"\n"_s);
        ensureCursorVisible();
        event->accept();
        return;
    }
    // Enter with Ctrl, Alt or Meta is left to the base class. The keypad modifier is not in this
    // mask, so the keypad's Enter submits as well.
    if (enter && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->accept();
        Q_EMIT submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerTextEdit::mousePressEvent(QMouseEvent *event)
{
    // Sent before the base class handles the press, so listeners react before the caret moves.
    Q_EMIT pressed();
    QPlainTextEdit::mousePressEvent(event);
}

// ---- the bar ------------------------------------------------------------------------------------

ChatInputBar::ChatInputBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"chatInputBar"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 1, kChatInputBarTrailingGap, 1);
    row->setSpacing(0);

    m_attach = new ComposerButton(kAttachIcon, this);
    m_attach->setObjectName(u"attachButton"_s);
    m_input = new ComposerTextEdit(this);
    m_emoji = new ComposerButton(kStickerIcon, this);
    m_emoji->setObjectName(u"emojiButton"_s);
    m_trailing = new ComposerButton(kMicIcon, this);
    m_trailing->setObjectName(u"trailingButton"_s);

    // Bottom alignment keeps the buttons beside the last line while the field grows upwards.
    row->addWidget(m_attach, 0, Qt::AlignBottom);
    row->addWidget(m_input, 1, Qt::AlignBottom);
    row->addWidget(m_emoji, 0, Qt::AlignBottom);
    row->addWidget(m_trailing, 0, Qt::AlignBottom);

    connect(m_attach, &QAbstractButton::clicked, this, &ChatInputBar::attachRequested);
    connect(m_emoji, &QAbstractButton::clicked, this, &ChatInputBar::toggleEmojiPanel);
    connect(m_trailing, &QAbstractButton::clicked, this, &ChatInputBar::onTrailingClicked);
    connect(m_input, &ComposerTextEdit::submitted, this, [this] {
        const QString text = m_input->toPlainText();
        // Text of blanks only is not sent. Other text goes out as typed; the trimming serves the
        // test alone.
        if (!text.trimmed().isEmpty()) {
            Q_EMIT sendRequested(text);
        }
    });
    connect(m_input, &ComposerTextEdit::pressed, this, [this] {
        if (m_showEmojiPicker) {
            Q_EMIT fieldPressedWithEmojiOpen();
        }
    });
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        refreshTrailing();
        fitHeight();
    });
    applyTheme();
    refreshTrailing();
    fitHeight();
}

ChatInputBar::~ChatInputBar()
{
    // The overlay is built on the window and not on the bar, and its callbacks hold this bar's
    // pointer, so it must not outlive the bar.
    delete m_overlay;
}

void ChatInputBar::toggleEmojiPanel()
{
    if (!m_overlay) {
        // The overlay is placed from the button's position and size, which mean nothing before the
        // button is shown and laid out.
        if (!m_emoji->isVisible() || m_emoji->width() == 0) {
            return; // not laid out yet: nothing opens and the screen's flag stays
        }
        QWidget *host = window();
        // The button's corner is mapped into the window's coordinates because the window hosts the
        // overlay.
        m_overlay = new EmojiOverlay(
            m_emoji->mapTo(host, QPoint()), m_emoji->size(), host,
            [this](const QString &emoji) { insertEmoji(emoji); },
            [this](const Sticker &sticker) {
                // A sticker closes the overlay first, then reports the toggle and last the
                // sticker. An emoji is only inserted and leaves the overlay open for more.
                removeOverlay();
                Q_EMIT emojiToggleRequested();
                Q_EMIT stickerPicked(sticker);
            });
        connect(m_overlay, &EmojiOverlay::dismissed, this, [this] {
            removeOverlay();
            Q_EMIT emojiToggleRequested();
        });
    } else {
        removeOverlay();
    }
    // Sent for opening and closing alike. m_showEmojiPicker is not changed here; the owner answers
    // through setShowEmojiPicker(), which also swaps the button's icon.
    Q_EMIT emojiToggleRequested();
}

EmojiOverlay *ChatInputBar::emojiOverlay() const
{
    return m_overlay;
}

void ChatInputBar::removeOverlay()
{
    if (m_overlay) {
        m_overlay->hide();
        // Deletion is put off because this can run inside one of the overlay's own callbacks or
        // signals. Clearing the pointer at once lets the next toggle open a new overlay.
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
}

void ChatInputBar::insertEmoji(const QString &emoji)
{
    QTextCursor cursor = m_input->textCursor();
    cursor.insertText(emoji); // replaces the selection
    // textCursor() returns a copy, so the field's own caret follows the inserted text only once
    // the copy is set back.
    m_input->setTextCursor(cursor);
}

QAbstractButton *ChatInputBar::attachButton() const
{
    return m_attach;
}

QAbstractButton *ChatInputBar::emojiButton() const
{
    return m_emoji;
}

QAbstractButton *ChatInputBar::trailingButton() const
{
    return m_trailing;
}

bool ChatInputBar::trailingSends() const
{
    return m_sends;
}

void ChatInputBar::setHasPendingMedia(bool pending)
{
    m_hasPendingMedia = pending;
    refreshTrailing();
}

void ChatInputBar::setShowEmojiPicker(bool shown)
{
    m_showEmojiPicker = shown;
    m_emoji->setAsset(shown ? kKeyboardIcon : kStickerIcon);
}

void ChatInputBar::refreshTrailing()
{
    // Pending media are enough to send, so the glyph can show while the field is empty.
    m_sends = !m_input->toPlainText().trimmed().isEmpty() || m_hasPendingMedia;
    m_trailing->setAsset(kMicIcon);
    m_trailing->setSendGlyph(m_sends);
}

void ChatInputBar::onTrailingClicked()
{
    const QString text = m_input->toPlainText();
    // Tests the same condition as refreshTrailing(), so the action matches the icon. With media
    // alone the signal can carry empty or blank text.
    if (!text.trimmed().isEmpty() || m_hasPendingMedia) {
        Q_EMIT sendRequested(text);
    } else {
        Q_EMIT voiceRequested();
    }
}

void ChatInputBar::fitHeight()
{
    // The plain-text layout measures the document in lines.
    const int lines =
        std::clamp(int(m_input->document()->documentLayout()->documentSize().height()), 1, kMaxLines);
    // Vertical space that is not text: the document's own margin and the field padding, each
    // counted above and below. A document margin of 4 gives 8 + 12 = 20 px.
    const int margins = 2 * int(m_input->document()->documentMargin()) + 2 * kChatInputBarFieldPadding;
    // Three lines with a spacing of 20 px and 20 px of margins make a field of 80 px.
    const int field = lines * m_input->fontMetrics().lineSpacing() + margins;
    // The 2 px are the row layout's 1 px margins above and below, so the field still fits in a bar
    // at its maximum height.
    m_input->setFixedHeight(std::min(field, kMaxHeight - 2));
    // Uses the line count before clamping, since the clamped one can never exceed kMaxLines. Up to
    // that count the field grows and needs no scroll bar.
    m_input->setVerticalScrollBarPolicy(int(m_input->document()->documentLayout()->documentSize().height()) >
                                                kMaxLines
                                            ? Qt::ScrollBarAsNeeded
                                            : Qt::ScrollBarAlwaysOff);
    // A short field does not shrink the bar below its buttons: 46 + 2 = 48 px, before the minimum
    // and maximum apply.
    setFixedHeight(std::clamp(std::max(field, kChatInputBarButtonHeight) + 2, kMinHeight, kMaxHeight));
}

void ChatInputBar::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    const QColor icon = theme.secondaryText;
    m_attach->setColor(icon);
    m_emoji->setColor(icon);
    m_trailing->setColor(icon);
    // The bar draws the field's box; the application's input style (fill, padding) stays off it.
    m_input->setStyleSheet(u"QPlainTextEdit { background: transparent; border: none; padding: 0px;"
                           u" color: %1; font-size: %2px; }"_s.arg(theme.textColor.name())
                               .arg(kTextPx));
    // The placeholder has its own palette role, as the style sheet's colour is meant for typed
    // text. Starting from the field's current palette keeps the other roles.
    QPalette pal = m_input->palette();
    pal.setColor(QPalette::PlaceholderText, theme.secondaryText);
    m_input->setPalette(pal);
    // The style sheet sets the font size and with it the line spacing, so the height has to be
    // measured again.
    fitHeight();
    m_input->setPlaceholderText(nimbrel::tr(u"cd_input_message_hint"_s));
    update();
}

void ChatInputBar::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.divider, 1));
    p.setBrush(theme.inputFill);
    // Inset by half the pen's width, so the 1 px border lies wholly inside the widget and is not
    // cut off at its edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

} // namespace nimbrel
