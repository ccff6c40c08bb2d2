/*
 * Lets a group's admin pick contacts and adds them to the group with one request. The sheet starts
 * loading the contacts when it is built; rebuild() then filters them by the current members and
 * the search text into m_candidates, which the list model and the row delegate both read in place.
 * A tap on a row goes through toggle() into m_selected, which is kept by uuid and so outlives each
 * new filtering. addMembers() posts the selection, reports the result in a snack bar and closes
 * the sheet on success. Both coroutines check that the sheet still exists after waiting.
 */
#include "features/profiles/widgets/add_member_sheet.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_path.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/json.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/profiles/utils/group_member_rules.h"
#include "features/profiles/utils/held_list_model.h"
#include "features/profiles/widgets/member_cell.h"
#include "features/profiles/widgets/profiles_colors.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/colored_name_widget.h"
#include "shared/widgets/emoji_status_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {
constexpr int kAddMemberSheetSheetMaxWidth = 640;
constexpr int kAddMemberSheetSheetRadius = 16;
constexpr int kAddMemberSheetRowHeight = 64;
constexpr int kAddMemberSheetRowAvatar = 44;
constexpr int kCheckBadge = 18;
constexpr int kAddMemberSheetCircle = 22;
constexpr int kAddMemberSheetNamePx = 17;
constexpr int kAddMemberSheetUsernamePx = 13;
constexpr int kAddMemberSheetEmojiSize = 18;
constexpr int kAddMemberSheetEmptyIconPx = 64;

// Draws a filled disc with a white tick whose points and stroke scale with the box: a box 18 wide
// gets a stroke of 2. The painter keeps the white pen and the fill brush afterwards, so whatever
// is drawn next must set its own.
void addMemberSheetPaintCheck(QPainter &p, const QRectF &box, const QColor &fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(box);
    QPen tick(Qt::white, box.width() / 9.0);
    tick.setCapStyle(Qt::RoundCap);
    tick.setJoinStyle(Qt::RoundJoin);
    p.setPen(tick);
    const double w = box.width();
    p.drawPolyline(QPolygonF{QPointF(box.left() + 0.28 * w, box.top() + 0.52 * w),
                             QPointF(box.left() + 0.44 * w, box.top() + 0.67 * w),
                             QPointF(box.left() + 0.73 * w, box.top() + 0.36 * w)});
}

