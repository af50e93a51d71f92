#pragma once

#include "document/markobject.h"
#include "numbering/numberingconfig.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"

// The numbering of the objects that carry one: texts and barcodes.
namespace NumberedObjects {

// Null for every other kind of object.
inline const NumberingConfig* configOf(const MarkObject* object)
{
    if (const auto* t = dynamic_cast<const MarkText*>(object))
        return &t->numberingConfig();
    if (const auto* b = dynamic_cast<const MarkBarcode*>(object))
        return &b->numberingConfig();
    return nullptr;
}

// Straight into the object: no undo step, no editable check.
inline void storeConfig(MarkObject* object, const NumberingConfig& config)
{
    if (auto* t = dynamic_cast<MarkText*>(object))
        t->setNumberingConfig(config);
    else if (auto* b = dynamic_cast<MarkBarcode*>(object))
        b->setNumberingConfig(config);
}

} // namespace NumberedObjects
