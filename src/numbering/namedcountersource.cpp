/*
 * Hands out values from one position shared by all objects that use the name. nextValue and
 * peekValues run the same walk, which works on local copies and stores them only when consuming,
 * so a peek shows what marking would take. Each change of position sets the dirty flag, and
 * persist or save then writes it to the counter file.
 */
#include "numbering/namedcountersource.h"

#include "numbering/counterfile.h"
#include "numbering/numberingformat.h"

#include <QJsonObject>
#include <QUuid>

namespace {

// A named counter never stands still: a step of 0 counts as 1.
qint64 counterStep(const NumberingConfig& config)
{
    return config.step == 0 ? 1 : config.step;
}

} // namespace

// An empty id gets a fresh UUID. The counter starts out not dirty, so persist writes neither that
// id nor the file until something changes; a new counter needs a direct save.
NamedCounterSource::NamedCounterSource(const QString& name, const QString& filePath, const QString& id,
                                       qint64 next, bool initialized, QObject* parent)
    : INumberSource(parent)
    , m_name(name)
    , m_filePath(filePath)
    , m_id(id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id)
    , m_next(next)
    , m_initialized(initialized)
{
}

bool NamedCounterSource::start(QString*)
{
    setState(State::Running, QStringLiteral("命名本地计数器已就绪"));
    return true;
}

void NamedCounterSource::stop()
{
    setState(State::Stopped, QStringLiteral("命名本地计数器已停止"));
}

NumberingResult NamedCounterSource::walk(const NumberingRequest& request, bool consume)
{
    NumberingResult result;
    result.ok = true;
    result.texts.reserve(request.items.size());
    result.values.reserve(request.items.size());
    bool initialized = m_initialized;
    qint64 next = m_next;
    for (const NumberingItem& item : request.items) {
        if (!initialized) {
            // Only the first item's start value counts; later items go on from there. With start 5
            // and two items of step 0, the values are 5 and 6 and the counter is left at 7.
            next = item.config.startValue;
            initialized = true;
        }
        result.texts.append(Numbering::formatText(item.config, next, request.roundValues));
        result.values.append(next);
        next = Numbering::advancedBy(next, counterStep(item.config));
    }
    // An empty request must not mark the counter initialised, or the next object's start value
    // would be ignored.
    if (consume && !request.items.isEmpty()) {
        m_next = next;
        m_initialized = true;
        m_dirty = true;
    }
    return result;
}

NumberingResult NamedCounterSource::nextValue(const NumberingRequest& request)
{
    return walk(request, true);
}

NumberingResult NamedCounterSource::peekValues(const NumberingRequest& request)
{
    return walk(request, false);
}

bool NamedCounterSource::peekValue(QString* text, qint64* value, const NumberingConfig* config)
{
    const qint64 v = m_initialized ? m_next : (config ? config->startValue : 1);
    if (value)
        *value = v;
    if (text)
        *text = config ? Numbering::formatText(*config, v, {}) : QString::number(v);
    return true;
}

bool NamedCounterSource::persist(QString* error)
{
    return !m_dirty || save(error);
}

bool NamedCounterSource::stepBack(const NumberingRequest& request, const NumberingResult& result)
{
    // An empty round took nothing, and first() and last() below need at least one value.
    if (result.values.isEmpty())
        return true;
    if (result.values.size() != request.items.size())
        return false;
    // Values 5 and 6 with a last step of 1 left the counter at 7; if it now stands at 9, the round
    // is refused.
    const qint64 leftAt = Numbering::advancedBy(result.values.last(), counterStep(request.items.last().config));
    if (!m_initialized || m_next != leftAt)
        return false;
    setNext(result.values.first());
    return true;
}

void NamedCounterSource::setNext(qint64 value)
{
    m_next = value;
    m_initialized = true;
    m_dirty = true;
}

void NamedCounterSource::renameTo(const QString& name, const QString& filePath)
{
    m_name = name;
    m_filePath = filePath;
    m_dirty = true;
}

bool NamedCounterSource::save(QString* error)
{
    QJsonObject top;
    top.insert(QStringLiteral("schema"), QLatin1String(kSchema));
    top.insert(QStringLiteral("id"), m_id);
    top.insert(QStringLiteral("name"), m_name);
    // A file without "next" is how an uninitialised counter is stored and recognised on loading.
    if (m_initialized)
        top.insert(QStringLiteral("next"), m_next);
    top.insert(QStringLiteral("meta"), CounterFile::meta());
    if (!CounterFile::write(m_filePath, top, error))
        return false;
    // Cleared only after a successful write, so a failed save is tried again by the next persist.
    m_dirty = false;
    return true;
}
