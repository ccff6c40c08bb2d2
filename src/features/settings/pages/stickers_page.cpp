/*
 * Shows the recent emojis, the user's sticker packs, the store's packs and the suggestions switch
 * as one flat list. StickersPage holds the state, and rebuild() turns it, with the watched sticker
 * provider's state, into a fresh run of entries for StickersModel. StickersDelegate makes and
 * binds a StickersRow for an entry, and the row paints itself and finds what was tapped. Taps go
 * back to the page through RowActions, change a field or start a coroutine, and end in another
 * rebuild(). The coroutines suspend while the page can be destroyed, so they check a QPointer
 * before touching it again.
 */
#include "features/settings/pages/stickers_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/services/alert_feedback.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/progress_spinner.h"
#include "features/settings/utils/settings_colors.h"
#include "features/settings/utils/settings_root_rules.h"
#include "features/settings/widgets/chat_settings_parts.h"
#include "features/settings/widgets/profile_kit.h"
#include "features/settings/widgets/settings_confirm_dialog.h"
#include "features/stickers/providers/sticker_provider.h"
#include "features/stickers/widgets/sticker_pack_sheet.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/sticker_view.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kStickersPageArea = u"Sticker";
// Rows span the full width of the list; the card is only painted inset by this margin. Child
// placement and hit testing therefore have to add the same margin that the painting does.
constexpr int kStickersPageMarginX = 16;
constexpr int kStickersPageSectionTitleHeight = 40;
constexpr int kEmojiCell = 44;
constexpr int kEmojiFont = 26;
constexpr int kStickersPageCardPad = 8;
// Serves both as the entry height of a pack row and in placing its cover: (64 - 44) / 2 puts the
// cover 10 pixels from the top. Changing the row's height anywhere but here would leave the cover
// off centre.
constexpr int kPackRowHeight = 64;
constexpr int kCover = 44;
constexpr int kStickersPageRowPadX = 12;
constexpr int kControl = 26;
constexpr int kAddPillWidth = 56;
constexpr int kAddPillHeight = 28;
constexpr int kSpinnerRow = 56;
constexpr int kStickersPageSmallSpinner = 20;
constexpr int kButtonSpinner = 16;
constexpr int kTextRowHeight = 48;
constexpr int kStickersPageHintHeight = 32;
constexpr int kSwitchRowHeight = 52;
constexpr int kDiscoverGap = 24;
constexpr double kStickersPageCardRadius = 12;

// The value doubles as the list's row type: the delegate casts it to int and the StickersRow
// constructor casts it back. A row widget therefore keeps one kind for life and is only bound to
// entries of that kind.
enum class StickersPageKind { Title, Recents, Spinner, Text, Hint, MinePack, StorePack, Button, Switch, Gap };
// Where a row sits on its card: the first and last rows carry the rounded corners; a row below
// another gets a thin line at its top.
enum class CardPlace { None, Single, First, Middle, Last };

// A snapshot of what one row needs. `text` holds a translation key, not the translated text, so a
// row translates it anew at each paint. `height` is final except for Recents, where the real
// height depends on the width and is computed by recentsHeight().
struct StickersPageEntry {
    StickersPageKind kind = StickersPageKind::Gap;
    CardPlace place = CardPlace::None;
    QString text;
    StickerPack pack;
    bool busy = false;
    int height = 0;
};

// Paints the slice of a card that belongs to one row, so adjoining rows look like one surface. It
// starts from a fully rounded box and covers the corners that should be square with a plain
// rectangle over that half. A First row 64 high gets a rectangle over its lower 32 pixels, a
// Middle row gets both halves and so has no round corner.
void paintCardPiece(QPainter &p, const QRect &rect, CardPlace place, const AppTheme &theme)
{
    if (place == CardPlace::None) {
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect).adjusted(kStickersPageMarginX, 0, -kStickersPageMarginX, 0);
    const bool roundTop = place == CardPlace::Single || place == CardPlace::First;
    const bool roundBottom = place == CardPlace::Single || place == CardPlace::Last;
    QPainterPath shape;
    shape.addRoundedRect(box, kStickersPageCardRadius, kStickersPageCardRadius);
    if (!roundTop) {
        shape.addRect(box.adjusted(0, 0, 0, -box.height() / 2));
    }
    if (!roundBottom) {
        shape.addRect(box.adjusted(0, box.height() / 2, 0, 0));
    }
    // The rounded box and the half rectangles overlap. With the default odd-even rule the overlap
    // would count as outside and leave holes; the winding rule joins them into one shape.
    shape.setFillRule(Qt::WindingFill);
    p.fillPath(shape.simplified(), theme.isDark() ? theme.inputFill : theme.canvas);
    if (!roundTop) {
        p.setPen(QPen(theme.divider, 0.5));
        // A pen 0.5 wide centred at 0.25 covers 0 to 0.5, so the line lies wholly within this row
        // and is not cut by its upper edge. It starts at the text inset and runs to the card's
        // right edge.
        p.drawLine(QPointF(box.left() + kStickersPageRowPadX, box.top() + 0.25),
                   QPointF(box.right(), box.top() + 0.25));
    }
}

