/*
 * Defines the constructor, which passes on the parent, and the destructor.
 */
#include "core/state/notifier_base.h"

namespace nimbrel {

NotifierBase::NotifierBase(QObject *parent)
    : QObject(parent)
{
}

NotifierBase::~NotifierBase() = default;

} // namespace nimbrel
