/*
 * Shows the wallet's ledger as a lazy list that loads further pages while scrolling. The wallet
 * provider holds the entries; a state change runs stateChanged(), which passes them to
 * TransactionListModel and picks the spinner, empty or list view. The model reports a list that
 * merely grew as inserted rows, and the delegate binds entries to rows that paint from a cached
 * pixmap. Loading starts on the first show, on a refresh and on a scroll near the end; none of
 * these uses a result, since the entries come back through the state.
 */
#include "features/wallet/pages/transaction_list_page.h"

#include "core/i18n/app_localizations.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/progress_spinner.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/utils/ledger_format.h"
#include "features/wallet/widgets/wallet_colors.h"
#include "features/wallet/widgets/wallet_icons.h"
#include "features/wallet/widgets/wallet_style.h"
#include "shared/widgets/qq_refresh_control.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kTransactionListPageArea = u"Wallet";
constexpr int kTransactionListPageRowHeight = 72;
// render() fills 72 of the row's 73 pixels, so the last one stays transparent and lets the page
// background through as a dividing line.
constexpr int kTransactionListPageRowGap = 1;
constexpr int kTile = 40;
constexpr double kTransactionListPageTileRadius = 10;
constexpr int kTransactionListPageTileIcon = 22;
constexpr int kTransactionListPagePadding = 16;
constexpr int kTransactionListPageCentreSpinner = 28;
constexpr int kTransactionListPageRowSpinner = 20;
constexpr int kSpinnerRowHeight = 56;
constexpr int kTransactionListPageEmptyIcon = 64;
constexpr int kPrefetch = 600; // rows bound and drawn ahead while idle, in pixels
constexpr int kTileAlpha = 31; // 12 %

struct TypeLook {
    WalletIcon icon;
    QRgb color;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// new type. Without a case of its own, such a type gets the look of RechargeRejected.
TypeLook transactionListPageLookOf(TransactionType type)
{
    switch (type) {
    case TransactionType::Recharge:
    case TransactionType::AdminRecharge:
        return {WalletIcon::PlusCircle, wallet_colors::kIncomeGreen};
    case TransactionType::Withdraw:
    case TransactionType::AdminDeduct:
        return {WalletIcon::MinusCircle, wallet_colors::kBillWithdraw};
    case TransactionType::TransferOut:
        return {WalletIcon::ArrowUpRight, wallet_colors::kTransferOrange};
    case TransactionType::TransferIn:
        return {WalletIcon::ArrowDownLeft, wallet_colors::kTransferOrange};
    case TransactionType::RedPacketSend:
    case TransactionType::RedPacketReceive:
        return {WalletIcon::Gift, wallet_colors::kPacketRed};
    case TransactionType::Refund:
        return {WalletIcon::Replay, wallet_colors::kBillRefund};
    case TransactionType::RechargeRejected:
        break;
    }
    return {WalletIcon::CrossCircle, wallet_colors::kBillRejected};
}

QColor titleColor()
{
    return AppTheme::current().isDark() ? QColor(Qt::white)
                                        : QColor::fromRgba(wallet_colors::kBillTitleLight);
}

// One entry, drawn: the type's tile, its name and remark, the amount and the time.
class TransactionRow : public QWidget {
public:
    explicit TransactionRow(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(kTransactionListPageRowHeight + kTransactionListPageRowGap);
    }

    QSize sizeHint() const override
    {
        return {0, kTransactionListPageRowHeight + kTransactionListPageRowGap};
    }

    // Replaces all texts, as a row widget can be bound to one entry after another. The cache must
    // go here: cacheFits() compares width, theme and pixel ratio but not the entry, so the old
    // entry's picture would stay on screen.
    void bind(const Transaction &entry)
    {
        m_entry = entry;
        m_title = transactionTypeDisplayName(entry.type);
        m_remark = entry.remark.value_or(QString());
        m_amount = ledgerAmountText(entry);
        m_time = ledgerTimeText(entry.createdAt, clock().now());
        setObjectName(u"transactionRow_"_s + QString::number(entry.id));
        setProperty("amountText", m_amount);
        setProperty("timeText", m_time);
        setProperty("amountColor", amountColor());
        m_cache = QPixmap();
        update();
    }

    // Draws the row into its cache now (the list calls this while idle for rows out of sight), so a
    // scrolling frame only copies it.
    void prepare()
    {
        if (width() > 0 && !cacheFits()) {
            render();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!cacheFits()) {
            render();
        }
        QPainter(this).drawPixmap(0, 0, m_cache);
    }

private:
    bool cacheFits() const
    {
        return !m_cache.isNull() && m_cacheWidth == width() && m_cacheDark == AppTheme::current().isDark() &&
               m_cache.devicePixelRatio() == devicePixelRatioF();
    }