QColor faint(const AppTheme &theme)
{
    QColor c = theme.secondaryText;
    c.setAlphaF(0.75f);
    return c;
}

} // namespace

// Holds the entries for the list. The delegate reads whole entries through entry(), since data()
// offers only the translation key, which is empty for pack rows.
class StickersModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_entries.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole && index.isValid() ? QVariant(m_entries[index.row()].text)
                                                          : QVariant();
    }
    // The row must be in range. The reference lasts only until the next setEntries(), which is why
    // a row copies its entry when it is bound.
    const StickersPageEntry &entry(int row) const { return m_entries[row]; }
    const QList<StickersPageEntry> &entries() const { return m_entries; }
    // Replaces everything under a model reset rather than working out which rows changed. Views
    // drop their indexes at that point, so no index or entry reference may be kept across this
    // call.
    void setEntries(QList<StickersPageEntry> entries)
    {
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
    }

private:
    QList<StickersPageEntry> m_entries;
};

namespace {

// The link from the rows to the page. The delegate owns it and the rows hold a plain pointer to
// it. `recents` and `suggestions` point at the page's own fields, so rows read the current values
// rather than a copy from the time they were bound.
struct RowActions {
    std::function<void(const QString &)> tapEmoji;
    std::function<void(const StickerPack &)> openPack;
    std::function<void(const StickerPack &)> control; // remove or add
    std::function<void()> button;
    std::function<void(bool)> switched;
    const QStringList *recents = nullptr;
    const bool *suggestions = nullptr;
};

// One row of the page; what it shows depends on its entry's kind.
class StickersRow : public QWidget {
public:
    // Creates the children that the kind needs once, as they can be reused for each later entry.
    // The pack cover is not among them because it depends on the entry; bind() makes it.
    StickersRow(int type, const RowActions *actions, QWidget *parent)
        : QWidget(parent)
        , m_kind(StickersPageKind(type))
        , m_actions(actions)
    {
        if (m_kind == StickersPageKind::Spinner || m_kind == StickersPageKind::StorePack ||
            m_kind == StickersPageKind::Button) {
            m_spinner = new ProgressSpinner(
                m_kind == StickersPageKind::Button ? kButtonSpinner : kStickersPageSmallSpinner, this);
            m_spinner->hide();
        }
        if (m_kind == StickersPageKind::Switch) {
            m_switch = new ToggleSwitch(this);
            m_switch->setObjectName(u"stickerSuggestionsSwitch"_s);
            m_switch->setCheckable(true);
            // toggled also fires when bind() calls setChecked(). The m_bound test drops those
            // signals; without it, showing the stored value would count as a tap and lead to
            // another rebuild and save.
            connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
                if (m_bound && m_actions->switched) {
                    m_actions->switched(on);
                }
            });
        }
        if (m_kind == StickersPageKind::MinePack || m_kind == StickersPageKind::StorePack ||
            m_kind == StickersPageKind::Button || m_kind == StickersPageKind::Recents) {
            setCursor(Qt::PointingHandCursor);
        }
    }

    // Points the row at a new entry. m_bound stays false until the children are in step with it,
    // so signals and resize events raised on the way are ignored. It is set again just before the
    // repaint is requested.
    void bind(const StickersPageEntry &entry)
    {
        m_bound = false;
        m_entry = entry;
        // sizeHint() and heightForWidth() read m_entry, so the layout has to be told that their
        // answers may have changed.
        updateGeometry();
        if (m_kind == StickersPageKind::MinePack || m_kind == StickersPageKind::StorePack) {
            setObjectName((m_kind == StickersPageKind::MinePack ? u"minePack_"_s : u"storePack_"_s) +
                          QString::number(entry.pack.id));
            const std::optional<Sticker> cover = entry.pack.coverSticker();
            // The cover is rebuilt only when its configuration differs. A rebuild() that binds the
            // row to the same pack keeps the existing view, while a pack without a cover sticker
            // drops the view left by the previous one.
            const StickerView::Config config =
                cover ? stickerViewConfig(*cover, kCover, false) : StickerView::Config{};
            if (!cover) {
                delete m_cover;
                m_cover = nullptr;
            } else if (!m_cover || m_cover->config() != config) {
                delete m_cover;
                m_cover = new StickerView(config, this);
                // Lets clicks on the cover fall through to the row, where they open the pack like
                // a click beside it.
                m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
                m_cover->setGeometry(kStickersPageMarginX + kStickersPageRowPadX,
                                     (kPackRowHeight - kCover) / 2, kCover, kCover);
                m_cover->show();
            }
        } else {
            setObjectName(u"stickersRow_"_s + QString::number(int(m_kind)));
        }
        if (m_spinner) {
            m_spinner->setVisible(entry.busy);
            placeSpinner();
        }
        if (m_switch) {
            // Takes the state from the page's field, not from the entry, which carries none for
            // the switch. A missing pointer shows as off.
            m_switch->setChecked(m_actions->suggestions && *m_actions->suggestions);
            m_switch->move(width() - kStickersPageMarginX - kStickersPageRowPadX -
                               m_switch->sizeHint().width(),
                           (kSwitchRowHeight - m_switch->sizeHint().height()) / 2);
            m_switch->resize(m_switch->sizeHint());
        }
        m_bound = true;
        update();
    }

    void unbind() { m_bound = false; }

    // Height of the recents card for a given width. At width 400 there are (400 - 32 - 16) / 44 =
    // 8 columns, so 12 emojis need (12 + 7) / 8 = 2 rows and the card is 16 + 2 * 44 = 104 high.
    // The delegate's estimate uses the same function, so the estimate and the bound row agree.
    static int recentsHeight(int width, int count = 12)
    {
        return 2 * kStickersPageCardPad + kEmojiCell * rowsFor(width, count);
    }

    QSize sizeHint() const override { return {0, m_entry.height}; }
    bool hasHeightForWidth() const override { return m_kind == StickersPageKind::Recents; }
    int heightForWidth(int width) const override
    {
        return m_kind == StickersPageKind::Recents ? recentsHeight(width, int(recents().size()))
                                                   : m_entry.height;
    }

