/*
 * Draws tappable settings rows and builds a sheet of options that closes its modal route with the
 * picked value. A row keeps its state in the loading flag, the value label's text, the tone and
 * the chevron flag; the setters all end in setLoading, which works out from these what is visible.
 * The title, value and spinner are child widgets, while the chevron is painted by the row itself
 * over an empty spacer. The title has no text until retranslate runs, so a page must call that
 * once after building and again when theme or language changes.
 */
#include "features/settings/widgets/settings_rows.h"

#include "core/i18n/app_localizations.h"
#include "core/services/alert_feedback.h"
#include "core/services/global_haptics.h"
#include "core/theme/app_theme.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "features/settings/utils/settings_colors.h"
#include "features/settings/widgets/profile_kit.h"
#include "shared/widgets/label_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kSettingsRowsRowHeight = 52;
constexpr int kChevronSide = 20;
constexpr int kSettingsRowsSpinnerSide = 18;
constexpr int kSettingsRowsSheetPadding = 16;
constexpr int kCheckSide = 24;

// Both kinds of tappable row come through here, so the choice of haptic source is made in one
// place.
void selectionHaptic(TapHaptic haptic)
{
    if (haptic == TapHaptic::Global) {
        GlobalHaptics::selection();
    } else {
        alertFeedback().haptic(HapticKind::Selection);
    }
}

// One option of the sheet: its label, and a check mark on the current one.
class SettingsRowsOptionRow : public QAbstractButton {
public:
    SettingsRowsOptionRow(const SettingsOption &option, bool current, QWidget *parent)
        : QAbstractButton(parent)
        , m_current(current)
    {
        // The name carries the option's value, not its label, so it stays the same in every
        // language.
        setObjectName(u"settingsOption_"_s + option.value);
        setProperty("current", current);
        setText(option.label);
        setMinimumHeight(kSettingsRowsRowHeight);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {300, kSettingsRowsRowHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(theme.textColor);
        p.setFont(theme.text(TextRole::BodyLarge).font(font()));
        // The text starts 20 px from the left and stops 60 px before the right edge. The check
        // mark takes the last 16 + 24 = 40 px, which leaves a 20 px gap between a long label and
        // the mark.
        p.drawText(rect().adjusted(kSettingsRowsSheetPadding + 4, 0, -60, 0),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
        if (m_current) {
            paintProfileGlyph(p, ProfileGlyph::Check,
                              QRectF(width() - kSettingsRowsSheetPadding - kCheckSide,
                                     (height() - kCheckSide) / 2.0, kCheckSide, kCheckSide),
                              theme.brand());
        }
    }

private:
    bool m_current;
};

} // namespace

SettingsTapRow::SettingsTapRow(QString titleKey, Tone tone, QWidget *parent, TapHaptic haptic)
    : QAbstractButton(parent)
    , m_titleKey(std::move(titleKey))
    , m_tone(tone)
    , m_haptic(haptic)
    , m_title(new QLabel(this))
    , m_value(new QLabel(this))
    , m_chevronSpace(new QWidget(this))
    , m_spinner(new ProgressSpinner(kSettingsRowsSpinnerSide, this))
{
    setObjectName(u"settingsRow_"_s + m_titleKey);
    setMinimumHeight(kSettingsRowsRowHeight);
    setCursor(Qt::PointingHandCursor);
    m_title->setWordWrap(true);
    // The labels let mouse events through, so a press on the text reaches the button below them.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_value->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_value->setObjectName(u"settingsValue_"_s + m_titleKey);
    // Inside a button a label would take the button's text role and ignore its own colour.
    m_title->setForegroundRole(QPalette::WindowText);
    m_value->setForegroundRole(QPalette::WindowText);
    // Holds 24 px free at the right end of the layout: the 20 px chevron that paintEvent draws
    // there and a 4 px gap before it.
    m_chevronSpace->setFixedWidth(kChevronSide + 4);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_title, 1);
    layout->addWidget(m_value);
    layout->addWidget(m_spinner);
    layout->addWidget(m_chevronSpace);
    // With an empty value and no loading, these two calls hide the value, spinner and chevron
    // space, so a new row shows its title alone.
    setValue({});
    setLoading(false);
}

