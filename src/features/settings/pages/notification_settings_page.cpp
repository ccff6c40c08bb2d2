/*
 * Shows the notification switches, the alert tone and a reset action, and saves each change as a
 * complete settings record. A static table ties title keys to bool fields, and the constructor
 * turns it into cards and rows. A toggle copies the service's current state, changes one field and
 * passes the copy to updateSettings(); the watch on the service calls rebuild(), which writes the
 * state back into the rows without emitting toggled, so that showing a value never starts another
 * save. The tone picker and the reset question are coroutines that wait for their sheet or dialog
 * and then save in the same way.
 */
#include "features/settings/pages/notification_settings_page.h"

#include "core/i18n/app_localizations.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/snack_bar_host.h"
#include "features/settings/utils/settings_colors.h"
#include "features/settings/widgets/profile_kit.h"
#include "shared/widgets/label_style.h"
#include "shared/widgets/page_gradient_background.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr auto kNotificationSettingsPageArea = u"NotificationSettings";
constexpr int kNotificationSettingsPageContentMaxWidth = 560;
constexpr int kNotificationSettingsPagePagePadding = 16;
constexpr int kNotificationSettingsPageRowHeight = 52;
constexpr QSize kSwitchSize(46, 28);
constexpr std::chrono::milliseconds kSwitchSlide{150};
constexpr int kPlaySide = 34;
constexpr int kNotificationSettingsPageDialogWidth = 320;

using Field = bool NotificationSoundSettings::*;

// Describes one switch. The title is a translation key and also the row's key in m_switches and
// the end of the switch's object name, so changing it changes what switchOf() finds. The field is
// a pointer to member, which lets the same code read and write whichever setting a row stands for.
struct SwitchSpec {
    const char16_t *title;
    const char16_t *subtitle; // may be empty
    Field field;
};

// One card with its heading. The title is a translation key that the page also stores as the
// heading label's object name.
struct Section {
    const char16_t *title;
    QList<SwitchSpec> switches;
};

