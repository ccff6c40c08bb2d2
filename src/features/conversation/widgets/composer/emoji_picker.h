#pragma once

// The emoji panel: a bar of section buttons over a scrolling grid of emoji in sections, the first
// being the recently used ones (kept in the preferences under "recent_emojis"). Given a sticker
// action as well, a tab bar at the bottom switches between the emoji and the sticker panel:
//
//   auto *picker = new EmojiPicker([this](const QString &emoji) { insert(emoji); },
//                                  [this](const Sticker &s) { sendSticker(s); }, 400);
//
// Every picker with a sticker action opens on the tab the signed-in account last chose in any
// picker; the next account starts on the emoji.

#include "core/state/provider.h"
#include "features/stickers/models/sticker.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QStackedLayout;

namespace nimbrel {

class StickerGridView;
class StickerPanel;

class EmojiPicker : public QWidget {
    Q_OBJECT
public:
    using OnEmoji = std::function<void(const QString &emoji)>;
    using OnSticker = std::function<void(const Sticker &sticker)>;

    static constexpr int kMaxRecents = 30;
    static constexpr int kColumns = 8;
    static constexpr double kGap = 12; // between columns and rows
    static constexpr double kSidePadding = 12;
    static constexpr double kTop = 6;
    static constexpr int kHeaderHeight = 32;
    static constexpr int kSectionBarHeight = 44;
    static constexpr int kRadius = 20;
    static constexpr auto kJumpDuration = std::chrono::milliseconds{250};
    static const QString kRecentsKey;

    enum class Tab { Emoji = 0, Stickers = 1 };

    struct Section {
        QString label;
        QStringList emojis;
    };

    EmojiPicker(OnEmoji onEmoji, OnSticker onSticker, int height, QWidget *parent = nullptr);

    // The twelve recents of a user who has picked nothing yet.
    static QStringList defaultRecents();
    // The cell side of the grid at a width.
    static double cellSideFor(double width);
    // Where each section's header begins, for sections of these sizes at a width.
    static QList<double> sectionOffsetsFor(double width, const QList<int> &sizes);
    // The tab a picker with a sticker action opens on (the emoji without a container).
    static Tab lastTab();

    const QList<Section> &sections() const { return m_sections; }
    const QStringList &recents() const { return m_recents; }
    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    int currentSection() const { return m_currentSection; }
    void jumpTo(int section);
    void pick(const QString &emoji);
    StickerGridView *grid() const { return m_grid; }
    // The section bar's button of a section.
    QAbstractButton *sectionButton(int section) const;
    QAbstractButton *tabButton(Tab tab) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void loadRecents();
    void buildSections();
    void onScroll(int offset);
    void refreshBar();
    void refreshTabs();
    void applyTheme();

    OnEmoji m_onEmoji;
    OnSticker m_onSticker;
    QStringList m_recents;
    QList<Section> m_sections;
    Tab m_tab = Tab::Emoji;
    int m_currentSection = 0;

    QStackedLayout *m_body = nullptr;
    QWidget *m_emojiBody = nullptr;
    StickerPanel *m_stickerPanel = nullptr;
    StickerGridView *m_grid = nullptr;
    QList<QAbstractButton *> m_sectionButtons;
    QAbstractButton *m_emojiTab = nullptr;
    QAbstractButton *m_stickerTab = nullptr;
};

// The account's choice of tab, kept for the account session.
struct EmojiPickerTabMemory {
    EmojiPicker::Tab lastTab = EmojiPicker::Tab::Emoji;
};
extern const Provider<EmojiPickerTabMemory> emojiPickerTabProvider;

} // namespace nimbrel
