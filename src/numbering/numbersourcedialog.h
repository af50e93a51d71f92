#pragma once

#include <QDialog>
#include <QString>

class MarkDocument;
class QPushButton;
class QTableWidget;

// Lists every number source of the process with its type, file and state,
// and adds, edits, renames and removes them, rescans and opens the folder of
// the named counters. The sources are global; the document is only rebound
// when a named counter gets a new name.
class NumberingSourceDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NumberingSourceDialog(MarkDocument* doc, QWidget* parent = nullptr);

private slots:
    void refreshTable();
    void onAdd();
    void onEdit(int row);
    void onRemove(int row);
    void onRename(int row);
    void onRescan();
    void onOpenDir();

private:
    QString idAt(int row) const;
    void rebindDocument(const QString& oldId, const QString& newId);

    MarkDocument* m_document = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_rescanButton = nullptr;
    QPushButton* m_openDirButton = nullptr;
};
