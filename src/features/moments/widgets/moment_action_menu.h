#pragma once

// The glass action menu of one moment and the report reason row. The menu only lists the actions
// and hands back the chosen id; the screen places it, closes it and runs the action:
//
//   const QString action = co_await showMomentActionMenu(this, pressInWindow, own);
//   if (action == moment_action::kDelete) { ... }
//
//   auto *reason = new MomentReportOption(tr(u"mo_report_fraud"_s), dark);
//   connect(reason, &QAbstractButton::clicked, this, [this] { submitReport(); });

#include <QCoroTask>

#include <QAbstractButton>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace nimbrel {

class MomentActionMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 180;

    MomentActionMenu(bool own, bool dark, QWidget *parent = nullptr);

    // What lies behind the menu, already blurred, and where the menu sits on it.
    void setBackdrop(QImage blurred, QPoint offset);
    QSize sizeHint() const override;
    // The action ids in the order shown.
    QStringList actionIds() const;

Q_SIGNALS:
    void chosen(const QString &actionId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int itemAt(QPoint pos) const;

    bool m_own;
    bool m_dark;
    QImage m_backdrop;
    QPoint m_offset;
    int m_hovered = -1;
};

// A reason row of the report dialog: the label over a hairline; a click runs the dialog's action.
class MomentReportOption : public QAbstractButton {
    Q_OBJECT
public:
    MomentReportOption(const QString &label, bool dark, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_dark;
};

// Opens the menu over `context`'s window for a press at `pressInWindow` (window coordinates); the
// chosen action id, or empty when dismissed.
QCoro::Task<QString> showMomentActionMenu(QWidget *context, QPoint pressInWindow, bool own);

} // namespace nimbrel
