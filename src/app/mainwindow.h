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

public slots:
    // Asks for one font file and brings it into the application fonts folder
    // or the font library; also the font manager dialog's import callback.
    void onActionImportFont();

private:
    MarkDocument* m_document = nullptr;
};
