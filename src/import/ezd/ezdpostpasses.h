#pragma once

#include "import/ezd/ezdbuilder.h"

// The passes that turn the model as the walk left it into the form the
// importer consumes. Internal to the EZD reader.
namespace Ezd {

// isTextOutline passed down to sub-groups.
void spreadTextOutline(ImportGeometry& geometry);
// Fills to texts, fallback outlines, carriers, outline removal, fill
// promotion, EZD_NO_FILL, then the folding and the wrapping below.
void runPostPasses(Builder& builder);
void foldSingleTargetHatchShells(ImportGeometry& geometry);
void wrapBarcodeNestedTextGroups(ImportGeometry& geometry);

} // namespace Ezd
