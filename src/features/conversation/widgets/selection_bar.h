#pragma once

// What the conversation screen shows while several messages are being selected: the bar that takes
// the input area's place (cancel, the count, forward, delete) and the question asked before the
// selected messages are deleted.
//
//   auto *bar = new SelectionBar(bottomArea);
//   bar->setCount(3);
//   connect(bar, &SelectionBar::forwardRequested, ...);
//   const bool confirmed = co_await askToDeleteMessages(this, 3);   // false when dismissed

#include <QCoroTask>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <chrono>

class QAbstractButton;
class QLabel;

namespace nimbrel {

class AnimationController;

class SelectionBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56; // px
    static constexpr double kOpacity = 0.85;

    explicit SelectionBar(QWidget *parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QAbstractButton *forwardButton() const { return m_forward; }
    QAbstractButton *deleteButton() const { return m_delete; }
    QLabel *countLabel() const { return m_label; }
    void applyTheme();

    QSize sizeHint() const override;

Q_SIGNALS:
    void cancelRequested();
    void forwardRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QAbstractButton *m_cancel;
    QLabel *m_label;
    QAbstractButton *m_forward;
    QAbstractButton *m_delete;
    int m_count = 0;
};

// The full-window question before deleting `count` messages: the window behind blurs and dims while
// a frosted card grows in; "delete" answers true, "cancel" false, a click outside the card nothing.
class DeleteMessagesDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kTransition = std::chrono::milliseconds{250};
    static constexpr double kMaxBlur = 8;
    static constexpr double kCardBlur = 30;
    static constexpr double kMaxDim = 0.3;
    static constexpr int kMargin = 40; // px on each side of the card
    static constexpr int kRadius = 20;
    static constexpr int kCardMaxWidth = 340;

    DeleteMessagesDialog(int count, QPixmap snapshot, QWidget *parent = nullptr);

    QWidget *card() const { return m_card; }
    QAbstractButton *cancelButton() const { return m_cancelButton; }
    QAbstractButton *deleteButton() const { return m_deleteButton; }
    AnimationController *animation() const { return m_anim; }
    QRect cardRect() const;
    // Plays the transition back, then closes the route with the answer (none: dismissed).
    void finish(const QVariant &answer);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onProgress();

    QPixmap m_snapshot;
    QImage m_blurred;
    QImage m_frosted; // behind the card
    QWidget *m_card;
    QPixmap m_cardPicture;
    QAbstractButton *m_cancelButton;
    QAbstractButton *m_deleteButton;
    AnimationController *m_anim;
    bool m_finishing = false;
};

QCoro::Task<bool> askToDeleteMessages(QWidget *context, int count);

} // namespace nimbrel
