#pragma once

// The agreement tick of the registration screen: a round tick and the line "I have read and agree
// to the User Agreement and Privacy Policy". A click on the tick or on the leading words asks for
// the opposite of the ticked flag (changed()); the owner keeps the flag and sets it back with
// setTicked(). The two links open the agreements and leave the flag alone.

#include "core/utils/clock.h"

#include <QWidget>

namespace nimbrel {

class AnimationController;
class TapParagraph;

class AuthAgreementRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickSize = 18;
    static constexpr int kTextSize = 13;
    static constexpr Millis kCrossFade{150};

    explicit AuthAgreementRow(QWidget *parent = nullptr);

    bool isTicked() const { return m_ticked; }
    void setTicked(bool ticked);

    QWidget *tick() const { return m_tick; }
    TapParagraph *paragraph() const { return m_text; }

    // Looks the texts and colours up again.
    void retranslate();

Q_SIGNALS:
    // The user asks for this value of the flag.
    void changed(bool ticked);

private:
    bool m_ticked = false;
    QWidget *m_tick;
    TapParagraph *m_text;
    AnimationController *m_fade;
};

} // namespace nimbrel
