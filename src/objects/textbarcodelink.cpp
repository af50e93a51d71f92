#include "objects/textbarcodelink.h"

#include "document/markobject.h"

namespace {

TextBarcodeLink::ContentReader& reader()
{
    static TextBarcodeLink::ContentReader r = nullptr;
    return r;
}

} // namespace

namespace TextBarcodeLink {

void setContentReader(ContentReader r)
{
    reader() = r;
}

bool barcodeContent(const MarkObject* object, QString* content)
{
    if (!object || object->type() != MarkObjectType::Barcode || !reader())
        return false;
    QString c;
    if (!reader()(*object, &c))
        return false;
    if (content)
        *content = c;
    return true;
}

} // namespace TextBarcodeLink
