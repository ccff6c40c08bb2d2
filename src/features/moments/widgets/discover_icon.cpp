/*
 * Draws built-in SVG icons by key, either as a widget or straight into another widget's painter.
 * Both ways end in the static paint(), which takes its renderer from a process-wide table filled
 * on first use.
 */
#include "features/moments/widgets/discover_icon.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// One parsed picture per key for the process: rows draw the same few icons again and again.
QSvgRenderer *rendererFor(const QString &key)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto it = renderers.find(key);
    if (it == renderers.end()) {
        auto renderer = std::make_shared<QSvgRenderer>(DiscoverIcon::assetPath(key));
        // A null entry records a key without a valid picture, so the file is not tried again on
        // each paint.
        it = renderers.insert(key, renderer->isValid() ? renderer : nullptr);
    }
    // Entries are not removed or replaced, so the raw pointer stays valid after the return.
    return it->get();
}

} // namespace

DiscoverIcon::DiscoverIcon(const QString &key, int size, QWidget *parent)
    : QWidget(parent)
    , m_key(key)
    , m_size(size)
{
    setObjectName(u"discoverIcon_"_s + key);
    setFixedSize(size, size);
    // Clicks pass through to the widget behind, such as the row that holds the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DiscoverIcon::setKey(const QString &key)
{
    if (key != m_key) {
        m_key = key;
        setObjectName(u"discoverIcon_"_s + key);
        update();
    }
}

QString DiscoverIcon::assetPath(const QString &key)
{
    return u":/assets/icons/discover/"_s + key + u".svg"_s;
}

bool DiscoverIcon::paint(QPainter &painter, const QString &key, const QRectF &box)
{
    QSvgRenderer *renderer = rendererFor(key);
    if (!renderer) {
        return false;
    }
    renderer->render(&painter, box);
    return true;
}

void DiscoverIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, m_key, QRectF(rect()));
}

} // namespace nimbrel
