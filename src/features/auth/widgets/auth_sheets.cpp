/*
 * Opens the modal overlays of the sign-in flow and turns the way they close into a result. Content
 * is wrapped in a SheetBody, which adds the handle and the outer margins, and pushed as a bottom
 * sheet; showAuthSheet() then awaits the route's result. The confirmation sheet runs on top of
 * that: its buttons call finish(), which closes the route with a bool, and
 * showAgreementConfirmSheet() reduces whatever comes back to yes or no. The agreement page is a
 * separate route that can be pushed from inside the sheet.
 */
#include "features/auth/widgets/auth_sheets.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/modal_route.h"
#include "features/auth/widgets/auth_palette.h"
#include "features/auth/widgets/auth_primary_button.h"
#include "features/auth/widgets/auth_text_button.h"
#include "features/auth/widgets/tap_paragraph.h"
#include "shared/widgets/label_style.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr double kAuthSheetsSheetRadius = 20;
constexpr int kAuthSheetsHandleWidth = 36;
constexpr int kAuthSheetsHandleHeight = 4;
constexpr int kAuthSheetsHandleTop = 10;
constexpr int kAuthSheetsHandleGap = 16;
constexpr int kSheetSidePadding = 24;
constexpr int kSheetBottomPadding = 20;
constexpr int kAuthSheetsSheetMaxWidth = 480;
constexpr int kAuthSheetsTitleSize = 18;
constexpr int kAuthSheetsTitleWeight = 600;
constexpr int kParagraphSize = 14;
constexpr double kParagraphLineHeight = 1.6;
constexpr int kAgreeHeight = 48;
constexpr double kAgreeRadius = 12;
constexpr int kDisagreeSize = 15;
constexpr int kDisagreePadding = 10;
constexpr int kAuthSheetsTitleGap = 14;
constexpr int kParagraphGap = 24;
constexpr int kAuthSheetsButtonGap = 8;
// These ids tie a link piece to the page it opens: the paragraph reports the id of the clicked
// piece, and the click handler compares it with these two.
const QString kAuthSheetsUserAgreement = u"user"_s;
const QString kAuthSheetsPrivacyPolicy = u"privacy"_s;

// The drag handle over the content.
class SheetBody : public QWidget {
public:
    SheetBody(QWidget *content, bool isDark, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_isDark(isDark)
    {
        setObjectName(u"authSheet"_s);
        auto *column = new QVBoxLayout(this);
        // The top margin reserves the strip in which paintEvent() draws the handle: 10 above it, 4
        // for the handle and 16 below, so the content starts at 30. Change the handle constants
        // and both places follow.
        column->setContentsMargins(0, kAuthSheetsHandleTop + kAuthSheetsHandleHeight + kAuthSheetsHandleGap,
                                   0, kSheetBottomPadding);
        column->setSpacing(0);
        column->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AuthPalette::of(m_isDark).handle);
        const QRectF handle((width() - kAuthSheetsHandleWidth) / 2.0, kAuthSheetsHandleTop,
                            kAuthSheetsHandleWidth, kAuthSheetsHandleHeight);
        painter.drawRoundedRect(handle, kAuthSheetsHandleHeight / 2.0, kAuthSheetsHandleHeight / 2.0);
    }

private:
    bool m_isDark;
};

// The sheet background and the handle are looked up separately from the same flag, so SheetBody
// and these options must be given the same isDark, as pushAuthSheet() does.
BottomSheetOptions sheetOptions(bool isDark)
{
    BottomSheetOptions options;
    options.background = AuthPalette::of(isDark).sheetBackground;
    options.topRadius = kAuthSheetsSheetRadius;
    options.scrollControlled = true;
    options.maxWidth = kAuthSheetsSheetMaxWidth;
    return options;
}

} // namespace

ModalRoute *openAgreement(QWidget *context, AgreementType type)
{
    // The page fills its window, so the barrier is left transparent and clicks on it don't close
    // the route; Escape still does.
    ModalOptions options;
    options.barrierColor = Qt::transparent;
    options.barrierDismissible = false;
    options.escapeDismisses = true;
    options.transition = ModalTransition::SlideUp;
    options.placement = ModalPlacement::Fill;
    return ModalRoute::push(context, new AgreementPage(type), options);
}

ModalRoute *pushAuthSheet(QWidget *context, QWidget *content, bool isDark)
{
    // The layout in SheetBody makes the wrapper the parent of the content, so the content is
    // destroyed together with the wrapper.
    return pushModalBottomSheet(context, new SheetBody(content, isDark), sheetOptions(isDark));
}

