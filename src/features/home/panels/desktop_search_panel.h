#pragma once

#include "features/chat/pages/search_page.h"

#include <QVBoxLayout>
#include <QWidget>

namespace nimbrel {

// The global search, as the desktop home's side panel shows it.
class DesktopSearchPanel : public QWidget {
    Q_OBJECT
public:
    explicit DesktopSearchPanel(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("desktopSearchPanel"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SearchPage(true));
    }
};

} // namespace nimbrel
