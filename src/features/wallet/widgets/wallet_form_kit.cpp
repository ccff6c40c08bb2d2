/*
 * Provides the shared parts of the wallet's forms: an input filter, card, label and button
 * styling, a painted choice row, and modals that pick from a list, confirm a success or show a
 * picture. The modal contents are private widgets that end by closing the ModalRoute around them.
 * For the picker, the value given to close() travels back through the awaiting coroutine to the
 * caller. Style sheets take the theme's colours when they are built, while choice rows read them
 * at each paint.
 */
#include "features/wallet/widgets/wallet_form_kit.h"

#include "core/i18n/app_localizations.h"
#include "core/services/alert_feedback.h"
#include "core/services/chat_image_cache_manager.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/check.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/modal_route.h"
#include "features/wallet/widgets/wallet_colors.h"
#include "features/wallet/widgets/wallet_sheet_kit.h"
#include "features/wallet/widgets/wallet_style.h"

#include <QAbstractButton>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kWalletFormKitCardRadius = 12;
// The two-line layout in WalletChoiceRow::paintEvent has fixed offsets that assume this height.
constexpr int kPickerRowHeight = 60;
constexpr int kPickerTile = 36;
constexpr int kSuccessWidth = 300;
constexpr int kSuccessCheck = 64;
constexpr int kPreviewBarrierAlpha = 222; // black at 87 %
constexpr double kPreviewMinScale = 0.5;
constexpr double kPreviewMaxScale = 4.0;
constexpr double kPreviewWheelStep = 1.15;

// The content of showWalletPicker: a handle, a title and one choice row per entry. A click closes
// the route with the row's index, so the order of `rows` is what gives the result its meaning.
class PickerSheet : public QWidget {
public:
    PickerSheet(const QString &objectName, const QString &title, const QList<WalletPickerRow> &rows)
    {
        setObjectName(objectName);
        const AppTheme &theme = AppTheme::current();
        auto *column = new QVBoxLayout(this);
        // There are no side margins, so the rows and the divider span the whole sheet; the rows
        // inset their own content by 16.
        column->setContentsMargins(0, 8, 0, 16);
        column->setSpacing(0);
        auto *handle = new QFrame(this);
        handle->setFixedSize(36, 4);
        handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(theme.divider.name()));
        column->addWidget(handle, 0, Qt::AlignHCenter);
        auto *heading = new QLabel(title, this);
        heading->setObjectName(objectName + u"Title"_s);
        heading->setFont(pixelFont(16, QFont::DemiBold));
        heading->setAlignment(Qt::AlignCenter);
        heading->setMinimumHeight(44);
        column->addWidget(heading);
        auto *line = new SheetDivider(this);
        line->setColor(theme.divider);
        column->addWidget(line);
        for (int i = 0; i < rows.size(); ++i) {
            auto *row = new WalletChoiceRow(WalletChoiceRow::Trailing::CheckWhenSelected, this);
            row->setRow(rows[i]);
            // Rows are numbered from 0, the same number that close() hands back.
            row->setObjectName(objectName + u"Row"_s + QString::number(i));
            // `i` is captured by value because the loop has long ended when a row is clicked.
            connect(row, &QAbstractButton::clicked, this, [this, i] {
                alertFeedback().haptic(HapticKind::Light);
                if (ModalRoute *route = ModalRoute::of(this)) {
                    route->close(i);
                }
            });
            column->addWidget(row);
        }
    }
};

