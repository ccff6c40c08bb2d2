#pragma once

// The head of the settings column: the signed-in user's avatar, name in the nickname colour, emoji
// status, masked phone number and handle, with a QR button and an "edit" pill over a frosted fill.
//
//   auto *card = new SettingsProfileCard(Presentation::Embedded, this);   // buttons set the panel
//
// A click on the card or "edit" opens the profile editor, the QR button the user's QR card: in the
// desktop home's panel when embedded, else on the root navigator (the QR card over the window). The
// buttons' own clicks win over the card's. The card follows the sign-in state.

#include "core/state/watch.h"
#include "core/widgets/presentation.h"

#include <QColor>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace nimbrel {

class AuthService;
class AvatarWidget;

class SettingsProfileCard : public QWidget {
    Q_OBJECT
public:
    explicit SettingsProfileCard(Presentation presentation, QWidget *parent = nullptr);
    ~SettingsProfileCard() override;

    QString displayName() const;
    QString phoneLine() const;
    QString handle() const { return m_handle; }
    QColor nameColor() const { return m_nameColor; }
    // Whether the user's emoji status shows (else the add-reaction placeholder).
    bool showsEmojiStatus() const { return m_showsStatus; }

    QAbstractButton *qrButton() const { return m_qr; }
    QAbstractButton *editButton() const { return m_edit; }
    QAbstractButton *statusButton() const { return m_status; }

    void openProfile();
    void openQrCode();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    Presentation m_presentation;
    Watch<AuthService> m_auth;
    QAbstractButton *m_qr;
    QAbstractButton *m_edit;
    QWidget *m_avatarSlot;
    AvatarWidget *m_avatar = nullptr;
    QLabel *m_name;
    QAbstractButton *m_status;
    QWidget *m_statusView = nullptr;
    QLabel *m_phone;
    QString m_handle;
    QColor m_nameColor;
    bool m_showsStatus = false;
};

} // namespace nimbrel
