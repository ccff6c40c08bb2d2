#pragma once

#include "features/moments/pages/moment_notifications_page.h"

#include <QVBoxLayout>
#include <QWidget>

namespace nimbrel {

// The moment notifications, opening on their first tab, as the desktop home's side panel shows it.
class DesktopMomentNotificationsPanel : public QWidget {
    Q_OBJECT
public:
    explicit DesktopMomentNotificationsPanel(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("desktopMomentNotificationsPanel"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new MomentNotificationsPage(true, 0));
    }
};

} // namespace nimbrel
