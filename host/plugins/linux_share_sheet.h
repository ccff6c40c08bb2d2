#pragma once

#include <core/platform/share_sheet.h>

namespace nimbrel::host {

// Linux desktops have no system share sheet; a text is offered through the user's mail program,
// as a new message with the text as its body, and a file is shown in its folder for the user to
// take it from there.
class LinuxShareSheet final : public ShareSheetService {
    Q_OBJECT
public:
    LinuxShareSheet()
        : ShareSheetService(Component::ShareSheet)
    {
    }

    QCoro::Task<bool> shareText(QString text) override;
    QCoro::Task<bool> shareFile(QString path) override;

    // The mail link that carries the text.
    static QUrl mailLinkFor(const QString &text);
};

} // namespace nimbrel::host
