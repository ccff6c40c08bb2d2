/*
 * Puts up a modal bottom sheet that holds nothing but a bold, enlarged title; the two public
 * functions differ only in the translation key they hand to the shared helper.
 */
#include "features/chat/widgets/create_chat_sheets.h"

#include "core/i18n/app_localizations.h"
#include "core/widgets/bottom_sheet.h"

#include <QLabel>
#include <QVBoxLayout>

namespace nimbrel {
namespace {

// Until the creation forms exist, a sheet with the title only.
void showTitledSheet(QWidget *context, const QString &titleKey)
{
    // Made without a parent; the layout and the label belong to it, so both go when it is deleted.
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 24, 24, 48);
    auto *title = new QLabel(tr(titleKey), body);
    title->setObjectName(QStringLiteral("createSheetTitle"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    BottomSheetOptions options;
    options.scrollControlled = true;
    pushModalBottomSheet(context, body, options);
}

} // namespace

void showCreateGroupSheet(QWidget *context)
{
    showTitledSheet(context, QStringLiteral("new_group"));
}

void showCreateChannelSheet(QWidget *context)
{
    showTitledSheet(context, QStringLiteral("new_channel"));
}

} // namespace nimbrel
