#pragma once

// The camera scanner at "/scan": it reads the application's own codes. A desktop sign-in code is
// reported to the server and handed to the confirmation page; a user's code opens that user's
// profile in place of the scanner; anything else is refused with a short message, and the scanner
// takes a new code 800 ms later. One code is handled at a time.
//
//   router.push(u"/scan"_s);
//
// The camera is reached through the BarcodeScanner platform component; without a camera the page
// shows the error view ("scanning is not supported") with a retry button. The desktop needs no
// camera permission, so there is no permission step.

#include "core/platform/barcode_scanner.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QAbstractButton;
class QLabel;

namespace nimbrel {

class ProgressSpinner;
class ScannerPreview;

class QRScannerPage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRearmDelay{800};

    enum class View { Starting, Preview, Error };
    Q_ENUM(View)

    explicit QRScannerPage(QWidget *parent = nullptr);
    ~QRScannerPage() override;

    View view() const { return m_view; }
    bool isBusy() const { return m_busy; }
    bool isTorchOn() const { return m_torchOn; }
    BarcodeScanner *scanner() const { return m_scanner; }
    QLabel *errorHint() const { return m_errorHint; }
    QLabel *errorCode() const { return m_errorCode; }
    QAbstractButton *torchButton() const { return m_torch; }

    // Where a scanned user code leads: "/user/" and the id as one encoded segment; empty when the
    // code names no usable id.
    static QString userLocationOf(const QString &text);

Q_SIGNALS:
    // The page asked to be closed (a confirmed sign-in or the back button); it also pops its route.
    void closeRequested();
    // A user code replaced the page by this location (the route is replaced too, when there is one).
    void replacedBy(const QString &location);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onDetected(const QStringList &codes);
    void onFailed(BarcodeScannerError error, const QString &details);
    QCoro::Task<> handleCode(QString text);
    QCoro::Task<> handleLoginCode(QString text);
    void handleUserCode(const QString &text);
    QCoro::Task<> startCamera();
    QCoro::Task<> restartCamera();
    QCoro::Task<> toggleTorch();
    void createScanner();
    void rearm();
    void showMessage(const QString &text);
    void setView(View view);
    void closePage();
    void retranslate();
    void layoutChildren();

    View m_view = View::Starting;
    bool m_busy = false;
    bool m_torchOn = false;
    QPointer<BarcodeScanner> m_scanner;
    quint64 m_rearmGeneration = 0;
    std::optional<BarcodeScannerError> m_error;
    QString m_errorDetails;

    ProgressSpinner *m_spinner;
    ScannerPreview *m_preview;
    QWidget *m_errorView;
    QLabel *m_title;
    QLabel *m_hint;
    QLabel *m_errorTitle;
    QLabel *m_errorHint;
    QLabel *m_errorCode;
    QAbstractButton *m_back;
    QAbstractButton *m_torch;
    QAbstractButton *m_retry;
};

} // namespace nimbrel
