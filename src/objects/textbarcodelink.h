#pragma once

#include <QString>

class MarkObject;

// How a text linked to a barcode reads the barcode's content. The barcode
// class installs its reader; until one is installed no object counts as a
// barcode and a linked text shows nothing.
namespace TextBarcodeLink {

// True when object is a barcode; its content goes to *content.
using ContentReader = bool (*)(const MarkObject& object, QString* content);

void setContentReader(ContentReader reader);
// False for a null object or one that is not a barcode.
bool barcodeContent(const MarkObject* object, QString* content);

} // namespace TextBarcodeLink
