#pragma once

// The signed-in side of a QR sign-in: after the scanner has reported the scan, this page asks the
// user to confirm the sign-in of the other device, or to cancel it. Its result tells the scanner
// whether the sign-in was confirmed:
//
//   const bool confirmed = co_await QrLoginConfirmPage::open(this, {.sessionId = sid,
//                                                                   .deviceType = u"linux"_s});
//
// While a confirmation runs, confirm, cancel and close ignore presses. Cancelling (the button or the
// close button) tells the server and closes with false whatever it answers.

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;

namespace nimbrel {

class AuthGlyphView;
class AuthPrimaryButton;

class QrLoginConfirmPage : public QWidget {
    Q_OBJECT
public:
    struct Args {
        QString sessionId;
        std::optional<QString> deviceType = std::nullopt;
        std::optional<QString> deviceName = std::nullopt;
    };

    // Shows the page over the window of `context` and waits for its result.
    static QCoro::Task<bool> open(QWidget *context, Args args);

    explicit QrLoginConfirmPage(Args args, QWidget *parent = nullptr);
    ~QrLoginConfirmPage() override;

    // The name shown for the device: its own name, else one by its type.
    static QString deviceLabel(const std::optional<QString> &type, const std::optional<QString> &name);

    bool isBusy() const { return m_busy; }
    // The result, once the page has finished.
    const std::optional<bool> &result() const { return m_result; }
    AuthGlyphView *deviceIcon() const { return m_icon; }
    QLabel *aboutLabel() const { return m_about; }
    AuthPrimaryButton *confirmButton() const { return m_confirm; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QAbstractButton *closeButton() const { return m_close; }

Q_SIGNALS:
    // The page is done: confirmed or not. When shown by open() it also closes its route.
    void finished(bool confirmed);

private:
    QCoro::Task<> confirm();
    QCoro::Task<> cancel();
    void finish(bool confirmed);
    void setBusy(bool busy);
    void retranslate();

    Args m_args;
    bool m_busy = false;
    bool m_cancelling = false;
    std::optional<bool> m_result;
    AuthGlyphView *m_icon;
    QLabel *m_title;
    QLabel *m_about;
    QLabel *m_note;
    AuthPrimaryButton *m_confirm;
    QAbstractButton *m_cancel;
    QAbstractButton *m_close;
};

} // namespace nimbrel
