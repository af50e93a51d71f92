#pragma once

#include <QtGlobal>

// What the marking coordinator needs of the canvas view: locking its editing
// while a job runs.
class IMarkViewLock
{
public:
    virtual ~IMarkViewLock() = default;
    virtual void setUiLockedDuringMark(bool locked) = 0;
    virtual bool isUiLockedDuringMark() const = 0;
};

// What the marking coordinator needs of the process bar: showing the state
// of a job.
class IMarkProgressBar
{
public:
    virtual ~IMarkProgressBar() = default;
    virtual void setPreparing(bool on) = 0;
    virtual void setRedGuideMode(bool on) = 0;
    virtual void setLoopActive(bool on) = 0;
    virtual void startProgress(qint64 expectedMs) = 0;
    // The job (not a red-light preview) ended by an abort.
    virtual void showAborted() = 0;
};
