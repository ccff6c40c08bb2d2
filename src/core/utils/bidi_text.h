#pragma once

// Names other people chose (file names, conversation and user names) shown without the
// direction controls they may carry: an override inside "photo‮gnp.exe" would otherwise show it as
// "photoexe.png", and an unclosed one reorders whatever is drawn after the name.
//
//   p.drawText(rect, neutralizedName(message.fileName));          // a name drawn on its own
//   label = tr("joined").arg(isolatedName(user.name));             // a name inside a sentence

#include <QString>

namespace nimbrel {

// The name without explicit direction formatting (embeddings, overrides, isolates and their
// terminators) and without direction marks. Right-to-left letters keep their natural order.
QString neutralizedName(const QString &name);

// The neutralized name between a first-strong isolate and its terminator, so that it takes the
// direction of its own letters and never reorders the text around it.
QString isolatedName(const QString &name);

} // namespace nimbrel
