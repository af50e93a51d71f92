#include "app/windowsizing.h"

#include <algorithm>

WindowSizing WindowSizing::forScreen(const QSize& available)
{
    const bool noScreen = !available.isValid() || available.isEmpty();
    const int w = noScreen ? 1280 : available.width();
    const int h = noScreen ? 800 : available.height();
    WindowSizing s;
    s.minimumSize = QSize(std::clamp(w - 100, 800, 1024), h >= 800 ? 640 : std::clamp(h - 100, 500, 640));
    const int tier = h <= 799 ? 0 : (h <= 999 ? 1 : 2);
    static const int icons[] = {16, 18, 22};
    static const int debugHeights[] = {120, 140, 160};
    s.toolBarIcon = icons[tier];
    s.debugPanelHeight = debugHeights[tier];
    s.windowSize = QSize(std::clamp(w * 92 / 100, 1024, 1400), std::clamp(h * 92 / 100, 640, 900));
    // A window larger than its screen hides its own edges: on a small screen
    // neither size may pass what the screen offers.
    if (!noScreen) {
        s.windowSize = s.windowSize.boundedTo(QSize(w, h));
        s.minimumSize = s.minimumSize.boundedTo(QSize(w, h));
    }
    s.graphicListWidth = std::clamp(w * 22 / 100, 200, 340);
    s.layerPanelWidth = std::clamp(w * 18 / 100, 180, 280);
    return s;
}
