#pragma once

// The sheet that shares a user as a contact: a card with a preview of the user, "copy contact info"
// and "send card to friend", and a cancel button apart from it. Each button closes the sheet first,
// then hands over to the caller:
//
//   showShareContactSheet(this, {.name = name, .username = handle, .avatar = url, .userId = id},
//                         {.copy = [=] { ... }, .send = [=] { ... }});

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;

namespace nimbrel {

struct ShareContactInfo {
    QString name;
    QString username; // without "@"; empty when the user has none
    QString avatar;
    QString userId;
};

struct ShareContactActions {
    std::function<void()> copy;
    std::function<void()> send;
};

class ShareContactSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 8;      // px around the sheet, and above the window's bottom edge
    static constexpr int kCardRadius = 14; // px

    ShareContactSheet(const ShareContactInfo &info, ShareContactActions actions, QWidget *parent = nullptr);

    QPushButton *copyButton() const { return m_copy; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void closeThen(const std::function<void()> &action);
    void applyTheme();

    ShareContactActions m_actions;
    QWidget *m_card = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_cancel = nullptr;
    QList<QWidget *> m_themed;
};

ShareContactSheet *showShareContactSheet(QWidget *context, const ShareContactInfo &info,
                                         ShareContactActions actions);

} // namespace nimbrel