// One contact in the list: the avatar, name and emoji status are child widgets, while the username
// and the selection marks are painted by the row itself. bind() replaces everything that depends
// on the candidate, so a row can be given another one at any time.
class CandidateRow : public QWidget {
public:
    explicit CandidateRow(QWidget *parent)
        : QWidget(parent)
        , m_avatar(new AvatarWidget(
              {.size = kAddMemberSheetRowAvatar, .borderRadius = kAddMemberSheetRowAvatar / 2.0}, this))
        , m_name(new ColoredNameWidget(QString(), std::nullopt, kAddMemberSheetNamePx, QFont::Medium,
                                       std::nullopt, this))
    {
        setObjectName(u"addMemberRow"_s);
        setCursor(Qt::PointingHandCursor);
        // Clicks on the avatar or the name must fall through to the row, whose mouseReleaseEvent
        // is the one place that handles a tap.
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void bind(const MemberCandidate &candidate, bool selected, std::function<void()> onTap)
    {
        m_candidate = candidate;
        m_selected = selected;
        m_onTap = std::move(onTap);
        // A contact with neither name nor username is still shown, under the translated word for a
        // user.
        const QString shown =
            candidate.searchName().isEmpty() ? nimbrel::tr(u"user"_s) : candidate.searchName();
        m_avatar->setConfig({.name = shown,
                             .avatar = candidate.avatar.value_or(QString()),
                             .id = candidate.uuid.value_or(candidate.id),
                             .nicknameColor = candidate.nicknameColor.value_or(QString()),
                             .size = kAddMemberSheetRowAvatar,
                             .borderRadius = kAddMemberSheetRowAvatar / 2.0});
        m_name->setName(shown, candidate.nicknameColor);
        // This has to come before layoutRow(), which narrows the name and places the emoji
        // according to m_emoji; it is null when the candidate has no emoji status.
        m_emoji = replaceEmojiStatus(this, m_emoji, candidate.emojiAvatar, kAddMemberSheetEmojiSize);
        layoutRow();
        update();
    }

    QSize sizeHint() const override { return {kAddMemberSheetSheetMaxWidth, kAddMemberSheetRowHeight}; }

protected:
    void resizeEvent(QResizeEvent *) override { layoutRow(); }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_onTap) {
            m_onTap();
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            const QRectF badge(16 + kAddMemberSheetRowAvatar - kCheckBadge + 2,
                               (kAddMemberSheetRowHeight + kAddMemberSheetRowAvatar) / 2.0 - kCheckBadge + 2,
                               kCheckBadge, kCheckBadge);
            p.setPen(Qt::NoPen);
            p.setBrush(theme.scaffoldBackground);
            p.drawEllipse(badge.adjusted(-2, -2, 2, 2));
            addMemberSheetPaintCheck(p, badge, AppTheme::current().brand());
        }
        if (m_candidate.username && !m_candidate.username->isEmpty()) {
            QFont small = font();
            small.setPixelSize(kAddMemberSheetUsernamePx);
            p.setFont(small);
            p.setPen(theme.secondaryText);
            // The 60 pixels kept free on the right hold the selection circle (22 wide, 16 from the
            // edge) and a gap; layoutRow() keeps the same space free beside the name.
            p.drawText(QRect(textLeft(), 34, width() - textLeft() - 60, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       u"@"_s + *m_candidate.username);
        }
        const QRectF circle(width() - 16 - kAddMemberSheetCircle,
                            (kAddMemberSheetRowHeight - kAddMemberSheetCircle) / 2.0, kAddMemberSheetCircle,
                            kAddMemberSheetCircle);
        if (m_selected) {
            addMemberSheetPaintCheck(p, circle, AppTheme::current().brand());
        } else {
            p.setPen(QPen(theme.secondaryText, 1.5));
            p.setBrush(Qt::NoBrush);
            // Drawn one pixel inside the box, so the outline, 1.5 wide, is not wider than the
            // filled circle that replaces it on selection.
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        }
    }

private:
    static int textLeft() { return 16 + kAddMemberSheetRowAvatar + 12; }

    // Places the name with the emoji right behind it. In a row 640 wide the text starts at 72,
    // which leaves 508 for the name, or 486 with an emoji; a shorter name takes only its own
    // width. With a username the name sits at 10 to 34 and the username is painted below it from
    // 34; without one the name is centred, starting at 20.
    void layoutRow()
    {
        m_avatar->move(16, (kAddMemberSheetRowHeight - kAddMemberSheetRowAvatar) / 2);
        const bool hasUsername = m_candidate.username && !m_candidate.username->isEmpty();
        const int top = hasUsername ? 10 : (kAddMemberSheetRowHeight - 24) / 2;
        // The lower bound of 40 keeps the width positive in a very narrow row, for instance before
        // the first real layout.
        const int room =
            std::max(40, width() - textLeft() - 60 - (m_emoji ? kAddMemberSheetEmojiSize + 4 : 0));
        const int nameWidth = std::min(room, m_name->sizeHint().width());
        m_name->setGeometry(textLeft(), top, nameWidth, 24);
        if (m_emoji) {
            m_emoji->move(textLeft() + nameWidth + 4, top + 3);
        }
    }

    MemberCandidate m_candidate;
    bool m_selected = false;
    std::function<void()> m_onTap;
    AvatarWidget *m_avatar;
    ColoredNameWidget *m_name;
    EmojiStatusWidget *m_emoji = nullptr;
};

// Feeds the list from the sheet's own candidates and selection. It keeps no copy, so a row shows
// what the sheet holds at the moment of binding.
class CandidateRows : public LazyListDelegate {
public:
    explicit CandidateRows(AddMemberSheet *sheet)
        : m_sheet(sheet)
    {
    }
    QWidget *createRow(int, QWidget *parent) override { return new CandidateRow(parent); }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        const int at = index.row();
        if (at < 0 || at >= m_sheet->candidates().size()) {
            return;
        }
        const MemberCandidate &candidate = m_sheet->candidates().at(at);
        // Selection is looked up by uuid rather than by position, so the mark follows the person
        // when a search moves the row. A contact without a uuid is never marked.
        const bool selected = candidate.uuid && m_sheet->selectedIds().contains(*candidate.uuid);
        // The row keeps this closure, so it watches the sheet through a QPointer instead of
        // holding a bare pointer. It carries only the position; toggle() checks that against the
        // list as it is at the time of the tap.
        QPointer<AddMemberSheet> sheet(m_sheet);
        static_cast<CandidateRow *>(row)->bind(candidate, selected, [sheet, at] {
            if (sheet) {
                sheet->toggle(at);
            }
        });
    }
    int estimatedHeight(const QModelIndex &, int) const override { return kAddMemberSheetRowHeight; }

