#pragma once

#include "features/contacts/pages/new_contact_page.h"

#include <QVBoxLayout>
#include <QWidget>

namespace nimbrel {

// The search for new contacts, groups and channels, as the desktop home's side panel shows it.
class DesktopSearchUsersPanel : public QWidget {
    Q_OBJECT
public:
    explicit DesktopSearchUsersPanel(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("desktopSearchUsersPanel"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new NewContactPage(true));
    }
};

} // namespace nimbrel