protected:
    // Spinner and switch are placed by hand and depend on the width, so they move with each
    // resize. A new width can also change the number of emoji columns; if the row's height no
    // longer fits, it asks for a new layout.
    void resizeEvent(QResizeEvent *) override
    {
        if (m_bound) {
            placeSpinner();
            if (m_switch) {
                m_switch->move(width() - kStickersPageMarginX - kStickersPageRowPadX -
                                   m_switch->sizeHint().width(),
                               (kSwitchRowHeight - m_switch->sizeHint().height()) / 2);
            }
            if (m_kind == StickersPageKind::Recents && heightForWidth(width()) != height()) {
                updateGeometry();
            }
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap counts on release and only inside the row, so dragging off the row before letting
        // go cancels it.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
            return;
        }
        const QPoint at = event->position().toPoint();
        switch (m_kind) {
        case StickersPageKind::Recents: {
            const int index = emojiAt(at);
            if (index >= 0 && m_actions->tapEmoji) {
                m_actions->tapEmoji(recents().at(index));
            }
            break;
        }
        case StickersPageKind::MinePack:
        case StickersPageKind::StorePack:
            // The remove or add control wins over the rest of the row. While the pack is busy a
            // tap there does nothing, rather than falling through and opening the pack.
            if (controlRect().contains(at)) {
                if (!m_entry.busy && m_actions->control) {
                    m_actions->control(m_entry.pack);
                }
            } else if (m_actions->openPack) {
                m_actions->openPack(m_entry.pack);
            }
            break;
        case StickersPageKind::Button:
            if (!m_entry.busy && m_actions->button) {
                m_actions->button();
            }
            break;
        default:
            break;
        }
    }

    // Draws the card slice first and the content over it. The theme and the translations are
    // looked up here at each paint, so a repaint is enough to pick up a new theme or language.
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        paintCardPiece(p, rect(), m_entry.place, theme);
        const QRect inner = rect().adjusted(kStickersPageMarginX + kStickersPageRowPadX, 0,
                                            -kStickersPageMarginX - kStickersPageRowPadX, 0);
        QFont base = font();
        switch (m_kind) {
        case StickersPageKind::Title: {
            base.setPixelSize(13);
            base.setWeight(QFont::DemiBold);
            p.setFont(base);
            p.setPen(theme.secondaryText);
            p.drawText(rect().adjusted(kStickersPageMarginX + 4, 0, -kStickersPageMarginX, -6),
                       Qt::AlignLeft | Qt::AlignBottom, nimbrel::tr(m_entry.text));
            break;
        }
        case StickersPageKind::Recents: {
            // The colour emoji face first, so no text-style glyph stands in for an emoji.
            QFont emoji = base;
            emoji.setFamilies({u"Noto Color Emoji"_s, base.family()});
            emoji.setPixelSize(kEmojiFont);
            p.setFont(emoji);
            p.setPen(theme.textColor);
            const QStringList &list = recents();
            for (int i = 0; i < list.size(); ++i) {
                p.drawText(cellRect(i), Qt::AlignCenter, list.at(i));
            }
            break;
        }
        case StickersPageKind::Text:
        case StickersPageKind::Hint: {
            base.setPixelSize(m_kind == StickersPageKind::Hint ? 12 : 14);
            p.setFont(base);
            p.setPen(m_kind == StickersPageKind::Hint ? faint(theme) : theme.secondaryText);
            const QRect box = m_kind == StickersPageKind::Hint
                                  ? rect().adjusted(kStickersPageMarginX + 4, 4, -kStickersPageMarginX, 0)
                                  : rect();
            p.drawText(box,
                       (m_kind == StickersPageKind::Hint ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignCenter) |
                           Qt::TextWordWrap,
                       nimbrel::tr(m_entry.text));
            break;
        }
        case StickersPageKind::MinePack:
        case StickersPageKind::StorePack:
            paintPack(p, theme, base, inner);
            break;
        case StickersPageKind::Button:
            // While busy the label is left out, because the spinner sits at the same place in the
            // middle of the row.
            if (!m_entry.busy) {
                base.setPixelSize(14);
                p.setFont(base);
                p.setPen(theme.brand());
                p.drawText(rect(), Qt::AlignCenter, nimbrel::tr(m_entry.text));
            }
            break;
        case StickersPageKind::Switch:
            base.setPixelSize(15);
            p.setFont(base);
            p.setPen(theme.textColor);
            // The 60 pixels on the right keep the label clear of the switch.
            p.drawText(inner.adjusted(0, 0, -60, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       nimbrel::tr(m_entry.text));
            break;
        default:
            break;
        }
    }

