#pragma once

// The strip above the composer's input that says what the next send does to an existing message:
// a quote of the message being answered, or a pencil, "Edit message" and the text being edited.
// Its close button leaves the mode:
//
//   auto *strip = new ReplyEditStrip(ReplyEditStrip::Mode::Reply, message, isDark);
//   connect(strip, &ReplyEditStrip::closeRequested, this, [this] { cancelReply(); });

#include "core/theme/app_theme.h"
#include "features/chat/providers/message_item.h"
#include "features/messages/widgets/message_colors.h"

#include <QWidget>

class QAbstractButton;

namespace nimbrel {

class ReplyPreview;

class ReplyEditStrip : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Reply, Edit };

    static constexpr QRgb kReplyAccent = kBrandColor;
    static constexpr QRgb kEditAccent = message_colors::kEditAccent;

    ReplyEditStrip(Mode mode, const MessageItem &message, bool isDark, QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    const MessageItem &message() const { return m_message; }
    QAbstractButton *closeButton() const { return m_close; }
    // The reply's quote; nullptr while editing.
    ReplyPreview *quote() const { return m_quote; }
    // The line under the edit heading: the edited message's text as it is.
    static QString editPreviewText(const MessageItem &message);

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Mode m_mode;
    MessageItem m_message;
    QAbstractButton *m_close;
    ReplyPreview *m_quote = nullptr;
};

} // namespace nimbrel
