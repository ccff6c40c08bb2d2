#pragma once

#include <QColor>
#include <QMenu>

namespace nimbrel {

// A right-click menu whose entry named "delete" (its objectName) reads in a warning colour.
//
//   auto *menu = new DestructiveMenu(QColor::fromRgba(0xFFFF3B30), this);
//   menu->addAction(tr(u"delete"_s))->setObjectName(u"delete"_s);
class DestructiveMenu : public QMenu {
    Q_OBJECT
public:
    explicit DestructiveMenu(const QColor &warning, QWidget *parent = nullptr);

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;

private:
    QColor m_warning;
};

} // namespace nimbrel
