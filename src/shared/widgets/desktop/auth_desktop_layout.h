#pragma once

// The frame of the signed-out screens: a branding section on the left (5 parts of the width) and
// the form section on the right (4 parts), whatever the window's size. The branding column comes
// in with a short entrance the first time the layout is shown.
//
//   auto *layout = new AuthDesktopLayout({.child = form, .showBackButton = true,
//                                         .onBack = [] { ... }, .title = tr(u"register_account"_s)});

#include "core/utils/clock.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace nimbrel {

class AnimationController;

class AuthDesktopLayout : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QWidget *child = nullptr; // the form; the layout takes ownership
        bool showBackButton = false;
        std::function<void()> onBack = {};
        std::optional<QString> title = std::nullopt; // already localised
    };

    static constexpr int kFormMaxWidth = 400;
    static constexpr int kBrandingMaxWidth = 360;
    static constexpr int kBlankStrip = 32;

    explicit AuthDesktopLayout(Options options, QWidget *parent = nullptr);
    ~AuthDesktopLayout() override;

    QWidget *branding() const { return m_branding; }
    QWidget *formSection() const { return m_form; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The bar above the form; null when there is neither a back button nor a title.
    QWidget *topBar() const { return m_topBar; }
    QAbstractButton *backButton() const { return m_back; }

    // The entrance, for each part of the branding column: 0 before it starts, 1 when it is over.
    double logoOpacity() const;
    double logoScale() const;
    double nameOpacity() const;
    double taglineOpacity() const;
    double cardOpacity() const;
    // How far below its place the feature card still is, as a share of its height.
    double cardOffset() const;

    // Looks the texts up again in the interface language.
    void retranslate();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildBranding();
    void buildForm(const Options &options);
    double elapsedMs() const;
    void applyEntrance();

    QWidget *m_branding = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_topBar = nullptr;
    QAbstractButton *m_back = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_logo = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_tagline = nullptr;
    QWidget *m_cardSlot = nullptr;
    QWidget *m_card = nullptr;
    QList<QPair<QLabel *, QString>> m_texts;
    AnimationController *m_entrance = nullptr;
    bool m_entranceStarted = false;
};

} // namespace nimbrel
