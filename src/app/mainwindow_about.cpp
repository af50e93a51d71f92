// The About box and the two built-in guides.

#include "app/mainwindow.h"

#include "canvas/prompts.h"
#include "settings/helpresolver.h"
#include "settings/translationmanager.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <zint.h>

#ifndef TARVEX_BUILD_TYPE
// Fallback for a build that passes no value. onActionAbout() tests the value with isEmpty() and
// shows a dash in place of an empty one.
#define TARVEX_BUILD_TYPE ""
#endif
#ifndef TARVEX_CLIPPER_VERSION
#define TARVEX_CLIPPER_VERSION ""
#endif

namespace {

// Decoded with fromLatin1(), so keep this text plain ASCII. It is pasted into the page before
// QString::arg() runs, so a percent sign followed by a digit in here would be taken for one of the
// numbered markers. %FONTS% is filled by onActionAbout() according to the language.
const char* const kAboutStyle =
    "<style>"
    "body { font-size: 13px; line-height: 1.6; color: #24292f; margin: 0; font-family: %FONTS%; }"
    "h2 { font-size: 20px; } h3 { font-size: 14px; border-bottom: 1px solid #e1e4e8; } h4 { font-size: 13px; }"
    "a { color: #0366d6; text-decoration: none; } a:hover { text-decoration: underline; }"
    ".muted { color: #6a737d; font-size: 12px; }"
    ".kv b { display: inline-block; min-width: 88px; color: #444d56; }"
    "code { font-family: Consolas, monospace; background: #f1f3f5; color: #d6336c; }"
    "</style>";

// %1 version, %2 build time, %3 build type, %4 compiler, %5 Qt, %6 zint,
// %7 polygon library.
const char* const kAboutZh =
    "<html><head>%STYLE%</head><body>"
    "<h2>TARVEX 激光打标软件</h2><p class='muted'>Laser Marking Software</p>"
    "<div class='kv'><b>版本号：</b>%1<br><b>构建时间：</b>%2<br><b>编译配置：</b>%3<br>"
    "<b>编译器：</b>%4<br><b>Qt 版本：</b>%5</div>"
    "<p>TARVEX 及其文档归其开发者所有，保留所有权利。</p>"
    "<hr><h3>开源组件</h3>"
    "<h4>1. Qt %5</h4><p>模块：Core、Gui、Widgets、Network。<br>LGPL v3 许可，© The Qt Company Ltd. 及其他贡献者。"
    "<br><a href='https://www.qt.io/'>https://www.qt.io/</a></p>"
    "<h4>2. zint %6</h4><p>条码生成库，BSD 3-Clause 许可，© Robin Stuart 及贡献者。"
    "<br><a href='https://zint.org.uk/'>https://zint.org.uk/</a></p>"
    "<h4>3. Clipper %7</h4><p>多边形裁剪与偏移库（本构建使用 Clipper 1 代替 Clipper2），Boost Software License 1.0，"
    "© Angus Johnson。<br><a href='http://www.angusj.com/'>http://www.angusj.com/</a></p>"
    "<h4>4. Arimo</h4><p>zint 内嵌的条码可读文字字体，Apache License 2.0，© Google。</p>"
    "<h4>5. OCR-B</h4><p>zint 内嵌的条码可读文字字体，公共领域（Matthew Skala 的矢量版本）。</p>"
    "<hr><p class='muted'>感谢所有开源项目的作者与贡献者。</p>"
    "<p class='muted'>各组件的许可全文随其源代码发布。</p>"
    "</body></html>";

const char* const kAboutEn =
    "<html><head>%STYLE%</head><body>"
    "<h2>TARVEX Laser Marking Software</h2><p class='muted'>Laser Marking Software</p>"
    "<div class='kv'><b>Version:</b> %1<br><b>Build time:</b> %2<br><b>Build type:</b> %3<br>"
    "<b>Compiler:</b> %4<br><b>Qt version:</b> %5</div>"
    "<p>TARVEX and its documentation belong to their developers. All rights reserved.</p>"
    "<hr><h3>Open-source components</h3>"
    "<h4>1. Qt %5</h4><p>Modules: Core, Gui, Widgets, Network.<br>LGPL v3, © The Qt Company Ltd. and other "
    "contributors.<br><a href='https://www.qt.io/'>https://www.qt.io/</a></p>"
    "<h4>2. zint %6</h4><p>Barcode library, BSD 3-Clause, © Robin Stuart and contributors."
    "<br><a href='https://zint.org.uk/'>https://zint.org.uk/</a></p>"
    "<h4>3. Clipper %7</h4><p>Polygon clipping and offsetting (this build uses Clipper 1 in place of Clipper2), "
    "Boost Software License 1.0, © Angus Johnson.<br><a href='http://www.angusj.com/'>http://www.angusj.com/</a></p>"
    "<h4>4. Arimo</h4><p>Human-readable barcode text font embedded by zint, Apache License 2.0, © Google.</p>"
    "<h4>5. OCR-B</h4><p>Human-readable barcode text font embedded by zint, public domain (vector version by "
    "Matthew Skala).</p>"
    "<hr><p class='muted'>Thanks to the authors and contributors of every open-source project.</p>"
    "<p class='muted'>The full licence texts come with each component's source code.</p>"
    "</body></html>";

// Tells when this source file was compiled, since __DATE__ and __TIME__ are fixed at that moment.
// An incremental build that leaves this file alone keeps the old stamp.
QString buildTime()
{
    // __DATE__ pads a one-digit day with an extra space. simplified() turns "Jan  5" into "Jan 5",
    // which the single-space pattern below can parse.
    const QString date = QString::fromLatin1(__DATE__).simplified();
    // The month name in __DATE__ is English, so it is parsed with the C locale and not with the
    // user's.
    const QDateTime stamp(QLocale::c().toDate(date, QStringLiteral("MMM d yyyy")),
                          QTime::fromString(QString::fromLatin1(__TIME__), QStringLiteral("hh:mm:ss")));
    return stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Clang has to be tested first, because it defines __GNUC__ as well and would otherwise be
// reported as GCC.
QString compilerName()
{
#if defined(__clang__)
    return QStringLiteral("Clang ") + QString::fromLatin1(__clang_version__).trimmed();
#elif defined(__GNUC__)
    return QStringLiteral("GCC ") + QString::fromLatin1(__VERSION__);
#else
    return QStringLiteral("unknown");
#endif
}

// Asks the linked library at run time, so the result follows the zint actually loaded.
QString zintVersion()
{
    // 21101 stands for 2.11.1; a fourth digit group marks a development build.
    int v = ZBarcode_Version();
    // Drops the development digit: 211019 becomes 21101, which then splits into 21101 / 10000 = 2,
    // 211 % 100 = 11 and 21101 % 100 = 1. Five-digit release numbers stay below the limit and pass
    // unchanged.
    if (v >= 100000)
        v /= 10;
    return QStringLiteral("%1.%2.%3").arg(v / 10000).arg(v / 100 % 100).arg(v % 100);
}

} // namespace

// The dialog lives on the stack and owns its layout, browser and buttons, so runDialog() has to
// block until it is closed.
void MainWindow::onActionAbout()
{
    QDialog dialog(this);
    dialog.setWindowTitle(tr("关于 TARVEX"));
    dialog.resize(680, 620);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto* browser = new QTextBrowser(&dialog);
    // Sends a clicked project link to the system's browser instead of loading it into this widget.
    browser->setOpenExternalLinks(true);
    layout->addWidget(browser, 1);

    // Every language other than en_US gets the Chinese page.
    const bool english = TranslationManager::effectiveLanguage() == QLatin1String("en_US");
    QString style = QString::fromLatin1(kAboutStyle);
    // Named markers are filled with replace() and numbered ones with arg(), so the style and fonts
    // must be in place before the arg() call below.
    style.replace(QStringLiteral("%FONTS%"), english ? QStringLiteral("-apple-system, \"Segoe UI\", Arial, sans-serif")
                                                     : QStringLiteral("-apple-system, \"Microsoft YaHei\", \"PingFang SC\", sans-serif"));
    QString page = QString::fromUtf8(english ? kAboutEn : kAboutZh);
    page.replace(QStringLiteral("%STYLE%"), style);
    const QString buildType = QString::fromLatin1(TARVEX_BUILD_TYPE);
    // The argument order is the marker order, %1 to %7. Passing all values in one call fills the
    // markers in a single pass, so a percent sign inside a value such as the compiler's version is
    // not expanded again. The Qt version is the one compiled against.
    browser->setHtml(page.arg(QStringLiteral("4.4.9 (2026-12-18)"), buildTime(),
                              buildType.isEmpty() ? QStringLiteral("—") : buildType, compilerName(),
                              QStringLiteral(QT_VERSION_STR), zintVersion(),
                              QString::fromLatin1(TARVEX_CLIPPER_VERSION)));

    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* copy = buttons->addButton(tr("复制全部"), QDialogButtonBox::ActionRole);
    // A fixed name, so the button can be found whatever language its label is in.
    copy->setObjectName(QStringLiteral("copyAllButton"));
    // ActionRole neither accepts nor rejects, so the dialog stays open after copying. The
    // clipboard gets the visible text without the HTML.
    connect(copy, &QPushButton::clicked, &dialog,
            [browser] { QApplication::clipboard()->setText(browser->toPlainText()); });
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    // Connected straight to the button, as the box's own rejected signal is not used here. The
    // dialog's result is ignored, so accept() just closes it.
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons, 0);
    Prompts::instance().runDialog(&dialog);
}