QString SettingsTapRow::value() const
{
    return m_value->text();
}

void SettingsTapRow::setValue(const QString &value)
{
    m_value->setText(value);
    // The loading flag is unchanged here; the call is needed because the visibility of the value
    // and the chevron depends on the text just set.
    setLoading(m_loading);
}

// The one place that decides what the right side shows. The value's text is kept while the spinner
// hides it, so it comes back when loading ends.
void SettingsTapRow::setLoading(bool loading)
{
    m_loading = loading;
    m_spinner->setVisible(loading);
    m_value->setVisible(!loading && !m_value->text().isEmpty());
    m_chevronSpace->setVisible(!loading && hasChevron());
    update();
}

void SettingsTapRow::setChevronAlways(bool always)
{
    m_chevronAlways = always;
    setLoading(m_loading);
}

bool SettingsTapRow::hasChevron() const
{
    // The tone is tested first, so a danger row has no chevron even after setChevronAlways(true).
    return m_tone == Tone::Normal && (m_chevronAlways || !m_value->text().isEmpty());
}

void SettingsTapRow::retranslate()
{
    const AppTheme &theme = AppTheme::current();
    m_title->setText(nimbrel::tr(m_titleKey));
    styleLabel(m_title, theme.text(TextRole::BodyLarge),
               m_tone == Tone::Danger ? QColor(settings_colors::kDangerRed) : theme.textColor);
    styleLabel(m_value, theme.text(TextRole::BodyMedium), theme.secondaryText);
}

void SettingsTapRow::paintEvent(QPaintEvent *)
{
    // Same condition as the spacer's visibility in setLoading; the two must agree, or the chevron
    // would be drawn over the value or leave an empty gap.
    if (m_loading || !hasChevron()) {
        return;
    }
    QPainter p(this);
    paintProfileGlyph(
        p, ProfileGlyph::Chevron,
        QRectF(width() - kChevronSide, (height() - kChevronSide) / 2.0, kChevronSide, kChevronSide),
        AppTheme::current().secondaryText);
}

void SettingsTapRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Skipping the base handler is what stops clicked from being emitted. The button must then be
    // raised by hand, or it would stay pressed.
    if (m_loading) {
        setDown(false);
        event->accept();
        return;
    }
    // This must come before the base call, which clears the down state and emits clicked. A
    // release outside the row gives no haptic, since it is not a click either.
    if (isDown() && hitButton(event->position().toPoint())) {
        selectionHaptic(m_haptic);
    }
    QAbstractButton::mouseReleaseEvent(event);
}

QWidget *settingsOptionSheet(const QString &header, const QList<SettingsOption> &options,
                             const QString &current, TapHaptic haptic)
{
    const AppTheme &theme = AppTheme::current();
    // The sheet is created without a parent, so ownership goes to the caller. The title and rows
    // belong to the sheet.
    auto *sheet = new QWidget;
    sheet->setObjectName(u"settingsOptions"_s);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, kSettingsRowsSheetPadding, 0, kSettingsRowsSheetPadding);
    layout->setSpacing(0);
    auto *title = new QLabel(header, sheet);
    title->setObjectName(u"settingsOptionHeader"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(kSettingsRowsSheetPadding, 0, kSettingsRowsSheetPadding, 10);
    styleLabel(title, theme.text(TextRole::TitleSmall), theme.secondaryText);
    layout->addWidget(title);
    for (const SettingsOption &option : options) {
        // The mark follows equality of values: if current matches no option, no row is marked.
        auto *row = new SettingsRowsOptionRow(option, option.value == current, sheet);
        layout->addWidget(row);
        const QString value = option.value;
        // The lambda holds its own copy of the value, because the caller's option list may be gone
        // by the time of the tap. With the row as context, the connection ends when the row is
        // destroyed.
        QObject::connect(row, &QAbstractButton::clicked, row, [row, value, haptic] {
            selectionHaptic(haptic);
            if (ModalRoute *route = ModalRoute::of(row)) {
                route->close(value);
            }
        });
    }
    return sheet;
}

} // namespace nimbrel
