/*
 * Decides whether a send may start and, when it may not, asks the user to verify. A blocked
 * guard() launches prompt(), which shows the dialog and, on a yes, pushes the verification page.
 * The dialog flag is taken before the wait, so several blocked sends in a row share one dialog.
 */
#include "features/real_name/providers/real_name_gate.h"

#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "core/state/ref.h"
#include "core/utils/async.h"
#include "core/widgets/dialog_frame.h"
#include "features/real_name/models/real_name_info.h"
#include "features/real_name/pages/real_name_page.h"
#include "features/real_name/widgets/real_name_required_dialog.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kRealNameGateArea = u"RealName";

} // namespace

const Provider<RealNameGate> realNameGateProvider(
    [](Ref &ref) {
        // The session value goes unused: watching it makes the container build a fresh gate when
        // the session changes.
        ref.watch(accountSessionProvider);
        return std::make_unique<RealNameGate>();
    },
    "realNameGate");

bool RealNameGate::blocked() const
{
    return m_required && m_status != RealNameInfo::kApproved;
}

bool RealNameGate::guard()
{
    if (!blocked()) {
        return false;
    }
    spawn(kRealNameGateArea, prompt());
    return true;
}

QCoro::Task<> RealNameGate::prompt()
{
    if (m_dialogOpen) {
        co_return;
    }
    const QPointer<Navigator> navigator = rootNavigatorKey.currentNavigator();
    if (!navigator) {
        co_return;
    }
    m_dialogOpen = true;
    const bool pending = m_status == RealNameInfo::kPending;
    const QPointer<RealNameGate> self(this);
    QCoro::Task<QVariant> dialog = showDialog(navigator, new RealNameRequiredDialog(pending));
    const QVariant answer = co_await dialog;
    // The gate can be destroyed while the dialog is up, so the flag is released only if it still
    // exists.
    if (self) {
        m_dialogOpen = false;
    }
    // Only a bool holding true opens the page; the navigator is tested again because it may have
    // gone during the wait.
    if (answer.typeId() == QMetaType::Bool && answer.toBool() && navigator) {
        navigator->pushPage(createPageRoute(new RealNamePage, u"realName"_s));
    }
}

void RealNameGate::markRequired()
{
    m_required = true;
    if (m_status == RealNameInfo::kApproved) {
        m_status = RealNameInfo::kNotSubmitted;
    }
}

void RealNameGate::apply(bool required, int status)
{
    m_required = required;
    m_status = status;
}

void RealNameGate::reset()
{
    m_required = false;
    m_status = RealNameInfo::kNotSubmitted;
}

} // namespace nimbrel
