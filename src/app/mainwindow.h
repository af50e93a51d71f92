#pragma once

#include <QMainWindow>

class MarkDocument;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    MarkDocument* document() const { return m_document; }

private:
    MarkDocument* m_document = nullptr;
};
