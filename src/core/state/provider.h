#pragma once

#include "core/utils/clock.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace nimbrel {

class NotifierBase;
class Ref;

// How the members of a family are released once nothing watches them.
struct FamilyOptions {
    // Time between the last watcher leaving and the release; 0 releases on the next turn of the
    // event loop.
    Millis releaseDelay{0};
    // How many times a member that asks to stay (Ref::keepAliveWhile) may postpone its release by
    // one more releaseDelay.
    int maxKeepAliveRenewals = 0;
    // Members are never released for want of watchers; only an invalidation or the container's end
    // disposes them (a selector that must keep its last value).
    bool neverRelease = false;
};

// A process-wide service that exists before any container does (the window, the offline queue):
// the provider hands out the one object and never deletes it.
template <class T> struct Borrowed {
    T &(*get)();
};

// A process-wide provider: the container builds its value on the first read and keeps it for the
// container's life, until it is invalidated. Declare one per value, as a global:
//
//   inline const Provider<ApiClient> apiClientProvider([](Ref &) { return std::make_unique<ApiClient>(); });
//
// Code reaches every service through a provider, also the few that live for the whole process:
//
//   inline const Provider<WindowService> windowServiceProvider(Borrowed{&WindowService::instance});
//   ref.read(windowServiceProvider).saveSidebarWidth(width);
template <class T> class Provider {
public:
    using Value = T;
    using Factory = std::function<std::unique_ptr<T>(Ref &)>;

    explicit Provider(Factory factory, const char *name = nullptr)
        : m_factory(std::move(factory))
        , m_name(name ? name : typeid(T).name())
    {
    }
    explicit Provider(Borrowed<T> borrowed, const char *name = nullptr)
        : m_borrowed(borrowed.get)
        , m_name(name ? name : typeid(T).name())
    {
        // A state holder is never borrowed: disposing it would end it for every later container.
        static_assert(!std::is_base_of_v<NotifierBase, T>, "state holders belong to one container");
    }
    Provider(const Provider &) = delete;
    Provider &operator=(const Provider &) = delete;

    const Factory &factory() const { return m_factory; }
    // The process-wide object of a borrowing provider; nullptr for one that builds its value.
    T &(*borrowed() const)() { return m_borrowed; }
    const char *name() const { return m_name; }

private:
    Factory m_factory;
    T &(*m_borrowed)() = nullptr;
    const char *m_name;
};

template <class T, class Key> class FamilyProvider;

// One member of a family: `messageListProvider(chatId)`.
template <class T, class Key> struct FamilyMember {
    using Value = T;
    const FamilyProvider<T, Key> *family;
    Key key;
};

// A family of providers keyed by a value (Key needs operator<): a member is built on its first
// watch or read and released after the family's delay once nothing watches it.
//
//   inline const FamilyProvider<MessageListNotifier, QString> messageListProvider(
//       [](Ref &ref, const QString &chatId) { return std::make_unique<MessageListNotifier>(ref, chatId); },
//       FamilyOptions{.releaseDelay = 30s, .maxKeepAliveRenewals = 20});
template <class T, class Key> class FamilyProvider {
public:
    using Value = T;
    using Factory = std::function<std::unique_ptr<T>(Ref &, const Key &)>;

    explicit FamilyProvider(Factory factory, FamilyOptions options = {}, const char *name = nullptr)
        : m_factory(std::move(factory))
        , m_options(options)
        , m_name(name ? name : typeid(T).name())
    {
    }
    FamilyProvider(const FamilyProvider &) = delete;
    FamilyProvider &operator=(const FamilyProvider &) = delete;

    FamilyMember<T, Key> operator()(Key key) const { return {this, std::move(key)}; }

    const Factory &factory() const { return m_factory; }
    const FamilyOptions &options() const { return m_options; }
    const char *name() const { return m_name; }

private:
    Factory m_factory;
    FamilyOptions m_options;
    const char *m_name;
};

} // namespace nimbrel
