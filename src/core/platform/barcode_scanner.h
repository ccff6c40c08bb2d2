#pragma once

// The camera's code reader. A page asks the service for a scanner, shows its frames and listens for
// codes; the camera runs from start() to stop() (or until the scanner is destroyed):
//
//   auto *service = platform().find<BarcodeScannerService>();
//   m_scanner = service ? service->createScanner(this) : nullptr;
//   connect(m_scanner, &BarcodeScanner::detected, this, &ScanPage::onCodes);
//   connect(m_scanner, &BarcodeScanner::frameReady, m_preview, &Preview::setFrame);
//   co_await m_scanner->start();        // failed() tells why it could not
//
// Codes are read off the GUI thread; signals arrive on it.

#include "core/platform/native_service.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace nimbrel {

// Why the camera cannot scan.
enum class BarcodeScannerError {
    PermissionDenied, // the system refused the camera
    Unsupported,      // no camera
    GenericError,     // the camera failed to start or stopped working
};

// The error's name as shown to the user in the error code line.
QString barcodeScannerErrorName(BarcodeScannerError error);

class BarcodeScanner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts the camera; completes once it runs or has failed (failed() was emitted then).
    virtual QCoro::Task<> start() = 0;
    // Stops the camera; completes once it has stopped.
    virtual QCoro::Task<> stop() = 0;
    virtual bool isRunning() const = 0;
    // Whether the camera has a torch that can be switched.
    virtual bool hasTorch() const = 0;
    virtual QCoro::Task<> toggleTorch() = 0;

Q_SIGNALS:
    // The texts of the codes found in one frame (never empty).
    void detected(const QStringList &codes);
    // The newest camera picture, upright, for the preview.
    void frameReady(const QImage &frame);
    void failed(nimbrel::BarcodeScannerError error, const QString &details);
};

class BarcodeScannerService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::BarcodeScanner;
    using NativeService::NativeService;

    // A new scanner on the default camera, owned by `parent`; its camera is off until start().
    virtual BarcodeScanner *createScanner(QObject *parent) = 0;
};

} // namespace nimbrel
