/*
 * Builds the header from stacked layers: paintEvent() fills the widget with the gradient, and the
 * pattern overlay and the content share one grid cell above it, so both follow the header's size.
 */
#include "shared/widgets/profile_header_background.h"

#include "shared/widgets/pattern_overlay.h"

#include <QGridLayout>
#include <QLinearGradient>
#include <QPainter>

namespace nimbrel {
namespace {

constexpr double kProfileHeaderBackgroundPatternOpacity = 0.2;

} // namespace

ProfileHeaderBackground::ProfileHeaderBackground(QList<QColor> colors, QWidget *parent)
    : QWidget(parent)
    , m_colors(std::move(colors))
    , m_overlay(new PatternOverlay(Qt::white, kProfileHeaderBackgroundPatternOpacity, this))
{
    setObjectName(QStringLiteral("profileHeaderBackground"));
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_overlay, 0, 0);
}

void ProfileHeaderBackground::setColors(QList<QColor> colors)
{
    m_colors = std::move(colors);
    update();
}

void ProfileHeaderBackground::setChild(QWidget *child)
{
    if (child == m_child) {
        return;
    }
    // Deleting the old content also takes it out of the grid cell.
    delete m_child;
    m_child = child;
    if (child) {
        // The layout reparents the content to this widget; raise() then keeps it above the overlay
        // in the same cell.
        static_cast<QGridLayout *>(layout())->addWidget(child, 0, 0);
        child->raise();
    }
}

void ProfileHeaderBackground::paintEvent(QPaintEvent *)
{
    if (m_colors.isEmpty()) {
        return;
    }
    QPainter painter(this);
    // A single colour is filled directly, as the stop formula below would divide by zero.
    if (m_colors.size() == 1) {
        painter.fillRect(rect(), m_colors.first());
        return;
    }
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, height()));
    for (qsizetype i = 0; i < m_colors.size(); ++i) {
        // Stops are evenly spaced: three colours land at 0, 0.5 and 1.
        gradient.setColorAt(double(i) / double(m_colors.size() - 1), m_colors[i]);
    }
    painter.fillRect(rect(), gradient);
}

} // namespace nimbrel
