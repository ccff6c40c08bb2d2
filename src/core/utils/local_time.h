#pragma once

// Times travel and are stored as instants; they become local only where a screen shows them. The
// zone of the machine is read once per process and again when the system's zone changes, so turning
// thousands of times local costs no look at the zone files each (QDateTime::toLocalTime() asks the
// C library, which checks /etc/localtime on every call).
//
//   label->setText(toDisplayTime(message.createdAt).toString(u"HH:mm"_s));

#include <QDateTime>
#include <QTimeZone>

namespace nimbrel {

// The machine's zone as last read. Safe from any thread.
QTimeZone localZone();

// The instant in the machine's zone; an invalid time stays invalid.
QDateTime toDisplayTime(const QDateTime &instant);

// toDisplayTime(instant).date(), without converting the time: the zone's offset is looked up once
// for each stretch between its changes (per thread), so dating a long list of messages is cheap.
QDate toDisplayDate(const QDateTime &instant);

// Reads the zone again (done by itself when /etc/localtime changes; tests that change TZ call it).
void refreshLocalZone();

} // namespace nimbrel
