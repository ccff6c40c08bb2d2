/*
 * Shows a one-row bottom sheet and runs the caller's action once the sheet has closed with a true
 * result. The card does not know the action: a left click on its row only closes the enclosing
 * route with true, and showMediaMenuSheet listens for that result on the route. Closing with any
 * result that does not convert to true leaves the action unrun.
 */
#include "features/messages/widgets/message_bubble/media_menu_sheet.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/text_style.h"
#include "core/widgets/bottom_sheet.h"
#include "features/messages/widgets/message_bubble/media_glyphs.h"
#include "features/messages/widgets/message_colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr double kMediaMenuSheetCardRadius = 14;
constexpr int kMediaMenuSheetCardMargin = 12;
constexpr int kMediaMenuSheetRowHeight = 52;
constexpr double kMediaMenuSheetIconSize = 22;
constexpr double kMediaMenuSheetRowPadX = 18;
constexpr double kMediaMenuSheetTextSize = 16;

// The card with its one row; a click on the row closes the sheet with `true`.
class MediaMenuCard : public QWidget {
public:
    MediaMenuCard()
    {
        setObjectName(u"mediaMenuSheet"_s);
        setAttribute(Qt::WA_TranslucentBackground);
        // The height is 52 + 2 * 12 = 76, so that rowRect(), which takes the margins off again, is
        // exactly one row high.
        setFixedHeight(kMediaMenuSheetRowHeight + 2 * kMediaMenuSheetCardMargin);
        setCursor(Qt::PointingHandCursor);
    }

    // Painting and hit testing share this rectangle, so a release in the transparent margin picks
    // nothing.
    QRectF rowRect() const
    {
        return QRectF(rect()).adjusted(kMediaMenuSheetCardMargin, kMediaMenuSheetCardMargin,
                                       -kMediaMenuSheetCardMargin, -kMediaMenuSheetCardMargin);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = rowRect();
        QPainterPath path;
        path.addRoundedRect(card, kMediaMenuSheetCardRadius, kMediaMenuSheetCardRadius);
        painter.fillPath(path, QColor::fromRgb(message_colors::kOverMediaCard));
        const QRectF icon(card.left() + kMediaMenuSheetRowPadX,
                          card.center().y() - kMediaMenuSheetIconSize / 2, kMediaMenuSheetIconSize,
                          kMediaMenuSheetIconSize);
        paintMediaGlyph(painter, MediaGlyph::Download, icon, Qt::white);
        painter.setFont(pixelFont(kMediaMenuSheetTextSize));
        painter.setPen(Qt::white);
        // The qualified name is needed: inside a QWidget member a plain tr would find QObject::tr.
        // The text starts 18 + 22 + 14 = 54 pixels from the card's left edge.
        painter.drawText(QRectF(icon.right() + 14, card.top(), card.width(), card.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, nimbrel::tr(u"save_to_gallery"_s));
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rowRect().contains(event->position())) {
            if (ModalRoute *route = ModalRoute::of(this)) {
                route->close(true);
            }
        }
    }
};

} // namespace

void showMediaMenuSheet(QWidget *context, std::function<void()> onSave)
{
    BottomSheetOptions options;
    options.background = Qt::transparent;
    ModalRoute *route = pushModalBottomSheet(context, new MediaMenuCard, options);
    // Without a route there is nothing to listen to, and the action is dropped.
    if (!route) {
        return;
    }
    // The handler owns the action, since this function returns while the sheet is still open. An
    // empty action is skipped because calling an empty std::function throws.
    QObject::connect(route, &ModalRoute::closed, route, [onSave = std::move(onSave)](const QVariant &result) {
        if (result.toBool() && onSave) {
            onSave();
        }
    });
}

} // namespace nimbrel
