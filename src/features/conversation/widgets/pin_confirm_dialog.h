#pragma once

// The question asked before a message is pinned: the message, a row with a checkbox ("pin for both"
// in a one-to-one conversation, ticked at first; "notify all members" elsewhere, unticked), and the
// buttons "cancel" and "pin". Completes with true on "pin", false on "cancel", none when dismissed:
//
//   const std::optional<bool> answer = co_await askToPin(this, {.isPrivate = true, .peerName = name});
//
// The pin is always for the whole conversation (the server keeps one pinned list per conversation
// and takes no options), so the checkbox informs rather than decides; the box's last state is kept
// in checked() for the caller.

#include <QCoroTask>

#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QPushButton;

namespace nimbrel {

struct PinDialogSetup {
    bool isPrivate = false;
    QString peerName; // the name in "pin for both"
};

class PinConfirmDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 14;
    static constexpr int kHorizontalInset = 40; // px from the window's edges
    static constexpr int kVerticalInset = 24;
    static constexpr int kCheckPx = 22;
    static constexpr int kMaxWidth = 400;

    explicit PinConfirmDialog(PinDialogSetup setup, QWidget *parent = nullptr);

    QCheckBox *checkBox() const { return m_check; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *pinButton() const { return m_pin; }
    bool checked() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCheckBox *m_check;
    QWidget *m_checkRow;
    QPushButton *m_cancel;
    QPushButton *m_pin;
};

QCoro::Task<std::optional<bool>> askToPin(QWidget *context, PinDialogSetup setup);

} // namespace nimbrel
