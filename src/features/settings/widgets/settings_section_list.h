#pragma once

// The frame of a settings page made of sections: a title bar over the page gradient when the page
// stands alone, then a scrolling centred column of section titles (upper case), cards and notes:
//
//   m_sections = new SettingsSectionList(this, presentation, u"privacy"_s, u"privacy"_s);
//   ProfileCard *card = m_sections->addSection(u"privacy"_s);   // "" for a card without a title
//   card->rows()->addWidget(row);
//   m_sections->addNote(u"privacy_hint"_s);
//   m_sections->finish();
//   followThemeAndLanguage(this, [this] { m_sections->retranslate(); ... });

#include "core/widgets/presentation.h"

#include <QList>
#include <QObject>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace nimbrel {

class ProfileCard;
class ProfileTitleBar;

class SettingsSectionList : public QObject {
    Q_OBJECT
public:
    // Builds into `page` (whose layout it makes); the bar's objects are `objectPrefix` + "Back"/"Title".
    SettingsSectionList(QWidget *page, Presentation presentation, const QString &objectPrefix,
                        QString titleKey);

    ProfileTitleBar *bar() const { return m_bar; }
    QWidget *column() const { return m_column; }

    ProfileCard *addSection(const QString &titleKey);
    void addNote(const QString &key);
    // The column's end: what is left of the height stays empty.
    void finish();
    void retranslate();

private:
    QString m_titleKey;
    ProfileTitleBar *m_bar = nullptr;
    QWidget *m_column;
    QVBoxLayout *m_list;
    QList<QLabel *> m_titles;
    QList<QLabel *> m_notes;
};

} // namespace nimbrel