    void render()
    {
        const AppTheme &theme = AppTheme::current();
        const qreal ratio = devicePixelRatioF();
        // The pixmap is sized in device pixels and then told its ratio, so the drawing below uses
        // the row's own coordinates: a 400-pixel row at ratio 2 gets 800 x 146. Both steps have to
        // come before the painter opens.
        m_cache = QPixmap(QSize(width(), height()) * ratio);
        m_cache.setDevicePixelRatio(ratio);
        m_cache.fill(Qt::transparent);
        m_cacheWidth = width();
        m_cacheDark = theme.isDark();
        QPainter p(&m_cache);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.fillRect(QRect(0, 0, width(), kTransactionListPageRowHeight),
                   theme.isDark() ? theme.card.background : QColor(Qt::white));
        const TypeLook look = transactionListPageLookOf(m_entry.type);
        const QColor color = QColor::fromRgba(look.color);
        QColor tint = color;
        tint.setAlpha(kTileAlpha);
        const QRectF tile(kTransactionListPagePadding, (kTransactionListPageRowHeight - kTile) / 2.0, kTile,
                          kTile);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(tile, kTransactionListPageTileRadius, kTransactionListPageTileRadius);
        const double inset = (kTile - kTransactionListPageTileIcon) / 2.0;
        paintWalletIcon(p, look.icon, tile.adjusted(inset, inset, -inset, -inset), color);

        const QFont amountFont = pixelFont(16, QFont::DemiBold);
        const QFont timeFont = pixelFont(12);
        const QFont titleFont = pixelFont(15, QFont::Medium);
        const QFont remarkFont = pixelFont(12);
        const double right = width() - kTransactionListPagePadding;
        // Amount and time share one right-aligned column, as wide as the wider of the two; title
        // and remark get the rest. In a 400-pixel row with an 80-pixel column, right is 384, the
        // text starts at 56 + 12 = 68, and 384 - 80 - 12 - 68 = 224 pixels remain. A long amount
        // in a narrow row could make this negative, hence the floor at 0.
        const double amountWidth = std::max(QFontMetricsF(amountFont).horizontalAdvance(m_amount),
                                            QFontMetricsF(timeFont).horizontalAdvance(m_time));
        const double textLeft = tile.right() + 12;
        const double textWidth = std::max(0.0, right - amountWidth - 12 - textLeft);
        const bool twoLines = !m_remark.isEmpty();
        // With no remark the 22-pixel title is centred at (72 - 22) / 2 = 25. With one it moves up
        // to 15, level with the amount, and the remark takes 39, level with the time.
        const double titleTop = twoLines ? 15 : (kTransactionListPageRowHeight - 22) / 2.0;
        p.setFont(titleFont);
        p.setPen(titleColor());
        p.drawText(QRectF(textLeft, titleTop, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(titleFont).elidedText(m_title, Qt::ElideRight, textWidth));
        if (twoLines) {
            p.setFont(remarkFont);
            p.setPen(theme.secondaryText);
            p.drawText(QRectF(textLeft, 39, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(remarkFont).elidedText(m_remark, Qt::ElideRight, textWidth));
        }
        p.setFont(amountFont);
        p.setPen(amountColor());
        p.drawText(QRectF(right - amountWidth, 15, amountWidth, 22), Qt::AlignRight | Qt::AlignVCenter,
                   m_amount);
        p.setFont(timeFont);
        p.setPen(theme.secondaryText);
        p.drawText(QRectF(right - amountWidth, 39, amountWidth, 18), Qt::AlignRight | Qt::AlignVCenter,
                   m_time);
    }

    QColor amountColor() const
    {
        return m_entry.isIncome() ? QColor::fromRgba(wallet_colors::kIncomeGreen) : titleColor();
    }

    Transaction m_entry;
    QString m_title;
    QString m_remark;
    QString m_amount;
    QString m_time;
    QPixmap m_cache;
    int m_cacheWidth = -1;
    bool m_cacheDark = false;
};

// The row after the last entry while the next page loads.
class SpinnerRow : public QWidget {
public:
    explicit SpinnerRow(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"transactionSpinnerRow"_s);
        setFixedHeight(kSpinnerRowHeight);
        auto *row = new QHBoxLayout(this);
        auto *spinner = new ProgressSpinner(kTransactionListPageRowSpinner, this);
        spinner->setColor(AppTheme::current().brand());
        row->addWidget(spinner, 0, Qt::AlignCenter);
    }
};

// The receipt above "no transactions".
class TransactionListPageEmptyIcon : public QWidget {
public:
    explicit TransactionListPageEmptyIcon(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"transactionListEmptyIcon"_s);
        setFixedSize(kTransactionListPageEmptyIcon, kTransactionListPageEmptyIcon);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintWalletIcon(p, WalletIcon::Receipt, QRectF(rect()), AppTheme::current().secondaryText);
    }
};

} // namespace

