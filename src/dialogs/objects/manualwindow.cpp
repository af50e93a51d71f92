#include "dialogs/objects/manualwindow.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

ManualWindow::ManualWindow(const QString& title, const QString& resourcePath, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    resize(640, 560);
    auto* layout = new QVBoxLayout(this);
    m_browser = new QTextBrowser(this);
    m_browser->setOpenExternalLinks(true);
    // "qrc:" lets relative links inside the manual resolve among the resources.
    m_browser->setSource(QUrl(QStringLiteral("qrc") + resourcePath));
    layout->addWidget(m_browser, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