private:
    // Falls back to a shared empty list, so callers can take a reference and loop without a null
    // check.
    const QStringList &recents() const
    {
        static const QStringList none;
        return m_actions->recents ? *m_actions->recents : none;
    }
    // At least one column, however narrow the row is; rowsFor() and cellRect() divide by this
    // number, and a row may have width 0 before its first layout.
    static int columnsFor(int width)
    {
        return std::max(1, (width - 2 * kStickersPageMarginX - 2 * kStickersPageCardPad) / kEmojiCell);
    }
    // Rounds up to whole rows and never goes below one, so an empty list still gets a card one
    // cell high.
    static int rowsFor(int width, int count)
    {
        return std::max(1, (count + columnsFor(width) - 1) / columnsFor(width));
    }
    // The cell of the emoji at `index`, filled left to right and then down. Painting and emojiAt()
    // both use it, which keeps the tapped emoji the one that is drawn there. With 8 columns, index
    // 9 lands in column 1 of row 1, at x = 16 + 8 + 44 = 68 and y = 8 + 44 = 52.
    QRect cellRect(int index) const
    {
        const int columns = columnsFor(width());
        return {kStickersPageMarginX + kStickersPageCardPad + (index % columns) * kEmojiCell,
                kStickersPageCardPad + (index / columns) * kEmojiCell, kEmojiCell, kEmojiCell};
    }
    // Gives -1 for the padding and for the unused cells after the last emoji, which the caller
    // treats as no tap.
    int emojiAt(const QPoint &at) const
    {
        for (int i = 0; i < recents().size(); ++i) {
            if (cellRect(i).contains(at)) {
                return i;
            }
        }
        return -1;
    }
    // The remove circle or add pill at the right end of a pack row, centred vertically. In a store
    // row 400 wide and 64 high it starts at x = 400 - 16 - 12 - 56 = 316 and y = (64 - 28) / 2 =
    // 18. The hit test, the painting and the store spinner share it.
    QRect controlRect() const
    {
        const int w = m_kind == StickersPageKind::StorePack ? kAddPillWidth : kControl;
        const int h = m_kind == StickersPageKind::StorePack ? kAddPillHeight : kControl;
        return {width() - kStickersPageMarginX - kStickersPageRowPadX - w, (height() - h) / 2, w, h};
    }
    void placeSpinner()
    {
        if (!m_spinner) {
            return;
        }
        const QSize size = m_spinner->sizeHint();
        // In a store row the spinner takes the place of the add pill, which paintPack() leaves out
        // while the pack is busy. In other rows it is centred on the whole row.
        const QRect around = m_kind == StickersPageKind::StorePack ? controlRect() : rect();
        m_spinner->setGeometry(QRect(around.center() - QPoint(size.width() / 2, size.height() / 2), size));
    }
    // Draws the name, a second line and the control. The text runs from 12 pixels after the cover
    // to 10 pixels before the control and is elided there, so a long name cannot run under the
    // button.
    void paintPack(QPainter &p, const AppTheme &theme, QFont base, const QRect &inner)
    {
        const QRect control = controlRect();
        const int textLeft = inner.left() + kCover + 12;
        const int textRight = control.left() - 10;
        QFont name = base;
        name.setPixelSize(15);
        name.setWeight(QFont::Medium);
        QFont second = base;
        second.setPixelSize(12);
        const QFontMetrics nm(name);
        const QFontMetrics sm(second);
        // Centres the two lines as one block, with 2 pixels between them.
        const int top = (height() - nm.height() - sm.height() - 2) / 2;
        p.setFont(name);
        p.setPen(theme.textColor);
        p.drawText(QRect(textLeft, top, textRight - textLeft, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nm.elidedText(m_entry.pack.name, Qt::ElideRight, textRight - textLeft));
        QString secondary;
        if (m_kind == StickersPageKind::MinePack) {
            // The user's own packs are counted from their sticker list. Store packs show their
            // description if they have one, and otherwise the count given in `stickerCount`.
            secondary = nimbrel::tr(u"sk_count"_s, {{u"n", m_entry.pack.stickers.size()}});
        } else if (!m_entry.pack.description.isEmpty()) {
            secondary = m_entry.pack.description;
        } else {
            secondary = nimbrel::tr(u"sk_count"_s, {{u"n", m_entry.pack.stickerCount}});
        }
        p.setFont(second);
        p.setPen(theme.secondaryText);
        p.drawText(QRect(textLeft, top + nm.height() + 2, textRight - textLeft, sm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(secondary, Qt::ElideRight, textRight - textLeft));
        if (m_kind == StickersPageKind::MinePack) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(settings_colors::kDangerRed));
            p.drawEllipse(QRectF(control).adjusted(2, 2, -2, -2));
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            const QPointF c = QRectF(control).center();
            p.drawLine(c - QPointF(5, 0), c + QPointF(5, 0));
        } else if (!m_entry.busy) {
            QPainterPath pill;
            pill.addRoundedRect(QRectF(control), kAddPillHeight / 2.0, kAddPillHeight / 2.0);
            p.fillPath(pill, theme.brand());
            QFont add = base;
            add.setPixelSize(13);
            add.setWeight(QFont::DemiBold);
            p.setFont(add);
            p.setPen(Qt::white);
            p.drawText(control, Qt::AlignCenter, nimbrel::tr(u"sk_add"_s));
        }
    }

    StickersPageKind m_kind;
    const RowActions *m_actions;
    StickersPageEntry m_entry;
    bool m_bound = false;
    StickerView *m_cover = nullptr;
    ProgressSpinner *m_spinner = nullptr;
    ToggleSwitch *m_switch = nullptr;
};

