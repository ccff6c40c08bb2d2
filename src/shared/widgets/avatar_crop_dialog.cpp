/*
 * Shows a full-window dialog that lets the user cut a square out of a picture and answers with the
 * path of the resulting PNG. showAvatarCropDialog() pushes the dialog as a modal route and waits
 * for the value the route is closed with. The constructor starts loadImage(), which decodes on a
 * worker thread, hands the picture to the cropper and emits loaded() to swap the spinner for the
 * cropper. Save runs cropAndFinish(), which crops, writes the file and closes the route with its
 * path, while Cancel closes it with no value. The coroutines resume on a dialog that may be gone,
 * so they check a QPointer after each wait.
 */
#include "shared/widgets/avatar_crop_dialog.h"

#include "core/i18n/app_localizations.h"
#include "core/services/temp_files.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/log.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "shared/widgets/avatar_cropper.h"
#include "shared/widgets/shared_colors.h"

#include <QCoroFuture>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr Millis kTransition = 300ms;
constexpr int kLeadingWidth = 80;
constexpr int kAvatarCropDialogTopBarHeight = 56;
constexpr int kBarPadding = 8;
constexpr int kSaveSpinner = 18;
constexpr int kBodySpinner = 32;
constexpr int kAvatarCropDialogHintPx = 14;
constexpr double kHintOpacity = 0.6;
constexpr int kHintPadding = 16;

// Builds a style sheet colour. The opacity comes from `alpha` alone, on a scale of 0 to 255, so an
// alpha stored inside `color` is dropped.
QString styleFor(QRgb color, int alpha = 255)
{
    const QColor c = QColor::fromRgba(color);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

} // namespace

