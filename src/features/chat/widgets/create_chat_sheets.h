#pragma once

// The sheets that create a group or a channel, opened from the conversation list's create menu and
// from the contacts screen. Both return at once; the sheet closes by itself.
//
//   showCreateGroupSheet(this);

class QWidget;

namespace nimbrel {

void showCreateGroupSheet(QWidget *context);
void showCreateChannelSheet(QWidget *context);

} // namespace nimbrel
