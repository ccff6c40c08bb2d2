#pragma once

#include "core/platform/component.h"

#include <QObject>

namespace nimbrel {

// Base of every native platform service. Interfaces of single components derive from it and
// declare `static constexpr Component kComponent`.
class NativeService : public QObject {
    Q_OBJECT
public:
    explicit NativeService(Component component, QObject *parent = nullptr)
        : QObject(parent)
        , m_component(component)
    {
    }

    Component component() const { return m_component; }
    QString key() const { return componentKey(m_component); }
    virtual bool isAvailable() const { return true; }

private:
    Component m_component;
};

// Stands in for a component that has no implementation on this platform (yet): registered like any
// other so the registration list is complete, and found as "not available" by callers.
class UnavailableService final : public NativeService {
    Q_OBJECT
public:
    using NativeService::NativeService;
    bool isAvailable() const override { return false; }
};

} // namespace nimbrel
