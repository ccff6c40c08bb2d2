#pragma once

#include <QObject>
#include <QPalette>

namespace nimbrel {

// Whether the platform's appearance is dark, told from the system palette (a window colour darker
// than its text). Read at construction and again whenever the platform reports a theme change;
// the application palette that ThemeService installs over the system one is looked through.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    explicit SystemAppearance(QObject *parent = nullptr);
    ~SystemAppearance() override;

    bool isDark() const { return m_dark; }

    // Takes a new reading of the system palette.
    void refresh();
    // Takes `palette` as the system palette (refresh() feeds it; tests feed it directly).
    void setSystemPalette(const QPalette &palette);

    static bool isDarkPalette(const QPalette &palette);

Q_SIGNALS:
    void darkChanged(bool dark);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QPalette readSystemPalette();

    bool m_dark = false;
    bool m_refreshQueued = false;
};

} // namespace nimbrel
