#pragma once

#include <QJsonObject>
#include <string>

// Compact JSON text of a record, written straight from its values: the same
// bytes QJsonDocument::toJson(QJsonDocument::Compact) gives (keys in the
// object's order, numbers in their shortest exact form, the same escapes),
// without the conversions and allocations that go with it.
namespace CompactJson {

void append(std::string& out, const QJsonObject& object);

} // namespace CompactJson
