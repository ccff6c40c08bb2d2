#pragma once

#include "features/moments/pages/moment_search_page.h"

#include <QVBoxLayout>
#include <QWidget>

namespace nimbrel {

// The moment search, as the desktop home's side panel shows it.
class DesktopMomentSearchPanel : public QWidget {
    Q_OBJECT
public:
    explicit DesktopMomentSearchPanel(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("desktopMomentSearchPanel"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new MomentSearchPage(true));
    }
};

} // namespace nimbrel
