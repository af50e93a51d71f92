#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

// Lists the font library (".stf", ".shx") and the application fonts folder
// (".ttf", ".otf"), filters them by kind and keywords, imports through the
// owner's callback and deletes the selected files.
class FontManagerDialog : public QDialog
{
    Q_OBJECT
public:
    enum Column { NameColumn = 0, KindColumn = 1, SizeColumn = 2, PathColumn = 3 };
    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kSuffixRole = Qt::UserRole + 1;

    explicit FontManagerDialog(QWidget* parent = nullptr);
    ~FontManagerDialog() override;

    // Re-reads both folders into the table and applies the filter.
    void refresh();
    // Shows or hides each row by kind and keywords; updates the count label.
    void applyFilter();

    // The owner's font import, run by the import button; may stay empty.
    std::function<void()> importCallback;

private slots:
    void onImportClicked();
    void onRemoveClicked();

private:
    void appendRows(const QString& folder, const QStringList& nameFilters, bool libraryFolder);

    QTableWidget* m_table = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QComboBox* m_typeCombo = nullptr;
    QLabel* m_countLabel = nullptr;
};