QCoro::Task<QVariant> showAuthSheet(QWidget *context, std::function<QWidget *()> builder, bool isDark)
{
    ModalRoute *route = pushAuthSheet(context, builder(), isDark);
    // Without a route there is nothing to wait for, and the caller gets the same invalid value as
    // for a dismissed sheet.
    if (!route) {
        co_return QVariant();
    }
    QCoro::Task<QVariant> closing = route->result();
    const QVariant result = co_await closing;
    co_return result;
}

// The action is taken by value because a coroutine copies such parameters into its frame; a
// reference could dangle once the caller's string is gone.
QCoro::Task<bool> showAgreementConfirmSheet(QWidget *context, QString action, bool isDark)
{
    QCoro::Task<QVariant> showing = showAuthSheet(
        context, [action, isDark] { return new AgreementConfirmSheet(action, isDark); }, isDark);
    const QVariant result = co_await showing;
    // Only a real bool counts as an answer. A dismissed sheet gives an invalid variant, and a
    // value such as the number 1, which toBool() would turn into true, is refused as well.
    co_return result.metaType() == QMetaType::fromType<bool>() && result.toBool();
}

AgreementConfirmSheet::AgreementConfirmSheet(const QString &action, bool isDark, QWidget *parent)
    : QWidget(parent)
    , m_paragraph(new TapParagraph(this))
    , m_agree(new AuthPrimaryButton(nimbrel::tr(u"ui_agree_and_continue"_s), this))
{
    setObjectName(u"agreementConfirmSheet"_s);
    const AuthPalette palette = AuthPalette::of(isDark);

    // tr() is qualified because inside a QObject class the plain name would find QObject::tr()
    // instead.
    auto *title = new QLabel(nimbrel::tr(u"ui_agreement_confirm_title"_s), this);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    styleLabel(title, kAuthSheetsTitleSize, kAuthSheetsTitleWeight, palette.text);

    m_paragraph->setObjectName(u"agreementConfirmText"_s);
    // The sentence is put together from five pieces in a fixed order, so translations can change
    // the wording of each piece but not the order of the two links. The grey pieces carry an empty
    // id, which the handler below matches to no page.
    m_paragraph->setPieces(
        {{nimbrel::tr(u"ui_agreement_confirm_prefix"_s), palette.grey, {}},
         {nimbrel::tr(u"ui_user_agreement_quoted"_s), palette.link, kAuthSheetsUserAgreement,
          TapParagraph::Link},
         {nimbrel::tr(u"ui_and"_s), palette.grey, {}},
         {nimbrel::tr(u"ui_privacy_policy_quoted"_s), palette.link, kAuthSheetsPrivacyPolicy,
          TapParagraph::Link},
         {nimbrel::tr(u"ui_agreement_confirm_suffix"_s, {{u"action"_s, action}}), palette.grey, {}}},
        kParagraphSize, kParagraphLineHeight);
    // Opening a page leaves this sheet's route alone, so the question is still waiting for an
    // answer when the page closes.
    connect(m_paragraph, &TapParagraph::pieceClicked, this, [this](const QString &id) {
        if (id == kAuthSheetsUserAgreement) {
            openAgreement(this, AgreementType::UserAgreement);
        } else if (id == kAuthSheetsPrivacyPolicy) {
            openAgreement(this, AgreementType::PrivacyPolicy);
        }
    });

    m_agree->setObjectName(u"agreeAndContinue"_s);
    m_agree->setShape(kAgreeHeight, kAgreeRadius);
    connect(m_agree, &QAbstractButton::clicked, this, [this] { finish(true); });

    QAbstractButton *disagree = makeAuthTextButton(this);
    disagree->setText(nimbrel::tr(u"ui_disagree"_s));
    disagree->setObjectName(u"disagree"_s);
    styleAuthTextButton(disagree, palette.grey, kDisagreeSize, AuthTextWeight::Regular, kDisagreePadding);
    connect(disagree, &QAbstractButton::clicked, this, [this] { finish(false); });
    // The member is set here and not in the initialiser list, so disagreeButton() is valid only
    // once the constructor has got this far.
    m_disagree = disagree;

    auto *column = new QVBoxLayout(this);
    // Only the side margins are set; the space above and below comes from SheetBody.
    column->setContentsMargins(kSheetSidePadding, 0, kSheetSidePadding, 0);
    column->setSpacing(0);
    column->addWidget(title);
    column->addSpacing(kAuthSheetsTitleGap);
    column->addWidget(m_paragraph);
    column->addSpacing(kParagraphGap);
    column->addWidget(m_agree);
    column->addSpacing(kAuthSheetsButtonGap);
    column->addWidget(disagree);
}

void AgreementConfirmSheet::finish(bool agreed)
{
    // The route is looked up at the moment of the click, since the sheet is built before it is
    // pushed. Outside a route the click does nothing.
    if (ModalRoute *route = ModalRoute::of(this)) {
        route->close(agreed);
    }
}

} // namespace nimbrel
