#include "app.h"

namespace nimbrel {

TarvikIMApp::TarvikIMApp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rootView"));
}

} // namespace nimbrel
