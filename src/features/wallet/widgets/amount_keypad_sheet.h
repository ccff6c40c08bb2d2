#pragma once

// The sheet on which the red-packet and transfer pages take their amount: the pending text starts
// as a copy of the confirmed one; cancel drops it, confirm hands it back.
//
//   const std::optional<QString> typed = co_await showAmountSheet(this, tr(u"wa_transfer_amount"_s),
//   m_amount, accent); if (typed) { m_amount = *typed; }

#include <QColor>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;

namespace nimbrel {

class AmountKeypadSheet : public QWidget {
    Q_OBJECT
public:
    AmountKeypadSheet(QString title, QString confirmed, QColor accent, QWidget *parent = nullptr);

    const QString &pending() const { return m_pending; }
    // "0".."9", ".", "delete"; each gives one light haptic.
    void pressKey(const QString &key);
    // Confirm: a light haptic and the pending text as the result.
    void confirm();
    void cancel();

    std::function<void(std::optional<QString>)> onDone;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QString m_pending;
    QColor m_accent;
    QLabel *m_amount;
};

QCoro::Task<std::optional<QString>> showAmountSheet(QWidget *context, QString title, QString confirmed,
                                                    QColor accent);

} // namespace nimbrel
