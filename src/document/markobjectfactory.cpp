#include "document/markobjectfactory.h"

#include "document/markgroup.h"
#include "objects/markshape.h"
#include "objects/marktext.h"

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
    // Each remaining class gets its case when it joins the core:
    //   Image   -> MarkImage()       Barcode -> MarkBarcode()
    //   IO      -> MarkIO(MarkIO::Kind(0))   (the record sets the real kind)
    //   Timer   -> MarkTimer(0)              (the record sets the real delay)
    default:
        return nullptr;
    }
}

void MarkObjectFactory::setTestCreator(Creator creator)
{
    g_testCreator = creator;
}