// The content of showWalletSuccess. Its button closes the route, and the dialog is opened so that
// only its content can dismiss it.
class SuccessBody : public QWidget {
public:
    SuccessBody(const QString &objectName, const QString &title, const QString &text)
    {
        setObjectName(objectName);
        setFixedWidth(kSuccessWidth);
        const AppTheme &theme = AppTheme::current();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 28, 24, 20);
        column->setSpacing(10);
        auto *check = new QWidget(this);
        check->setFixedSize(kSuccessCheck, kSuccessCheck);
        // The check mark is a plain widget painted from eventFilter() below, which saves a class
        // of its own.
        check->installEventFilter(this);
        m_check = check;
        column->addWidget(check, 0, Qt::AlignHCenter);
        auto *heading = new QLabel(title, this);
        heading->setObjectName(objectName + u"Title"_s);
        heading->setFont(pixelFont(18, QFont::DemiBold));
        heading->setAlignment(Qt::AlignCenter);
        heading->setWordWrap(true);
        column->addWidget(heading);
        auto *line = new QLabel(text, this);
        line->setObjectName(objectName + u"Text"_s);
        line->setFont(pixelFont(13));
        line->setWordWrap(true);
        line->setAlignment(Qt::AlignCenter);
        line->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
        column->addWidget(line);
        column->addSpacing(8);
        auto *done = new QPushButton(nimbrel::tr(u"done"_s), this);
        done->setObjectName(objectName + u"Done"_s);
        done->setMinimumHeight(44);
        done->setCursor(Qt::PointingHandCursor);
        done->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 10px; "
                            u"font-size: 15px; font-weight: 600; }"_s.arg(theme.brand().name()));
        connect(done, &QPushButton::clicked, this, [this] {
            if (ModalRoute *route = ModalRoute::of(this)) {
                route->close(true);
            }
        });
        column->addWidget(done);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A widget may be painted only during its own paint event, so the drawing happens here.
        // Returning true then stops the event from reaching the widget.
        if (watched == m_check && event->type() == QEvent::Paint) {
            QPainter p(m_check);
            p.setRenderHint(QPainter::Antialiasing);
            const QColor green = QColor::fromRgba(wallet_colors::kDoneGreen);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(green, 0.15));
            p.drawEllipse(QRectF(m_check->rect()));
            // Insets of 12 in the 64 circle leave 40 for the icon.
            paintWalletIcon(p, WalletIcon::CheckCircleFilled,
                            QRectF(m_check->rect()).adjusted(12, 12, -12, -12), green);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QWidget *m_check = nullptr;
};

// Shows one picture as large as fits, zooms it about the centre with the wheel, and closes on a
// left click anywhere on it. It paints no background; the dark surround is the route's barrier.
class PicturePreview : public QWidget {
public:
    explicit PicturePreview(QImage picture)
        : m_picture(std::move(picture))
    {
        setObjectName(u"walletPicturePreview"_s);
        setCursor(Qt::PointingHandCursor);
    }
    double scale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_picture.isNull()) {
            return;
        }
        // The picture is first fitted to the widget, then scaled. A 400 x 200 picture in an 800 x
        // 600 widget fits as 800 x 400; at scale 0.5 it is 400 x 200, drawn at (200, 200).
        const QSizeF fitted = QSizeF(m_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * m_scale;
        const QRectF box(QPointF(width() - fitted.width(), height() - fitted.height()) / 2, fitted);
        p.drawImage(box, m_picture);
    }
    void wheelEvent(QWheelEvent *event) override
    {
        // Only the direction of the turn counts, not its size. Ten steps up from 1 would give
        // about 4.05, so the clamp stops them at 4.
        const double step = event->angleDelta().y() > 0 ? kPreviewWheelStep : 1 / kPreviewWheelStep;
        m_scale = std::clamp(m_scale * step, kPreviewMinScale, kPreviewMaxScale);
        update();
        // Accepting keeps the wheel from also scrolling a widget underneath.
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            if (ModalRoute *route = ModalRoute::of(this)) {
                route->close();
            }
        }
    }

private:
    QImage m_picture;
    // Relative to the fitted size, not to the picture's own pixels: 1 shows the whole picture.
    double m_scale = 1.0;
};

} // namespace

// `filter` must hold a function, since validate() calls it without a check and an empty
// std::function throws.
TextFilterValidator::TextFilterValidator(std::function<QString(const QString &)> filter, QObject *parent)
    : QValidator(parent)
    , m_filter(std::move(filter))
{
}

// Never refuses input: it rewrites the text in place to what the filter keeps and reports it
// acceptable. With a filter that keeps digits, "12a3" with the cursor at 3 becomes "123" with the
// cursor at 2.
QValidator::State TextFilterValidator::validate(QString &input, int &pos) const
{
    const QString kept = m_filter(input);
    if (kept != input) {
        // Characters before the cursor that were dropped move it back by as many.
        const QString before = m_filter(input.left(pos));
        // Filtering the part before the cursor alone can keep more than filtering the whole text
        // does; the smaller size holds the cursor inside the new text.
        pos = int(std::min(before.size(), kept.size()));
        input = kept;
    }
    return Acceptable;
}

