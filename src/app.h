#pragma once

#include <QWidget>

namespace nimbrel {

// The root view: everything the application shows lives inside it.
class TarvikIMApp : public QWidget {
    Q_OBJECT
public:
    explicit TarvikIMApp(QWidget *parent = nullptr);
};

} // namespace nimbrel
