#pragma once

#include <QSize>

// The main window's screen-dependent sizes, worked out from the primary
// screen's available geometry (an invalid size when there is no screen).
struct WindowSizing
{
    QSize minimumSize;
    int toolBarIcon = 0; // square icon edge for every tool bar but the process bar
    QSize windowSize;
    int graphicListWidth = 0;
    int layerPanelWidth = 0;
    int debugPanelHeight = 0;

    static WindowSizing forScreen(const QSize& available);
};
