#pragma once

#include "document/markobject.h"

#include <memory>

// Creates the empty object that a stored record of a given type is read
// into. The one place that maps a record's type number to a class.
class MarkObjectFactory
{
public:
    using Creator = std::unique_ptr<MarkObject> (*)(MarkObjectType type);

    // An object with its class defaults, ready for MarkObject::deserialize;
    // null for a type that has no class (records of it are skipped).
    static std::unique_ptr<MarkObject> create(MarkObjectType type);

    // For tests: a creator asked before the built-in classes; when it
    // returns null the built-in mapping decides. Null removes it.
    static void setTestCreator(Creator creator);
};
