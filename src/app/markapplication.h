#pragma once

#include <QApplication>

// The application object of the interactive mode. It adds no behaviour:
// every event is delivered as QApplication delivers it.
class MarkApplication : public QApplication
{
public:
    MarkApplication(int& argc, char** argv);
    ~MarkApplication() override;
};
