/*
 * Gives the fallbacks a source inherits: no single peek, nothing to persist, no step back, and a
 * whole-request peek built from single ones. setState is the one place here that changes the
 * state.
 */
#include "numbering/inumbersource.h"

INumberSource::INumberSource(QObject* parent)
    : QObject(parent)
{
}

bool INumberSource::peekValue(QString*, qint64*, const NumberingConfig*)
{
    return false;
}

NumberingResult INumberSource::peekValues(const NumberingRequest& request)
{
    NumberingResult result;
    result.texts.reserve(request.items.size());
    result.values.reserve(request.items.size());
    for (const NumberingItem& item : request.items) {
        QString text;
        qint64 value = 0;
        // One failed peek discards the texts already gathered, so the answer has ok false and
        // empty lists.
        if (!peekValue(&text, &value, &item.config))
            return NumberingResult();
        result.texts.append(text);
        result.values.append(value);
    }
    result.ok = true;
    return result;
}

bool INumberSource::persist(QString*)
{
    return true;
}

bool INumberSource::stepBack(const NumberingRequest&, const NumberingResult&)
{
    return false;
}

void INumberSource::setState(State state, const QString& detail)
{
    // A repeated state is dropped together with its detail.
    if (currentState == state)
        return;
    currentState = state;
    emit stateChanged(state, detail);
}
