/*
 * Shows a list of group records as clickable cards, or an icon and a line of text when the list is
 * empty. The constructor copies the records and builds one row for each, and a row remembers only
 * its index, so the page's copy must keep its order for as long as the rows exist. Texts come from
 * the raw JSON through tolerant readers, so an odd record still gets a row. A click runs from the
 * row to openRow, which derives a location from the record and pushes it on a router.
 */
#include "features/contacts/pages/common_groups_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/router/router.h"
#include "core/services/api/api_config.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/json.h"
#include "core/widgets/follow_theme_and_language.h"
#include "features/contacts/utils/user_profile_rules.h"
#include "features/profiles/widgets/page_top_bar.h"
#include "features/profiles/widgets/profile_kit.h"
#include "shared/widgets/avatar_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr int kCommonGroupsPageRowPadding = 12;
constexpr int kCommonGroupsPageRowGap = 8;
constexpr int kCommonGroupsPageSideMargin = 16;
constexpr int kCommonGroupsPageTitlePx = 16;
constexpr int kCommonGroupsPageSubtitlePx = 13;
constexpr int kCommonGroupsPageEmptyIconPx = 72;

// Reads a field that may arrive as text or as a whole number: "abc" stays "abc" and 42 becomes
// "42". A missing key, null, or another kind such as true or 1.5 gives nullopt, so callers choose
// their own fallback.
std::optional<QString> commonGroupsPageTextOf(const Json &group, const char *key)
{
    const auto it = group.find(key);
    if (it == group.end() || it->is_null()) {
        return std::nullopt;
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    if (it->is_number_integer()) {
        return QString::number(it->get<qint64>());
    }
    return std::nullopt;
}

// Falls back to 0 when the count is missing or is not a whole number; a count sent as the string
// "12" also reads as 0.
qint64 memberCountOf(const Json &group)
{
    const auto it = group.find("member_count");
    return it != group.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

// One group on a rounded card; the whole card takes a click.
class GroupRow : public QWidget {
public:
    // The row sits inside the page's widget tree and is destroyed with it, so the plain page
    // pointer stays valid for the row's lifetime.
    GroupRow(CommonGroupsPage *page, int row)
        : m_page(page)
        , m_row(row)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), CommonGroupsPage::kRadius, CommonGroupsPage::kRadius);
        p.fillPath(card, AppTheme::current().card.background);
        // The chevron at the end.
        const QColor grey = AppTheme::current().secondaryText;
        p.setPen(QPen(grey, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // In a row 300 wide, x is 300 - 12 - 6 = 282, so the chevron spans 278 to 284. The row's
        // layout ends its contents at 268, which keeps long titles from running under it.
        const double x = width() - kCommonGroupsPageRowPadding - 6;
        const double y = height() / 2.0;
        p.drawLine(QPointF(x - 4, y - 6), QPointF(x + 2, y));
        p.drawLine(QPointF(x + 2, y), QPointF(x - 4, y + 6));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must still be inside the card, so pressing and then dragging off it cancels
        // the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_page->openRow(m_row);
        }
    }

private:
    CommonGroupsPage *m_page;
    int m_row;
};

} // namespace