private:
    AddMemberSheet *m_sheet;
};

} // namespace

// Builds the widgets first and connects the data last, because rebuild() needs the stack, the
// model and the empty label in place. The widgets created without a parent get one when they are
// added to a layout or the stack. The model receives the address of m_candidates, so that list may
// be reassigned but has to stay the same object.
AddMemberSheet::AddMemberSheet(QString chatId, std::function<void()> onAdded, QWidget *parent)
    : QWidget(parent)
    , m_chatId(std::move(chatId))
    , m_onAdded(std::move(onAdded))
    , m_title(new QLabel(this))
    , m_cancel(new QPushButton(this))
    , m_add(new QPushButton(this))
    , m_addSpinner(new ProgressSpinner(18, this))
    , m_search(new QLineEdit(this))
    , m_stack(new QStackedWidget(this))
    , m_spinner(new ProgressSpinner(32))
    , m_list(new LazyListView)
    , m_model(new HeldListModel<MemberCandidate>(&m_candidates, this))
    , m_emptyIcon(new QLabel)
    , m_empty(new QLabel)
{
    setObjectName(u"addMemberSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    auto *handle = new QWidget(this);
    handle->setFixedSize(36, 4);
    handle->setObjectName(u"addMemberHandle"_s);
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 6, 8, 6);
    m_cancel->setObjectName(u"addMemberCancel"_s);
    m_cancel->setFlat(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close();
        }
    });
    header->addWidget(m_cancel);
    m_title->setObjectName(u"addMemberTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    header->addWidget(m_title, 1);
    m_add->setObjectName(u"addMemberAdd"_s);
    m_add->setFlat(true);
    m_add->setCursor(Qt::PointingHandCursor);
    connect(m_add, &QPushButton::clicked, this, [this] { spawn(u"Profiles", addMembers()); });
    header->addWidget(m_addSpinner);
    header->addWidget(m_add);
    column->addLayout(header);

    m_search->setObjectName(u"addMemberSearch"_s);
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(36);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 4, 16, 8);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The order of adding matters: rebuild() selects the spinner page as index 0 and the empty
    // page as index 2, with the list between them.
    m_stack->addWidget(spinnerPage);
    m_list->setObjectName(u"addMemberList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setDelegate(std::make_unique<CandidateRows>(this));
    m_list->setModel(m_model);
    m_stack->addWidget(m_list);
    auto *emptyPage = new QWidget;
    auto *emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->addStretch();
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyIcon);
    m_empty->setObjectName(u"addMemberEmpty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    emptyLayout->addWidget(m_empty);
    emptyLayout->addStretch();
    m_stack->addWidget(emptyPage);
    column->addWidget(m_stack, 1);

    // When the member list changes the candidates are filtered again, so someone who joined in the
    // meantime leaves the list.
    m_members = providerContainer().watch(chatMembersProvider(m_chatId), [this] { rebuild(); });
    followThemeAndLanguage(this, [this] { applyTheme(); });
    rebuild();
    // A QCoro task runs at once up to its first wait, so m_loading is already set and the spinner
    // page chosen when the constructor returns.
    spawn(u"Profiles", loadContacts());
}

AddMemberSheet::~AddMemberSheet() = default;

// Creates the sheet, gives it its share of the window's height and pushes it as a route that
// slides up from the bottom. Without a context or window the minimum height is left unset; the
// route's height factor is set either way.
AddMemberSheet *AddMemberSheet::show(QWidget *context, const QString &chatId, std::function<void()> onAdded)
{
    auto *sheet = new AddMemberSheet(chatId, std::move(onAdded));
    if (context && context->window()) {
        sheet->setMinimumHeight(int(context->window()->height() * kHeightShare));
    }
    BottomSheetOptions frame;
    frame.topRadius = kAddMemberSheetSheetRadius;
    ModalOptions route;
    route.transition = ModalTransition::SlideUp;
    route.placement = ModalPlacement::Bottom;
    route.maxWidth = kAddMemberSheetSheetMaxWidth;
    route.maxHeightFactor = kHeightShare;
    // Guards the return value: if the sheet is destroyed before push() returns, the caller gets
    // null and not a dangling pointer.
    QPointer<AddMemberSheet> guard(sheet);
    ModalRoute::push(context, new BottomSheetFrame(sheet, frame), route);
    return guard;
}

