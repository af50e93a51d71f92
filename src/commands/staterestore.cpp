#include "commands/staterestore.h"

#include "document/markobject.h"
#include "document/objectstate.h"
#include "numbering/numberedobjects.h"
#include "numbering/numberinground.h"

#include <optional>

namespace {

// Where texts and barcodes keep their numbering settings in a snapshot.
const QLatin1String kNumberingKey("numbering");

} // namespace

void StateRestore::restoreKeepingCounter(MarkObject* object, const ObjectState& target, const ObjectState* left)
{
    if (!object)
        return;
    const NumberingConfig* config = NumberedObjects::configOf(object);
    const std::optional<NumberingConfig> now = config ? std::optional<NumberingConfig>(*config) : std::nullopt;
    object->restoreState(target);
    const NumberingConfig* restored = NumberedObjects::configOf(object);
    if (!now || !restored)
        return;
    std::optional<NumberingConfig> leftConfig;
    if (left) {
        const auto it = left->extras.constFind(kNumberingKey);
        if (it != left->extras.cend()) {
            leftConfig.emplace();
            leftConfig->fromVariant(it->toMap());
        }
    }
    const NumberingConfig kept =
        NumberingRound::restoredConfig(object->id(), *now, *restored, leftConfig ? &*leftConfig : nullptr);
    if (kept != *restored)
        NumberedObjects::storeConfig(object, kept);
}