WalletFormCard::WalletFormCard(const QString &objectName, QWidget *parent)
    : QFrame(parent)
{
    // The name has to be set before restyle(), which builds its selector from it.
    setObjectName(objectName);
    restyle();
}

// Call it again after a theme change, as the colours are written into the style sheet as text. The
// selector names this one frame; a bare QFrame rule would also reach the labels inside, because
// QLabel is a QFrame.
void WalletFormCard::restyle()
{
    const AppTheme &theme = AppTheme::current();
    const QColor background = theme.isDark() ? theme.card.background : QColor(Qt::white);
    setStyleSheet(u"QFrame#%1 { background: %2; border-radius: %3px; }"_s.arg(objectName(), background.name())
                      .arg(kWalletFormKitCardRadius));
}

// The colours are fixed at the time of the call, so a theme change needs another one. The disabled
// colour is written as HexArgb because the default name() drops the alpha.
void styleWalletSubmitButton(QPushButton *button)
{
    const QColor accent = AppTheme::current().brand();
    button->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 12px; font-size: 16px; "
        u"font-weight: 600; } QPushButton:disabled { background: %2; }"_s.arg(
            accent.name(), withAlpha(accent, 0.45).name(QColor::HexArgb)));
}

// The label comes back without text or colour; both are left to the caller.
QLabel *walletSectionLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setFont(pixelFont(13));
    label->setContentsMargins(4, 12, 0, 6);
    return label;
}

// Draws the same rounded square twice, first 2 lower at a quarter of the strength as a shadow,
// then in full colour.
void paintMethodTile(QPainter &painter, const QRectF &box, WalletIcon icon, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(color, 0.25));
    painter.drawRoundedRect(box.translated(0, 2), 9, 9);
    painter.setBrush(color);
    painter.drawRoundedRect(box, 9, 9);
    // For a tile of 36 this is about 7.9 on each side, leaving an icon of roughly 20.
    const double inset = box.width() * 0.22;
    paintWalletIcon(painter, icon, box.adjusted(inset, inset, -inset, -inset), Qt::white);
    painter.restore();
}

WalletChoiceRow::WalletChoiceRow(Trailing trailing, QWidget *parent)
    : QAbstractButton(parent)
    , m_trailing(trailing)
{
    setCursor(Qt::PointingHandCursor);
    // A click on the row leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(kPickerRowHeight);
}

void WalletChoiceRow::setRow(WalletPickerRow row)
{
    m_row = std::move(row);
    m_placeholder = false;
    update();
}

// Stands in for a row while nothing is chosen. The assignment resets the other members to their
// defaults, so no detail, tile colour or selection of an earlier row lingers; the next setRow()
// ends this state.
void WalletChoiceRow::setPlaceholder(WalletIcon icon, const QString &text)
{
    m_row = {.icon = icon, .name = text};
    m_placeholder = true;
    update();
}

QSize WalletChoiceRow::sizeHint() const
{
    return {320, kPickerRowHeight};
}

