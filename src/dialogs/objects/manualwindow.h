#pragma once

#include <QDialog>

class QTextBrowser;

// Shows a compiled-in HTML manual: the desktop's handler cannot open a
// resource path, so the program shows it in a window of its own.
class ManualWindow : public QDialog
{
    Q_OBJECT
public:
    ManualWindow(const QString& title, const QString& resourcePath, QWidget* parent = nullptr);

    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser = nullptr;
};
