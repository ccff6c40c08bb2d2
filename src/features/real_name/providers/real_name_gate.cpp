#include "features/real_name/providers/real_name_gate.h"

#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/utils/async.h"
#include "core/widgets/dialog_frame.h"
#include "features/real_name/models/real_name_info.h"
#include "features/real_name/pages/real_name_page.h"
#include "features/real_name/widgets/real_name_required_dialog.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kArea = u"RealName";

// Read and written on the GUI thread only.
int g_status = RealNameInfo::kNotSubmitted;
bool g_required = false;
bool g_dialogOpen = false;

} // namespace

bool RealNameGate::blocked()
{
    return g_required && g_status != RealNameInfo::kApproved;
}

bool RealNameGate::guard()
{
    if (!blocked()) {
        return false;
    }
    spawn(kArea, prompt());
    return true;
}

QCoro::Task<> RealNameGate::prompt()
{
    if (g_dialogOpen) {
        co_return;
    }
    const QPointer<Navigator> navigator = rootNavigatorKey.currentNavigator();
    if (!navigator) {
        co_return;
    }
    g_dialogOpen = true;
    const bool pending = g_status == RealNameInfo::kPending;
    QCoro::Task<QVariant> dialog = showDialog(navigator, new RealNameRequiredDialog(pending));
    const QVariant answer = co_await dialog;
    g_dialogOpen = false;
    if (answer.typeId() == QMetaType::Bool && answer.toBool() && navigator) {
        navigator->pushPage(createPageRoute(new RealNamePage, u"realName"_s));
    }
}

void RealNameGate::markRequired()
{
    g_required = true;
    if (g_status == RealNameInfo::kApproved) {
        g_status = RealNameInfo::kNotSubmitted;
    }
}

int RealNameGate::status()
{
    return g_status;
}

bool RealNameGate::required()
{
    return g_required;
}

bool RealNameGate::isDialogOpen()
{
    return g_dialogOpen;
}

void RealNameGate::apply(bool required, int status)
{
    g_required = required;
    g_status = status;
}

void RealNameGate::reset()
{
    g_required = false;
    g_status = RealNameInfo::kNotSubmitted;
}

} // namespace nimbrel