// Connects the model's entries with the row widgets. It owns the RowActions that its rows point
// to, so it has to live as long as they are in use.
class StickersDelegate : public LazyListDelegate {
public:
    StickersDelegate(StickersModel *model, std::unique_ptr<RowActions> actions)
        : m_model(model)
        , m_actions(std::move(actions))
        , m_recents(m_actions->recents)
    {
    }
    int rowType(const QModelIndex &index) const override { return int(m_model->entry(index.row()).kind); }
    QWidget *createRow(int type, QWidget *parent) override
    {
        return new StickersRow(type, m_actions.get(), parent);
    }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        static_cast<StickersRow *>(row)->bind(m_model->entry(index.row()));
    }
    void unbindRow(QWidget *row) override { static_cast<StickersRow *>(row)->unbind(); }
    // Tells the list how high a row will be before a widget exists for it. Recents has to be
    // computed from the width, since its entry carries just one cell's height.
    int estimatedHeight(const QModelIndex &index, int width) const override
    {
        const StickersPageEntry &entry = m_model->entry(index.row());
        return entry.kind == StickersPageKind::Recents
                   ? StickersRow::recentsHeight(width, int(m_recents->size()))
                   : entry.height;
    }

private:
    StickersModel *m_model;
    std::unique_ptr<RowActions> m_actions;
    // Must stay declared after m_actions. Members are initialised in declaration order, and this
    // one is read through m_actions after the constructor's parameter has been moved from.
    const QStringList *m_recents;
};

