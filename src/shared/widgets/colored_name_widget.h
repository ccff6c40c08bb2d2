#pragma once

// A display name in the nickname colour its owner chose ("name:" of the nickname-colour string);
// without one in the given colour; without that in the theme's text colour.
//
//   auto *name = new ColoredNameWidget(user.nickname, user.nicknameColor, 16, 600);
//   name->setMaxLines(1);

#include "core/widgets/elided_text.h"

#include <optional>

namespace nimbrel {

struct AppTheme;

class ColoredNameWidget : public ElidedText {
    Q_OBJECT
public:
    ColoredNameWidget(const QString &name, const std::optional<QString> &nicknameColor, double fontSize,
                      std::optional<int> fontWeight = std::nullopt,
                      std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);

    void setName(const QString &name, const std::optional<QString> &nicknameColor);

    // The colour a name is drawn in.
    static QColor nameColor(const std::optional<QString> &nicknameColor, const std::optional<QColor> &color,
                            const AppTheme &theme);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColor();

    std::optional<QString> m_nicknameColor;
    std::optional<QColor> m_color;
};

} // namespace nimbrel
