#pragma once

// The more menu of the picture viewer and the video player: a dark card at the bottom with one
// row, "save to gallery". Picking it closes the sheet, then runs the action:
//
//   showMediaMenuSheet(this, [self] { if (self) spawn(u"Viewer", self->saveImage()); });

#include <functional>

class QWidget;

namespace nimbrel {

void showMediaMenuSheet(QWidget *context, std::function<void()> onSave);

} // namespace nimbrel
