/*
 * Paints a bar that fades in while its back button and actions stay visible as ordinary child
 * widgets. setCollapsed() records where the fade starts and runs m_frames; each timeout calls
 * step(), which derives m_progress from the clock and asks for a repaint; paintEvent() uses that
 * value as the opacity of both fill and title. The title is painted rather than held in a label,
 * so it fades together with the fill.
 */
#include "shared/widgets/profile_top_bar.h"

#include "core/theme/text_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kProfileTopBarFadeDuration = 180ms;
constexpr auto kProfileTopBarFrameInterval = 16ms;
constexpr int kTitleSideMargin = 56;
constexpr int kProfileTopBarChevronSize = 20;
constexpr int kProfileTopBarButtonSize = 40;
constexpr int kRowSideMargin = 4;
constexpr double kChevronStroke = 2.2;
const TextStyle kTitleStyle{17, 600, 0, 1.2, QColor(Qt::white)};

QIcon chevronIcon()
{
    // The pixmap is 40 x 40 device pixels at a ratio of 2, so the path below is laid out in a 20 x
    // 20 logical box.
    QPixmap pixmap(QSize(kProfileTopBarChevronSize, kProfileTopBarChevronSize) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, kChevronStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(13, 3.5);
    path.lineTo(6.5, 10);
    path.lineTo(13, 16.5);
    p.drawPath(path);
    p.end();
    return QIcon(pixmap);
}

} // namespace

ProfileTopBar::ProfileTopBar(QList<QColor> colors, QString title, QWidget *parent)
    : QWidget(parent)
    , m_colors(std::move(colors))
    , m_title(std::move(title))
    , m_back(new QToolButton(this))
{
    setObjectName(QStringLiteral("profileTopBar"));
    // Without a system background the header beneath shows through until paintEvent() draws the
    // fill.
    setAttribute(Qt::WA_NoSystemBackground);

    m_back->setObjectName(QStringLiteral("profileTopBarBack"));
    m_back->setIcon(chevronIcon());
    m_back->setIconSize(QSize(kProfileTopBarChevronSize, kProfileTopBarChevronSize));
    m_back->setFixedSize(kProfileTopBarButtonSize, kProfileTopBarButtonSize);
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_back, &QToolButton::clicked, this, &ProfileTopBar::backRequested);

    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(kRowSideMargin, 0, kRowSideMargin, 0);
    m_row->setSpacing(0);
    m_row->addWidget(m_back);
    // The stretch follows the back button, so widgets appended by addActionWidget() end up at the
    // trailing edge.
    m_row->addStretch(1);

    m_frames.setSingleShot(false);
    m_frames.setInterval(kProfileTopBarFrameInterval);
    connect(&m_frames, &Timer::timeout, this, &ProfileTopBar::step);
    setFixedHeight(kRowHeight);
}

QSize ProfileTopBar::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), m_topInset + kRowHeight);
}

void ProfileTopBar::setColors(QList<QColor> colors)
{
    m_colors = std::move(colors);
    update();
}

void ProfileTopBar::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void ProfileTopBar::addActionWidget(QWidget *action)
{
    if (action) {
        m_row->addWidget(action);
    }
}

void ProfileTopBar::setTopInset(int inset)
{
    m_topInset = std::max(0, inset);
    // The inset becomes the top margin and the bar grows by the same amount, so the row keeps its
    // 44 px: an inset of 24 gives a 68 px bar.
    m_row->setContentsMargins(kRowSideMargin, m_topInset, kRowSideMargin, 0);
    setFixedHeight(m_topInset + kRowHeight);
}

void ProfileTopBar::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed) {
        return;
    }
    m_collapsed = collapsed;
    // Starting from the current progress lets a fade be reversed halfway without a jump.
    m_fadeFrom = m_progress;
    m_fadeStartMs = clock().monotonicMs();
    m_frames.start();
}

void ProfileTopBar::step()
{
    const double elapsed = double(clock().monotonicMs() - m_fadeStartMs);
    // Progress follows elapsed time, not the number of ticks, so late frames do not lengthen the
    // fade. Reversed at 0.5, the bar is at 0.5 - 0.5 * 0.25 = 0.375 after 45 ms.
    const double t = std::clamp(elapsed / double(Millis(kProfileTopBarFadeDuration).count()), 0.0, 1.0);
    const double target = m_collapsed ? 1.0 : 0.0;
    m_progress = m_fadeFrom + (target - m_fadeFrom) * t;
    if (t >= 1.0) {
        m_progress = target;
        m_frames.stop();
    }
    update();
}

void ProfileTopBar::paintEvent(QPaintEvent *)
{
    if (m_progress <= 0 || m_colors.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setOpacity(m_progress);
    painter.fillRect(rect(), m_colors.first());

    const QRect row(0, m_topInset, width(), kRowHeight);
    // Equal margins on both sides keep the title centred on the bar whatever actions are present;
    // a 320 px bar leaves 208 px before the title is elided.
    const QRect titleBox = row.adjusted(kTitleSideMargin, 0, -kTitleSideMargin, 0);
    if (titleBox.width() <= 0) {
        return;
    }
    const QFont font = kTitleStyle.font(this->font());
    painter.setFont(font);
    painter.setPen(kTitleStyle.color);
    const QString shown = QFontMetrics(font).elidedText(m_title, Qt::ElideRight, titleBox.width());
    painter.drawText(titleBox, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

} // namespace nimbrel