// The strings are taken by value because a coroutine outlives the full expression that calls it,
// and references to temporaries would dangle after the first wait. `context` is used only before
// that wait.
QCoro::Task<std::optional<QString>> showAvatarCropDialog(QWidget *context, QString imagePath, QString title)
{
    ModalRoute *route = AvatarCropDialog::push(context, imagePath, title);
    if (!route) {
        co_return std::nullopt;
    }
    auto resultTask = route->result();
    const QVariant result = co_await resultTask;
    // Cancel closes the route without a value, which arrives here as an invalid QVariant. An empty
    // path counts as no answer too, so a caller that gets a value can rely on it being non-empty.
    if (!result.isValid() || result.toString().isEmpty()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}

ModalRoute *AvatarCropDialog::push(QWidget *context, const QString &imagePath, const QString &title)
{
    ModalOptions options;
    options.barrierColor = QColor::fromRgba(kCropStage);
    options.barrierDismissible = false;
    options.escapeDismisses = false; // the dialog answers Escape itself, as Cancel
    options.transition = ModalTransition::SlideUp;
    options.placement = ModalPlacement::Fill;
    options.duration = kTransition;
    options.curve = QEasingCurve::OutCubic;
    return ModalRoute::push(context, new AvatarCropDialog(imagePath, title), options);
}

// The cropper is a child of m_body, so m_body has to stay declared before m_cropper in the class:
// members are initialised in declaration order, not in the order of this list.
AvatarCropDialog::AvatarCropDialog(const QString &imagePath, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_imagePath(imagePath)
    , m_save(new QPushButton(nimbrel::tr(QStringLiteral("save")), this))
    , m_saveSpinner(new ProgressSpinner(kSaveSpinner, this))
    , m_loading(new QWidget(this))
    , m_body(new QWidget(this))
    , m_cropper(new AvatarCropper(m_body))
{
    setObjectName(QStringLiteral("avatarCropDialog"));
    setFocusPolicy(Qt::StrongFocus);
    const AppTheme &theme = AppTheme::current();
    const QString buttonStyle =
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }"
                       "QPushButton:disabled { color: %2; }")
            .arg(styleFor(kCropText), styleFor(kCropText, 110));

    // Top bar: Cancel, the title, Save.
    auto *cancel = new QPushButton(nimbrel::tr(QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("cropCancelButton"));
    cancel->setFont(theme.textButton.text.font(font()));
    cancel->setStyleSheet(buttonStyle);
    cancel->setCursor(Qt::PointingHandCursor);
    connect(cancel, &QPushButton::clicked, this, &AvatarCropDialog::cancel);
    auto *leading = new QWidget(this);
    // Both ends of the bar get the same fixed width, which keeps the title centred in the window
    // however long the translated button labels are.
    leading->setFixedWidth(kLeadingWidth);
    auto *leadingRow = new QHBoxLayout(leading);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->addWidget(cancel, 0, Qt::AlignLeft | Qt::AlignVCenter);

    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("cropTitle"));
    // Stops Qt from interpreting markup in a title supplied by the caller.
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(theme.text(TextRole::TitleLarge).font(font()));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(styleFor(kCropText)));

    m_save->setObjectName(QStringLiteral("cropSaveButton"));
    m_save->setFont(theme.textButton.text.font(font()));
    m_save->setStyleSheet(buttonStyle);
    m_save->setCursor(Qt::PointingHandCursor);
    connect(m_save, &QPushButton::clicked, this, &AvatarCropDialog::save);
    m_saveSpinner->setColor(QColor::fromRgba(kCropText));
    m_saveSpinner->hide();
    auto *trailing = new QWidget(this);
    trailing->setFixedWidth(kLeadingWidth);
    auto *trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->addStretch(1);
    // The button and its spinner share this slot. setCropping() shows one and hides the other, so
    // the bar doesn't shift while cropping.
    trailingRow->addWidget(m_save, 0, Qt::AlignVCenter);
    trailingRow->addWidget(m_saveSpinner, 0, Qt::AlignVCenter);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(kAvatarCropDialogTopBarHeight);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(kBarPadding, 0, kBarPadding, 0);
    barRow->addWidget(leading);
    barRow->addWidget(heading, 1);
    barRow->addWidget(trailing);

    // Body: a spinner until the picture is read, then the cropper and the hint.
    auto *spinner = new ProgressSpinner(kBodySpinner, m_loading);
    spinner->setColor(QColor::fromRgba(kCropText));
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);

    auto *hint = new QLabel(nimbrel::tr(QStringLiteral("ui_crop_avatar_hint")), m_body);
    hint->setObjectName(QStringLiteral("cropHint"));
    hint->setAlignment(Qt::AlignCenter);
    QFont hintFont = font();
    hintFont.setPixelSize(kAvatarCropDialogHintPx);
    hint->setFont(hintFont);
    // 255 * 0.6 gives an alpha of 153 for the hint.
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(styleFor(kCropText, int(255 * kHintOpacity))));
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(m_cropper, 1);
    bodyLayout->addSpacing(kHintPadding);
    bodyLayout->addWidget(hint);
    bodyLayout->addSpacing(kHintPadding); // and the bottom safe-area inset, none on a desktop window

    auto *stack = new QStackedLayout;
    stack->addWidget(m_loading);
    stack->addWidget(m_body);
    stack->setCurrentWidget(m_loading);
    // Focus goes to the cropper as soon as it becomes visible, so its zoom keys work without a
    // click first.
    connect(this, &AvatarCropDialog::loaded, this, [stack, this] {
        stack->setCurrentWidget(m_body);
        m_cropper->setFocus();
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addLayout(stack, 1);

    // Keep this last. The coroutine may run up to its first wait, or further if the decoding is
    // already done, before this call returns, so the layouts and the loaded() connection must
    // exist by then.
    spawn(u"AvatarCrop", loadImage());
}

// Asks the cropper instead of keeping a separate flag, so it stays false while decoding and after
// a failed read, and save() does nothing in both cases.
bool AvatarCropDialog::isLoaded() const
{
    return m_cropper->hasImage();
}

QCoro::Task<> AvatarCropDialog::loadImage()
{
    const QPointer<AvatarCropDialog> self(this);
    // The worker gets its own copy of the path and touches no member, so the dialog can be
    // destroyed while decoding goes on.
    const QString path = m_imagePath;
    // Decoded off the GUI thread, turned upright by its orientation data.
    auto decode = [path] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        return reader.read();
    };
    QFuture<QImage> decoded = QtConcurrent::run(std::move(decode));
    const QImage image = co_await decoded;
    // Closing the dialog during the decoding can delete it. No member may be used after a wait
    // until this check has passed.
    if (!self) {
        co_return;
    }
    if (image.isNull()) {
        // An unreadable source leaves the spinner; Cancel still closes.
        log(u"AvatarCrop", QStringLiteral("cannot read the picture"));
        co_return;
    }
    // The picture is set before the signal, so isLoaded() is already true for whoever listens to
    // loaded().
    m_cropper->setImage(image);
    Q_EMIT loaded();
}

