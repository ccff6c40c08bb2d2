#pragma once

// The question the settings pages ask before they end a session or undo a block: a title, a
// message and two buttons, "cancel" and the action in its own colour. True only when the action
// was chosen; cancel, a click beside the dialog and Escape all answer false:
//
//   const bool yes = co_await askToConfirm(this, {.name = u"terminateDevice"_s,
//                                                .title = tr(u"terminate_device_session"_s),
//                                                .message = ..., .action = tr(u"terminate"_s),
//                                                .actionColor = QColor(Qt::red)});
//
// The buttons are "<name>Cancel" and "<name>Confirm"; the dialog itself is "<name>Dialog".

#include <QCoroTask>

#include <QColor>
#include <QString>
#include <QWidget>

class QPushButton;

namespace nimbrel {

struct ConfirmSetup {
    QString name;
    QString title;
    QString message;
    QString action;
    QColor actionColor;
};

class SettingsConfirmDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;

    explicit SettingsConfirmDialog(const ConfirmSetup &setup, QWidget *parent = nullptr);

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};

QCoro::Task<bool> askToConfirm(QWidget *context, ConfirmSetup setup);

} // namespace nimbrel
