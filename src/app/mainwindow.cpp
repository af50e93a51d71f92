#include "app/mainwindow.h"

#include "document/markdocument.h"

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_document(new MarkDocument(this))
{
    setWindowTitle(QStringLiteral("Tarvex"));
    resize(1280, 800);
}

MainWindow::~MainWindow() = default;
