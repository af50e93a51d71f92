#pragma once

#include "import/ezd/ezdbuilder.h"
#include "import/ezd/ezdstream.h"

#include <QByteArray>
#include <QHash>
#include <QList>

// Hatch argument records of the EZD stream and the fill tokens. Internal to
// the EZD reader.
namespace Ezd {

constexpr int kMinFillFields = 40;
constexpr int kMaxFillFields = 60;
constexpr quint32 kChildBlockMarker = 15;
// At most this many fill tokens per file; a stream of 200 MiB could
// otherwise hold about a million candidates.
constexpr int kMaxFillTokens = 100000;

bool hasActiveFill(const QList<FillParams>& fills);

// The hatch groups of one argument record, trailing inactive groups removed.
// defaultLayer is the fill layer when the record gives none.
QList<FillParams> hatchFillsFromArgs(const QList<QByteArray>& fields, int defaultLayer, bool preferFirstLayout);

// Adds the active entries of source that target does not hold yet, while
// target has at most two entries.
void mergeImportFills(QList<FillParams>& target, const QList<FillParams>& source);

// Every hatch argument record of 40..60 fields in the stream, keyed by the
// offset of its field count; `dropped` counts those past the cap.
QHash<int, FillToken> scanFillTokens(const QByteArray& stream, int* dropped = nullptr);

// Consumes the token at the reader's position and gives its fills to their
// owner. False, with the reader unmoved, when the bytes there are no token.
bool consumeFillToken(Reader& reader, Builder& builder, int depth, QString& messages, int& objectCounter);

} // namespace Ezd