// The ledger of the wallet state, and one more row while a page loads.
class TransactionListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The spinner counts as a row after the entries, so m_entries and m_spinner may change only
    // between the begin and end calls in show(), or the view's count would disagree with this one.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_entries.size()) + (m_spinner ? 1 : 0);
    }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    bool isSpinner(int row) const { return row >= m_entries.size(); }
    const Transaction &entry(int row) const { return m_entries[row]; }

    // Brings the model to the given entries and spinner. If the old entries are a prefix of the
    // new ones, rows are inserted at the end and the existing ones stay; anything else, such as a
    // newer entry on top, an edited one or a shorter list, is a reset.
    void show(const QList<Transaction> &entries, bool spinner)
    {
        // The size test comes first because std::equal walks the new list for the whole length of
        // the old one and would run past the end of a shorter list. An empty old list passes, so
        // the first page arrives as inserted rows.
        const bool appended = entries.size() >= m_entries.size() &&
                              std::equal(m_entries.cbegin(), m_entries.cend(), entries.cbegin());
        if (!appended) {
            beginResetModel();
            m_entries = entries;
            m_spinner = spinner;
            endResetModel();
            return;
        }
        // The spinner goes first, so that new entries can take its place. With 20 entries and a
        // spinner, row 20 is removed; a list of 40 then inserts rows 20 to 39, and a spinner
        // wanted again becomes row 40.
        if (m_spinner) {
            const int at = int(m_entries.size());
            beginRemoveRows({}, at, at);
            m_spinner = false;
            endRemoveRows();
        }
        if (entries.size() > m_entries.size()) {
            const int first = int(m_entries.size());
            beginInsertRows({}, first, int(entries.size()) - 1);
            m_entries = entries;
            endInsertRows();
        }
        if (spinner) {
            const int at = int(m_entries.size());
            beginInsertRows({}, at, at);
            m_spinner = true;
            endInsertRows();
        }
    }

private:
    QList<Transaction> m_entries;
    bool m_spinner = false;
};

namespace {

class TransactionDelegate : public LazyListDelegate {
public:
    explicit TransactionDelegate(TransactionListModel *model)
        : m_model(model)
    {
    }
    // Type 1 is the spinner, 0 an entry. createRow() and bindRow() depend on this split: the cast
    // in bindRow() is unchecked and needs an entry's index to come with a widget of type 0.
    int rowType(const QModelIndex &index) const override { return m_model->isSpinner(index.row()) ? 1 : 0; }
    QWidget *createRow(int type, QWidget *parent) override
    {
        if (type == 1) {
            return new SpinnerRow(parent);
        }
        return new TransactionRow(parent);
    }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        if (!m_model->isSpinner(index.row())) {
            static_cast<TransactionRow *>(row)->bind(m_model->entry(index.row()));
        }
    }
    int estimatedHeight(const QModelIndex &index, int) const override
    {
        // Has to equal the fixed heights of the two row widgets, 56 and 72 + 1 = 73; a change
        // there must be made here too.
        return m_model->isSpinner(index.row()) ? kSpinnerRowHeight
                                               : kTransactionListPageRowHeight + kTransactionListPageRowGap;
    }
    void prepareRow(QWidget *row) override
    {
        // There is no index to ask here, so the widget's class tells an entry from the spinner,
        // which has no cache to fill.
        if (auto *entry = dynamic_cast<TransactionRow *>(row)) {
            entry->prepare();
        }
    }

private:
    TransactionListModel *m_model;
};

} // namespace

