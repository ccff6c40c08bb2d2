#include "core/theme/system_appearance.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

namespace nimbrel {

SystemAppearance::SystemAppearance(QObject *parent)
    : QObject(parent)
{
    m_dark = isDarkPalette(readSystemPalette());
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

SystemAppearance::~SystemAppearance() = default;

bool SystemAppearance::isDarkPalette(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    return window.lightness() < text.lightness();
}

QPalette SystemAppearance::readSystemPalette()
{
    if (!qGuiApp) {
        return QPalette();
    }
    if (!QCoreApplication::testAttribute(Qt::AA_SetPalette)) {
        return QGuiApplication::palette();
    }
    // An application palette is installed over the system one: drop it for the reading (a palette
    // that sets no role resolves to the platform's) and put it back. This runs only when the platform
    // reports a theme change.
    const QPalette installed = QGuiApplication::palette();
    QGuiApplication::setPalette(QPalette());
    const QPalette system = QGuiApplication::palette();
    QGuiApplication::setPalette(installed);
    return system;
}

void SystemAppearance::refresh()
{
    setSystemPalette(readSystemPalette());
}

void SystemAppearance::setSystemPalette(const QPalette &palette)
{
    const bool dark = isDarkPalette(palette);
    if (dark == m_dark) {
        return;
    }
    m_dark = dark;
    Q_EMIT darkChanged(dark);
}

bool SystemAppearance::eventFilter(QObject *watched, QEvent *event)
{
    // Every window receives the platform's theme change; one reading serves them all.
    if (event->type() == QEvent::ThemeChange && !m_refreshQueued) {
        m_refreshQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_refreshQueued = false;
                refresh();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace nimbrel
