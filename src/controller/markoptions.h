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
    // The operator agreed to mark objects that reach beyond the mark area.
    bool markOutsideArea = false;
};
