#pragma once

// The contact list in sections by initial, as the contacts screen shows it:
//
//   ContactGrouping grouping;                                   // kept by the screen
//   const ContactSections &sections = grouping.sections(contacts, searchText);
//   for (const ContactSection &s : sections) { s.letter; s.contacts; }
//
// A section's letter comes from the first UTF-16 unit of the name: A to Z for a Latin letter (upper
// case), the pinyin initial for a common Han character, "#" for everything else and for an empty
// name; "#" comes last. Inside a section the contacts keep the list's order. The search text is used
// as typed (not trimmed) and matched, lower-cased, against the name, the user name and the bio.

#include "features/contacts/providers/contact_item.h"

#include <QChar>
#include <QList>
#include <QString>

namespace nimbrel {

inline constexpr char16_t kOtherSection = u'#';

struct ContactSection {
    QChar letter;
    QList<ContactItem> contacts;

    bool operator==(const ContactSection &) const = default;
};

using ContactSections = QList<ContactSection>;

// The section letter of a name.
QChar contactSectionLetter(const QString &name);

// Whether the contact matches a search text that is already lower-cased.
bool contactMatchesSearch(const ContactItem &contact, const QString &loweredSearch);

// The contacts that match the search, grouped.
ContactSections groupContacts(const QList<ContactItem> &contacts, const QString &search);

// Groups again only when the list is another list object or the search text changed, so redrawing a
// screen (the minute tick, the badge, the index overlay) costs nothing.
class ContactGrouping {
public:
    const ContactSections &sections(const QList<ContactItem> &contacts, const QString &search);

    // How many times the sections were computed.
    int computations() const { return m_computations; }

private:
    QList<ContactItem> m_contacts; // shares the data of the list it was made from
    QString m_search;
    ContactSections m_sections;
    bool m_valid = false;
    int m_computations = 0;
};

} // namespace nimbrel
