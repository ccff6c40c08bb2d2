#pragma once

// The red message under a sign-in form: it opens to the height of its text when a message is set
// and closes when it is cleared, each over 200 ms. An empty message keeps the line open and blank.
//
//   m_error = new AuthMessageLine(14, this);
//   m_error->show(tr(u"please_agree_terms"_s));
//   m_error->clear();

#include "core/utils/clock.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace nimbrel {

class AnimationController;

class AuthMessageLine : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kAnimation{200};

    explicit AuthMessageLine(int pixelSize, QWidget *parent = nullptr);

    void showMessage(const QString &text);
    void clear();
    const std::optional<QString> &message() const { return m_message; }
    QLabel *label() const { return m_label; }
    // Looks the colour up again.
    void restyle();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int openHeight() const;
    void applyHeight();

    std::optional<QString> m_message;
    QLabel *m_label;
    AnimationController *m_open;
    int m_pixelSize;
};

} // namespace nimbrel