// Finds and reads the whole document before building any window, so a failure shows a warning and
// no empty dialog. The title serves both the warning and the window.
void MainWindow::showAiGuideDoc(const QString& docId, const QString& title)
{
    Prompts& prompts = Prompts::instance();
    const QString path = HelpResolver::findAiGuideResource(docId);
    const auto warn = [&](const QString& where) {
        prompts.warning(this, title, tr("无法打开内置文档：%1\n请确认安装包包含 AiGuide 资源。").arg(where));
    };
    // There is no path to report here, so the message names the resource built from the id, such
    // as :/ai_guide/drawing.md.
    if (path.isEmpty()) {
        warn(QStringLiteral(":/ai_guide/%1.md").arg(docId));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        warn(path);
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();

    QDialog dialog(this);
    dialog.setWindowTitle(title);
    dialog.resize(920, 720);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    auto* browser = new QTextBrowser(&dialog);
    // Unlike the About box, links are not handed to the system's browser.
    browser->setOpenExternalLinks(false);
    browser->setStyleSheet(
        QStringLiteral("QTextBrowser { background:#ffffff; color:#202020; padding:6px; font-size:13px; }"));
    browser->setMarkdown(text);
    layout->addWidget(browser, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // The Close button has the reject role, so this is the connection that closes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons, 0);
    prompts.runDialog(&dialog);
}

void MainWindow::onActionDrawingGuide()
{
    // The id is a lookup key and must stay untranslated; the title is what the user reads.
    showAiGuideDoc(QStringLiteral("drawing"), tr("绘图指南"));
}

void MainWindow::onActionProcessGuide()
{
    showAiGuideDoc(QStringLiteral("process"), tr("工艺调节指南"));
}
