/*
 * Lays out topics as rounded chips in wrapping rows and paints them directly, without a widget for
 * each. chipRects is the one place where chips are measured and wrapped; heightForWidth and
 * paintEvent both call it, so the height asked for matches what is drawn. Nothing is cached, so
 * the rectangles are worked out again on each call.
 */
#include "features/moments/widgets/moment_topic_chips.h"

#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "features/moments/widgets/moments_colors.h"

#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

// The topic blue at 18 %, on dark.
QColor topicFillDark()
{
    QColor c = QColor::fromRgba(kMomentsTopicBlue);
    c.setAlpha(46);
    return c;
}

constexpr int kMomentTopicChipsFontPx = 13;
constexpr double kMomentTopicChipsPadX = 10;
constexpr double kMomentTopicChipsPadY = 4;
constexpr double kMomentTopicChipsGap = 8;    // between chips of a row
constexpr double kMomentTopicChipsRowGap = 4; // between rows
constexpr double kMomentTopicChipsRadius = 10;

QString momentTopicChipsLabel(const QString &topic)
{
    return u"#"_s + topic;
}

} // namespace

MomentTopicChips::MomentTopicChips(QStringList topics, QWidget *parent)
    : QWidget(parent)
    , m_topics(std::move(topics))
{
    setObjectName(u"momentTopics"_s);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Returns one rectangle per topic, in the same order, which lets paintEvent pair them by index. It
// must measure in the font that paintEvent draws with.
QList<QRectF> MomentTopicChips::chipRects(int width) const
{
    const QFontMetricsF metrics(pixelFont(kMomentTopicChipsFontPx), this);
    const double h = metrics.height() + 2 * kMomentTopicChipsPadY;
    QList<QRectF> rects;
    double x = 0;
    double y = 0;
    for (const QString &topic : m_topics) {
        // A label 70.3 px wide gives 71 + 20 + 2 = 93. In a 200 px row the second such chip starts
        // at 101 and ends at 194; the third would start at 202 and wraps.
        const double natural = std::ceil(metrics.horizontalAdvance(momentTopicChipsLabel(topic))) +
                               2 * kMomentTopicChipsPadX + 2;
        const double w = std::min(double(std::max(width, 1)), natural);
        // The x > 0 test keeps a chip that starts a row where it is. At width 0 a chip is still 1
        // px wide, and without the test a blank row would come before it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += h + kMomentTopicChipsRowGap;
        }
        rects.append(QRectF(x, y, w, h));
        x += w + kMomentTopicChipsGap;
    }
    return rects;
}

int MomentTopicChips::heightForWidth(int width) const
{
    const QList<QRectF> rects = chipRects(width);
    // The chips share one height and the rows run downwards, so the last chip's bottom is the
    // height of them all.
    return rects.isEmpty() ? 0 : int(std::ceil(rects.last().bottom()));
}

QSize MomentTopicChips::sizeHint() const
{
    return {300, heightForWidth(300)};
}

void MomentTopicChips::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(pixelFont(kMomentTopicChipsFontPx));
    const bool dark = AppTheme::current().isDark();
    const QList<QRectF> rects = chipRects(width());
    for (int i = 0; i < rects.size(); ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? topicFillDark() : QColor::fromRgba(kMomentsTopicFill));
        p.drawRoundedRect(rects[i], kMomentTopicChipsRadius, kMomentTopicChipsRadius);
        p.setPen(QColor::fromRgba(kMomentsTopicBlue));
        // Only a topic wider than the whole row is cut.
        const QFontMetricsF metrics(p.font());
        const QString full = momentTopicChipsLabel(m_topics[i]);
        // An uncut chip has 2 px more room than its rounded-up label, so its text is drawn whole;
        // a chip limited to the row's width is elided to what the padding leaves.
        const double room = rects[i].width() - 2 * kMomentTopicChipsPadX;
        const QString text = metrics.horizontalAdvance(full) <= room + 2
                                 ? full
                                 : metrics.elidedText(full, Qt::ElideRight, room);
        p.drawText(rects[i], Qt::AlignCenter | Qt::TextDontClip, text);
    }
}

} // namespace nimbrel
