#pragma once

#include <QString>
#include <QVariant>

#include <functional>

namespace nimbrel {

// One call from the host on a named channel: a method name and an optional argument.
struct MethodCall {
    QString method;
    QVariant argument; // invalid when the call carries none
};

// A named channel on which the host calls into the application. The application's side sets one
// handler per channel; the host (or a test in its place) invokes it by name.
class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall &call)>;

    explicit MethodChannel(QString name)
        : m_name(std::move(name))
    {
    }

    const QString &name() const { return m_name; }

    // Replaces the channel's handler; an empty handler removes it.
    void setMethodCallHandler(Handler handler) const;

    // The host's side: hands the call to the channel's handler. False when nobody listens on the
    // channel. Whatever the handler throws is logged and stays on this side.
    static bool invoke(const QString &channel, const MethodCall &call);

private:
    QString m_name;
};

} // namespace nimbrel