// Paints the row by hand in three parts: the tile on the left, one or two lines of text, and the
// trailing mark. The left inset is repeated on the right.
void WalletChoiceRow::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Picker rows touch the sheet's edges and need their own inset; the other kinds start at the
    // widget's edge.
    const double left = m_trailing == Trailing::CheckWhenSelected ? 16 : 0;
    const QRectF tile(left, (height() - kPickerTile) / 2.0, kPickerTile, kPickerTile);
    // A placeholder gets a bare grey icon, a row with its own colour a filled tile, and any other
    // row a faintly tinted box.
    if (m_placeholder) {
        paintWalletIcon(p, m_row.icon, tile.adjusted(6, 6, -6, -6), theme.secondaryText);
    } else if (m_row.tile.isValid()) {
        paintMethodTile(p, tile, m_row.icon, m_row.tile);
    } else {
        // Grey is left for unselected picker rows; rows with a chevron take the brand colour
        // whether selected or not.
        const QColor accent =
            m_row.selected || m_trailing != Trailing::CheckWhenSelected ? theme.brand() : theme.secondaryText;
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(accent, 0.12));
        p.drawRoundedRect(tile, 8, 8);
        paintWalletIcon(p, m_row.icon, tile.adjusted(8, 8, -8, -8), accent);
    }
    const double textLeft = tile.right() + 12;
    // The 44 is kept free for the mark. In a picker row 320 wide the text runs from 64 to 260, and
    // the mark starts at 274.
    const double textWidth = width() - textLeft - 44 - left;
    p.setPen(m_placeholder ? theme.secondaryText : theme.textColor);
    p.setFont(pixelFont(15, QFont::Medium));
    const QFontMetricsF nameMetrics(p.font());
    if (m_row.detail.isEmpty()) {
        p.drawText(QRectF(textLeft, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   nameMetrics.elidedText(m_row.name, Qt::ElideRight, textWidth));
    } else {
        // The two lines take 22 and 18, leaving 10 above and below in the row's 60.
        p.drawText(QRectF(textLeft, 10, textWidth, 22), Qt::AlignVCenter | Qt::AlignLeft,
                   nameMetrics.elidedText(m_row.name, Qt::ElideRight, textWidth));
        p.setPen(theme.secondaryText);
        p.setFont(pixelFont(12));
        p.drawText(QRectF(textLeft, 32, textWidth, 18), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(p.font()).elidedText(m_row.detail, Qt::ElideRight, textWidth));
    }
    const QRectF mark(width() - left - 30, (height() - 22) / 2.0, 22, 22);
    switch (m_trailing) {
    case Trailing::CheckWhenSelected:
        // An unselected row draws no mark, but its space stays reserved, so selecting a row does
        // not move or shorten the text.
        if (m_row.selected) {
            paintWalletIcon(p, WalletIcon::CheckCircleFilled, mark, theme.brand());
        }
        break;
    case Trailing::Chevron:
        paintWalletIcon(p, WalletIcon::Chevron, mark, theme.secondaryText);
        break;
    case Trailing::ChevronDown:
        paintWalletIcon(p, WalletIcon::ChevronDown, mark, theme.secondaryText);
        break;
    }
}

// The texts and rows are taken by value, so the coroutine holds its own copies. `context` is used
// only to open the sheet, before the wait.
QCoro::Task<int> showWalletPicker(QWidget *context, QString objectName, QString title,
                                  QList<WalletPickerRow> rows)
{
    auto showing = showModalBottomSheet(context, new PickerSheet(objectName, title, rows));
    const QVariant picked = co_await showing;
    // A sheet closed without a value gives an invalid QVariant. It becomes -1 because 0 is the
    // first row.
    co_return picked.isValid() ? picked.toInt() : -1;
}

// Finishes when the dialog has closed, so a caller can await it before moving on. The value from
// the button is dropped.
QCoro::Task<> showWalletSuccess(QWidget *context, QString objectName, QString title, QString text)
{
    auto showing =
        showDialog(context, new SuccessBody(objectName, title, text), DialogDismiss::OnlyByContent);
    co_await showing;
}

// Gets the file through the chat image cache and decodes it. An empty url, a missing provider
// container, a failed fetch and an unreadable file all end in a null image, so callers need to
// test only isNull().
QCoro::Task<QImage> loadWalletPicture(QString url, int maxSide)
{
    if (url.isEmpty()) {
        co_return QImage();
    }
    // Has to come before providerContainer(), which the cache is read from.
    NIMBREL_CHECK(hasProviderContainer(), co_return QImage());
    ImageCacheManager &cache = providerContainer().read(chatImageCacheProvider);
    auto fetching = cache.getImageFile(url, maxSide, maxSide);
    const std::optional<CachedFile> file = co_await fetching;
    if (!file) {
        co_return QImage();
    }
    QImageReader reader(file->path);
    // Applies the orientation stored in the file; without it, photos saved with a rotation tag
    // would appear turned.
    reader.setAutoTransform(true);
    co_return reader.read();
}

void previewWalletPicture(QWidget *context, const QImage &picture)
{
    ModalOptions options;
    options.barrierColor = QColor(0, 0, 0, kPreviewBarrierAlpha);
    options.transition = ModalTransition::Fade;
    // The preview needs the whole area, since it fits the picture to its own size and takes the
    // closing click anywhere on it.
    options.placement = ModalPlacement::Fill;
    options.duration = std::chrono::milliseconds(200);
    ModalRoute::push(context, new PicturePreview(picture), options);
}

} // namespace nimbrel