// A switch that slides its knob.
class SlideSwitch : public QAbstractButton {
public:
    explicit SlideSwitch(QWidget *parent)
        : QAbstractButton(parent)
        , m_slide(new AnimationController(kSwitchSlide, this))
    {
        setCheckable(true);
        setFixedSize(kSwitchSize);
        setCursor(Qt::PointingHandCursor);
        // paintEvent() draws from the animation's value, so each step has to trigger a repaint.
        connect(m_slide, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        // Runs for a click or a plain setChecked(), but not for display(), which blocks the
        // signal.
        connect(this, &QAbstractButton::toggled, this,
                [this](bool on) { on ? m_slide->forward() : m_slide->reverse(); });
    }
    // Shows a value without reporting a change.
    void display(bool on)
    {
        // Blocks toggled, which both the page's save slot and the slide listen to. Without this,
        // rebuild() would save each value it has just read.
        const QSignalBlocker quiet(this);
        setChecked(on);
        // The knob follows the animation rather than isChecked(), and with toggled blocked nothing
        // else moves it, so it is put at its end position directly.
        m_slide->setValue(on ? 1 : 0);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = m_slide->value();
        const QColor off =
            QColor(theme.isDark() ? settings_colors::kSwitchOffDark : settings_colors::kSwitchOffLight);
        const QColor on(settings_colors::kSwitchGreen);
        // Mixes the two colours by the knob's position: t = 0 gives the off colour, t = 1 the
        // green, and 0.5 the middle of each channel.
        const QColor track = QColor::fromRgbF(float(off.redF() + (on.redF() - off.redF()) * t),
                                              float(off.greenF() + (on.greenF() - off.greenF()) * t),
                                              float(off.blueF() + (on.blueF() - off.blueF()) * t));
        const QRectF box(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(track);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        // In the 46 x 28 switch the knob is 24 wide and travels 46 - 24 - 4 = 18, so its left edge
        // goes from 2 to 20 and a 2 pixel rim remains at both ends.
        const double knob = box.height() - 4;
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(2 + (box.width() - knob - 4) * t, 2, knob, knob));
    }

private:
    AnimationController *m_slide;
};

QLabel *notificationSettingsPageNewText(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Lets a long translation take more lines instead of widening the page.
    label->setWordWrap(true);
    return label;
}

// A centred title and the line of text under it.
void addHeading(QVBoxLayout *layout, QWidget *parent, const QString &titleKey, const QString &textKey,
                TextRole textRole)
{
    // Texts and colours are read once here. That is enough for the dialog and the sheet using it,
    // since both are built anew each time they open.
    const AppTheme &theme = AppTheme::current();
    auto *title = notificationSettingsPageNewText(parent);
    title->setText(nimbrel::tr(titleKey));
    title->setAlignment(Qt::AlignCenter);
    styleLabel(title, theme.text(TextRole::TitleMedium), theme.textColor);
    auto *text = notificationSettingsPageNewText(parent);
    text->setText(nimbrel::tr(textKey));
    text->setAlignment(Qt::AlignCenter);
    styleLabel(text, theme.text(textRole), theme.secondaryText);
    layout->addWidget(title);
    layout->addWidget(text);
}

// The question before every switch goes back to its default.
class ResetConfirmBody : public QWidget {
public:
    explicit ResetConfirmBody(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(u"notificationResetConfirm"_s);
        setFixedWidth(kNotificationSettingsPageDialogWidth);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 22, 20, 16);
        layout->setSpacing(10);
        addHeading(layout, this, u"reset_all_notification_settings"_s, u"confirm_reset_notifications"_s,
                   TextRole::BodyMedium);
        auto *buttons = new QHBoxLayout;
        auto *cancel = new QPushButton(nimbrel::tr(u"cancel"_s), this);
        cancel->setObjectName(u"notificationResetCancel"_s);
        setButtonVariant(cancel, ButtonVariant::Text);
        auto *reset = new QPushButton(nimbrel::tr(u"reset"_s), this);
        reset->setObjectName(u"notificationResetAccept"_s);
        setButtonVariant(reset, ButtonVariant::Text);
        reset->setStyleSheet(u"QPushButton { color: %1; }"_s.arg(QColor(settings_colors::kDangerRed).name()));
        buttons->addWidget(cancel, 1);
        buttons->addWidget(reset, 1);
        layout->addLayout(buttons);
        // The value given to close() is the answer showResetConfirm() waits for. Both slots use
        // the route directly, so this body has to be shown inside one, as showDialog() does.
        connect(cancel, &QPushButton::clicked, this, [this] { ModalRoute::of(this)->close(false); });
        connect(reset, &QPushButton::clicked, this, [this] { ModalRoute::of(this)->close(true); });
    }
};

} // namespace

// One switch row: the title, an optional subtitle under it, the switch at the right.
class NotificationSwitchRow : public QWidget {
public:
    NotificationSwitchRow(const SwitchSpec &spec, QWidget *parent)
        : QWidget(parent)
        , m_spec(spec)
        , m_title(notificationSettingsPageNewText(this))
        , m_subtitle(notificationSettingsPageNewText(this))
        , m_switch(new SlideSwitch(this))
    {
        setMinimumHeight(kNotificationSettingsPageRowHeight);
        m_switch->setObjectName(u"notificationSwitch_"_s + QString::fromUtf16(spec.title));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        // An empty literal starts with its terminator, so this tests for "no subtitle". A hidden
        // label takes no room in the layout, which leaves the title centred against the switch.
        m_subtitle->setVisible(*spec.subtitle != u'\0');
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->addLayout(texts, 1);
        layout->addWidget(m_switch, 0, Qt::AlignVCenter);
    }
    const SwitchSpec &spec() const { return m_spec; }
    SlideSwitch *toggle() const { return m_switch; }
    // The constructor leaves both labels empty, so this sets their first text as well as later
    // ones after a change of language or theme.
    void retranslate()
    {
        const AppTheme &theme = AppTheme::current();
        m_title->setText(nimbrel::tr(QString::fromUtf16(m_spec.title)));
        styleLabel(m_title, theme.text(TextRole::BodyLarge), theme.textColor);
        if (*m_spec.subtitle != u'\0') {
            m_subtitle->setText(nimbrel::tr(QString::fromUtf16(m_spec.subtitle)));
            styleLabel(m_subtitle, theme.text(TextRole::BodySmall), theme.secondaryText);
        }
    }

private:
    SwitchSpec m_spec;
    QLabel *m_title;
    QLabel *m_subtitle;
    SlideSwitch *m_switch;
};

