/*
 * Lays out a settings page as one scrolling column and fills it in the order of the calls made on
 * it. The constructor makes the page's layout, adding a gradient and title bar for a standalone
 * page, and addSection and addNote then append to the same inner list. Each text label keeps its
 * translation key as its object name, and retranslate reads the key back to set text and style.
 * Labels are therefore empty until the first retranslate, which belongs after the sections have
 * been added.
 */
#include "features/settings/widgets/settings_section_list.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/settings/widgets/profile_kit.h"
#include "shared/widgets/label_style.h"
#include "shared/widgets/page_gradient_background.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kSettingsSectionListContentMaxWidth = 560;
constexpr int kSettingsSectionListPagePadding = 16;
constexpr int kUntitledGap = 16;

// Returns a label without text. The key in its object name is the only record of what it should
// say, so renaming such a label would break its translation.
QLabel *settingsSectionListNewText(QWidget *parent, const QString &key, const QMargins &margins)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setObjectName(key);
    label->setContentsMargins(margins);
    return label;
}

} // namespace

// The page becomes the parent of this object, so both go away together. The page must not have a
// layout yet, since one is installed here.
SettingsSectionList::SettingsSectionList(QWidget *page, Presentation presentation,
                                         const QString &objectPrefix, QString titleKey)
    : QObject(page)
    , m_titleKey(std::move(titleKey))
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // In any other presentation m_bar stays null, so callers of bar() must be ready for that.
    if (presentation == Presentation::Standalone) {
        PageGradientBackground::layer(page, AppTheme::current().isDark());
        m_bar = new ProfileTitleBar(objectPrefix, page);
        connect(m_bar->back(), &QAbstractButton::clicked, page, [page] { popNearest(page); });
        layout->addWidget(m_bar);
    }
    auto *content = new QWidget;
    m_column =
        centredColumn(content, kSettingsSectionListContentMaxWidth,
                      QMargins(kSettingsSectionListPagePadding, 8, kSettingsSectionListPagePadding, 24));
    m_list = new QVBoxLayout(m_column);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    // The stretch factor gives the scroll area all the height the title bar does not use.
    layout->addWidget(clearScrollArea(content, page), 1);
}

ProfileCard *SettingsSectionList::addSection(const QString &titleKey)
{
    // An untitled card gets a plain 16 px gap in place of a label, and nothing is added to
    // m_titles for it.
    if (titleKey.isEmpty()) {
        m_list->addSpacing(kUntitledGap);
    } else {
        // The 16 px side margins set the title in from the edges of the card below it, which spans
        // the column.
        QLabel *title = settingsSectionListNewText(
            m_column, titleKey,
            QMargins(kSettingsSectionListPagePadding, 12, kSettingsSectionListPagePadding, 0));
        m_titles << title;
        m_list->addWidget(title);
    }
    auto *card = new ProfileCard(m_column);
    card->setDividers(true);
    m_list->addWidget(card);
    return card;
}

void SettingsSectionList::addNote(const QString &key)
{
    QLabel *note = settingsSectionListNewText(
        m_column, key, QMargins(kSettingsSectionListPagePadding, 0, kSettingsSectionListPagePadding, 4));
    m_notes << note;
    m_list->addWidget(note);
}

// Call this last: a section or note added later would land below the stretch, pushed to the bottom
// of the column.
void SettingsSectionList::finish()
{
    m_list->addStretch(1);
}

void SettingsSectionList::retranslate()
{
    const AppTheme &theme = AppTheme::current();
    if (m_bar) {
        m_bar->setTitle(nimbrel::tr(m_titleKey));
        m_bar->restyle();
    }
    for (QLabel *title : std::as_const(m_titles)) {
        // Upper case is applied after translation, so the translated strings keep their normal
        // case.
        title->setText(nimbrel::tr(title->objectName()).toUpper());
        styleLabel(title, theme.text(TextRole::LabelMedium), theme.secondaryText);
    }
    for (QLabel *note : std::as_const(m_notes)) {
        note->setText(nimbrel::tr(note->objectName()));
        styleLabel(note, theme.text(TextRole::BodySmall), theme.secondaryText);
    }
}

} // namespace nimbrel
