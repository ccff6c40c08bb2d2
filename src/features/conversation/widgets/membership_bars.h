#pragma once

// The strips that depend on the user's relation to the conversation:
//   MembershipBar    at the bottom instead of the composer: muted, dissolved, join button, pending;
//   FriendBanner     under the header of a one-to-one conversation whose peer takes messages from
//                    friends only (cross-fades between its states and animates its height);
//   JoinRequestBar   under the header for admins: the count of waiting join requests.
//
//   bar->setChoice(chooseBottomArea(inputs));           // Composer hides it
//   connect(bar, &MembershipBar::joinRequested, page, [page](bool isChannel) { ... });

#include "core/widgets/paint_cache.h"
#include "features/conversation/widgets/conversation_rules.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace nimbrel {

class MembershipBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPillRadius = 20; // px
    static constexpr int kPillInset = 8;   // px
    static constexpr int kHeight = 56;     // px

    explicit MembershipBar(QWidget *parent = nullptr);

    void setChoice(const BottomChoice &choice);
    const BottomChoice &choice() const { return m_choice; }
    QString text() const { return m_choice.text(); }

    QSize sizeHint() const override;

Q_SIGNALS:
    void joinRequested(bool isChannel);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void paintContent(QPainter &p) const;

    BottomChoice m_choice;
    PaintCache m_paintCache;
};

class FriendBanner : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Hidden, NeedFriend, Pending };
    static constexpr auto kFadeDuration = std::chrono::milliseconds{200};
    static constexpr auto kSizeDuration = std::chrono::milliseconds{260};
    static constexpr int kHeight = 46; // px

    explicit FriendBanner(QWidget *parent = nullptr);

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    QString text() const;
    QPushButton *addButton() const { return m_add; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void addFriendRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyMode();

    Mode m_mode = Mode::Hidden;
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_add = nullptr;
    QVariantAnimation *m_height = nullptr;
    QVariantAnimation *m_fade = nullptr;
    double m_shownHeight = 0;
    double m_opacity = 1;
};

class JoinRequestBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44; // px

    explicit JoinRequestBar(QWidget *parent = nullptr);

    // 0 hides the bar.
    void setCount(qint64 count);
    qint64 count() const { return m_count; }
    QString text() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    qint64 m_count = 0;
};

// The strips' shared look: 94 % opaque surface with a hairline under it.
void paintStripBackground(QPainter &painter, const QRect &rect, bool lineAtTop);

} // namespace nimbrel
