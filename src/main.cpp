#include "main.h"

#include "app.h"
#include "core/platform/plugin_registry.h"
#include "core/utils/log.h"

#include <QVBoxLayout>
#include <QWidget>

namespace nimbrel {

void appMain(QWidget *view, PluginRegistry &registry)
{
    setPlatform(&registry);
    registry.directories().ensureCreated();

    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new TarvikIMApp(view));
    log(u"Main", QStringLiteral("application started"));
}

} // namespace nimbrel
