#pragma once

#include <QObject>

namespace nimbrel {

class ProviderContainer;

// The QObject side of every state holder: one signal for "the state value was replaced".
// Holders derive from Notifier<State> (notifier.h), never from this class directly.
class NotifierBase : public QObject {
    Q_OBJECT
public:
    ~NotifierBase() override;

    // True once the container has disposed this holder: its state stays readable but no longer
    // changes. Work that resumes after a wait checks this before touching the state.
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    void changed();

protected:
    explicit NotifierBase(QObject *parent = nullptr);

private:
    friend class ProviderContainer;
    void markDisposed() { m_disposed = true; }

    bool m_disposed = false;
};

} // namespace nimbrel
