#pragma once

// The square avatar crop screen, over the whole window:
//
//   const std::optional<QString> cropped = co_await showAvatarCropDialog(this, picked, tr(u"crop_avatar"_s));
//   if (cropped) { upload(*cropped); }
//
// Cancel (or Escape) answers nothing; Save answers the path of the cropped square, a PNG file in the
// application's private temporary folder.

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QPushButton;

namespace nimbrel {

class AvatarCropper;
class ModalRoute;
class ProgressSpinner;

QCoro::Task<std::optional<QString>> showAvatarCropDialog(QWidget *context, QString imagePath, QString title);

class AvatarCropDialog : public QWidget {
    Q_OBJECT
public:
    // Shows the dialog over `context`'s window; the route answers the path (a text) or nothing.
    static ModalRoute *push(QWidget *context, const QString &imagePath, const QString &title);

    AvatarCropDialog(const QString &imagePath, const QString &title, QWidget *parent = nullptr);

    bool isCropping() const { return m_cropping; }
    bool isLoaded() const;
    AvatarCropper *cropper() const { return m_cropper; }

    // What the buttons do.
    void cancel();
    void save();

Q_SIGNALS:
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> loadImage();
    QCoro::Task<> cropAndFinish();
    // Writes the cropped bytes; the path, or an error text.
    static std::pair<QString, QString> writeResult(const QByteArray &png);
    void setCropping(bool cropping);
    void fail(const QString &error);

    QString m_imagePath;
    bool m_cropping = false;
    QPushButton *m_save;
    ProgressSpinner *m_saveSpinner;
    QWidget *m_loading;
    QWidget *m_body;
    AvatarCropper *m_cropper;
};

} // namespace nimbrel
