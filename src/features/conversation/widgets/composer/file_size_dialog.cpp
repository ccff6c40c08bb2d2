/*
 * Builds the modal notice for an oversized file and pushes it as a centred, fading route.
 * showFileSizeDialog creates the widget and hands it to ModalRoute, while the constructor stacks
 * the sign, three labels and the button, filling localised templates through fill. The button
 * looks its route up again when clicked, so the widget keeps no pointer to it. Label and button
 * colours are read once at construction; the card's background is read at every paint.
 */
#include "features/conversation/widgets/composer/file_size_dialog.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/widgets/modal_route.h"
#include "features/conversation/widgets/composer/attach_icons.h"
#include "features/conversation/widgets/composer/attachment_rules.h"
#include "features/conversation/widgets/conversation_colors.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr int kFileSizeDialogCircle = 56;       // px
constexpr int kSignPx = 30;                     // px
constexpr int kFileSizeDialogButtonHeight = 46; // px
constexpr int kFileSizeDialogButtonRadius = 12; // px
constexpr int kFileSizeDialogInset = 40;        // px kept from the window's edges
constexpr double kCircleTint = 0.15;
constexpr auto kFileSizeDialogFade = 150ms;

// Allocates the pixmap in device pixels but draws in logical ones: at a ratio of 2 it holds 112 ×
// 112 pixels and still shows as 56 × 56. The ratio must be set before painting, or the drawing
// would cover only a quarter of it.
QPixmap warningSign(qreal dpr)
{
    QPixmap pixmap(QSize(kFileSizeDialogCircle, kFileSizeDialogCircle) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor circle(kMarkOrange);
    circle.setAlphaF(kCircleTint);
    p.setPen(Qt::NoPen);
    p.setBrush(circle);
    p.drawEllipse(QRectF(0, 0, kFileSizeDialogCircle, kFileSizeDialogCircle));
    // Centres the sign in the circle: (56 - 30) / 2 = 13 px on each side.
    const double o = (kFileSizeDialogCircle - kSignPx) / 2.0;
    paintAttachIcon(p, AttachIcon::Warning, QRectF(o, o, kSignPx, kSignPx), QColor(kMarkOrange));
    return pixmap;
}

// Placeholders are named, so a translation may put them in any order or leave some out. A template
// that does contain {actual} or {max} needs those arguments, since the defaults replace them with
// nothing. `text` is taken by value because replace edits it in place.
QString fill(QString text, const QString &typeWord, const QString &actual = {}, const QString &max = {})
{
    return text.replace(u"{type}"_s, typeWord).replace(u"{actual}"_s, actual).replace(u"{max}"_s, max);
}

} // namespace

FileSizeDialog::FileSizeDialog(qint64 actualBytes, qint64 limitBytes, const QString &typeWord,
                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"fileSizeDialog"_s);
    // Leaves the corners outside the rounded card see-through; paintEvent fills only the card
    // itself.
    setAttribute(Qt::WA_TranslucentBackground);
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    // No common spacing, because each gap below is given by its own addSpacing call.
    column->setSpacing(0);
    auto *sign = new QLabel(this);
    sign->setPixmap(warningSign(devicePixelRatioF()));
    column->addWidget(sign, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    m_title = new QLabel(fill(nimbrel::tr(u"cd_file_too_large_title"_s), typeWord), this);
    m_title->setObjectName(u"fileSizeTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(u"font-size: 18px; font-weight: 600; color: %1;"_s.arg(theme.textColor.name()));
    column->addWidget(m_title);
    column->addSpacing(10);

    m_detail = new QLabel(fill(nimbrel::tr(u"cd_file_too_large_detail"_s), typeWord,
                               megabytesWithOneDecimal(actualBytes), wholeMegabytes(limitBytes)),
                          this);
    m_detail->setObjectName(u"fileSizeDetail"_s);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    m_detail->setStyleSheet(u"font-size: 14px; color: %1;"_s.arg(theme.textColor.name()));
    column->addWidget(m_detail);
    column->addSpacing(8);

    m_hint = new QLabel(fill(nimbrel::tr(u"cd_file_too_large_hint"_s), typeWord), this);
    m_hint->setObjectName(u"fileSizeHint"_s);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setStyleSheet(u"font-size: 13px; color: %1;"_s.arg(theme.secondaryText.name()));
    column->addWidget(m_hint);
    column->addSpacing(22);

    m_gotIt = new QPushButton(nimbrel::tr(u"cd_got_it"_s), this);
    m_gotIt->setObjectName(u"fileSizeGotIt"_s);
    m_gotIt->setFixedHeight(kFileSizeDialogButtonHeight);
    m_gotIt->setCursor(Qt::PointingHandCursor);
    // The first arg fills %1 with the colour and the second fills %2, giving a radius of 12px.
    m_gotIt->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: %2px;"
                           " font-size: 16px; font-weight: 600; }"_s.arg(theme.colors.primary.name())
                               .arg(kFileSizeDialogButtonRadius));
    column->addWidget(m_gotIt);
    // The route is looked up at the click because the widget is built before it is pushed, so the
    // constructor has none to keep. Outside a route the lookup gives null and the click does
    // nothing.
    connect(m_gotIt, &QPushButton::clicked, this, [this] {
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close();
        }
    });
}

// Fixes the preferred width at 340 px and takes only the height from the layout, so long texts
// wrap instead of widening the card.
QSize FileSizeDialog::sizeHint() const
{
    return {kWidth, QWidget::sizeHint().height()};
}

// Draws the card by hand, since the translucent widget has no background of its own. Reading the
// theme here lets a repaint pick up a new background colour.
void FileSizeDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::current().dialog.background);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

ModalRoute *showFileSizeDialog(QWidget *context, qint64 actualBytes, qint64 limitBytes,
                               const QString &typeWord)
{
    ModalOptions options;
    options.transition = ModalTransition::Fade;
    options.placement = ModalPlacement::Center;
    options.duration = kFileSizeDialogFade;
    options.curve = QEasingCurve::OutQuad;
    // Counts the inset on both sides: 340 + 2 × 40 = 420 px.
    options.maxWidth = FileSizeDialog::kWidth + 2 * kFileSizeDialogInset;
    options.insetPadding = kFileSizeDialogInset;
    return ModalRoute::push(context, new FileSizeDialog(actualBytes, limitBytes, typeWord), options);
}

} // namespace nimbrel