namespace {

// A row that runs an action: the title at the left, an optional value and a chevron at the right.
class NotificationSettingsPageTapRow : public QAbstractButton {
public:
    // The title and value parameters are references to the caller's pointers and are filled in
    // here, so the page can translate and style the labels later. The row stays their parent and
    // deletes them.
    NotificationSettingsPageTapRow(QLabel *&title, QLabel *&value, bool withChevron, QWidget *parent)
        : QAbstractButton(parent)
        , m_chevron(withChevron)
    {
        setMinimumHeight(kNotificationSettingsPageRowHeight);
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(this);
        // The chevron is painted, not laid out, so the margin reserves its place: 20 for the glyph
        // and 4 between it and the value.
        layout->setContentsMargins(0, 0, withChevron ? 24 : 0, 0);
        title = notificationSettingsPageNewText(this);
        // Without this, a click on the label might not count as a click on the row behind it; the
        // same goes for the value.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        value = new QLabel(this);
        value->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(title, 1);
        layout->addWidget(value);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_chevron) {
            return;
        }
        QPainter p(this);
        paintProfileGlyph(p, ProfileGlyph::Chevron, QRectF(width() - 20, (height() - 20) / 2.0, 20, 20),
                          AppTheme::current().secondaryText);
    }

private:
    bool m_chevron;
};

