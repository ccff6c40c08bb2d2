#pragma once

#include <core/platform/barcode_scanner.h>

#include <QImage>
#include <QMediaCaptureSession>
#include <QPointer>
#include <QVideoFrame>

#include <optional>

class QCamera;
class QThreadPool;
class QVideoSink;

namespace nimbrel::host {

// The default camera through Qt Multimedia; each frame is turned into a picture and searched for
// QR codes with ZXing on a worker. Frames that arrive while one is being read are skipped but for
// the newest, so the reader never falls behind the camera.
class LinuxBarcodeScanner final : public BarcodeScanner {
    Q_OBJECT
public:
    explicit LinuxBarcodeScanner(QObject *parent = nullptr);
    ~LinuxBarcodeScanner() override;

    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;
    bool isRunning() const override;
    bool hasTorch() const override;
    QCoro::Task<> toggleTorch() override;

    // The texts of the QR codes in a picture (read on the caller's thread).
    static QStringList decodeNow(const QImage &picture);

private:
    void onFrame(const QVideoFrame &frame);
    void read(QVideoFrame frame);

    QMediaCaptureSession m_session;
    QCamera *m_camera = nullptr;
    QVideoSink *m_sink;
    QThreadPool *m_pool;
    bool m_reading = false;
    std::optional<QVideoFrame> m_waiting;
};

class LinuxBarcodeScannerService final : public BarcodeScannerService {
    Q_OBJECT
public:
    LinuxBarcodeScannerService()
        : BarcodeScannerService(Component::BarcodeScanner)
    {
    }

    BarcodeScanner *createScanner(QObject *parent) override { return new LinuxBarcodeScanner(parent); }
};

} // namespace nimbrel::host
