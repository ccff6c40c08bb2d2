#pragma once

// A place on a call screen for a video view of the call service (this side's camera or the peer's
// video). The service owns its views: the slot shows one while it lives and hands it back unparented
// when it goes, so the next screen gets the same view. An empty placeholder view leaves the slot
// empty.

#include <QPointer>
#include <QWidget>

namespace nimbrel {

class CallVideoSlot : public QWidget {
    Q_OBJECT
public:
    explicit CallVideoSlot(QWidget *parent = nullptr);
    ~CallVideoSlot() override;

    // A slot named `objectName` showing `view`.
    static CallVideoSlot *holding(QWidget *view, const QString &objectName, QWidget *parent);

    void setView(QWidget *view);
    QWidget *view() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void release();

    QPointer<QWidget> m_view;
};

} // namespace nimbrel
