#pragma once

#include <QWidget>

class QLabel;

namespace nimbrel {

// Shown for a location that no route matches: the location, centred, in a plain screen.
class RouterErrorPage : public QWidget {
    Q_OBJECT
public:
    explicit RouterErrorPage(const QString &location, QWidget *parent = nullptr);

    QString text() const;

private:
    QLabel *m_label;
};

} // namespace nimbrel
