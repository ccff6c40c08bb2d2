/*
 * Picks the entries of a moment's action menu by ownership and works out where the menu opens from
 * the press and the window size. isOwnMoment yields the flag that momentMenuItems takes, while the
 * position depends on neither.
 */
#include "features/moments/utils/moment_menu_rules.h"

#include "core/services/api/user.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kMomentMenuWidth = 180;
constexpr int kEdgeMargin = 16;
constexpr int kLeftOfPress = 80;
constexpr int kMenuReach = 200; // the height assumed below the press
constexpr int kMomentMenuRulesBottomMargin = 100;
constexpr int kRaiseNearBottom = 160;

} // namespace

QList<MomentMenuItem> momentMenuItems(bool own)
{
    if (own) {
        return {
            {moment_action::kPrivate.toString(), u"mo_set_private"_s, MomentMenuIcon::Lock, false},
            {moment_action::kDelete.toString(), u"delete"_s, MomentMenuIcon::Bin, true},
        };
    }
    return {
        {moment_action::kHide.toString(), u"mo_hide_moment"_s, MomentMenuIcon::EyeOff, false},
        {moment_action::kBlock.toString(), u"mo_block_user_moments"_s, MomentMenuIcon::Block, false},
        {moment_action::kReport.toString(), u"report"_s, MomentMenuIcon::Flag, true},
    };
}

QPoint momentMenuPosition(QPoint press, QSize window)
{
    int left = std::max(press.x() - kLeftOfPress, kEdgeMargin);
    // A press at x 350 in a window 400 wide gives 270, whose right edge 450 passes 384, so the
    // menu moves to 204.
    if (left + kMomentMenuWidth > window.width() - kEdgeMargin) {
        left = window.width() - kMomentMenuWidth - kEdgeMargin;
    }
    int top = press.y();
    // In a window 800 high, a press at y 500 reaches exactly 700 and stays there, while one at 550
    // reaches 750 and opens at 390.
    if (press.y() + kMenuReach > window.height() - kMomentMenuRulesBottomMargin) {
        top = press.y() - kRaiseNearBottom;
    }
    return {left, top};
}

bool isOwnMoment(const Moment &moment, const std::optional<User> &user)
{
    // An empty author id is rejected first, as it would otherwise equal an empty id or uuid of the
    // user.
    if (!user || moment.userId.isEmpty()) {
        return false;
    }
    return moment.userId == user->id || moment.userId == user->uuid;
}

QList<QString> momentReportReasonKeys()
{
    return {u"mo_report_porn"_s, u"mo_report_illegal"_s, u"mo_report_fraud"_s, u"mo_report_abuse"_s,
            u"mo_report_other"_s};
}

} // namespace nimbrel
