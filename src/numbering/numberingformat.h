#pragma once

#include "numbering/numberingconfig.h"

#include <QHash>
#include <QString>
#include <QVariant>

// The free functions of numbering: the template renderer and the counter
// arithmetic that every number source shares.
namespace Numbering {

// Widths and paddings above this are held to it: a document may ask for any
// width, but a text longer than a text object can hold is of no use (texts
// are cut at the same length).
constexpr int kMaxWidth = 4096;
// Digits of a {random:N} token.
constexpr int kMaxRandomDigits = 32;

// Renders cfg.format for the value n; the round values give every object of
// one job the same date, time, UUID, timestamp and random digits (an empty
// map outside a round). Never fails: malformed pieces come out verbatim.
QString formatText(const NumberingConfig& cfg, qint64 n, const QHash<QString, QVariant>& roundValues);

// The value the next round of the built-in local counter hands out for this
// configuration: the stored position when there is one, otherwise the start
// value. A marking job gives a counter without a position its position
// before it takes the text (NumberingController::startLocalCounters), so
// the start value reaches a round this way only outside a job.
qint64 localValue(const NumberingConfig& cfg);
// Whether the configuration holds a position of the local counter (a stored
// 0 included), as localValue decides.
bool hasLocalPosition(const NumberingConfig& cfg);
// The value an object counting in its own currentValue shows, and the next
// job marks: the counter runs one step ahead of it, so currentValue - step.
// Without a position it is the start value, which the next job marks; the
// text itself may still be the one set before numbering was switched on,
// until that job or a round writes it.
qint64 shownValue(const NumberingConfig& cfg);
// The settings of an object counting in its own currentValue once it shows
// its start value: the next job marks the start value and its round hands
// out the one after it. Every reset and every first showing takes this.
NumberingConfig atStartValue(NumberingConfig cfg);

// What an object shows in place of a value its source cannot give:
// "ERROR!", or the source's id before it.
QString sourceErrorText(const QString& logicalId);

// value + step held to the 64-bit range, so a counter at the limit stays
// there instead of wrapping round to the other end.
qint64 advancedBy(qint64 value, qint64 step);

// N random decimal digits, the first from 1 to 9.
QString randomDigits(int count);

} // namespace Numbering
