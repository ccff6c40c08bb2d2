#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace nimbrel {

class RealNameBadge;

// The gate's dialog: why a send was stopped, with a button to the verification screen. The
// variant is fixed when it opens: `pending` (a review is under way) or "required". Closes its route
// with true (main button) or false (cancel); the barrier closes it without a value.
class RealNameRequiredDialog : public QWidget {
    Q_OBJECT
public:
    explicit RealNameRequiredDialog(bool pending, QWidget *parent = nullptr);

    bool isPending() const { return m_pending; }

private:
    void retranslateAndRestyle();
    void finish(bool confirmed);

    bool m_pending;
    RealNameBadge *m_badge;
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
};

} // namespace nimbrel
