#pragma once

#include <QWidget>

namespace nimbrel {

// A screen whose content is not built yet: the theme's page background and nothing else, so that
// every location of the route table opens a page.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString &objectName, QWidget *parent = nullptr);
};

} // namespace nimbrel
