#pragma once

#include "numbering/numberingconfig.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

// One object's share of a request.
struct NumberingItem
{
    quint64 objectId = 0;
    NumberingConfig config; // a copy taken for the request, position included
};

// What one source is asked for in one round (one job).
struct NumberingRequest
{
    QList<NumberingItem> items;
    quint64 taskId = 0;
    quint64 processSeq = 0;
    QHash<QString, QVariant> roundValues; // passed unchanged to the formatter
};

// A source's answer: on success one text and one value per item, in item
// order; on failure ok is false, error says why and both lists are empty.
struct NumberingResult
{
    bool ok = false;
    QString error;
    QList<QString> texts;
    QList<qint64> values;
    QHash<QString, QString> extra;
};

// Supplies the values and texts of numbered objects. Sources live in the
// number source pool under their logical id and are shared through
// std::shared_ptr; all of them run on the GUI thread.
class INumberSource : public QObject
{
    Q_OBJECT
public:
    enum class State { Stopped = 0, Running = 1, Error = 2 };
    Q_ENUM(State)

    explicit INumberSource(QObject* parent = nullptr);

    virtual QString typeName() const = 0;
    virtual QString logicalId() const = 0;
    virtual QString displayName() const { return logicalId(); }
    // False when the position is each object's own currentValue.
    virtual bool ownsCounter() const { return true; }
    virtual bool start(QString* error) = 0;
    virtual void stop() = 0;
    // Back to the start: a running source is stopped first, so a line
    // source reads afresh (the start's reason is not kept).
    void restart()
    {
        if (state() == State::Running)
            stop();
        start(nullptr);
    }
    virtual State state() const { return currentState; }
    // Serves the whole request or none of it, consuming the values.
    virtual NumberingResult nextValue(const NumberingRequest& request) = 0;
    // What the next nextValue would give one object with *config, without
    // consuming anything; false when it cannot tell.
    virtual bool peekValue(QString* text, qint64* value, const NumberingConfig* config);

    // What nextValue would give the whole request, consuming nothing: items
    // that share a counter each show the value they will take. The default
    // peeks every item on its own and fails when one peek fails.
    virtual NumberingResult peekValues(const NumberingRequest& request);
    // Writes the position to lasting storage, so that a crash after marking
    // cannot hand the same numbers out again. Nothing to do by default.
    virtual bool persist(QString* error);
    // Gives back a round that was never marked (an aborted job): request and
    // result are those of the nextValue call. False when the source cannot
    // take the values back; they are then skipped, never handed out twice.
    virtual bool stepBack(const NumberingRequest& request, const NumberingResult& result);

signals:
    void stateChanged(INumberSource::State newState, QString detail);

protected:
    // Sets the state and emits stateChanged when it changes.
    void setState(State state, const QString& detail);

    State currentState = State::Stopped;
};