// Null without a platform or when no preference store is found. Both callers handle that: loading
// falls back to defaults and saving does nothing.
PreferenceStore *stickersPagePreferences()
{
    NIMBREL_CHECK(hasPlatform(), return nullptr);
    return platform().find<PreferenceStore>();
}

StickersPageEntry row(StickersPageKind kind, CardPlace place, int height, QString text = {},
                      StickerPack pack = {}, bool busy = false)
{
    return {.kind = kind,
            .place = place,
            .text = std::move(text),
            .pack = std::move(pack),
            .busy = busy,
            .height = height};
}

StickersPageEntry title(const QString &key)
{
    return row(StickersPageKind::Title, CardPlace::None, kStickersPageSectionTitleHeight, key);
}

// Place of item `index` among `count` rows on one card. Three rows give First, Middle, Last. The
// single row is tested first because it is both first and last and needs all four corners rounded.
CardPlace placeOf(int index, int count)
{
    if (count == 1) {
        return CardPlace::Single;
    }
    if (index == 0) {
        return CardPlace::First;
    }
    return index == count - 1 ? CardPlace::Last : CardPlace::Middle;
}

} // namespace

// The order matters: loadSettings() ends in rebuild(), which fills m_model, so the model has to
// exist by then. m_stickers is assigned only afterwards, so that first rebuild runs without it and
// relies on the null checks.
StickersPage::StickersPage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(u"stickersPage"_s);
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (presentation == Presentation::Standalone) {
        m_titleBar = new ProfileTitleBar(u"stickers"_s, this);
        connect(m_titleBar->back(), &QAbstractButton::clicked, this, [this] { popNearest(this); });
        column->addWidget(m_titleBar);
    }

    m_model = new StickersModel(this);
    auto actions = std::make_unique<RowActions>();
    actions->tapEmoji = [this](const QString &emoji) { tapEmoji(emoji); };
    actions->openPack = [this](const StickerPack &pack) { pushStickerPackSheet(this, pack.id, pack); };
    // Both kinds of pack row share this callback. The provider's current state decides between
    // removing and adding, not the kind of the row that was tapped.
    actions->control = [this](const StickerPack &pack) {
        if (m_stickers && m_stickers->state().isInstalled(pack.id)) {
            spawn(kStickersPageArea, confirmRemove(pack));
        } else {
            spawn(kStickersPageArea, install(pack));
        }
    };
    actions->button = [this] { spawn(kStickersPageArea, loadDiscover()); };
    actions->switched = [this](bool on) { setSuggestions(on); };
    actions->recents = &m_recent;
    actions->suggestions = &m_suggestions;
    m_list = new LazyListView(this);
    m_list->setObjectName(u"stickersList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Leaves the viewport unpainted so that the page's grouped background shows between the cards.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setDelegate(std::make_unique<StickersDelegate>(m_model, std::move(actions)));
    m_list->setModel(m_model);
    column->addWidget(m_list, 1);

    loadSettings();
    m_stickers = providerContainer().watch(myStickersProvider, [this] { rebuild(); });
    // Puts off the first loads until the event loop runs again, when the constructor has finished.
    // With `this` as the context object, the call is dropped if the page is destroyed before then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_stickers) {
                spawn(kStickersPageArea, m_stickers->refresh());
            }
            spawn(kStickersPageArea, loadDiscover());
        },
        Qt::QueuedConnection);
    followThemeAndLanguage(this, [this] {
        applyTheme();
        rebuild();
    });
}

StickersPage::~StickersPage() = default;

// Filters the fetched store packs against the user's own. m_discover itself keeps all merged pages
// and the filter runs anew on each rebuild, so a change to the user's packs takes effect without
// fetching the store again.
QList<StickerPack> StickersPage::visibleDiscover() const
{
    if (!m_stickers) {
        return StickerSettingsRules::visible(m_discover, false, {});
    }
    const MyStickersState &state = m_stickers->state();
    return StickerSettingsRules::visible(m_discover, state.loaded, state.packs);
}

// True under the same condition that makes rebuild() add the discover section; the two have to be
// changed together.
bool StickersPage::showsDiscover() const
{
    return !visibleDiscover().isEmpty() || m_loading || m_loadFailed || m_hasMore;
}

// Reads the stored settings into the fields. With no store or no stored value, the recents become
// the default emojis and suggestions are on.
void StickersPage::loadSettings()
{
    const PreferenceStore *prefs = stickersPagePreferences();
    const PrefRead<QStringList> recent =
        prefs ? prefs->getStringList(QString::fromLatin1(StickerSettingsRules::kRecentEmojisKey))
              : PrefRead<QStringList>{};
    const PrefRead<bool> suggestions =
        prefs ? prefs->getBool(QString::fromLatin1(StickerSettingsRules::kSuggestionsKey)) : PrefRead<bool>{};
    m_recent = recent.value ? *recent.value : StickerSettingsRules::defaultRecentEmojis();
    m_suggestions = suggestions.valueOr(true);
    rebuild();
}

