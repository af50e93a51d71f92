#pragma once

class MarkObject;
struct ObjectState;

// Undo and redo put an object back as a snapshot holds it, all but the
// position its serial counter has reached by marking since
// (NumberingRound::restoredConfig): a serial once marked stays used.
namespace StateRestore {

// `left` is the state the step had left the object in; null when unknown.
void restoreKeepingCounter(MarkObject* object, const ObjectState& target, const ObjectState* left);

} // namespace StateRestore
