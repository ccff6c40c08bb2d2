#pragma once

// Rows and the option sheet of the settings pages that list values:
//
//   auto *row = new SettingsTapRow(u"clear_cache"_s, SettingsTapRow::Tone::Normal, card);
//   row->setValue(u"12.0 MB"_s);                 // the dimmed value and a chevron at the right
//   row->setLoading(true);                       // a small spinner instead; taps are ignored
//   const QVariant picked = co_await showModalBottomSheet(this, settingsOptionSheet(header, options,
//   current));
//
// A tap gives a selection haptic before the row's action runs (GlobalHaptics, which follows the
// in-app vibration switch, or the platform's own, as the page asks).

#include <QAbstractButton>
#include <QList>
#include <QString>

class QLabel;

namespace nimbrel {

class ProgressSpinner;

enum class TapHaptic { Global, Platform };

class SettingsTapRow : public QAbstractButton {
    Q_OBJECT
public:
    // Danger: the title in red. A row shows its chevron with a value, unless it is a danger row.
    enum class Tone { Normal, Danger };

    SettingsTapRow(QString titleKey, Tone tone, QWidget *parent = nullptr,
                   TapHaptic haptic = TapHaptic::Global);

    QString value() const;
    void setValue(const QString &value);
    // A chevron also without a value (a row that opens something).
    void setChevronAlways(bool always);
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    // Follows the current theme and language.
    void retranslate();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool hasChevron() const;

    QString m_titleKey;
    Tone m_tone;
    TapHaptic m_haptic;
    bool m_loading = false;
    bool m_chevronAlways = false;
    QLabel *m_title;
    QLabel *m_value;
    QWidget *m_chevronSpace;
    ProgressSpinner *m_spinner;
};

struct SettingsOption {
    QString value; // what the sheet closes with
    QString label;
};

// A sheet of options under a header; the current one carries a check mark. A row is
// "settingsOption_" + its value; the header "settingsOptionHeader"; the sheet "settingsOptions".
QWidget *settingsOptionSheet(const QString &header, const QList<SettingsOption> &options,
                             const QString &current, TapHaptic haptic = TapHaptic::Global);

} // namespace nimbrel
