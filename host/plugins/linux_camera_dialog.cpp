/*
 * Shows the camera's live picture in a modal dialog and takes one photo. A single capture session
 * feeds both the sink, whose frames are scaled into the preview label, and the image capture
 * behind the button. A captured image is stored and accepts the dialog; cancelling or an error
 * rejects it.
 */
#include "linux_camera_dialog.h"

#include <core/utils/log.h>

#include <QCamera>
#include <QCameraDevice>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace nimbrel::host {

namespace {
constexpr auto kLinuxCameraDialogArea = u"Platform";
constexpr int kPreviewWidth = 480;
constexpr int kPreviewHeight = 360;
} // namespace

LinuxCameraDialog::LinuxCameraDialog(QWidget *parent)
    : QDialog(parent)
    , m_session(new QMediaCaptureSession(this))
    , m_camera(new QCamera(QMediaDevices::defaultVideoInput(), this))
    , m_capture(new QImageCapture(this))
    , m_sink(new QVideoSink(this))
    , m_preview(new QLabel(this))
    , m_take(new QPushButton(tr("Take photo"), this))
{
    setObjectName(QStringLiteral("cameraDialog"));
    setWindowTitle(tr("Camera"));
    setModal(true);
    m_preview->setFixedSize(kPreviewWidth, kPreviewHeight);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background: black;"));
    auto *cancel = new QPushButton(tr("Cancel"), this);
    m_take->setObjectName(QStringLiteral("cameraTake"));
    // Stays off until the capture says it is ready, through readyForCaptureChanged below.
    m_take->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_take);
    auto *column = new QVBoxLayout(this);
    column->addWidget(m_preview);
    column->addLayout(buttons);

    m_session->setCamera(m_camera);
    m_session->setImageCapture(m_capture);
    m_session->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        const QImage image = frame.toImage();
        if (!image.isNull()) {
            // The whole frame is fitted without cropping: 1920 x 1080 becomes 480 x 270, centred
            // with 45 black pixels above and below. The photo itself does not pass through this
            // scaling.
            m_preview->setPixmap(QPixmap::fromImage(
                image.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
    });
    connect(m_capture, &QImageCapture::readyForCaptureChanged, m_take, &QPushButton::setEnabled);
    connect(m_take, &QPushButton::clicked, this, [this] {
        // Keeps a second click from asking for another photo while the first is being taken.
        m_take->setEnabled(false);
        m_capture->capture();
    });
    connect(m_capture, &QImageCapture::imageCaptured, this, [this](int, const QImage &image) {
        // Stored before accept(), whose listeners may read capturedImage() at once.
        m_captured = image;
        accept();
    });
    connect(m_capture, &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString &text) {
                log(kLinuxCameraDialogArea, QStringLiteral("the camera could not take a photo: ") + text);
                reject();
            });
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
        if (error != QCamera::NoError) {
            log(kLinuxCameraDialogArea, QStringLiteral("the camera failed: ") + text);
            reject();
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Started last, so the first frames and the ready signal find their handlers connected.
    m_camera->start();
}

LinuxCameraDialog::~LinuxCameraDialog()
{
    // The camera is a child, deleted only in QObject's destructor, after m_captured is gone;
    // stopping it here ends the frames while the dialog is still whole.
    m_camera->stop();
}

} // namespace nimbrel::host