QSize AddMemberSheet::sizeHint() const
{
    // As tall as the route allows: the sheet takes its share of the window.
    return {kAddMemberSheetSheetMaxWidth, QWIDGETSIZE_MAX / 2};
}

// The same height for every width, so a layout that asks by width gets the answer of sizeHint().
int AddMemberSheet::heightForWidth(int) const
{
    return sizeHint().height();
}

// Sets the translated texts as well as the colours, as it runs for a change of either theme or
// language.
void AddMemberSheet::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    m_title->setText(nimbrel::tr(u"add_members"_s));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
    m_cancel->setText(nimbrel::tr(u"cancel"_s));
    m_cancel->setStyleSheet(u"QPushButton { color: %1; border: none; padding: 6px 10px; }"_s.arg(
        AppTheme::current().brand().name()));
    m_search->setPlaceholderText(nimbrel::tr(u"search_contacts"_s));
    // The fill is written with its alpha; the plain name() used for the other colours would drop
    // it and make a translucent fill opaque.
    m_search->setStyleSheet(
        u"QLineEdit { background: %1; color: %2; border: none; border-radius: 10px; padding: 0 10px; }"_s.arg(
            theme.inputFill.name(QColor::HexArgb), theme.textColor.name()));
    m_empty->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    m_spinner->setColor(theme.brand());
    m_addSpinner->setColor(theme.brand());
    // The handle has no member and is found by its object name. The result is used without a
    // check, so the name here and in the constructor must change together.
    findChild<QWidget *>(u"addMemberHandle"_s)
        ->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(theme.divider.name()));
    QPixmap icon(kAddMemberSheetEmptyIconPx, kAddMemberSheetEmptyIconPx);
    icon.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label; a pixmap
        // should not be copied while it is still being painted on.
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(theme.secondaryText, 3);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(22, 10, 20, 20));
        // Qt counts arc angles in sixteenths of a degree: 180 * 16 is the upper half of the
        // ellipse, the shoulders below the head. The line after it strikes the figure through.
        p.drawArc(QRectF(12, 34, 40, 36), 0, 180 * 16);
        p.drawLine(QPointF(10, 10), QPointF(54, 54));
    }
    m_emptyIcon->setPixmap(icon);
    updateAddButton();
    // Rows read the theme while painting, so a repaint is enough for their marks and usernames.
    m_list->viewport()->update();
}

QString AddMemberSheet::emptyText() const
{
    // An empty search field means there is nobody left to add; otherwise the search matched
    // nobody.
    return nimbrel::tr(m_search->text().isEmpty() ? u"gc_no_contacts_to_add"_s : u"no_contacts_found"_s);
}

// The one place that decides which page shows and what the list holds; it runs for each change of
// search text, members or contacts. m_selected is left alone, so people chosen under one search
// stay chosen, and counted on the button, while another search hides them.
void AddMemberSheet::rebuild()
{
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    QList<QString> memberIds;
    // While the members are still loading nobody is filtered out; the watch set up in the
    // constructor calls again when their state changes.
    if (m_members && !m_members->state().isLoading) {
        for (const wire::ChatMember &member : m_members->state().value) {
            memberIds.append(member.userId);
        }
    }
    m_candidates = addableCandidates(m_contacts, memberIds, m_search->text());
    // The list is replaced before the reload, because the model points at it and the view reads
    // the new rows in response.
    m_model->reload();
    if (m_candidates.isEmpty()) {
        m_empty->setText(emptyText());
        m_stack->setCurrentIndex(2);
    } else {
        m_stack->setCurrentWidget(m_list);
    }
}