TransactionListPage::TransactionListPage(QWidget *parent)
    : QWidget(parent)
    , m_title(nullptr)
    , m_stack(new QStackedWidget)
    , m_spinnerView(new QWidget)
    , m_emptyView(new QWidget)
    , m_emptyText(new QLabel)
    , m_model(new TransactionListModel(this))
    , m_list(new LazyListView)
{
    setObjectName(u"transactionListPage"_s);
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel *title = nullptr;
    column->addWidget(makeWalletTitleBar(this, u"transactionListBack"_s, &title));
    m_title = title;
    m_title->setObjectName(u"transactionListTitle"_s);

    m_spinnerView->setObjectName(u"transactionListLoading"_s);
    auto *loading = new QVBoxLayout(m_spinnerView);
    auto *spinner = new ProgressSpinner(kTransactionListPageCentreSpinner, m_spinnerView);
    spinner->setColor(AppTheme::current().brand());
    loading->addWidget(spinner, 0, Qt::AlignCenter);

    m_emptyView->setObjectName(u"transactionListEmpty"_s);
    auto *empty = new QVBoxLayout(m_emptyView);
    empty->addStretch(1);
    auto *icon = new TransactionListPageEmptyIcon(m_emptyView);
    empty->addWidget(icon, 0, Qt::AlignHCenter);
    m_emptyText->setObjectName(u"transactionListEmptyText"_s);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setFont(pixelFont(14));
    empty->addSpacing(12);
    empty->addWidget(m_emptyText);
    empty->addStretch(1);

    m_list->setObjectName(u"transactionList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A filled viewport would cover the page background that shows through the gap line of the
    // rows.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setDelegate(std::make_unique<TransactionDelegate>(m_model));
    m_list->setPrefetchExtent(kPrefetch);
    m_list->setModel(m_model);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &TransactionListPage::onScroll);
    // The lambda captures nothing, so its coroutine holds no pointer to a page that may go while
    // it waits. The new entries reach the list through stateChanged(), not from here.
    m_refresh = new QQRefreshControl(m_list, []() -> QCoro::Task<> {
        auto loading = providerContainer().read(walletProvider).loadTransactions();
        co_await loading;
    });
    m_refresh->setObjectName(u"transactionListRefresh"_s);

    m_stack->addWidget(m_spinnerView);
    m_stack->addWidget(m_emptyView);
    m_stack->addWidget(m_refresh);
    column->addWidget(m_stack, 1);

    // Wallet changes end in stateChanged(), so the loaders on this page need not update the list.
    // Until m_wallet is set, body() and stateChanged() fall back to a default state.
    m_wallet = providerContainer().watch(walletProvider, [this] { stateChanged(); });
    followThemeAndLanguage(this, [this] {
        applyTheme();
        stateChanged();
    });
}

TransactionListPage::~TransactionListPage()
{
    // The list goes after this page's part of the object: its scroll bar must not call back.
    disconnect(m_list->verticalScrollBar(), nullptr, this, nullptr);
}

// Entries outrank the loading flag: a refresh or a further page keeps the list on screen, and the
// centre spinner appears just for a load that starts from nothing.
TransactionListPage::Body TransactionListPage::body() const
{
    const WalletState empty;
    const WalletState &state = m_wallet ? m_wallet->state() : empty;
    if (!state.transactions.isEmpty()) {
        return Body::List;
    }
    return state.isTransactionsLoading ? Body::Loading : Body::Empty;
}

int TransactionListPage::rowCount() const
{
    return m_model->rowCount();
}

void TransactionListPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        // m_started is set after this check, so a show that is turned away here leaves the first
        // load to a later one.
        NIMBREL_CHECK(hasProviderContainer(), return );
        m_started = true;
        // After the first frame.
        QMetaObject::invokeMethod(
            this,
            [] {
                // With the page as context, Qt drops the queued call if the page is destroyed
                // first; the body itself needs no member of the page.
                spawn(kTransactionListPageArea, providerContainer().read(walletProvider).loadTransactions());
            },
            Qt::QueuedConnection);
    }
}

void TransactionListPage::stateChanged()
{
    const WalletState empty;
    const WalletState &state = m_wallet ? m_wallet->state() : empty;
    // The row spinner needs entries to stand under. A load with an empty list shows the centre
    // spinner through body() instead.
    m_model->show(state.transactions, state.isTransactionsLoading && !state.transactions.isEmpty());
    switch (body()) {
    case Body::Loading:
        m_stack->setCurrentWidget(m_spinnerView);
        break;
    case Body::Empty:
        m_stack->setCurrentWidget(m_emptyView);
        break;
    case Body::List:
        m_stack->setCurrentWidget(m_refresh);
        break;
    }
}

void TransactionListPage::onScroll()
{
    if (!m_wallet) {
        return;
    }
    const QScrollBar *bar = m_list->verticalScrollBar();
    const WalletState &state = m_wallet->state();
    // Scrolling near the end reports many values in a row. The loading flag keeps each of them
    // from starting its own request, and hasMoreTransactions stops them after the last page.
    if (bar->value() >= bar->maximum() - kLoadMoreDistance && !state.isTransactionsLoading &&
        state.hasMoreTransactions) {
        spawn(kTransactionListPageArea, m_wallet->loadTransactions(WalletNotifier::LedgerPage::Next));
    }
}

void TransactionListPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    m_title->setText(nimbrel::tr(u"wa_transactions"_s));
    m_emptyText->setText(nimbrel::tr(u"wa_no_transactions"_s));
    m_emptyText->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    // Row caches remember whether they were drawn for the dark theme, so a row painted after a
    // switch finds its cache stale and renders again.
    m_list->viewport()->update();
}

} // namespace nimbrel