// One tone of the picker: a play button for a tone with a sound, a muted speaker for the silent
// one, the name and the check of the chosen tone. Only the play button previews; every other part of
// the row chooses.
class SoundOptionTile : public QAbstractButton {
public:
    SoundOptionTile(SoundOption option, bool selected, QWidget *parent)
        : QAbstractButton(parent)
        , m_option(option)
        , m_selected(selected)
    {
        setObjectName(u"soundOption_%1"_s.arg(int(option)));
        setMinimumHeight(kNotificationSettingsPageRowHeight + 4);
        setCursor(Qt::PointingHandCursor);
        // A tone without a sound gets no play button. The null m_play also tells paintEvent() to
        // draw the muted speaker in that place.
        if (soundOptionHasSound(option)) {
            m_play = new PaintedPlay(this);
            m_play->setObjectName(u"soundPreview_%1"_s.arg(int(option)));
            // The tile has no layout. At its minimum height of 52 + 4 = 56, the 34 pixel button
            // sits at y = 11, matching the badge that paintEvent() draws for the silent tone.
            m_play->move(kNotificationSettingsPagePagePadding,
                         (kNotificationSettingsPageRowHeight + 4 - kPlaySide) / 2);
        }
    }
    // Null for a tone without a sound, so callers must test it before connecting.
    QAbstractButton *play() const { return m_play; }
    // Without a layout or this override the tile would have no preferred size to give the sheet's
    // layout.
    QSize sizeHint() const override { return {300, kNotificationSettingsPageRowHeight + 4}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF badge(kNotificationSettingsPagePagePadding, (height() - kPlaySide) / 2.0, kPlaySide,
                           kPlaySide);
        if (!m_play) {
            QColor ground = theme.secondaryText;
            ground.setAlphaF(0.15f);
            p.setPen(Qt::NoPen);
            p.setBrush(ground);
            p.drawEllipse(badge);
            // A speaker with a stroke through it.
            p.setPen(QPen(theme.secondaryText, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = badge.center();
            p.drawPolygon(QPolygonF({{c.x() - 7, c.y() - 3},
                                     {c.x() - 3, c.y() - 3},
                                     {c.x() + 2, c.y() - 7},
                                     {c.x() + 2, c.y() + 7},
                                     {c.x() - 3, c.y() + 3},
                                     {c.x() - 7, c.y() + 3}}));
            p.drawLine(QPointF(c.x() - 9, c.y() - 9), QPointF(c.x() + 9, c.y() + 9));
        }
        p.setPen(theme.textColor);
        p.setFont(theme.text(TextRole::BodyLarge).font(font()));
        // The text starts 14 after the badge, at 16 + 34 + 14 = 64. In a 300 wide tile it gets 300
        // - 50 - 60 = 190 and ends at 254, just before the check mark, which starts at 260.
        p.drawText(QRectF(badge.right() + 14, 0, width() - badge.right() - 60, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, soundOptionLabel(m_option));
        if (m_selected) {
            paintProfileGlyph(
                p, ProfileGlyph::Check,
                QRectF(width() - kNotificationSettingsPagePagePadding - 24, (height() - 24) / 2.0, 24, 24),
                theme.brand());
        }
    }

private:
    class PaintedPlay : public QAbstractButton {
    public:
        // Being a button of its own, it takes the clicks on its area, so a preview does not also
        // emit the tile's clicked and close the sheet.
        explicit PaintedPlay(QWidget *parent)
            : QAbstractButton(parent)
        {
            setFixedSize(kPlaySide, kPlaySide);
            setCursor(Qt::PointingHandCursor);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(AppTheme::current().brand());
            p.drawEllipse(QRectF(rect()));
            p.setBrush(Qt::white);
            const QPointF c = QRectF(rect()).center();
            // The corners lie at -4, 7 and -4 from the centre, which averages about -0.3, so the
            // triangle looks centred although its tip reaches further than its base.
            p.drawPolygon(QPolygonF({{c.x() - 4, c.y() - 7}, {c.x() + 7, c.y()}, {c.x() - 4, c.y() + 7}}));
        }
    };

    SoundOption m_option;
    bool m_selected;
    PaintedPlay *m_play = nullptr;
};

// Built on the first call and then kept. Its order is the order on screen, and a new switch needs
// just an entry here, since the constructor, rebuild() and translation go through the rows made
// from it. Titles must be unique over all sections, because a second row with the same title would
// replace the first in m_switches.
const QList<Section> &sections()
{
    static const QList<Section> table = {
        {u"message_notifications",
         {{u"private_messages", u"", &NotificationSoundSettings::messageNotification},
          {u"group_messages", u"", &NotificationSoundSettings::groupNotification},
          {u"channel_messages", u"", &NotificationSoundSettings::channelNotification},
          {u"moment_notifications", u"likes_comments_replies",
           &NotificationSoundSettings::momentNotification}}},
        {u"notification_content",
         {{u"show_message_preview", u"show_message_in_notification",
           &NotificationSoundSettings::showPreview}}},
        {u"sound_and_vibration",
         {{u"notification_sound", u"", &NotificationSoundSettings::soundEnabled},
          {u"moment_sound", u"likes_comments_play_sound", &NotificationSoundSettings::momentSound},
          {u"vibration", u"", &NotificationSoundSettings::vibrateEnabled}}},
        {u"in_app_notifications",
         {{u"in_app_sound", u"", &NotificationSoundSettings::inAppSound},
          {u"in_app_vibration", u"", &NotificationSoundSettings::inAppVibrate}}},
    };
    return table;
}

} // namespace

// Creates all rows first and subscribes to the service and the theme last, because those callbacks
// use the rows and the tone labels. The title bar and gradient belong to the standalone page;
// m_bar stays unset otherwise.
NotificationSettingsPage::NotificationSettingsPage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(u"notificationSettingsPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (presentation == Presentation::Standalone) {
        PageGradientBackground::layer(this, AppTheme::current().isDark());
        m_bar = new ProfileTitleBar(u"notificationSettings"_s, this);
        connect(m_bar->back(), &QAbstractButton::clicked, this, [this] { popNearest(this); });
        layout->addWidget(m_bar);
    }

    auto *content = new QWidget;
    QWidget *column = centredColumn(
        content, kNotificationSettingsPageContentMaxWidth,
        QMargins(kNotificationSettingsPagePagePadding, 8, kNotificationSettingsPagePagePadding, 24));
    auto *list = new QVBoxLayout(column);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    for (const Section &section : sections()) {
        auto *title = notificationSettingsPageNewText(column);
        // Keeps the translation key on the label; retranslateAndRestyle() reads it back from
        // there.
        title->setObjectName(QString::fromUtf16(section.title));
        title->setContentsMargins(kNotificationSettingsPagePagePadding, 12,
                                  kNotificationSettingsPagePagePadding, 0);
        m_sectionTitles << title;
        list->addWidget(title);
        auto *card = new ProfileCard(column);
        card->setDividers(true);
        for (const SwitchSpec &spec : section.switches) {
            auto *row = new NotificationSwitchRow(spec, card);
            m_switches.insert(QString::fromUtf16(spec.title), row);
            card->rows()->addWidget(row);
            const Field field = spec.field;
            connect(row->toggle(), &QAbstractButton::toggled, this, [this, field](bool on) {
                if (!m_service) {
                    return;
                }
                // Reads the state at the moment of the click, so changes made since the page was
                // built are kept. Turning vibration off, for example, copies the current record,
                // sets vibrateEnabled to false and saves the rest as it was.
                NotificationSoundSettings next = (*m_service)->state();
                next.*field = on;
                updateSettings(next);
            });
            // The tone sits between the sound switch and the moment sound.
            if (spec.field == &NotificationSoundSettings::soundEnabled) {
                // The constructor of this row also sets m_toneTitle and m_toneValue. One table
                // entry matches the condition, and rebuild() and retranslateAndRestyle() use both
                // labels without a test, so that entry has to stay in the table.
                m_toneRow = new NotificationSettingsPageTapRow(m_toneTitle, m_toneValue, true, card);
                m_toneRow->setObjectName(u"notificationToneRow"_s);
                card->rows()->addWidget(m_toneRow);
                connect(m_toneRow, &QAbstractButton::clicked, this,
                        [this] { spawn(kNotificationSettingsPageArea, showSoundPicker()); });
            }
        }
        list->addWidget(card);
    }
    list->addSpacing(16);
    auto *resetCard = new ProfileCard(column);
    // The row always makes a value label and needs a pointer to store it in. The reset row has no
    // value to show, so its label stays empty and the pointer is dropped.
    QLabel *unused = nullptr;
    m_resetRow = new NotificationSettingsPageTapRow(m_resetTitle, unused, false, resetCard);
    m_resetRow->setObjectName(u"notificationResetRow"_s);
    resetCard->rows()->addWidget(m_resetRow);
    list->addWidget(resetCard);
    list->addStretch(1);
    connect(m_resetRow, &QAbstractButton::clicked, this,
            [this] { spawn(kNotificationSettingsPageArea, showResetConfirm()); });
    layout->addWidget(clearScrollArea(content, this), 1);

    // Has to come before the connection below, which takes the service from this watch.
    m_service = providerContainer().watch(notificationSoundServiceProvider, [this] { rebuild(); });
    // With the page as context, the connection ends when the page is destroyed. A refusal without
    // a message is not shown.
    connect(&m_service->get(), &NotificationSoundService::pushSettingsRefused, this,
            [this](const QString &message) {
                if (!message.isEmpty()) {
                    SnackBarHost::show(this, SnackBarOptions(message).withKind(SnackBarKind::Error));
                }
            });
    followThemeAndLanguage(this, [this] { retranslateAndRestyle(); });
}

NotificationSettingsPage::~NotificationSettingsPage() = default;

// Finds a switch by its title key, such as "vibration"; an unknown key gives null.
QAbstractButton *NotificationSettingsPage::switchOf(const QString &titleKey) const
{
    NotificationSwitchRow *row = m_switches.value(titleKey);
    return row ? row->toggle() : nullptr;
}

// Copies the service's state into the switches and the tone label. Before the watch is set, it
// shows a default record. It goes through display(), so no toggled is emitted and nothing is
// saved.
void NotificationSettingsPage::rebuild()
{
    const NotificationSoundSettings settings =
        m_service ? (*m_service)->state() : NotificationSoundSettings{};
    for (NotificationSwitchRow *row : std::as_const(m_switches)) {
        row->toggle()->display(settings.*(row->spec().field));
    }
    m_toneValue->setText(soundOptionLabel(settings.selectedSound));
}

void NotificationSettingsPage::retranslateAndRestyle()
{
    const AppTheme &theme = AppTheme::current();
    if (m_bar) {
        m_bar->setTitle(nimbrel::tr(u"notifications_and_sounds"_s));
        m_bar->restyle();
    }
    for (QLabel *title : std::as_const(m_sectionTitles)) {
        // Translated first and put in capitals afterwards, because the object name is the key and
        // has to reach tr() unchanged.
        title->setText(nimbrel::tr(title->objectName()).toUpper());
        styleLabel(title, theme.text(TextRole::LabelMedium), theme.secondaryText);
    }
    for (NotificationSwitchRow *row : std::as_const(m_switches)) {
        row->retranslate();
    }
    m_toneTitle->setText(nimbrel::tr(u"alert_tone"_s));
    styleLabel(m_toneTitle, theme.text(TextRole::BodyLarge), theme.textColor);
    styleLabel(m_toneValue, theme.text(TextRole::BodyMedium), theme.secondaryText);
    m_resetTitle->setText(nimbrel::tr(u"reset_all_notification_settings"_s));
    styleLabel(m_resetTitle, theme.text(TextRole::BodyLarge), QColor(settings_colors::kDangerRed));
    // The tone's name is set nowhere but in rebuild(), so this renews it together with the other
    // texts.
    rebuild();
}

// Saves a complete record, so callers start from an existing one and change what they need; a
// field left at its default is saved as the default. The call does not wait for the save, and
// later changes of state come back through the watch.
void NotificationSettingsPage::updateSettings(const NotificationSoundSettings &settings)
{
    if (m_service) {
        spawn(kNotificationSettingsPageArea, (*m_service)->saveSettings(settings));
    }
}

QCoro::Task<> NotificationSettingsPage::showSoundPicker()
{
    if (!m_service) {
        co_return;
    }
    // The page can be destroyed while the sheet is open; this pointer then turns null and is
    // tested after the wait.
    const QPointer<NotificationSettingsPage> self(this);
    const NotificationSoundSettings record = (*m_service)->state();
    auto *sheet = new QWidget;
    sheet->setObjectName(u"soundPicker"_s);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 16, 0, 16);
    addHeading(layout, sheet, u"select_alert_tone"_s, u"tap_to_preview"_s, TextRole::BodySmall);
    for (const SoundOption option : {SoundOption::System, SoundOption::None}) {
        auto *tile = new SoundOptionTile(option, option == record.selectedSound, sheet);
        layout->addWidget(tile);
        if (QAbstractButton *play = tile->play()) {
            // A preview leaves the sheet open, so both tones can be tried before choosing. With
            // the tile as context, the connection goes away with it.
            QObject::connect(play, &QAbstractButton::clicked, tile,
                             [option] { NotificationSoundService::previewSound(option); });
        }
        QObject::connect(tile, &QAbstractButton::clicked, tile, [tile, option] {
            if (ModalRoute *route = ModalRoute::of(tile)) {
                // Closing with the option's number makes it the result of the wait below.
                route->close(int(option));
            }
        });
    }
    QCoro::Task<QVariant> picking = showModalBottomSheet(this, sheet);
    const QVariant picked = co_await picking;
    // A sheet closed without a choice gives an invalid variant. It must be caught here, since
    // toInt() would turn it into 0 and that would be taken for a chosen tone.
    if (!self || !picked.isValid()) {
        co_return;
    }
    NotificationSoundSettings next = record;
    // Turns the number given to close() back into an option.
    next.selectedSound = soundOptionFromIndex(picked.toInt());
    updateSettings(next);
}

QCoro::Task<> NotificationSettingsPage::showResetConfirm()
{
    const QPointer<NotificationSettingsPage> self(this);
    QCoro::Task<QVariant> asking = showDialog(this, new ResetConfirmBody);
    const QVariant answer = co_await asking;
    // An invalid variant converts to false, so a dialog closed without an answer counts as cancel.
    if (!self || !answer.toBool()) {
        co_return;
    }
    // A default record replaces every field, so the alert tone goes back to its default along with
    // the switches.
    updateSettings(NotificationSoundSettings{});
    SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"reset_to_default"_s)));
}

} // namespace nimbrel
