/*
 * Asks a yes or no question in a centred, fading modal and hands the answer back to a coroutine.
 * askToConfirm builds the dialog, presents it and waits; each button closes the modal route around
 * the dialog with true or false, and that value comes back as the awaited result. The dialog keeps
 * no answer itself, so it only works as a question while a ModalRoute holds it.
 */
#include "features/settings/widgets/settings_confirm_dialog.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/widgets/modal_route.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kSettingsConfirmDialogPadding = 22;
constexpr int kSettingsConfirmDialogRadius = 14;
constexpr int kSettingsConfirmDialogTitlePx = 17;
constexpr int kSettingsConfirmDialogMessagePx = 14;
constexpr int kSettingsConfirmDialogButtonPx = 16;
constexpr int kSettingsConfirmDialogButtonHeight = 44;
constexpr int kSettingsConfirmDialogGap = 8;
constexpr int kSettingsConfirmDialogInset = 32;
constexpr auto kSettingsConfirmDialogFade = std::chrono::milliseconds(150);

} // namespace

SettingsConfirmDialog::SettingsConfirmDialog(const ConfirmSetup &setup, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(setup.name + u"Dialog"_s);
    const AppTheme &theme = AppTheme::current();
    auto *layout = new QVBoxLayout(this);
    // The bottom margin is the 8 px gap instead of the 22 px padding, as the 44 px buttons already
    // leave room around their text.
    layout->setContentsMargins(kSettingsConfirmDialogPadding, kSettingsConfirmDialogPadding,
                               kSettingsConfirmDialogPadding, kSettingsConfirmDialogGap);
    layout->setSpacing(kSettingsConfirmDialogGap);

    auto *title = new QLabel(setup.title, this);
    title->setObjectName(setup.name + u"Title"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setFont(pixelFont(kSettingsConfirmDialogTitlePx, QFont::DemiBold));
    title->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
    layout->addWidget(title);

    auto *message = new QLabel(setup.message, this);
    message->setObjectName(setup.name + u"Message"_s);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setFont(pixelFont(kSettingsConfirmDialogMessagePx));
    message->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    layout->addWidget(message);
    layout->addSpacing(kSettingsConfirmDialogGap);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kSettingsConfirmDialogGap);
    const auto button = [&](const QString &text, const QString &name, const QColor &color,
                            QFont::Weight weight) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(kSettingsConfirmDialogButtonHeight);
        b->setFont(pixelFont(kSettingsConfirmDialogButtonPx, weight));
        b->setStyleSheet(u"QPushButton { color: %1; border: none; }"_s.arg(color.name()));
        // Equal stretch gives both buttons the same width, whatever the length of their texts.
        buttons->addWidget(b, 1);
        return b;
    };
    m_cancel = button(nimbrel::tr(u"cancel"_s), setup.name + u"Cancel"_s, theme.brand(), QFont::Normal);
    m_confirm = button(setup.action, setup.name + u"Confirm"_s, setup.actionColor, QFont::DemiBold);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // The route is looked up at click time, because the dialog is built before it is
        // presented; outside a route a click does nothing.
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close(false);
        }
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close(true);
        }
    });
}

QSize SettingsConfirmDialog::sizeHint() const
{
    // Wrapped labels grow taller as they get narrower, so the height is asked for at the fixed 320
    // px width. Without a usable height for that width, the layout's plain hint serves.
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(kWidth) : -1;
    return {kWidth, height > 0 ? height : layout()->sizeHint().height()};
}

void SettingsConfirmDialog::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.dialog.background);
    p.drawRoundedRect(QRectF(rect()), kSettingsConfirmDialogRadius, kSettingsConfirmDialogRadius);
}

QCoro::Task<bool> askToConfirm(QWidget *context, ConfirmSetup setup)
{
    ModalOptions options;
    options.transition = ModalTransition::Fade;
    options.placement = ModalPlacement::Center;
    options.duration = kSettingsConfirmDialogFade;
    options.insetPadding = kSettingsConfirmDialogInset;
    // The limit counts the inset on both sides: 320 + 2 * 32 = 384, which leaves the dialog its
    // full 320 px.
    options.maxWidth = SettingsConfirmDialog::kWidth + 2 * kSettingsConfirmDialogInset;
    QCoro::Task<QVariant> asking = ModalRoute::present(context, new SettingsConfirmDialog(setup), options);
    const QVariant answer = co_await asking;
    // A route closed without a value yields an invalid variant, which counts as a refusal.
    co_return answer.isValid() && answer.toBool();
}

} // namespace nimbrel
