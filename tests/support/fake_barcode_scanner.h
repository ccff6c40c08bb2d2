#pragma once

#include <core/platform/barcode_scanner.h>

#include <QImage>
#include <QPointer>

#include <optional>

namespace nimbrel::test {

// A camera without a camera: the test shows codes (see()), frames (showFrame()) and errors; it
// counts starts and stops and may refuse to start.
class FakeBarcodeScanner final : public BarcodeScanner {
    Q_OBJECT
public:
    using BarcodeScanner::BarcodeScanner;

    QCoro::Task<> start() override
    {
        ++starts;
        if (startError) {
            m_running = false;
            Q_EMIT failed(*startError, startDetails);
            co_return;
        }
        m_running = true;
        co_return;
    }
    QCoro::Task<> stop() override
    {
        ++stops;
        m_running = false;
        co_return;
    }
    bool isRunning() const override { return m_running; }
    bool hasTorch() const override { return torch; }
    QCoro::Task<> toggleTorch() override
    {
        ++torchToggles;
        co_return;
    }

    // A frame in which the camera found these codes (also while stopped, as a late frame would).
    void see(const QStringList &codes) { Q_EMIT detected(codes); }
    void showFrame(const QImage &frame) { Q_EMIT frameReady(frame); }

    std::optional<BarcodeScannerError> startError;
    QString startDetails;
    bool torch = false;
    int starts = 0;
    int stops = 0;
    int torchToggles = 0;

private:
    bool m_running = false;
};

class FakeBarcodeScannerService final : public BarcodeScannerService {
    Q_OBJECT
public:
    FakeBarcodeScannerService()
        : BarcodeScannerService(Component::BarcodeScanner)
    {
    }

    BarcodeScanner *createScanner(QObject *parent) override
    {
        auto *scanner = new FakeBarcodeScanner(parent);
        scanner->startError = startError;
        scanner->torch = torch;
        last = scanner;
        ++created;
        return scanner;
    }

    // Given to every scanner made from now on.
    std::optional<BarcodeScannerError> startError;
    bool torch = false;
    QPointer<FakeBarcodeScanner> last;
    int created = 0;
};

} // namespace nimbrel::test
