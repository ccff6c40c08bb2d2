#pragma once

// The notification switches of the notification sound service: which kinds notify, whether they
// show the text, sound and vibration in and out of the window, the alert tone with a preview, and a
// reset. The page keeps nothing of its own: each change hands the whole new record to the service,
// which shows it at once and stores it.
//
//   navigator->pushPage(createPageRoute(new NotificationSettingsPage(Presentation::Standalone)));
//   panel->setChild(new NotificationSettingsPage(Presentation::Embedded));

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/notification_sound_service.h"
#include "core/state/watch.h"
#include "core/widgets/presentation.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;

namespace nimbrel {

class ProfileTitleBar;
class NotificationSwitchRow;

class NotificationSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit NotificationSettingsPage(Presentation presentation, QWidget *parent = nullptr);
    ~NotificationSettingsPage() override;

    Presentation presentation() const { return m_presentation; }

    // The switch of a row, by the row's title key ("private_messages", "vibration", ...).
    QAbstractButton *switchOf(const QString &titleKey) const;
    QAbstractButton *toneRow() const { return m_toneRow; }
    QAbstractButton *resetRow() const { return m_resetRow; }
    QLabel *toneValue() const { return m_toneValue; }

    // The tone picker and the reset question, as the rows open them.
    QCoro::Task<> showSoundPicker();
    QCoro::Task<> showResetConfirm();

private:
    void rebuild();
    void retranslateAndRestyle();
    void updateSettings(const NotificationSoundSettings &settings);

    Presentation m_presentation;
    std::optional<Watch<NotificationSoundService>> m_service;
    ProfileTitleBar *m_bar = nullptr;
    QList<QLabel *> m_sectionTitles;
    QHash<QString, NotificationSwitchRow *> m_switches;
    QAbstractButton *m_toneRow = nullptr;
    QLabel *m_toneTitle = nullptr;
    QLabel *m_toneValue = nullptr;
    QAbstractButton *m_resetRow = nullptr;
    QLabel *m_resetTitle = nullptr;
};

} // namespace nimbrel
