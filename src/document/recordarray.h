#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <memory>
#include <vector>

class MarkObject;

// The document file's object section, the compact JSON text of one array of
// records, written and read on several threads. The records are independent,
// so each is built and converted to text (or parsed) on its own; the bytes are
// the ones a single QJsonDocument of the whole array gives.
namespace RecordArray {

// The text in pieces: joined with commas between them and brackets around
// them they are the array. Each piece holds a run of records, comma-separated.
std::vector<QByteArray> writePieces(const std::vector<std::unique_ptr<MarkObject>>& objects);

// The byte count of the array the pieces make.
qint64 joinedSize(const std::vector<QByteArray>& pieces);

// The records of an array of objects. False, with records empty, for
// anything else: damaged text, elements that are not objects, deep nesting.
// The caller then parses the whole text to learn what it is.
bool read(const QByteArray& text, std::vector<QJsonObject>& records);

// Fills each object from the record at its index (a null object is left
// out) and frees the records. The objects belong to no document yet.
void deserializeAll(const std::vector<std::unique_ptr<MarkObject>>& objects, std::vector<QJsonObject>& records);

} // namespace RecordArray
