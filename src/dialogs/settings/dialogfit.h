#pragma once

class QWidget;

// Grows a window to what its layout needs at its present width (wrapped
// texts included, which a layout's minimum leaves out), within its screen;
// it never shrinks it. For windows whose rows or texts change after they
// are shown, and for translations longer than the usual size holds.
void growToContents(QWidget* window);

// The same once the events already posted are handled: widgets added to a
// shown window are shown by one of them, and only shown widgets count.
void growToContentsLater(QWidget* window);
