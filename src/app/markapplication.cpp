/*
 * Forwards argc by reference to QApplication, so both arguments must outlive the object.
 */
#include "app/markapplication.h"

MarkApplication::MarkApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

MarkApplication::~MarkApplication() = default;
