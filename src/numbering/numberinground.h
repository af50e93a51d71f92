#pragma once

#include "numbering/inumbersource.h"

#include <QHash>
#include <QList>
#include <QString>

class MarkDocument;
class MarkObject;

// Which objects of a document one marking round takes and what a source
// that keeps its own counter will hand each of them. Objects that share such
// a counter take one value each, in the order of the document's object list,
// so an object's next value depends on the objects before it: every display
// of a next value (the object's text, the numbering dialog, the RPC) asks
// here rather than peeking the source for one object alone.
namespace NumberingRound {

// The object takes part in a round: a visible text or barcode with
// numbering on and valid settings, not a text that shows a barcode's content.
bool takesPart(const MarkObject* object);
// The source an id names; a blank id is the built-in local counter.
QString sourceKey(const QString& id);

// What the next full round hands the objects of one source, consuming
// nothing. `assumed` stands in for the stored settings of some objects (the
// numbering dialog's, before they are applied).
struct Plan
{
    bool ok = false; // the source runs and answered for every object
    QList<quint64> ids; // the objects the round takes, in round order
    QList<QString> texts; // one per id when ok
    QList<qint64> values;
    int indexOf(quint64 id) const { return int(ids.indexOf(id)); }
};
Plan plan(MarkDocument* doc, const QString& key, const QHash<quint64, NumberingConfig>& assumed = {});

// The text object `id` gets in the next round, with `assumed` as in plan (it
// holds the settings of `id` unless its stored ones apply); an object no
// round takes is peeked on its own. False when the source is missing, not
// running or gives no text.
bool nextTextOf(MarkDocument* doc, quint64 id, const QHash<quint64, NumberingConfig>& assumed, QString* text);

// Shows `text` on a numbered text or barcode, through the executor's
// numbering road (no undo step).
void writeText(MarkDocument* doc, const MarkObject* object, const QString& text);

// Writes on every numbered object of the source the text of its next round.
// When the source cannot tell, objects keep their text unless showError is
// set, when they show the source's error text.
void showNextTexts(MarkDocument* doc, const QString& key, bool showError);

// After the numbering settings of some objects were stored (each object's
// settings before the change given by its id): each of them, and every
// object of a shared counter one of them left or joined, shows the text its
// next job marks. Objects whose settings did not change are passed over.
// Every road that changes an object's settings ends here, so that the text
// and "nextText" never part.
void showAfterChange(MarkDocument* doc, const QHash<quint64, NumberingConfig>& before);

// The settings an undo or redo gives an object: `target`, the settings it
// restores, but on the counter position the object has now (`now`, its
// settings before the restore), which jobs may have moved on since the step:
// a serial once marked is not marked again. `left` holds the settings the
// step had left (null when unknown): while the object still has that
// position, no job took a serial since and `target` comes back whole, its
// own position edits (a jump, a reset) taken back too. A counter of the
// object's own in its file, which an undo leaves alone, holds the position
// when the restore brings the object back to counting in its settings.
// Settings that count the other way from the jobs since go on beyond the
// serials those jobs marked.
NumberingConfig restoredConfig(quint64 objectId, const NumberingConfig& now, const NumberingConfig& target,
                               const NumberingConfig* left);

// Shows again on each of these objects the text of its next round (an undo
// brought back the text of an older one).
void showAgain(MarkDocument* doc, const QList<quint64>& ids);

// The rounds as an edit finds them: each numbered object's settings and, per
// shared counter, the objects its round takes in their order.
struct Layout
{
    QHash<quint64, NumberingConfig> configs;
    QHash<QString, QList<quint64>> shared;
    // What each numbered object shows.
    QHash<quint64, QString> texts;
};
Layout layoutOf(MarkDocument* doc);

// Held over an edit that may remove, hide, restore or reorder numbered
// objects or change their settings (an undo or redo among them): when it
// ends, every object whose place in a shared round or whose settings moved
// shows what its next job marks.
class EditScope
{
public:
    explicit EditScope(MarkDocument* doc);
    ~EditScope();
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    MarkDocument* m_doc;
    Layout m_before;
};

} // namespace NumberingRound
