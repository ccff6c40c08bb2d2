#pragma once

// The six-digit pay password, typed on the sheet's own keypad before money leaves the wallet:
//
//   const std::optional<QString> pin = co_await showPayPasswordDialog(
//       this, tr(u"wa_confirm_transfer"_s), tr(u"wa_transfer_to"_s, {{u"name"_s, name}}), u"¥20.00"_s);
//   if (!pin) co_return;   // closed by the cross, the dimmed window or a drag down
//
// The sheet closes at the sixth digit and hands the digits to the caller; nothing draws, keeps or
// logs them (the cells show only how many were typed). It takes no input from the keyboard.

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;

namespace nimbrel {

class AnimationController;

class PayPasswordInput : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDigits = 6;

    PayPasswordInput(QString title, QString subtitle, QString amount,
                     std::function<void(const QString &)> onCompleted, std::function<void()> onCancel,
                     QWidget *parent = nullptr);
    ~PayPasswordInput() override;

    // How many digits have been typed.
    int typedCount() const { return int(m_password.size()); }
    // A key of the keypad: "0".."9" or "delete". Each gives one light haptic.
    void pressKey(const QString &label);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class Cells;

    QString m_password;
    std::function<void(const QString &)> m_onCompleted;
    std::function<void()> m_onCancel;
    Cells *m_cells;
    AnimationController *m_fill;
    double m_dragStart = -1;
};

QCoro::Task<std::optional<QString>> showPayPasswordDialog(QWidget *context, QString title, QString subtitle,
                                                          QString amount);

} // namespace nimbrel
