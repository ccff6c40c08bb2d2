/*
 * Lays out a card with a user preview and two action buttons, plus a cancel button below it, and
 * pushes the whole as a modal bottom sheet. The constructor builds the widgets once, with fonts
 * and object names; colours come from applyTheme, which is registered as the theme callback and
 * picks each label's colour by object name. The card has no style sheet of its own: paintEvent
 * draws its rounded background from the card's geometry. Every click goes through closeThen, which
 * closes the route and then runs the caller's callback, if there is one.
 */
#include "features/contacts/widgets/share_contact_sheet.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/follow_theme_and_language.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/glyph_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr int kShareContactSheetAvatarPx = 48;
constexpr int kShareContactSheetButtonHeight = 46;
constexpr int kShareContactSheetButtonRadius = 12;
constexpr int kPreviewRadius = 12;
constexpr int kShareContactSheetIconPx = 18;
// Not part of the theme: the send button's fill and the cancel text keep this blue in every theme.
const QColor kBlue(0x00, 0x7a, 0xff);

// The send glyph: a paper plane.
QIcon sendIcon(const QColor &color)
{
    // Twice the logical size at a pixel ratio of 2: 18 px gives a 36 x 36 pixmap, while the
    // painter below still works in 18 x 18 coordinates.
    QPixmap pixmap(QSize(kShareContactSheetIconPx, kShareContactSheetIconPx) * 2);
    pixmap.setDevicePixelRatio(2);
    // A new QPixmap holds undefined pixels, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The fourth point, (8.5, 9.5), is the notch in the outline; the line below joins it to the
    // tip at (16, 2) as the fold.
    p.drawPolygon(QPolygonF({QPointF(2, 8), QPointF(16, 2), QPointF(10, 16), QPointF(8.5, 9.5)}));
    p.drawLine(QPointF(8.5, 9.5), QPointF(16, 2));
    return QIcon(pixmap);
}

// The colour is baked into the pixmap, so a theme change needs a new icon; applyTheme makes one
// each time.
QIcon copyIcon(const QColor &color)
{
    QPixmap pixmap(QSize(kShareContactSheetIconPx, kShareContactSheetIconPx) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintGlyph(p, Glyph::Copy, QRectF(0, 0, kShareContactSheetIconPx, kShareContactSheetIconPx), color);
    return QIcon(pixmap);
}

} // namespace

ShareContactSheet::ShareContactSheet(const ShareContactInfo &info, ShareContactActions actions,
                                     QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(u"shareContactSheet"_s);
    // Lets what lies behind the sheet show through the margins and the gap between the card and
    // the cancel button.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    outer->setSpacing(kMargin);

    m_card = new QWidget(this);
    m_card->setObjectName(u"shareContactCard"_s);
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(16, 14, 16, 16);
    card->setSpacing(12);
    auto *heading = new QLabel(nimbrel::tr(u"ch_share_contact"_s), m_card);
    heading->setObjectName(u"shareContactHeading"_s);
    heading->setFont(pixelFont(13));
    heading->setAlignment(Qt::AlignCenter);
    card->addWidget(heading);

    auto *preview = new QWidget(m_card);
    preview->setObjectName(u"shareContactPreview"_s);
    auto *previewRow = new QHBoxLayout(preview);
    previewRow->setContentsMargins(12, 10, 12, 10);
    previewRow->setSpacing(12);
    previewRow->addWidget(new AvatarWidget({.name = info.name,
                                            .avatar = info.avatar,
                                            .id = info.userId,
                                            .size = kShareContactSheetAvatarPx,
                                            .borderRadius = kShareContactSheetAvatarPx / 2.0},
                                           preview));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *name = new QLabel(info.name, preview);
    name->setObjectName(u"shareContactName"_s);
    // QLabel would otherwise detect rich text by itself, and a name containing markup would be
    // rendered instead of shown as typed.
    name->setTextFormat(Qt::PlainText);
    name->setFont(pixelFont(16, QFont::DemiBold));
    names->addWidget(name);
    // Stays null for a user without a username; the preview then has no second row and m_themed
    // gets no entry for it.
    QLabel *handle = nullptr;
    if (!info.username.isEmpty()) {
        handle = new QLabel(u"@"_s + info.username, preview);
        handle->setObjectName(u"shareContactUsername"_s);
        handle->setTextFormat(Qt::PlainText);
        handle->setFont(pixelFont(14));
        names->addWidget(handle);
    }
    previewRow->addLayout(names, 1);
    card->addWidget(preview);

    const auto button = [](const QString &objectName, const QString &text, QWidget *parentWidget) {
        auto *b = new QPushButton(text, parentWidget);
        b->setObjectName(objectName);
        b->setFixedHeight(kShareContactSheetButtonHeight);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(pixelFont(16, QFont::DemiBold));
        b->setIconSize(QSize(kShareContactSheetIconPx, kShareContactSheetIconPx));
        return b;
    };
    // The copy button gets its icon in applyTheme because the colour follows the theme; the send
    // icon is white on a fixed blue and can be set once here.
    m_copy = button(u"shareContactCopy"_s, nimbrel::tr(u"ch_copy_contact_info"_s), m_card);
    m_send = button(u"shareContactSend"_s, nimbrel::tr(u"ch_send_card_to_friend"_s), m_card);
    m_send->setIcon(sendIcon(Qt::white));
    card->addWidget(m_copy);
    card->addWidget(m_send);
    outer->addWidget(m_card);

    // A child of the sheet and not of the card, so it stays outside the background that paintEvent
    // draws.
    m_cancel = button(u"shareContactCancel"_s, nimbrel::tr(u"cancel"_s), this);
    outer->addWidget(m_cancel);

    connect(m_copy, &QPushButton::clicked, this, [this] { closeThen(m_actions.copy); });
    connect(m_send, &QPushButton::clicked, this, [this] { closeThen(m_actions.send); });
    // An empty function makes closeThen close the sheet and do nothing more.
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeThen({}); });

    m_themed = {heading, preview, name};
    if (handle) {
        m_themed.append(handle);
    }
    // applyTheme uses the three buttons and m_themed, so it is registered only after all of them
    // are set.
    followThemeAndLanguage(this, [this] { applyTheme(); });
}

