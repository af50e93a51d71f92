/*
 * Counts in memory and keeps the position in a JSON file. nextValue and peekValues run the same
 * walk, so a preview shows what the next round will get as long as nothing moves next in between.
 * Handing out values or stepping back sets dirty, and persist or save then writes the position
 * out.
 */
#include "numbering/vtssource.h"

#include "numbering/counterfile.h"
#include "numbering/numberingformat.h"

#include <QJsonObject>

namespace {

// A step of 0 still moves the counter on.
qint64 stepOf(const NumberingConfig& config)
{
    // walk and stepBack both go through here; if they treated 0 differently, stepBack would not
    // recognise the position walk left.
    return config.step == 0 ? 1 : config.step;
}

} // namespace

VtsSource::VtsSource(const QString& id_, const QString& name_, const QString& filePath_, qint64 next_,
                     quint64 objectId_, const QString& ownerDoc_, QObject* parent)
    : INumberSource(parent)
    , id(id_)
    , name(name_)
    , filePath(filePath_)
    , ownerDoc(ownerDoc_)
    , next(next_)
    , objectId(objectId_)
{
}

bool VtsSource::start(QString*)
{
    setState(State::Running, QStringLiteral("vts 源已就绪"));
    return true;
}

void VtsSource::stop()
{
    // Nothing is written here; unsaved values still need persist or save.
    setState(State::Stopped, QStringLiteral("vts 源已停止"));
}

NumberingResult VtsSource::walk(const NumberingRequest& request, bool consume)
{
    NumberingResult result;
    result.ok = true;
    result.texts.reserve(request.items.size());
    result.values.reserve(request.items.size());
    // Where advancedBy simply adds, next = 7 and three items of step 1 give 7, 8, 9 and leave v at
    // 10, which becomes next when consuming.
    qint64 v = next;
    for (const NumberingItem& item : request.items) {
        result.values.append(v);
        result.texts.append(Numbering::formatText(item.config, v, request.roundValues));
        v = Numbering::advancedBy(v, stepOf(item.config));
    }
    if (consume && !request.items.isEmpty()) {
        next = v;
        dirty = true;
    }
    return result;
}

NumberingResult VtsSource::nextValue(const NumberingRequest& request)
{
    return walk(request, true);
}

NumberingResult VtsSource::peekValues(const NumberingRequest& request)
{
    return walk(request, false);
}

bool VtsSource::peekValue(QString* text, qint64* value, const NumberingConfig* config)
{
    if (value)
        *value = next;
    if (text)
        *text = config ? Numbering::formatText(*config, next, {}) : QString::number(next);
    return true;
}

bool VtsSource::persist(QString* error)
{
    return !dirty || save(error);
}

bool VtsSource::stepBack(const NumberingRequest& request, const NumberingResult& result)
{
    if (result.values.isEmpty())
        return true;
    if (result.values.size() != request.items.size())
        return false;
    // After 7, 8, 9 the counter must still stand at 10; if a later round has taken 10, next is 11
    // and going back is refused.
    if (next != Numbering::advancedBy(result.values.last(), stepOf(request.items.last().config)))
        return false;
    next = result.values.first();
    dirty = true;
    return true;
}

bool VtsSource::save(QString* error)
{
    QJsonObject meta = CounterFile::meta();
    meta.insert(QStringLiteral("ownerDoc"), ownerDoc);
    meta.insert(QStringLiteral("objectId"), qint64(objectId));
    QJsonObject top;
    top.insert(QStringLiteral("schema"), QLatin1String(kSchema));
    top.insert(QStringLiteral("id"), id);
    top.insert(QStringLiteral("name"), name);
    top.insert(QStringLiteral("type"), QStringLiteral("local"));
    top.insert(QStringLiteral("next"), next);
    top.insert(QStringLiteral("meta"), meta);
    if (!CounterFile::write(filePath, top, error))
        return false;
    // Reached only after a successful write, so a failed save is tried again by the next persist.
    dirty = false;
    return true;
}
