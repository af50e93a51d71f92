/*
 * Turns a stored type number into a new object that the caller owns. A request goes first to the
 * creator kept by setTestCreator, if there is one, and then to the built-in switch, which gives
 * null for an unlisted number. That creator is shared state: it stays in force for later calls
 * until it is replaced or set to null.
 */
#include "document/markobjectfactory.h"

#include "document/markgroup.h"
#include "objects/markbarcode.h"
#include "objects/markimage.h"
#include "objects/markio.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "objects/marktimer.h"

namespace {

MarkObjectFactory::Creator g_testCreator = nullptr;

} // namespace

std::unique_ptr<MarkObject> MarkObjectFactory::create(MarkObjectType type)
{
    if (g_testCreator) {
        if (std::unique_ptr<MarkObject> object = g_testCreator(type))
            return object;
    }
    switch (type) {
    case MarkObjectType::Group:
        return std::make_unique<MarkGroup>();
    case MarkObjectType::Text:
        return std::make_unique<MarkText>();
    case MarkObjectType::Shape:
        return std::make_unique<MarkShape>();
    case MarkObjectType::Image:
        return std::make_unique<MarkImage>();
    case MarkObjectType::Barcode:
        return std::make_unique<MarkBarcode>();
    case MarkObjectType::IO:
        return std::make_unique<MarkIO>(MarkIO::Output); // the record sets the real kind
    case MarkObjectType::Timer:
        return std::make_unique<MarkTimer>(0); // the record sets the real delay
    // Callers must be ready for null before they deserialize into the result.
    default:
        return nullptr;
    }
}

void MarkObjectFactory::setTestCreator(Creator creator)
{
    g_testCreator = creator;
}
