#pragma once

// A dialog: the content centred in the theme's dialog box over a dimmed window; it fades in, and a
// click on the dimmed part closes it (unless it is not dismissible).
//
//   const QVariant answer = co_await showDialog(this, new ConfirmBody(...));

#include "core/widgets/modal_route.h"

namespace nimbrel {

// The dialog's box around the content: background and rounded corners.
class DialogFrame : public QWidget {
    Q_OBJECT
public:
    explicit DialogFrame(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
};

enum class DialogDismiss { ByBarrier, OnlyByContent };

ModalRoute *pushDialog(QWidget *context, QWidget *content, DialogDismiss dismiss = DialogDismiss::ByBarrier);
QCoro::Task<QVariant> showDialog(QWidget *context, QWidget *content,
                                 DialogDismiss dismiss = DialogDismiss::ByBarrier);

} // namespace nimbrel
