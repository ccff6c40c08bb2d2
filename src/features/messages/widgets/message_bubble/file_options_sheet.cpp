/*
 * Shows a modal bottom sheet with two rows, one to share a file and one that displays its path and
 * copies it. The panel paints itself and tests clicks against the same row rectangles, so what is
 * seen and what reacts stay together. A click closes the route with a number for the chosen row,
 * and the handler of the closed signal turns that number into one of the caller's callbacks. The
 * sheet itself neither shares nor copies.
 */
#include "features/messages/widgets/message_bubble/file_options_sheet.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/modal_route.h"
#include "features/messages/widgets/message_bubble/file_glyphs.h"
#include "features/messages/widgets/message_colors.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr double kFileOptionsSheetRadius = 16;
constexpr double kTopGap = 8;
constexpr double kFileOptionsSheetHandleWidth = 36;
constexpr double kFileOptionsSheetHandleHeight = 4;
constexpr double kFileOptionsSheetHandleGap = 16;
constexpr double kFileOptionsSheetBottomGap = 8;
constexpr double kFileOptionsSheetRowHeight = 56;
constexpr double kRowHeightWithSubtitle = 72;
constexpr double kFileOptionsSheetPadX = 16;
constexpr double kFileOptionsSheetIcon = 24;
constexpr double kFileOptionsSheetIconGap = 32;
constexpr double kFileOptionsSheetTitlePx = 16;
constexpr double kFileOptionsSheetSubtitlePx = 12;
constexpr int kSubtitleLines = 2;

// Values start at 1 because a route closed without a result yields 0 from toInt, which must match
// no choice.
enum class Choice { Share = 1, CopyPath = 2 };

class FileOptionsPanel : public QWidget {
public:
    explicit FileOptionsPanel(QString path)
        : m_path(std::move(path))
    {
        setObjectName(u"fileOptionsSheet"_s);
        // Leaves the corners outside the rounded outline see-through.
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
        // This sum must match the rows below: 8 + 4 + 16 + 56 + 72 + 8 = 164. The share row spans
        // 28 to 84 and the location row 84 to 156, with 8 left under them.
        setFixedHeight(int(kTopGap + kFileOptionsSheetHandleHeight + kFileOptionsSheetHandleGap +
                           kFileOptionsSheetRowHeight + kRowHeightWithSubtitle + kFileOptionsSheetBottomGap));
    }

    QRectF shareRow() const
    {
        return {0, kTopGap + kFileOptionsSheetHandleHeight + kFileOptionsSheetHandleGap, double(width()),
                kFileOptionsSheetRowHeight};
    }
    QRectF locationRow() const { return {0, shareRow().bottom(), double(width()), kRowHeightWithSubtitle}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        const QRectF r = rect();
        // Only the top corners are rounded; the panel meets the bottom edge square.
        panel.moveTo(r.left(), r.bottom());
        panel.lineTo(r.left(), r.top() + kFileOptionsSheetRadius);
        panel.quadTo(r.topLeft(), QPointF(r.left() + kFileOptionsSheetRadius, r.top()));
        panel.lineTo(r.right() - kFileOptionsSheetRadius, r.top());
        panel.quadTo(r.topRight(), QPointF(r.right(), r.top() + kFileOptionsSheetRadius));
        panel.lineTo(r.bottomRight());
        panel.closeSubpath();
        p.fillPath(panel, theme.isDark() ? QColor::fromRgb(message_colors::kDarkSheetPanel) : theme.canvas);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(Qt::gray));
        p.drawRoundedRect(QRectF((width() - kFileOptionsSheetHandleWidth) / 2, kTopGap,
                                 kFileOptionsSheetHandleWidth, kFileOptionsSheetHandleHeight),
                          2, 2);

        paintRow(p, shareRow(), FileGlyph::Share, nimbrel::tr(u"cd_share_file"_s), QString());
        paintRow(p, locationRow(), FileGlyph::OpenFolder, nimbrel::tr(u"cd_file_location"_s), m_path);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        ModalRoute *route = ModalRoute::of(this);
        // Releases of other buttons are ignored, and without a route there is nothing to close. A
        // click on the handle or the gaps matches no row and leaves the sheet open.
        if (event->button() != Qt::LeftButton || !route) {
            return;
        }
        if (shareRow().contains(event->position())) {
            route->close(int(Choice::Share));
        } else if (locationRow().contains(event->position())) {
            route->close(int(Choice::CopyPath));
        }
    }

