#pragma once

// The user's own QR code: a card in the user's profile colours with the avatar, the name, the handle
// and the code others scan to find the user. Embedded (the desktop panel) it is the card alone;
// standalone (inside the QR page that showMyQrCode opens) a button under it saves the card to the
// user's Pictures folder:
//
//   showMyQrCode(this);                                          // over the window, fades in
//   panel->setChild(new MyQrCodeBody(Presentation::Embedded));

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/api/auth_service.h"
#include "core/state/watch.h"
#include "core/utils/qr_code.h"
#include "core/widgets/presentation.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;

namespace nimbrel {

class AvatarWidget;
class ModalRoute;
class QrCardView;
class QrCodeView;

class MyQrCodeBody : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSavePixelRatio = 3.0;

    explicit MyQrCodeBody(Presentation presentation, QWidget *parent = nullptr);
    ~MyQrCodeBody() override;

    Presentation presentation() const { return m_presentation; }

    // The text the code holds.
    QString qrText() const;
    QLabel *nameLabel() const { return m_name; }
    QLabel *handleLabel() const { return m_handle; }
    QrCodeView *codeView() const { return m_code; }
    // The part the save renders: the card in its frame (standalone only).
    QWidget *savedRegion() const { return m_region; }
    QAbstractButton *saveButton() const { return m_save; }
    bool isSaving() const { return m_saving; }

    // Renders the saved region to a PNG and hands it to the gallery; a second call while one runs
    // does nothing.
    QCoro::Task<> save();

Q_SIGNALS:
    void saveFinished(bool saved);

private:
    void rebuild();
    void retranslateAndRestyle();
    QCoro::Task<bool> renderAndSave();

    Presentation m_presentation;
    std::optional<Watch<AuthService>> m_auth;
    QrCardView *m_card;
    AvatarWidget *m_avatar;
    QLabel *m_name;
    QLabel *m_handle;
    QrCodeView *m_code;
    QLabel *m_hint;
    QWidget *m_region = nullptr;
    QAbstractButton *m_save = nullptr;
    bool m_saving = false;
};

// The QR page: a title bar with the title and a close button over the standalone body.
class QrCodePage : public QWidget {
    Q_OBJECT
public:
    explicit QrCodePage(QWidget *parent = nullptr);
    MyQrCodeBody *body() const { return m_body; }
    QAbstractButton *closeButton() const { return m_close; }
    QSize sizeHint() const override;

private:
    void retranslateAndRestyle();
    QLabel *m_title;
    QAbstractButton *m_close;
    MyQrCodeBody *m_body;
};

// Shows the QR page over `context`'s window with a fade, over a dark barrier that closes it.
ModalRoute *showMyQrCode(QWidget *context);

// The code of a text drawn on white with a quiet margin.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    explicit QrCodeView(QWidget *parent = nullptr);
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // The drawing at `side` pixels (null when the text cannot be encoded).
    QImage image(int side) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QrCode m_qr;
};

} // namespace nimbrel
