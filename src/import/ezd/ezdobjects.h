#pragma once

#include "import/ezd/ezdbuilder.h"
#include "import/ezd/ezdstream.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTransform>

// The object records of the decoded EZD stream. Internal to the EZD reader.
namespace Ezd {

constexpr int kMaxDepth = 32;
constexpr quint32 kMaxChildren = 200000;
constexpr int kMinHeaderFields = 15;
// Objects with a header in one parse, counted at every depth; past it no
// record is read any more.
constexpr int kMaxObjects = 200000;

// Field readers: an index outside the list, or a field of another length,
// gives the fallback.
double asNumber(const QList<QByteArray>& fields, int index, double fallback = 0);
QPointF asPoint(const QList<QByteArray>& fields, int index, QPointF fallback = QPointF());
QString asString(const QList<QByteArray>& fields, int index);
QTransform asMatrix(const QList<QByteArray>& fields, int index);

bool decomposeShapeMatrixWithMirror(const QTransform& m, double* rotationDeg, double* scaleX, double* scaleY,
                                    QTransform* mirror);

// One record at the reader (and the records nested in it). False when it
// cannot be read; the reader may then stand anywhere inside it.
bool parseOneObject(Reader& reader, Builder& builder, int depth, QString& messages, int& objectCounter);
bool parseChildren(Reader& reader, Builder& builder, int depth, QString& messages, int& objectCounter);

// Appends one user message, a line feed first when there are some already.
void appendMessage(QString& messages, const QString& message);

} // namespace Ezd