private:
    void paintRow(QPainter &p, const QRectF &row, FileGlyph glyph, const QString &title,
                  const QString &subtitle)
    {
        const AppTheme &theme = AppTheme::current();
        paintFileGlyph(p, glyph,
                       QRectF(kFileOptionsSheetPadX, row.center().y() - kFileOptionsSheetIcon / 2,
                              kFileOptionsSheetIcon, kFileOptionsSheetIcon),
                       theme.textColor);
        // Text starts at 16 + 24 + 32 = 72 and keeps 16 free on the right, so a row 400 wide
        // leaves 312 for it.
        const double left = kFileOptionsSheetPadX + kFileOptionsSheetIcon + kFileOptionsSheetIconGap;
        const double width = row.width() - left - kFileOptionsSheetPadX;
        const QFont titleFont = pixelFont(kFileOptionsSheetTitlePx);
        const QFontMetricsF titleMetrics(titleFont);
        p.setFont(titleFont);
        p.setPen(theme.textColor);
        // The row's height, not an empty subtitle, picks the layout. The exact comparison works
        // because the height is the very constant passed in; giving both rows the same height
        // would hide the path.
        if (row.height() == kFileOptionsSheetRowHeight) {
            p.drawText(QRectF(left, row.top(), width, row.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
            return;
        }
        const QFont subFont = pixelFont(kFileOptionsSheetSubtitlePx);
        const QFontMetricsF subMetrics(subFont);
        // The title and two subtitle lines are centred as one block. Room for both lines is kept
        // even when the path needs one, so the title does not move with its length.
        const double top =
            row.top() + (row.height() - titleMetrics.height() - kSubtitleLines * subMetrics.height()) / 2;
        // Drawing at a point places the baseline there, hence the added ascent here and below.
        p.drawText(QPointF(left, top + titleMetrics.ascent()), title);
        p.setFont(subFont);
        p.setPen(QColor(Qt::gray));
        // The path in at most two lines, cut with an ellipsis.
        qsizetype fit = subtitle.size();
        // Finds the longest start of the path that fits by dropping one character at a time. It
        // breaks anywhere, since a path may have no spaces to wrap at.
        while (fit > 0 && subMetrics.horizontalAdvance(subtitle.left(fit)) > width) {
            --fit;
        }
        const QString line1 = subtitle.left(fit);
        // The second line takes the rest and loses its end if that is too long. It is empty when
        // the whole path fitted on the first.
        const QString line2 = subMetrics.elidedText(subtitle.mid(fit), Qt::ElideRight, width);
        p.drawText(QPointF(left, top + titleMetrics.height() + subMetrics.ascent()), line1);
        if (!line2.isEmpty()) {
            p.drawText(QPointF(left, top + titleMetrics.height() + subMetrics.height() + subMetrics.ascent()),
                       line2);
        }
    }

    QString m_path;
};

} // namespace

// At most one callback runs, and only after the sheet has closed. Either may be empty, in which
// case its row just closes the sheet.
void showFileOptionsSheet(QWidget *context, const QString &localPath, std::function<void()> onShare,
                          std::function<void()> onCopyPath)
{
    BottomSheetOptions options;
    // The panel paints its own background, and an opaque one behind it would fill in the rounded
    // corners.
    options.background = Qt::transparent;
    ModalRoute *route = pushModalBottomSheet(context, new FileOptionsPanel(localPath), options);
    if (!route) {
        return;
    }
    // The route is also the connection's context, so the stored callbacks are released with it.
    // They are moved into the handler because it runs long after this function has returned.
    QObject::connect(
        route, &ModalRoute::closed, route,
        [onShare = std::move(onShare), onCopyPath = std::move(onCopyPath)](const QVariant &result) {
            if (result.toInt() == int(Choice::Share) && onShare) {
                onShare();
            } else if (result.toInt() == int(Choice::CopyPath) && onCopyPath) {
                onCopyPath();
            }
        });
}

} // namespace nimbrel