QCoro::Task<> StickersPage::saveSettings()
{
    PreferenceStore *prefs = stickersPagePreferences();
    if (!prefs) {
        co_return;
    }
    const QPointer<PreferenceStore> store(prefs);
    // Both values are copied before the first suspension, so one call writes the settings as they
    // stood when it began. After that only locals are used, and the write can go on even if the
    // page has been destroyed; the store is the one object that is checked again.
    const QStringList recent = m_recent;
    const bool suggestions = m_suggestions;
    QCoro::Task<bool> writingRecent =
        prefs->setStringList(QString::fromLatin1(StickerSettingsRules::kRecentEmojisKey), recent);
    co_await writingRecent;
    if (!store) {
        co_return;
    }
    QCoro::Task<bool> writingSuggestions =
        store->setBool(QString::fromLatin1(StickerSettingsRules::kSuggestionsKey), suggestions);
    co_await writingSuggestions;
}

void StickersPage::tapEmoji(const QString &emoji)
{
    alertFeedback().haptic(HapticKind::Selection);
    // `emoji` can refer to an element of m_recent, since the row passes it straight from that
    // list. The new list is built before the assignment replaces the old one, and `emoji` must not
    // be read after this line.
    m_recent = StickerSettingsRules::tapped(m_recent, emoji);
    rebuild();
    spawn(kStickersPageArea, saveSettings());
}

// The rebuild binds the switch again with the new value. As bind() mutes the toggled signal, this
// does not call back into setSuggestions().
void StickersPage::setSuggestions(bool on)
{
    m_suggestions = on;
    rebuild();
    spawn(kStickersPageArea, saveSettings());
}

// Fetches the next store page and merges it in; used for the first load, for more pages and for a
// retry. m_loading is set before the suspension, so a second tap during a fetch returns at once.
QCoro::Task<> StickersPage::loadDiscover()
{
    if (m_loading || !m_hasMore || !m_stickers) {
        co_return;
    }
    m_loading = true;
    m_loadFailed = false;
    rebuild();
    const QPointer<StickersPage> self(this);
    QCoro::Task<ApiResponse<StickerStoreResult>> fetching =
        m_stickers->fetchStore(m_page + 1, StickerSettingsRules::kStorePageSize);
    const ApiResponse<StickerStoreResult> reply = co_await fetching;
    if (!self) {
        co_return;
    }
    if (reply.isSuccess() && reply.data) {
        m_discover = StickerSettingsRules::merged(m_discover, reply.data->packs);
        // The page number moves on only after a success. A failed load of page 3 leaves it at 2,
        // so the next tap asks for page 3 again.
        ++m_page;
        m_hasMore = reply.data->hasMore;
    } else {
        log(kStickersPageArea, u"store page %1 failed"_s.arg(m_page + 1));
        m_loadFailed = true;
    }
    m_loading = false;
    rebuild();
}

// Takes the pack by value because the coroutine outlives the call, while the row's copy may be
// replaced by the rebuild below. The ids in m_installing block a second install of the same pack
// but let different packs install side by side.
QCoro::Task<> StickersPage::install(StickerPack pack)
{
    if (m_installing.contains(pack.id) || !m_stickers) {
        co_return;
    }
    alertFeedback().haptic(HapticKind::Selection);
    m_installing.insert(pack.id);
    rebuild();
    const QPointer<StickersPage> self(this);
    QCoro::Task<bool> installing = m_stickers->install(pack);
    const bool ok = co_await installing;
    if (!self) {
        co_return;
    }
    // Cleared on failure as well as on success; otherwise the row would keep its spinner and the
    // pack could not be tried again.
    m_installing.remove(pack.id);
    rebuild();
    AppToast::show(this, ok ? nimbrel::tr(u"sk_added_toast"_s, {{u"name", pack.name}})
                            : nimbrel::tr(u"sk_op_failed"_s));
}