// Closes the route without a value. Outside a modal route there is nothing to close and the call
// has no effect.
void AvatarCropDialog::cancel()
{
    if (ModalRoute *route = ModalRoute::of(this)) {
        route->close();
    }
}

void AvatarCropDialog::save()
{
    if (m_cropping || !isLoaded()) {
        return;
    }
    // The flag must be set before the coroutine starts: it blocks a second Save, and a failure
    // inside cropAndFinish() clears it through fail(). In the reverse order an early failure would
    // be overwritten and the spinner would stay.
    setCropping(true);
    spawn(u"AvatarCrop", cropAndFinish());
}

// Keeps the flag, the button and the spinner in step. After a success nobody switches it back, so
// Save stays blocked while the dialog closes.
void AvatarCropDialog::setCropping(bool cropping)
{
    m_cropping = cropping;
    m_save->setEnabled(!cropping);
    m_save->setVisible(!cropping);
    m_saveSpinner->setVisible(cropping);
}

// Two waits follow one another, first for the crop and then for the file, and either can end in
// fail(), which leaves the dialog open for another try.
QCoro::Task<> AvatarCropDialog::cropAndFinish()
{
    const QPointer<AvatarCropDialog> self(this);
    auto cropTask = m_cropper->crop();
    const AvatarCropper::Result cropped = co_await cropTask;
    if (!self) {
        co_return;
    }
    if (!cropped.error.isEmpty()) {
        fail(cropped.error);
        co_return;
    }
    const QByteArray png = cropped.png;
    // The lambda holds its own reference to the bytes and writeResult() is static, so the write
    // doesn't depend on the dialog still existing.
    auto write = [png] { return writeResult(png); };
    QFuture<std::pair<QString, QString>> written = QtConcurrent::run(std::move(write));
    const auto [path, error] = co_await written;
    if (!self) {
        co_return;
    }
    // An empty path is the sign of failure; the error text is only read then.
    if (path.isEmpty()) {
        fail(error);
        co_return;
    }
    if (ModalRoute *route = ModalRoute::of(this)) {
        route->close(path);
    }
}

// Runs on a worker thread, so it must not touch widgets. Returns the path with an empty error, or
// an empty path with the reason.
std::pair<QString, QString> AvatarCropDialog::writeResult(const QByteArray &png)
{
    // The bytes are PNG, so the name says so; a fresh name in the private folder.
    const QString path = createUniqueFile(privateTemporaryDirectory(), QStringLiteral("cropped_avatar_"),
                                          QStringLiteral("png"));
    if (path.isEmpty()) {
        return {{}, QStringLiteral("no temporary folder to write to")};
    }
    QSaveFile file(path);
    // The order matters: a failed open or a short write stops before commit(), and QSaveFile then
    // discards its temporary data. Only a successful commit() puts the complete bytes under
    // `path`, so a half-written picture is not handed on. On failure the file reserved under that
    // name is removed.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        const QString error = file.errorString();
        QFile::remove(path);
        return {{}, error};
    }
    return {path, {}};
}

// Brings the Save button back before showing the message. The loaded picture, its zoom and its
// position are untouched, so the user can press Save again at once.
void AvatarCropDialog::fail(const QString &error)
{
    setCropping(false);
    SnackBarHost::show(this,
                       SnackBarOptions(nimbrel::tr(QStringLiteral("ui_crop_failed"), {{u"error", error}})));
}

void AvatarCropDialog::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(kCropStage));
}

// Also receives keys the focused cropper doesn't handle, since Qt passes an ignored key event on
// to the parent widget. That is how Escape works while the cropper has the focus.
void AvatarCropDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace nimbrel