CommonGroupsPage::CommonGroupsPage(const QList<Json> &groups, QString userName, QWidget *parent)
    : QWidget(parent)
    , m_groups(std::make_unique<QList<Json>>(groups))
    , m_userName(std::move(userName))
{
    setObjectName(u"commonGroupsPage"_s);
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // colour set in applyTheme would not show.
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageTopBar(u"commonGroupsBack"_s,
                                     nimbrel::tr(u"ch_common_groups_with"_s, {{u"name", m_userName}}), this));

    if (m_groups->isEmpty()) {
        auto *empty = new QWidget(this);
        empty->setObjectName(u"commonGroupsEmpty"_s);
        auto *layout = new QVBoxLayout(empty);
        layout->addStretch();
        auto *iconLabel = new QLabel(empty);
        iconLabel->setPixmap(profileIconPixmap(ProfileIcon::Group, kCommonGroupsPageEmptyIconPx,
                                               AppTheme::current().secondaryText));
        layout->addWidget(iconLabel, 0, Qt::AlignHCenter);
        auto *text = new QLabel(nimbrel::tr(u"ch_no_common_groups"_s), empty);
        text->setObjectName(u"commonGroupsEmptyText"_s);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().secondaryText.name()));
        layout->addWidget(text);
        layout->addStretch();
        column->addWidget(empty, 1);
    } else {
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(u"commonGroupsList"_s);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto *list = new QWidget;
        list->setAutoFillBackground(false);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(kCommonGroupsPageSideMargin, kCommonGroupsPageRowGap,
                                 kCommonGroupsPageSideMargin, kCommonGroupsPageRowGap);
        rows->setSpacing(kCommonGroupsPageRowGap);
        for (int i = 0; i < m_groups->size(); ++i) {
            auto *row = new GroupRow(this, i);
            row->setObjectName(u"commonGroupRow"_s);
            auto *layout = new QHBoxLayout(row);
            // The right margin is 12 + 20 = 32 pixels, the strip in which GroupRow paints its
            // chevron.
            layout->setContentsMargins(kCommonGroupsPageRowPadding, kCommonGroupsPageRowPadding,
                                       kCommonGroupsPageRowPadding + 20, kCommonGroupsPageRowPadding);
            layout->setSpacing(kCommonGroupsPageRowPadding);
            const Json &group = m_groups->at(i);
            // The id falls back to "uuid" and then to an empty string. The fallback depends on the
            // field being unreadable, not on its being empty: an "id" of "" is passed on as it is.
            auto *avatar = new AvatarWidget(
                {.name = titleAt(i),
                 .avatar = avatarAt(i),
                 .id = commonGroupsPageTextOf(group, "id")
                           .value_or(commonGroupsPageTextOf(group, "uuid").value_or(QString())),
                 .nicknameColor = commonGroupsPageTextOf(group, "nickname_color").value_or(QString()),
                 .size = kAvatarPx,
                 .borderRadius = kAvatarPx / 2.0},
                row);
            // Lets a click on the picture fall through to the row, which handles the mouse for the
            // whole card.
            avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(avatar);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *title = new QLabel(titleAt(i), row);
            title->setObjectName(u"commonGroupTitle"_s);
            // Group names are outside data; as plain text, a name such as "<b>x</b>" shows
            // literally instead of being rendered as markup.
            title->setTextFormat(Qt::PlainText);
            title->setFont(pixelFont(kCommonGroupsPageTitlePx, QFont::DemiBold, 0, font()));
            title->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().textColor.name()));
            auto *subtitle = new QLabel(subtitleAt(i), row);
            subtitle->setObjectName(u"commonGroupSubtitle"_s);
            subtitle->setFont(pixelFont(kCommonGroupsPageSubtitlePx, QFont::Normal, 0, font()));
            subtitle->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().secondaryText.name()));
            texts->addWidget(title);
            texts->addWidget(subtitle);
            layout->addLayout(texts, 1);
            rows->addWidget(row);
            m_rows.append(row);
        }
        // Takes up the spare height, so a few rows stay at the top instead of spreading over the
        // page.
        rows->addStretch();
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }
    followThemeAndLanguage(this, [this] { applyTheme(); });
}

// Defined here because destroying the unique_ptr needs the complete Json type, which the header
// only forward-declares.
CommonGroupsPage::~CommonGroupsPage() = default;

void CommonGroupsPage::applyTheme()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppTheme::current().groupedBackground);
    setPalette(palette);
}

int CommonGroupsPage::groupCount() const
{
    return int(m_groups->size());
}

// A record without a readable name gets the translated word for a group, while an empty name is
// shown empty. As in subtitleAt and avatarAt, the row is not checked here and must lie between 0
// and groupCount() - 1.
QString CommonGroupsPage::titleAt(int row) const
{
    const std::optional<QString> name = commonGroupsPageTextOf(m_groups->at(row), "name");
    return name ? *name : nimbrel::tr(u"ch_type_group"_s);
}

QString CommonGroupsPage::subtitleAt(int row) const
{
    return nimbrel::tr(u"ch_members_n"_s, {{u"count", memberCountOf(m_groups->at(row))}});
}

QString CommonGroupsPage::avatarAt(int row) const
{
    return commonGroupAvatarUrl(commonGroupsPageTextOf(m_groups->at(row), "avatar"), ApiConfig::apiOrigin());
}

// Unlike the text getters, this accepts any index and ignores one out of range.
void CommonGroupsPage::openRow(int row)
{
    if (row < 0 || row >= m_groups->size()) {
        return;
    }
    const std::optional<QString> location = commonGroupLocation(m_groups->at(row));
    if (!location) {
        return; // no id: no conversation to open
    }
    Navigator *navigator = nullptr;
    // Prefers the nearest Navigator around the page, so the conversation opens in the same area of
    // the window; the root navigator serves only when no ancestor is one. Without a navigator or
    // its router, nothing happens.
    for (QWidget *w = parentWidget(); w && !navigator; w = w->parentWidget()) {
        navigator = qobject_cast<Navigator *>(w);
    }
    if (!navigator) {
        navigator = rootNavigatorKey.currentNavigator();
    }
    if (navigator && navigator->router()) {
        navigator->router()->push(*location);
    }
}

} // namespace nimbrel