// Asks first and uninstalls only on a yes. The page can go away during the question and during the
// removal, so it is checked after each. There is no rebuild here: the list follows the watched
// provider, whose callback is rebuild().
QCoro::Task<> StickersPage::confirmRemove(StickerPack pack)
{
    const QPointer<StickersPage> self(this);
    QCoro::Task<bool> asking =
        askToConfirm(this, {.name = u"removePack"_s,
                            .title = nimbrel::tr(u"sk_remove_pack"_s),
                            .message = u"「"_s + pack.name + u"」\n"_s + nimbrel::tr(u"sk_remove_confirm"_s),
                            .action = nimbrel::tr(u"sk_remove_pack"_s),
                            .actionColor = QColor::fromRgba(settings_colors::kDangerRed)});
    const bool yes = co_await asking;
    if (!yes || !self || !m_stickers) {
        co_return;
    }
    QCoro::Task<bool> removing = m_stickers->uninstall(pack.id);
    const bool ok = co_await removing;
    if (!self) {
        co_return;
    }
    AppToast::show(this, ok ? nimbrel::tr(u"sk_removed_toast"_s, {{u"name", pack.name}})
                            : nimbrel::tr(u"sk_op_failed"_s));
}

// Derives the whole list from the page's fields and the provider's state, so any change to either
// is shown by calling it again. It keeps nothing from the previous list.
void StickersPage::rebuild()
{
    QList<StickersPageEntry> entries;
    entries.append(title(u"recently_used"_s));
    entries.append(row(StickersPageKind::Recents, CardPlace::Single, kEmojiCell));
    entries.append(title(u"sk_my_packs"_s));
    const MyStickersState state = m_stickers ? m_stickers->state() : MyStickersState{};
    // The spinner appears only while a load is running and nothing has been loaded yet. During a
    // later refresh `loaded` keeps the known packs on screen.
    if (state.loaded || !state.loading) {
        if (state.packs.isEmpty()) {
            entries.append(
                row(StickersPageKind::Text, CardPlace::Single, kTextRowHeight, u"sk_empty_mine"_s));
        }
        for (int i = 0; i < state.packs.size(); ++i) {
            entries.append(row(StickersPageKind::MinePack, placeOf(i, int(state.packs.size())),
                               kPackRowHeight, {}, state.packs.at(i)));
        }
    } else {
        entries.append(row(StickersPageKind::Spinner, CardPlace::Single, kSpinnerRow, {}, {}, true));
    }
    entries.append(
        row(StickersPageKind::Hint, CardPlace::None, kStickersPageHintHeight, u"sk_manage_hint"_s));

    const QList<StickerPack> shown = visibleDiscover();
    QList<StickersPageEntry> discover;
    if (shown.isEmpty()) {
        if (m_loading) {
            discover.append(row(StickersPageKind::Spinner, CardPlace::Single, kSpinnerRow, {}, {}, true));
        } else if (m_loadFailed) {
            discover.append(
                row(StickersPageKind::Button, CardPlace::Single, kTextRowHeight, u"sk_load_failed"_s));
        }
    } else {
        // While more pages exist a button closes the list.
        const int count = int(shown.size()) + (m_hasMore ? 1 : 0);
        // `count` includes the closing button, so the last pack gets square lower corners when one
        // follows. Three packs with more to load give First, Middle, Middle and the button as
        // Last; without the button the third pack is Last.
        for (int i = 0; i < shown.size(); ++i) {
            discover.append(row(StickersPageKind::StorePack, placeOf(i, count), kPackRowHeight, {},
                                shown.at(i), m_installing.contains(shown.at(i).id)));
        }
        if (m_hasMore) {
            // One button serves for loading more and for trying again after a failure, and only
            // its label differs. During a fetch it is busy, so it shows the spinner and ignores
            // taps.
            discover.append(row(StickersPageKind::Button, placeOf(count - 1, count), kTextRowHeight,
                                m_loadFailed ? u"sk_load_failed"_s : u"sk_load_more"_s, {}, m_loading));
        }
    }
    if (!discover.isEmpty() || m_hasMore) {
        entries.append(title(u"sk_discover"_s));
        entries.append(discover);
        entries.append(row(StickersPageKind::Gap, CardPlace::None, kDiscoverGap));
    }
    entries.append(title(u"sticker_settings"_s));
    entries.append(
        row(StickersPageKind::Switch, CardPlace::Single, kSwitchRowHeight, u"sticker_suggestions"_s));
    entries.append(row(StickersPageKind::Gap, CardPlace::None, kDiscoverGap));
    m_model->setEntries(std::move(entries));
}

// Sets the colours and the title that are not looked up at paint time. The rows read the theme
// when they paint, so the list only needs a repaint. Embedded there is no title bar to update.
void StickersPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette page = palette();
    page.setColor(QPalette::Window, theme.groupedBackground);
    setPalette(page);
    if (m_titleBar) {
        m_titleBar->setTitle(nimbrel::tr(u"stickers_emoji"_s));
        m_titleBar->restyle();
    }
    m_list->viewport()->update();
}

} // namespace nimbrel
