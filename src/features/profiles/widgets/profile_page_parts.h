#pragma once

// Pieces the group and channel profiles share: the three dots of the top bar, a bottom sheet whose
// entries close it before they act, pushing a page on the navigator that shows a screen, and
// leaving a conversation from its profile.
//
//   showClosingSheet(this, {.items = items, .cancelText = tr(u"cancel"_s)}, u"channelMoreSheet"_s);
//   pushProfilePage(this, new SearchMessagesPage(...));

#include <QCoroTask>

#include "core/widgets/presentation.h"
#include "features/profiles/widgets/profile_kit.h"

#include <QString>
#include <QToolButton>

#include <optional>

namespace nimbrel {

class ProfileMoreButton : public QToolButton {
    Q_OBJECT
public:
    explicit ProfileMoreButton(const QString &objectName, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Shows the sheet; each entry first closes it, then acts.
ProfileActionSheet *showClosingSheet(QWidget *context, ProfileSheetOptions options,
                                     const QString &objectName);

// Pushes `page` on the navigator that shows `context` (else the root one); deletes it when there is
// none.
void pushProfilePage(QWidget *context, QWidget *page);

// Closes a profile screen: embedded, by clearing the desktop panel; else by popping its route.
void closeProfileScreen(QWidget *screen, Presentation presentation);

// Joins (subscribes to) the conversation; when the server waits for an admin's approval a snack bar
// says so (its message, else the text of `submittedKey`), otherwise the details load again and the
// conversation opens. A refusal shows nothing.
QCoro::Task<> joinChatFromProfile(QWidget *context, QString chatId, std::optional<QString> name,
                                  std::optional<QString> avatar, QString typeName, QString submittedKey);

// Leaves the conversation on the server; once that succeeded and `context` is still shown, closes the
// conversation in the desktop home when it shows it. A failure shows nothing.
QCoro::Task<> leaveChatFromProfile(QWidget *context, QString chatId);

} // namespace nimbrel
