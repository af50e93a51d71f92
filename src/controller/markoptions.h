#pragma once

#include <QSet>
#include <QTransform>
#include <QtGlobal>

// How one marking job is taken from the document.
struct MarkOptions
{
    QSet<quint64> filterIds;   // empty = every visible object
    bool loop = false;
    bool redGuide = false;     // red-light preview
    bool borderPreview = false;
    QTransform docTransform;   // identity by default
    // The red-light preview whose nudges docTransform carries: the nudges of
    // one preview are one undo step (0: a step of their own).
    quint64 nudgePreview = 0;
    // The operator agreed to mark objects that reach beyond the mark area.
    bool markOutsideArea = false;
};
