#pragma once

// What the message area shows while it has no message: the loading skeleton until the first load
// of the conversation has finished, then the empty-conversation view.

#include "core/models/chat_type.h"

#include <QWidget>

class QLabel;
class QMovie;

namespace nimbrel {

class AnimationController;

// Eight placeholder bars rising from the bottom, left and right as messages would sit, with a
// shimmer sweeping over them (1400 ms a sweep). Not scrollable.
class MessageListSkeleton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 36;     // px
    static constexpr int kBarRadius = 16;     // px
    static constexpr int kBarSpacing = 6;     // px
    static constexpr int kSideInset = 12;     // px
    static constexpr int kVerticalInset = 16; // px
    static constexpr auto kShimmerPeriod = std::chrono::milliseconds{1400};

    explicit MessageListSkeleton(QWidget *parent = nullptr);

    // The bars' rectangles, the lowest first.
    QList<QRect> barRects() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    AnimationController *m_shimmer;
};

// The animated wink, "no messages" and a hint that suits the kind of conversation.
class EmptyChatView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPictureSize = 110; // px

    explicit EmptyChatView(QWidget *parent = nullptr);

    void setChatType(ChatType type);
    QString title() const;
    QString hint() const;
    QMovie *movie() const { return m_movie; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void retranslate();

    ChatType m_type = ChatType::Private;
    QMovie *m_movie;
    QLabel *m_picture;
    QLabel *m_title;
    QLabel *m_hint;
};

} // namespace nimbrel
