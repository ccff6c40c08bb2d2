#pragma once

// The question before signing out of this device: a translucent card at 78 % of the window's width
// over a dark barrier (a click beside it closes it), with the winking picture, "confirm_logout", the
// hint and the buttons "cancel" and "logout". True when "logout" was chosen:
//
//   if (co_await askToLogOut(this)) { ... }

#include <QCoroTask>

#include <QWidget>

class QLabel;
class QMovie;
class QPushButton;

namespace nimbrel {

class LogoutConfirmCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidthShare = 0.78;
    static constexpr int kPicture = 90;

    explicit LogoutConfirmCard(int windowWidth, QWidget *parent = nullptr);

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *logoutButton() const { return m_logout; }
    QMovie *movie() const { return m_movie; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_width;
    QMovie *m_movie;
    QPushButton *m_cancel;
    QPushButton *m_logout;
};

QCoro::Task<bool> askToLogOut(QWidget *context);

} // namespace nimbrel
