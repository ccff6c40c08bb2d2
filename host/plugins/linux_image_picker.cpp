#include "linux_image_picker.h"

#include "linux_image_compression.h"

#include <core/i18n/app_localizations.h>
#include <core/services/temp_files.h>
#include <core/utils/log.h>

#include <QCamera>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QImageReader>
#include <QImageWriter>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <QtConcurrent>

#include <algorithm>

namespace nimbrel::host {
namespace {

constexpr auto kArea = u"Platform";
constexpr int kMaxWorkers = 1;

QString imageFilter()
{
    return QFileDialog::tr("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.heic)");
}

} // namespace

LinuxImagePicker::LinuxImagePicker(QString temporaryDir)
    : ImagePickerService(Component::OpenSavePanels)
    , m_temporaryDir(std::move(temporaryDir))
    , m_pool(new QThreadPool(this))
{
    m_pool->setMaxThreadCount(kMaxWorkers);
}

LinuxImagePicker::~LinuxImagePicker()
{
    m_pool->waitForDone();
}

QCoro::Task<std::optional<QString>> LinuxImagePicker::pickImage(QWidget *parent, ImagePickOptions options)
{
    // Deleted once its selection was read, never on close: the coroutine resumes from a queued call
    // that a dialog deleted on close would take with it.
    QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(imageFilter());
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog->open();
    auto finished = qCoro(dialog.data(), &QFileDialog::finished);
    const int result = co_await finished;
    if (!dialog) {
        co_return std::nullopt;
    }
    const QStringList chosen = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList{};
    dialog->deleteLater();
    if (chosen.isEmpty()) {
        co_return std::nullopt;
    }
    const QString source = chosen.constFirst();
    const QString target = createUniqueFile(m_temporaryDir, QStringLiteral("picked_"), QStringLiteral("jpg"));
    if (target.isEmpty()) {
        log(kArea, QStringLiteral("no private temporary file for a picked picture"));
        co_return std::nullopt;
    }
    QFuture<bool> work =
        QtConcurrent::run(m_pool, [source, target, options] { return prepareNow(source, target, options); });
    const bool written = co_await work;
    if (!written) {
        QFile::remove(target);
        co_return std::nullopt;
    }
    co_return target;
}

bool LinuxImagePicker::prepareNow(const QString &source, const QString &target,
                                  const ImagePickOptions &options)
{
    QImageReader reader(source);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        log(kArea, QStringLiteral("a picked picture cannot be read: ") + reader.errorString());
        return false;
    }
    return prepareImageNow(std::move(image), target, options);
}

bool LinuxImagePicker::prepareImageNow(QImage image, const QString &target, const ImagePickOptions &options)
{
    if (image.isNull()) {
        return false;
    }
    const int maxWidth = options.maxWidth > 0 ? options.maxWidth : image.width();
    const int maxHeight = options.maxHeight > 0 ? options.maxHeight : image.height();
    if (image.width() > maxWidth || image.height() > maxHeight) {
        image = image.scaled(std::min(maxWidth, image.width()), std::min(maxHeight, image.height()),
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    image = LinuxImageCompression::flattened(image);
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QImageWriter writer(&file, QByteArrayLiteral("jpeg"));
    writer.setQuality(options.quality);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool LinuxImagePicker::cameraAvailable() const
{
    return !QMediaDevices::videoInputs().isEmpty();
}

QCoro::Task<std::optional<QString>> LinuxImagePicker::captureStill(QWidget *parent, ImagePickOptions options)
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        co_return std::nullopt;
    }
    // A viewfinder window of its own; deleted once its answer was read (see pickImage()).
    QPointer<QDialog> dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setWindowTitle(nimbrel::tr(QStringLiteral("take_photo")));
    dialog->resize(640, 520);
    auto *column = new QVBoxLayout(dialog);
    auto *view = new QVideoWidget;
    column->addWidget(view, 1);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(nimbrel::tr(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("stillCaptureCancel"));
    auto *shoot = new QPushButton(nimbrel::tr(QStringLiteral("take_photo")));
    shoot->setObjectName(QStringLiteral("stillCaptureTake"));
    shoot->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(shoot);
    column->addLayout(buttons);
    auto *camera = new QCamera(device, dialog);
    auto *capture = new QImageCapture(dialog);
    auto *session = new QMediaCaptureSession(dialog);
    session->setCamera(camera);
    session->setImageCapture(capture);
    session->setVideoOutput(view);
    auto frame = std::make_shared<QImage>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(shoot, &QPushButton::clicked, dialog, [capture, shoot] {
        shoot->setEnabled(false);
        capture->capture();
    });
    QObject::connect(capture, &QImageCapture::imageCaptured, dialog,
                     [dialog = dialog.data(), frame](int, const QImage &image) {
                         *frame = image;
                         dialog->accept();
                     });
    QObject::connect(capture, &QImageCapture::errorOccurred, dialog,
                     [dialog = dialog.data()](int, QImageCapture::Error, const QString &text) {
                         log(kArea, QStringLiteral("still capture failed: ") + text);
                         dialog->reject();
                     });
    QObject::connect(camera, &QCamera::errorOccurred, dialog,
                     [dialog = dialog.data()](QCamera::Error error, const QString &text) {
                         if (error != QCamera::NoError) {
                             log(kArea, QStringLiteral("camera failed: ") + text);
                             dialog->reject();
                         }
                     });
    camera->start();
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    const int result = co_await finished;
    if (!dialog) {
        co_return std::nullopt;
    }
    camera->stop();
    dialog->deleteLater();
    if (result != QDialog::Accepted || frame->isNull()) {
        co_return std::nullopt;
    }
    const QString target = createUniqueFile(m_temporaryDir, QStringLiteral("photo_"), QStringLiteral("jpg"));
    if (target.isEmpty()) {
        log(kArea, QStringLiteral("no private temporary file for a photo"));
        co_return std::nullopt;
    }
    QImage image = *frame;
    QFuture<bool> work = QtConcurrent::run(m_pool, [image = std::move(image), target, options] {
        return prepareImageNow(image, target, options);
    });
    const bool written = co_await work;
    if (!written) {
        QFile::remove(target);
        co_return std::nullopt;
    }
    co_return target;
}

} // namespace nimbrel::host
