/*
 * Feeds camera frames through a sink to onFrame(), which hands them to read() one at a time. The
 * pool thread converts and decodes the frame; the watcher's handler then emits the results on the
 * scanner's own thread and starts on the frame kept in m_waiting. The worker's lambda holds just
 * its frame, so m_reading and m_waiting are not touched from the pool and need no lock.
 */
#include "linux_barcode_scanner.h"

#include <core/utils/log.h>

#include <QCamera>
#include <QCameraDevice>
#include <QFutureWatcher>
#include <QMediaDevices>
#include <QThreadPool>
#include <QVideoSink>
#include <QtConcurrent>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

using namespace Qt::StringLiterals;

namespace nimbrel::host {
namespace {

constexpr auto kLinuxBarcodeScannerArea = u"Scanner";
constexpr int kReaders = 1;

// Picture and codes travel together, so frameReady and detected speak of the same frame.
struct ReadFrame {
    QImage picture;
    QStringList codes;
};

} // namespace

LinuxBarcodeScanner::LinuxBarcodeScanner(QObject *parent)
    : BarcodeScanner(parent)
    , m_sink(new QVideoSink(this))
    , m_pool(new QThreadPool(this))
{
    m_pool->setMaxThreadCount(kReaders);
    m_session.setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &LinuxBarcodeScanner::onFrame);
}

LinuxBarcodeScanner::~LinuxBarcodeScanner()
{
    if (m_camera) {
        m_camera->stop();
    }
    // With the camera stopped, reads still queued are dropped and a running one is waited for
    // before the members go.
    m_pool->clear();
    m_pool->waitForDone();
}

QCoro::Task<> LinuxBarcodeScanner::start()
{
    if (m_camera && m_camera->isActive()) {
        co_return;
    }
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        log(kLinuxBarcodeScannerArea, u"no camera"_s);
        Q_EMIT failed(BarcodeScannerError::Unsupported, QString());
        co_return;
    }
    // The camera is made on the first start and kept across stop(), so the session and the error
    // handler are connected once.
    if (!m_camera) {
        m_camera = new QCamera(device, this);
        connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
            if (error != QCamera::NoError) {
                log(kLinuxBarcodeScannerArea, u"the camera failed: "_s + text);
                Q_EMIT failed(BarcodeScannerError::GenericError, text);
            }
        });
        m_session.setCamera(m_camera);
    }
    m_camera->start();
    co_return;
}

QCoro::Task<> LinuxBarcodeScanner::stop()
{
    if (m_camera) {
        m_camera->stop();
    }
    m_waiting.reset();
    co_return;
}

bool LinuxBarcodeScanner::isRunning() const
{
    return m_camera && m_camera->isActive();
}

bool LinuxBarcodeScanner::hasTorch() const
{
    return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn);
}

QCoro::Task<> LinuxBarcodeScanner::toggleTorch()
{
    // True only when m_camera exists, so the pointer needs no check of its own; before the first
    // start this call does nothing.
    if (hasTorch()) {
        m_camera->setTorchMode(m_camera->torchMode() == QCamera::TorchOn ? QCamera::TorchOff
                                                                         : QCamera::TorchOn);
    }
    co_return;
}

void LinuxBarcodeScanner::onFrame(const QVideoFrame &frame)
{
    if (!frame.isValid() || !isRunning()) {
        return;
    }
    if (m_reading) {
        // A later frame overwrites the waiting one: if frames 2, 3 and 4 arrive while 1 is being
        // read, 4 is read next.
        m_waiting = frame;
        return;
    }
    read(frame);
}

void LinuxBarcodeScanner::read(QVideoFrame frame)
{
    m_reading = true;
    QFuture<ReadFrame> work = QtConcurrent::run(m_pool, [frame]() mutable {
        ReadFrame out;
        out.picture = frame.toImage();
        out.codes = decodeNow(out.picture);
        return out;
    });
    auto *watcher = new QFutureWatcher<ReadFrame>(this);
    connect(watcher, &QFutureWatcher<ReadFrame>::finished, this, [this, watcher] {
        const ReadFrame out = watcher->result();
        watcher->deleteLater();
        m_reading = false;
        // The scanner may have been stopped while the worker was busy; the result is then dropped.
        if (!isRunning()) {
            return;
        }
        if (!out.picture.isNull()) {
            Q_EMIT frameReady(out.picture);
        }
        if (!out.codes.isEmpty()) {
            Q_EMIT detected(out.codes);
        }
        // Asked again because a slot of the signals above may have called stop().
        if (m_waiting && isRunning()) {
            QVideoFrame next = *m_waiting;
            m_waiting.reset();
            read(std::move(next));
        }
    });
    // Set after the connection, so that the finish of even a very quick read is not missed.
    watcher->setFuture(work);
}

QStringList LinuxBarcodeScanner::decodeNow(const QImage &picture)
{
    QStringList codes;
    if (picture.isNull()) {
        return codes;
    }
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels, so grey must live until the decoding is over. The row length is
    // passed because QImage pads rows to 4 bytes: a grey picture 641 pixels wide takes 644 bytes a
    // row.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid()) {
            const QString text = QString::fromStdString(result.text());
            // Codes without text are left out; two codes with the same text are not merged here.
            if (!text.isEmpty()) {
                codes.append(text);
            }
        }
    }
    return codes;
}

} // namespace nimbrel::host
