/*
 * Compares two snapshots field by field and stops at the first difference. Flags, mark order,
 * layer id, name and extras use plain ==, without the tolerant helpers.
 */
#include "document/objectstate.h"

#include "document/comparerules.h"

bool ObjectState::operator==(const ObjectState& o) const
{
    using namespace CompareRules;
    return pointEqual(position, o.position) && shiftedEqual(rotation, o.rotation)
        && pointEqual(scale, o.scale) && pointEqual(origin, o.origin)
        && transformEquals(extraTransform, o.extraTransform) && visible == o.visible
        && keepAspect == o.keepAspect && shiftedEqual(zOrder, o.zOrder)
        && markOrder == o.markOrder && layerId == o.layerId && name == o.name
        && extras == o.extras;
}
