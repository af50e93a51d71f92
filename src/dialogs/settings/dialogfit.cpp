#include "dialogs/settings/dialogfit.h"

#include <QLayout>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>
#include <algorithm>

void growToContents(QWidget* window)
{
    QLayout* layout = window ? window->layout() : nullptr;
    // A window not yet shown nor sized takes its layout's size when shown.
    if (!layout || (!window->isVisible() && !window->testAttribute(Qt::WA_Resized)))
        return;
    layout->activate();
    const QSize least = layout->totalMinimumSize();
    const int width = std::max(window->width(), least.width());
    int height = std::max(window->height(), least.height());
    if (layout->hasHeightForWidth())
        height = std::max(height, layout->totalHeightForWidth(width));
    QSize size(width, height);
    if (const QScreen* screen = window->screen())
        size = size.boundedTo(screen->availableGeometry().size()).expandedTo(window->size());
    if (size != window->size())
        window->resize(size);
}

void growToContentsLater(QWidget* window)
{
    if (window)
        QMetaObject::invokeMethod(window, [window] { growToContents(window); }, Qt::QueuedConnection);
}
