#pragma once

#include <QDialog>
#include <QImage>

class QCamera;
class QImageCapture;
class QLabel;
class QMediaCaptureSession;
class QPushButton;
class QVideoSink;

namespace nimbrel::host {

// A small window showing the default camera's picture with "take" and "cancel": accepted once one
// frame was captured (the frame in capturedImage()), rejected on cancel or when the camera fails.
class LinuxCameraDialog final : public QDialog {
    Q_OBJECT
public:
    explicit LinuxCameraDialog(QWidget *parent = nullptr);
    ~LinuxCameraDialog() override;

    const QImage &capturedImage() const { return m_captured; }

private:
    QMediaCaptureSession *m_session;
    QCamera *m_camera;
    QImageCapture *m_capture;
    QVideoSink *m_sink;
    QLabel *m_preview;
    QPushButton *m_take;
    QImage m_captured;
};

} // namespace nimbrel::host
