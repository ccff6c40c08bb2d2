#pragma once

#include "features/moments/pages/moment_publish_page.h"

#include <QVBoxLayout>
#include <QWidget>

namespace nimbrel {

// The publishing screen, as the desktop home's side panel shows it.
class DesktopMomentPublishPanel : public QWidget {
    Q_OBJECT
public:
    explicit DesktopMomentPublishPanel(bool dark, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("desktopMomentPublishPanel"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new MomentPublishPage(dark, true));
    }
};

} // namespace nimbrel
