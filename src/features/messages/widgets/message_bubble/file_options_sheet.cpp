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

constexpr double kRadius = 16;
constexpr double kTopGap = 8;
constexpr double kHandleWidth = 36;
constexpr double kHandleHeight = 4;
constexpr double kHandleGap = 16;
constexpr double kBottomGap = 8;
constexpr double kRowHeight = 56;
constexpr double kRowHeightWithSubtitle = 72;
constexpr double kPadX = 16;
constexpr double kIcon = 24;
constexpr double kIconGap = 32;
constexpr double kTitlePx = 16;
constexpr double kSubtitlePx = 12;
constexpr int kSubtitleLines = 2;

enum class Choice { Share = 1, CopyPath = 2 };

class FileOptionsPanel : public QWidget {
public:
    explicit FileOptionsPanel(QString path)
        : m_path(std::move(path))
    {
        setObjectName(u"fileOptionsSheet"_s);
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(
            int(kTopGap + kHandleHeight + kHandleGap + kRowHeight + kRowHeightWithSubtitle + kBottomGap));
    }

    QRectF shareRow() const { return {0, kTopGap + kHandleHeight + kHandleGap, double(width()), kRowHeight}; }
    QRectF locationRow() const { return {0, shareRow().bottom(), double(width()), kRowHeightWithSubtitle}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        const QRectF r = rect();
        panel.moveTo(r.left(), r.bottom());
        panel.lineTo(r.left(), r.top() + kRadius);
        panel.quadTo(r.topLeft(), QPointF(r.left() + kRadius, r.top()));
        panel.lineTo(r.right() - kRadius, r.top());
        panel.quadTo(r.topRight(), QPointF(r.right(), r.top() + kRadius));
        panel.lineTo(r.bottomRight());
        panel.closeSubpath();
        p.fillPath(panel, theme.isDark() ? QColor::fromRgb(message_colors::kDarkSheetPanel) : theme.canvas);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(Qt::gray));
        p.drawRoundedRect(QRectF((width() - kHandleWidth) / 2, kTopGap, kHandleWidth, kHandleHeight), 2, 2);

        paintRow(p, shareRow(), FileGlyph::Share, nimbrel::tr(u"cd_share_file"_s), QString());
        paintRow(p, locationRow(), FileGlyph::OpenFolder, nimbrel::tr(u"cd_file_location"_s), m_path);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        ModalRoute *route = ModalRoute::of(this);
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
        paintFileGlyph(p, glyph, QRectF(kPadX, row.center().y() - kIcon / 2, kIcon, kIcon), theme.textColor);
        const double left = kPadX + kIcon + kIconGap;
        const double width = row.width() - left - kPadX;
        const QFont titleFont = pixelFont(kTitlePx);
        const QFontMetricsF titleMetrics(titleFont);
        p.setFont(titleFont);
        p.setPen(theme.textColor);
        if (row.height() == kRowHeight) {
            p.drawText(QRectF(left, row.top(), width, row.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
            return;
        }
        const QFont subFont = pixelFont(kSubtitlePx);
        const QFontMetricsF subMetrics(subFont);
        const double top =
            row.top() + (row.height() - titleMetrics.height() - kSubtitleLines * subMetrics.height()) / 2;
        p.drawText(QPointF(left, top + titleMetrics.ascent()), title);
        p.setFont(subFont);
        p.setPen(QColor(Qt::gray));
        // The path in at most two lines, cut with an ellipsis.
        qsizetype fit = subtitle.size();
        while (fit > 0 && subMetrics.horizontalAdvance(subtitle.left(fit)) > width) {
            --fit;
        }
        const QString line1 = subtitle.left(fit);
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

void showFileOptionsSheet(QWidget *context, const QString &localPath, std::function<void()> onShare,
                          std::function<void()> onCopyPath)
{
    BottomSheetOptions options;
    options.background = Qt::transparent;
    ModalRoute *route = pushModalBottomSheet(context, new FileOptionsPanel(localPath), options);
    if (!route) {
        return;
    }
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