void AddMemberSheet::toggle(int row)
{
    if (row < 0 || row >= m_candidates.size()) {
        return;
    }
    const std::optional<QString> &uuid = m_candidates.at(row).uuid;
    if (!uuid || uuid->isEmpty()) {
        return; // listed, but nothing names the user to the server
    }
    // removeOne() reports whether the uuid was there, so one call both deselects and tells when to
    // select. A uuid therefore stands in the list at most once, in the order of tapping.
    if (!m_selected.removeOne(*uuid)) {
        m_selected.append(*uuid);
    }
    m_model->changed(row);
    updateAddButton();
}

// Brings the button in line with m_selected and m_adding and has to be called after either
// changes. During a request the spinner takes the button's place; with three people chosen the
// text ends in "(3)", with none the button is grey and disabled.
void AddMemberSheet::updateAddButton()
{
    const bool any = !m_selected.isEmpty();
    m_add->setVisible(!m_adding);
    m_addSpinner->setVisible(m_adding);
    m_add->setEnabled(any && !m_adding);
    QString text = nimbrel::tr(u"gc_add"_s);
    if (any) {
        text += u"(%1)"_s.arg(m_selected.size());
    }
    m_add->setText(text);
    m_add->setStyleSheet(
        u"QPushButton { color: %1; border: none; padding: 6px 10px; font-weight: 600; }"_s.arg(
            (any ? AppTheme::current().brand() : AppTheme::current().secondaryText).name()));
}

// Fetches the contacts and then takes the list as the source holds it. Without a registered source
// it runs straight through and ends on the empty page.
QCoro::Task<> AddMemberSheet::loadContacts()
{
    const QPointer<AddMemberSheet> self(this);
    m_loading = true;
    rebuild();
    const MemberCandidateSource *source = memberCandidateSource();
    ProviderContainer &container = providerContainer();
    if (source && source->load) {
        QCoro::Task<> loading = source->load(container);
        co_await loading;
    }
    // The sheet may have been closed during the wait; its members must not be touched before this
    // check.
    if (!self) {
        co_return;
    }
    m_contacts = source && source->current ? source->current(container) : QList<MemberCandidate>();
    // Cleared before rebuild(), which would otherwise show the spinner page again and return.
    m_loading = false;
    rebuild();
}

QCoro::Task<> AddMemberSheet::addMembers()
{
    // A second click during a running request must not send the same people twice.
    if (m_selected.isEmpty() || m_adding) {
        co_return;
    }
    const QPointer<AddMemberSheet> self(this);
    m_adding = true;
    updateAddButton();
    // A copy, since taps during the request still change m_selected; the request and the count in
    // the message both refer to the people actually sent.
    const QStringList ids = m_selected;
    const std::optional<QString> path = apiPath(u"/chat/%1/members"_s, {m_chatId});
    Json userIds = Json::array();
    for (const QString &id : ids) {
        userIds.push_back(id);
    }
    // Starts out as a failure with code -1, so when no path can be built nothing is sent and the
    // error branch below still has a message to show.
    ApiResponse<Json> reply = ApiResponse<Json>::failure(-1, nimbrel::tr(u"sv_unknown_error_occurred"_s));
    if (path) {
        auto request = providerContainer().read(apiClientProvider).post(*path, Json{{"user_ids", userIds}});
        reply = co_await request;
    }
    if (!self) {
        co_return;
    }
    // Taken before the route is closed, so the snack bar goes to the window rather than to the
    // sheet that is about to disappear.
    QWidget *window = this->window();
    if (reply.isSuccess()) {
        if (m_onAdded) {
            m_onAdded();
        }
        const QString added =
            ids.size() == 1 ? nimbrel::tr(u"qa_member_added_one"_s)
                            : nimbrel::tr(u"gc_members_added"_s, {{u"count", QString::number(ids.size())}});
        SnackBarHost::show(window, SnackBarOptions(added).withBackground(QColor::fromRgba(kProfilesSuccess)));
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close();
        }
        // Closing the route may destroy the sheet at once, so it is checked again before the lines
        // after the branch write to it.
        if (!self) {
            co_return;
        }
    } else {
        // On failure the sheet stays open with its selection, and the button comes back below, so
        // the user can try again.
        SnackBarHost::show(
            window, SnackBarOptions(groupRequestFailureText(reply.code, reply.message, u"gc_add_failed"_s))
                        .withBackground(AppTheme::current().colors.error));
    }
    m_adding = false;
    updateAddButton();
}

} // namespace nimbrel
