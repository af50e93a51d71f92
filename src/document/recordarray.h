#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class MarkObject;

// The document file's object section, the compact JSON text of one array of
// records, written and read on several threads. The records are independent,
// so each is built and converted to text (or parsed) on its own; the bytes are
// the ones a single QJsonDocument of the whole array gives.
namespace RecordArray {

// Takes the next bytes of the text; false stops the writing.
using Sink = std::function<bool(const char* data, qint64 length)>;

// Hands the whole array's text to sink in order, piece by piece, while the
// records after it are still being converted on other threads. The byte
// count, or -1 once sink refused a piece.
qint64 write(const std::vector<std::unique_ptr<MarkObject>>& objects, const Sink& sink);

// A record for whose type this build makes no object: its type and id.
struct Unmade
{
    int type = 0;
    QString id;
};

// The objects of an array of records, each parsed, made by the object
// factory from its "type" and filled from it on one of several threads. A
// record is freed as soon as its object is filled, so the records of the
// whole file never exist at once. Records without a class leave a null
// object and an entry in unmade, in file order. False, with objects empty,
// for anything but an array of objects: damaged text, elements that are not
// objects, deep nesting. The caller then parses the whole text to learn what
// it is. The objects belong to no document yet.
// Called once per object made, on the thread that filled it, with the
// object's index in file order: a place to note what the caller wants to know
// of each object while it is still fresh in that thread's memory.
using Filled = std::function<void(std::size_t index, MarkObject& object)>;

bool readObjects(const QByteArray& text, std::vector<std::unique_ptr<MarkObject>>& objects,
                 std::vector<Unmade>& unmade, const Filled& filled = {});

// Where each element of an array of objects starts and how long it is,
// found on chunks pieces of the text scanned at once; false, with spans
// empty, unless the text is such an array. Only the extents are checked: the
// parser checks what lies inside. Any number of chunks gives the same answer.
bool recordSpans(const QByteArray& text, int chunks, std::vector<std::pair<qsizetype, qsizetype>>& spans);

// The same for records already parsed; they are freed.
void makeObjects(std::vector<QJsonObject>& records, std::vector<std::unique_ptr<MarkObject>>& objects,
                 std::vector<Unmade>& unmade, const Filled& filled = {});

} // namespace RecordArray