void ShareContactSheet::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    const QString card = theme.card.background.name();
    const QString text = theme.textColor.name();
    const QString grey = theme.secondaryText.name();
    const QString fill = theme.inputFill.name();
    const QString button = u"QPushButton { background: %1; color: %2; border: none; border-radius: %3px; }"_s;
    // The two-argument arg fills %1 and %2 in one step, and the next call fills the lowest marker
    // left, %3, giving "border-radius: 12px".
    m_copy->setStyleSheet(button.arg(fill, text).arg(kShareContactSheetButtonRadius));
    m_copy->setIcon(copyIcon(theme.textColor));
    m_send->setStyleSheet(button.arg(kBlue.name(), u"white"_s).arg(kShareContactSheetButtonRadius));
    m_cancel->setStyleSheet(button.arg(card, kBlue.name()).arg(kCardRadius));
    for (QWidget *w : std::as_const(m_themed)) {
        if (w->objectName() == u"shareContactPreview"_s) {
            // The id selector keeps the fill on the preview itself; a bare rule would pass down to
            // the avatar and labels inside it.
            w->setStyleSheet(u"#shareContactPreview { background: %1; border-radius: %2px; }"_s.arg(fill).arg(
                kPreviewRadius));
        } else if (w->objectName() == u"shareContactHeading"_s ||
                   w->objectName() == u"shareContactUsername"_s) {
            w->setStyleSheet(u"color: %1; background: transparent;"_s.arg(grey));
        } else {
            w->setStyleSheet(u"color: %1; background: transparent;"_s.arg(text));
        }
    }
    // No style sheet covers the card's background, so a repaint is needed for paintEvent to pick
    // up the new colour.
    update();
}

void ShareContactSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::current().card.background);
    // The card is a direct child of the sheet, so its geometry is already in the coordinates this
    // painter uses.
    p.drawRoundedRect(QRectF(m_card->geometry()), kCardRadius, kCardRadius);
}

void ShareContactSheet::closeThen(const std::function<void()> &action)
{
    // The argument may refer to m_actions inside this sheet. The copy keeps the callback alive if
    // closing destroys the sheet, so nothing after the close may touch a member.
    const std::function<void()> next = action;
    if (ModalRoute *route = ModalRoute::of(this)) {
        route->close();
    }
    if (next) {
        next();
    }
}

ShareContactSheet *showShareContactSheet(QWidget *context, const ShareContactInfo &info,
                                         ShareContactActions actions)
{
    auto *sheet = new ShareContactSheet(info, std::move(actions));
    BottomSheetOptions options;
    // The sheet paints its own card, so the route's background must not fill the gaps around it.
    options.background = QColor(Qt::transparent);
    pushModalBottomSheet(context, sheet, options);
    return sheet;
}

} // namespace nimbrel
