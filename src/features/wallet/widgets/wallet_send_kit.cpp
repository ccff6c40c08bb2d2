/*
 * Gives wallet pages that send money their shared behaviour: messages, the detour to set a pay
 * password, a length limit for text fields and the painted amount row. The password prompt is a
 * coroutine that suspends for the dialog, for the set page and for the reload, so it checks that
 * the page still exists before using it again. The length limit keeps its state on the field
 * itself, as a dynamic property holding the last accepted text.
 */
#include "features/wallet/widgets/wallet_send_kit.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/check.h"
#include "core/utils/pending_result.h"
#include "core/widgets/snack_bar_host.h"
#include "features/settings/widgets/settings_confirm_dialog.h"
#include "features/wallet/pages/set_pay_password_page.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/widgets/wallet_style.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr double kWalletSendKitSnackRadius = 10;
constexpr int kWalletSendKitAmountPx = 36;
constexpr int kWalletSendKitRowHeight = 64;

} // namespace

void showWalletMessage(QWidget *page, const QString &text)
{
    SnackBarHost::show(page, SnackBarOptions(text).withRadius(kWalletSendKitSnackRadius));
}

// A blank error, such as two spaces, counts as none; any other is returned untrimmed, exactly as
// stored.
QString walletFailureText(const std::optional<QString> &error, const QString &fallback)
{
    // A holder that put an empty text there said nothing the user could read.
    return error && !error->trimmed().isEmpty() ? *error : fallback;
}

QCoro::Task<> promptSetPayPassword(QWidget *page, QString messageKey)
{
    // The page can be destroyed while the coroutine is suspended, and the QPointer then turns null
    // where the raw pointer would dangle.
    const QPointer<QWidget> self(page);
    auto asking = askToConfirm(page, {.name = u"walletSetPayPassword"_s,
                                      .title = nimbrel::tr(u"wa_pay_password_not_set"_s),
                                      .message = nimbrel::tr(messageKey),
                                      .action = nimbrel::tr(u"wa_go_set"_s),
                                      .actionColor = AppTheme::current().brand()});
    const bool yes = co_await asking;
    if (!yes || !self) {
        co_return;
    }
    Navigator *navigator = walletNavigatorOf(self);
    if (navigator) {
        auto *setPage = new SetPayPasswordPage(SetPayPasswordPage::Existing::None);
        PendingResult<bool> closed;
        // The wait ends when the set page is destroyed, however it was closed. Connecting before
        // the push means the signal cannot be missed.
        QObject::connect(setPage, &QObject::destroyed, [closed]() mutable { closed.complete(true); });
        navigator->pushPage(createPageRoute(setPage));
        co_await closed;
    }
    if (!self) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    auto loading = providerContainer().read(walletProvider).loadWallet();
    co_await loading;
}

int visibleCharacterCount(const QString &text)
{
    // toNextBoundary gives -1 at the end, so empty text counts 0. A letter followed by a flag
    // emoji takes five UTF-16 units but has boundaries at 1 and 5, so it counts 2.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

void limitVisibleCharacters(QLineEdit *field, int limit)
{
    // The starting text is the first fallback and is stored without being measured.
    field->setProperty("walletAccepted", field->text());
    QObject::connect(field, &QLineEdit::textChanged, field, [field, limit](const QString &text) {
        if (visibleCharacterCount(text) > limit) {
            const QString before = field->property("walletAccepted").toString();
            // Worked out before setText, which moves the cursor to the end. With limit 5, pasting
            // "xy" after "ab" in "abcde" leaves the cursor at 4 in a text of 7, and 4 - (7 - 5)
            // puts it back at 2.
            const int cursor = std::min(
                int(before.size()), std::max(0, field->cursorPosition() - int(text.size() - before.size())));
            field->setText(before);
            field->setCursorPosition(cursor);
            return;
        }
        field->setProperty("walletAccepted", text);
    });
}

WalletAmountRow::WalletAmountRow(QColor accent, QWidget *parent)
    : QAbstractButton(parent)
    , m_accent(std::move(accent))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(kWalletSendKitRowHeight);
}

void WalletAmountRow::setAmountText(const QString &text)
{
    m_text = text;
    // Mirrors the text as a dynamic property, so it can be read through QObject without a getter.
    setProperty("amountText", text);
    update();
}

QSize WalletAmountRow::sizeHint() const
{
    return {200, kWalletSendKitRowHeight};
}

void WalletAmountRow::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font;
    font.setPixelSize(kWalletSendKitAmountPx);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    const QString sign = u"¥"_s;
    // The sign's measured width plus a gap of 6 pixels is where the amount starts.
    const double signWidth = p.fontMetrics().horizontalAdvance(sign) + 6;
    p.setPen(m_accent);
    p.drawText(QRectF(0, 0, signWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, sign);
    p.setPen(m_text.isEmpty() ? theme.secondaryText : theme.textColor);
    p.drawText(QRectF(signWidth, 0, width() - signWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_text.isEmpty() ? u"0.00"_s : m_text);
}

} // namespace nimbrel
