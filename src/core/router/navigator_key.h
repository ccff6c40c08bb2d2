#pragma once

// Reaches a navigator from code that has no screen of its own (reactions to server events, the
// incoming-call page, prompts): the navigator registers itself with its key while it exists.
//
//   if (Navigator *nav = rootNavigatorKey.currentNavigator()) { nav->pushPage(...); }

#include <QPointer>
#include <QString>

namespace nimbrel {

class Navigator;

class NavigatorKey {
public:
    explicit NavigatorKey(QString label)
        : m_label(std::move(label))
    {
    }
    NavigatorKey(const NavigatorKey &) = delete;
    NavigatorKey &operator=(const NavigatorKey &) = delete;

    const QString &label() const { return m_label; }
    // The navigator holding this key, or nullptr while there is none.
    Navigator *currentNavigator() const;

private:
    friend class Navigator;
    void attach(Navigator *navigator);
    void detach(Navigator *navigator);

    QString m_label;
    QPointer<Navigator> m_navigator;
};

// The key of the router's root navigator.
extern NavigatorKey rootNavigatorKey;

} // namespace nimbrel
