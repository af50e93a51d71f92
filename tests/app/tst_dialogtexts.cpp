// Every dialog as the operator opens it from the window on a 1366×768
// screen, in the language of TARVEX_TEST_LANGUAGE (zh_CN or en_US), with the
// window's own style and font: no label, check box, radio button, push
// button or group box title shows less than its whole text, and the dialog
// fits the screen.
#include "app/mainwindow.h"
#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "common/fakemarkcontroller.h"
#include "common/offscreenscreen.h"
#include "dialogs/objects/arraydialog.h"
#include "document/markdocument.h"
#include "serial/nuvmonitordialog.h"
#include "objects/markimage.h"
#include "objects/markio.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "objects/marktimer.h"
#include "settings/appsettings.h"
#include "settings/translationmanager.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFontComboBox>
#include <QGraphicsItem>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Lets the layouts settle after a change (a layout request may post
// another one, up through the scroll areas and the window).
void settle()
{
    // One pass is not enough: a request posted while the first round is being handled is delivered
    // by the next. The fixed count of three also ends the wait when some widget keeps posting
    // events.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Names a widget in a report line, such as QLabel#nameLabel "Name:". The three strings go into one
// arg() call, which fills all places at once, so a "%1" inside a caption is not taken for a place.
// The callers compare whole lines to drop repeats, so the same widget in the same state must give
// the same line.
QString describe(const QWidget* w, const QString& text)
{
    return QStringLiteral("%1#%2 \"%3\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text.left(60));
}

// Both sizes go into the line, as in "needs 80x14, has 60x14", so the same text cut to another
// size on another page counts as a new finding.
QString sizes(const QSize& need, const QSize& has)
{
    return QStringLiteral("needs %1x%2, has %3x%4").arg(need.width()).arg(need.height()).arg(has.width()).arg(
        has.height());
}

// Whether an ancestor up to the window cuts part of the widget off (a
// scroll area's viewport cuts nothing: its bars bring the rest in).
bool cutByAncestors(const QWidget* w, const QWidget* window, QString* why)
{
    // Climbs from the direct parent to the window itself and stops before the window's own parent,
    // which cuts nothing of it.
    for (const QWidget* p = w->parentWidget(); p && p != window->parentWidget(); p = p->parentWidget()) {
        // The direct child of a scroll area is its viewport, and the walk ends there with false:
        // the ancestors above the scroll area are not looked at either.
        if (qobject_cast<const QAbstractScrollArea*>(p->parentWidget()))
            return false;
        // The widget's rectangle in p's coordinates. A label at x 90 and 40 wide covers 90 to 129;
        // a parent 120 wide covers 0 to 119, so the label counts as cut.
        const QRect mine(w->mapTo(p, QPoint(0, 0)), w->size());
        if (!p->rect().contains(mine)) {
            *why = QStringLiteral("cut by %1#%2").arg(QString::fromLatin1(p->metaObject()->className()),
                                                      p->objectName());
            // The nearest ancestor that cuts is the one named; the caller's string is written only
            // together with true.
            return true;
        }
        // A second stop at the first real window, because mapTo() is meant for ancestors within
        // one window.
        if (p->isWindow())
            break;
    }
    return false;
}

// Text that needs more room than the widget has, one line each.
QStringList cutTexts(QWidget* window)
{
    QStringList cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo() leaves out the tab pages and rows now hidden, which is why the callers
        // below turn pages and choices. The second test leaves out other windows that are children
        // of this one as objects only.
        if (!w->isVisibleTo(window) || w->window() != window)
            continue;
        QString text;
        QSize need;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            if (text.isEmpty())
                continue;
            // A wrapping label is measured at the width it has: if heightForWidth(100) gives 45
            // and the label is 100 wide but 30 high, it is reported. Its width only has to reach
            // the minimum hint, since the text can break. Other labels need their full size hint.
            need = label->wordWrap() ? QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()))
                                     : label->sizeHint();
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            text = button->text();
            if (text.isEmpty())
                continue;
            // The style's own floor on a button's width is no room the text needs.
            QStyleOptionButton opt;
            // The option is filled by hand because the button's own initStyleOption() is
            // protected. The features matter, since a style may add room for a default frame or a
            // menu. opt.text stays empty, so a style that applies its minimum width to buttons
            // with text does not raise the need here.
            opt.initFrom(button);
            opt.icon = button->icon();
            opt.iconSize = button->iconSize();
            if (button->autoDefault())
                opt.features |= QStyleOptionButton::AutoDefaultButton;
            if (button->isDefault())
                opt.features |= QStyleOptionButton::DefaultButton;
            if (button->menu())
                opt.features |= QStyleOptionButton::HasMenu;
            QString shown = text;
            // Drops the mnemonic marks, which take no width, and keeps one '&' of a doubled pair:
            // "Save && &Close" is measured as "Save & Close".
            shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            const QFontMetrics fm = button->fontMetrics();
            QSize content(fm.horizontalAdvance(shown), fm.height());
            // The icon stands beside the text with 4 pixels between them: a text of 40x12 with a
            // 16x16 icon makes a content of 60x16.
            if (!opt.icon.isNull())
                content = QSize(content.width() + opt.iconSize.width() + 4,
                                qMax(content.height(), opt.iconSize.height()));
            if (button->menu())
                content.rwidth() += button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, button);
            // The style adds its frame and margins to the content. Of the height only one line of
            // text is asked for, so a button pressed flatter than the style's hint is not reported
            // while the line still fits.
            need = button->style()->sizeFromContents(QStyle::CT_PushButton, &opt, content, button);
            need.setHeight(qMin(need.height(), fm.height()));
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            text = static_cast<QAbstractButton*>(w)->text();
            if (text.isEmpty())
                continue;
            // The hint of a check box or radio button covers the indicator, the gap and the text
            // together, so it can be compared with the widget's size as it is.
            need = w->sizeHint();
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            text = group->title();
            if (text.isEmpty())
                continue;
            // A group box may be wider than its title needs and still place it badly, so the style
            // is asked where the title goes. That takes the title, the alignment and the
            // sub-controls in the option; a check box in front of the title takes room from it.
            QStyleOptionGroupBox opt;
            opt.initFrom(group);
            opt.text = text;
            opt.lineWidth = 1;
            opt.midLineWidth = 0;
            opt.textAlignment = Qt::Alignment(group->alignment());
            opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            if (group->isCheckable())
                opt.subControls |= QStyle::SC_GroupBoxCheckBox;
            const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
            // The right edge of a QRect is inclusive: a box 100 wide has the columns 0 to 99, so a
            // title from 8 to 104 is reported, and so would be one that ends at 100.
            if (title.left() < 0 || title.right() >= group->width())
                cut << describe(w, text)
                           + QStringLiteral(": title %1..%2 in a box %3 wide").arg(title.left()).arg(title.right()).arg(
                               group->width());
            // The title has been judged above, so a need of 0x0 keeps the general size test below
            // quiet, while the ancestors are still checked.
            need = QSize(0, 0);
        } else {
            continue;
        }
        // Too small in itself and cut by an ancestor are separate findings, so one widget can add
        // two lines.
        if (need.width() > w->width() || need.height() > w->height())
            cut << describe(w, text) + QStringLiteral(": ") + sizes(need, w->size());
        QString why;
        if (cutByAncestors(w, window, &why))
            cut << describe(w, text) + QStringLiteral(": ") + why;
    }
    return cut;
}

// Every page of every tab widget in turn, and what is cut on it.
QStringList cutTextsOnEveryPage(QWidget* window)
{
    // The page that is showing is read first; the loop below then skips it.
    QStringList cut = cutTexts(window);
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(window))
            continue;
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            // A disabled page is passed over, as the operator cannot open it.
            if (i == was || !tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            settle();
            // Reads the whole window again, not just the page, because a page may change the
            // layout around it. Lines already known are dropped.
            for (const QString& line : cutTexts(tabs->widget(i)->window())) {
                if (!cut.contains(line))
                    cut << line;
            }
        }
        // Back to the page that was showing, so the next tab widget is read from the state the
        // dialog opened in.
        tabs->setCurrentIndex(was);
    }
    return cut;
}

// The same with each choice of every short drop-down list in turn (a choice
// may show other rows, or a page of its own), and with each check box
// turned the other way.
QStringList cutTextsInEveryChoice(QWidget* window)
{
    // The findings in the state the dialog opened in. Whatever is cut here is cut without any
    // choice being made and is not repeated for each choice below.
    QStringList cut = cutTextsOnEveryPage(window);
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        // Lists of more than 12 entries and font lists are left out, since each choice costs a
        // full reading of all pages.
        if (!combo->isVisibleTo(window) || !combo->isEnabled() || combo->count() > 12
            || qobject_cast<QFontComboBox*>(combo))
            continue;
        // Lists are varied one at a time and put back, not combined: two lists of 3 and 4 entries
        // cost 2 + 3 = 5 further readings instead of 12 combinations.
        const int was = combo->currentIndex();
        for (int i = 0; i < combo->count(); ++i) {
            if (i == was)
                continue;
            combo->setCurrentIndex(i);
            settle();
            for (const QString& line : cutTextsOnEveryPage(window)) {
                const QString where = line + QStringLiteral(" (with \"%1\")").arg(combo->itemText(i));
                // The bare line is looked up first: if the text is cut whatever is chosen, the
                // choice is not to blame. Only a new cut gets the choice added to its line.
                if (!cut.contains(line) && !cut.contains(where))
                    cut << where;
            }
        }
        combo->setCurrentIndex(was);
        settle();
    }
    // A check box may show rows of its own too.
    for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
        if (!box->isVisibleTo(window) || !box->isEnabled())
            continue;
        // toggle() emits toggled() as a click would, so rows tied to the box appear or go. The
        // state in the line is read after the turn and so names the one in which the text is cut.
        box->toggle();
        settle();
        for (const QString& line : cutTextsOnEveryPage(window)) {
            const QString where = line + QStringLiteral(" (with \"%1\" %2)").arg(
                box->text(), box->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
            if (!cut.contains(line) && !cut.contains(where))
                cut << where;
        }
        box->toggle();
        settle();
    }
    return cut;
}

// Runs every dialog for real, reads it once it is on screen and closes it,
// as the operator would with Esc; a named button opens the next dialog of
// the road first. Message boxes and file questions are answered here.
struct ReadingPrompts : Prompts
{
    QStringList buttons; // object names, one for each dialog of the road
    // Findings of all dialogs of one road; the test passes only when this stays empty.
    QStringList cut;
    // Titles of the dialogs read, and the messages answered. Empty at the end means that nothing
    // came up at all.
    QStringList titles;
    // The answer to every file question; set it before the action that asks.
    QString file;

    void read(QDialog* dialog)
    {
        titles << dialog->windowTitle();
        // The available area is compared with the frame geometry, so the window's title bar and
        // borders have to fit as well.
        const QRect screen = dialog->screen()->availableGeometry();
        if (!screen.contains(dialog->frameGeometry()))
            cut << QStringLiteral("%1: %2x%3 on a %4x%5 screen")
                       .arg(dialog->windowTitle())
                       .arg(dialog->frameGeometry().width())
                       .arg(dialog->frameGeometry().height())
                       .arg(screen.width())
                       .arg(screen.height());
        for (const QString& line : cutTextsInEveryChoice(dialog))
            cut << dialog->windowTitle() + QStringLiteral(": ") + line;
    }

    int runDialog(QDialog* dialog) override
    {
        // exec() blocks, so the reading is queued first and runs inside the dialog's own event
        // loop. With the dialog as context, the call is dropped if the dialog is destroyed before.
        QTimer::singleShot(0, dialog, [this, dialog] {
            if (!QTest::qWaitForWindowExposed(dialog))
                cut << dialog->windowTitle() + QStringLiteral(": never shown");
            read(dialog);
            if (!buttons.isEmpty()) {
                // The name is taken before the click, because the click opens the next dialog
                // through runDialog() again and that one takes the next name. With {"addButton"}
                // the first dialog clicks it, the second finds the list empty and only closes.
                const QString name = buttons.takeFirst();
                if (auto* next = dialog->findChild<QAbstractButton*>(name))
                    next->click();
                else
                    cut << dialog->windowTitle() + QStringLiteral(": no button ") + name;
            }
            // Reached after a dialog opened by the click has returned, so the road closes from the
            // innermost dialog outwards.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        return dialog->exec();
    }
    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        // Kept among the titles, so a road that ends in a message can be told from one where
        // nothing happened. Cancel is the answer whatever buttons were offered.
        titles << QStringLiteral("message: ") + title + QStringLiteral(": ") + text;
        return QMessageBox::Cancel;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return file; }
    bool openUrl(const QUrl&) override { return true; }
};

QString translated(const char* context, const char* source)
{
    // translate() gives the source text back when no translation is found, so the Chinese source
    // texts serve as keys in either language.
    return QCoreApplication::translate(context, source);
}

} // namespace

class TestDialogTexts : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    MarkDocument m_doc;
    FakeMarkController m_controller;
    // Declared after the document and the controller it points to, so it is destroyed before them.
    std::unique_ptr<MainWindow> m_window;

    QAction* action(const char* source) const
    {
        // The whole text is compared, with its mnemonic and dots. The first match wins, and null
        // means no such entry, which the callers check.
        const QString text = translated("MainWindow", source);
        for (QAction* a : m_window->findChildren<QAction*>()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }

    void select(quint64 id)
    {
        // The id must belong to an object with an item in the scene; the result is used without a
        // test. The events are handled before returning, so the panel can follow the selection.
        m_window->scene()->clearSelection();
        m_window->scene()->itemForObject(id)->setSelected(true);
        settle();
    }

    QPushButton* panelButton(const char* name) const
    {
        auto* button = m_window->findChild<QPushButton*>(QString::fromLatin1(name));
        // Null also for a button that is hidden or disabled, so a caller can poll until the panel
        // is ready for the click.
        return button && button->isVisible() && button->isEnabled() ? button : nullptr;
    }

    void clickCanvas()
    {
        QWidget* viewport = m_window->view()->viewport();
        const QPoint p = viewport->rect().center() + QPoint(200, 120);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // As in real mouse events, the button is among the held ones at the press and no
            // longer at the release.
            const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent event(type, QPointF(p), QPointF(viewport->mapToGlobal(p)), Qt::LeftButton, held, {});
            QApplication::sendEvent(viewport, &event);
        }
    }

    quint64 add(std::unique_ptr<MarkObject> object)
    {
        return m_doc.executor()->addObject(std::move(object), QStringLiteral("add"));
    }

    // Reads a window that opens without blocking, then closes it.
    template<typename Dialog>
    void readModeless(ReadingPrompts& prompts)
    {
        Dialog* shown = nullptr;
        // Polls until a visible window of this type exists. A failed check returns from this
        // helper only, so the caller still removes its object afterwards. The cast gives the
        // lambda the same return type on both ways out.
        QTRY_VERIFY((shown = [] {
                        for (QWidget* w : QApplication::topLevelWidgets()) {
                            if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible())
                                return d;
                        }
                        return static_cast<Dialog*>(nullptr);
                    }()));
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        // No exec() is running here, so the window is read directly instead of from a queued call.
        prompts.read(shown);
        shown->close();
    }

private slots:
    void initTestCase()
    {
        // The order matters: old settings go first, then the language is set and the translation
        // installed, and only then is the window built, so that its texts come up in that
        // language.
        QFile::remove(AppSettings::configFilePath());
        AppSettings::instance()->resetForTest();
        const QString language = qEnvironmentVariable("TARVEX_TEST_LANGUAGE", QStringLiteral("en_US"));
        AppSettings::instance()->setUiLanguage(language);
        TranslationManager::installForCurrentSettings();
        // Stops the run when the asked language did not take effect; otherwise the texts of
        // another one would be measured.
        QCOMPARE(TranslationManager::effectiveLanguage(), language);
        m_controller.conn = MarkController::ConnectionState::Disconnected;
        m_window = std::make_unique<MainWindow>(&m_doc, &m_controller);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The fit of the dialogs says something only on a screen of this size.
        QCOMPARE(m_window->screen()->size(), QSize(1366, 768));
    }

    void cleanupTestCase()
    {
        m_window.reset();
        QFile::remove(AppSettings::configFilePath());
    }

    void textsAreWhole_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QStringList>("buttons");
        const QStringList none;
        // The entries are source texts, not what is on screen; action() translates them, so the
        // same rows serve both languages.
        for (const char* entry : {"跳号数据源管理...", "跳号数据(&N)...", "字库管理(&F)...", "圆精度...(&C)",
                                  "加工精度...(&P)", "网络连接...(&T)", "激光器设置...(&L)", "IO 口设置...(&I)",
                                  "打标幅面...(&A)", "激光器监控串口...(&M)", "通用串口...(&G)", "高级设置...",
                                  "导入 CAD 文件(&C)...", "关于(&A)"})
            QTest::newRow(entry) << QString::fromUtf8(entry) << none;
        // The same road as the plain row, one dialog further: the named button is clicked in the
        // first dialog.
        QTest::newRow("laser custom configuration") << "激光器设置...(&L)" << QStringList{"configButton"};
        QTest::newRow("numbering source editor") << "跳号数据(&N)..." << QStringList{"addButton"};
        QTest::newRow("text") << "canvas:文字" << none;
        QTest::newRow("barcode") << "canvas:条码" << none;
        QTest::newRow("barcode manual") << "canvas:条码" << QStringList{"help"};
        QTest::newRow("numbering") << "numbering" << none;
        QTest::newRow("shape") << "edit:shape" << none;
        QTest::newRow("image") << "edit:image" << none;
        QTest::newRow("output") << "edit:output" << none;
        QTest::newRow("wait input") << "edit:input" << none;
        QTest::newRow("timer") << "edit:timer" << none;
        QTest::newRow("array") << "array" << none;
        QTest::newRow("laser monitor") << "monitor" << none;
    }
    void textsAreWhole()
    {
        QFETCH(QString, road);
        QFETCH(QStringList, buttons);
        ReadingPrompts prompts;
        prompts.buttons = buttons;
        // A small DXF with one line from (0, 0) to (10, 10), enough for the CAD import to have a
        // file to open. It is closed before the action runs, so its content is on disk.
        prompts.file = m_dir.filePath(QStringLiteral("line.dxf"));
        QFile dxf(prompts.file);
        QVERIFY(dxf.open(QIODevice::WriteOnly));
        dxf.write("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n10\n0\nENDSEC\n0\nEOF\n");
        dxf.close();
        Prompts::install(&prompts);
        // A failed check returns early, so the removal hangs on a guard. The guard is declared
        // after prompts and runs before it is destroyed, leaving no pointer to a dead object.
        auto restore = qScopeGuard([] { Prompts::install(nullptr); });

        if (road.startsWith(QLatin1String("canvas:"))) {
            // "canvas:" has 7 characters, so "canvas:文字" leaves "文字". The bytes are kept in a
            // variable because the pointer from constData() is used twice.
            const QByteArray tool = road.mid(7).toUtf8();
            QAction* a = action(tool.constData());
            QVERIFY2(a, tool.constData());
            a->trigger();
            clickCanvas();
            // The tool is put back, so that a click in a later row does not place another object.
            m_window->view()->setToolMode(MarkView::Select);
        } else if (road.startsWith(QLatin1String("edit:"))) {
            const QString kind = road.mid(5);
            std::unique_ptr<MarkObject> object;
            if (kind == QLatin1String("shape")) {
                auto shape = std::make_unique<MarkShape>();
                shape->setRect(QRectF(0, 0, 10, 10));
                object = std::move(shape);
            } else if (kind == QLatin1String("image")) {
                auto image = std::make_unique<MarkImage>();
                QImage picture(40, 30, QImage::Format_Grayscale8);
                picture.fill(128);
                image->setImage(picture);
                object = std::move(image);
            } else if (kind == QLatin1String("timer")) {
                object = std::make_unique<MarkTimer>(100);
            } else {
                // Both "output" and "input" end here; whatever is not "input" becomes an output.
                object = std::make_unique<MarkIO>(kind == QLatin1String("input") ? MarkIO::WaitInput : MarkIO::Output);
            }
            const quint64 id = add(std::move(object));
            QVERIFY(id != 0);
            select(id);
            QPushButton* edit = nullptr;
            QTRY_VERIFY((edit = panelButton("editObjectButton")));
            // The click returns after the dialog has been read and closed, so the object can be
            // removed right after it and the next row does not find it.
            QTest::mouseClick(edit, Qt::LeftButton);
            m_doc.executor()->removeObjects({id});
        } else if (road == QLatin1String("numbering") || road == QLatin1String("array")) {
            auto text = std::make_unique<MarkText>();
            text->setText(QStringLiteral("ABC"));
            const quint64 id = add(std::move(text));
            select(id);
            if (road == QLatin1String("numbering")) {
                QPushButton* numbering = nullptr;
                QTRY_VERIFY((numbering = panelButton("numberingSettingsButton")));
                QTest::mouseClick(numbering, Qt::LeftButton);
            } else {
                QAction* a = action("阵列(&A)...");
                QVERIFY(a);
                a->trigger();
                readModeless<ArrayDialog>(prompts);
            }
            m_doc.executor()->removeObjects({id});
        } else if (road == QLatin1String("monitor")) {
            QAction* a = nullptr;
            for (QAction* candidate : m_window->findChildren<QAction*>()) {
                // Compared literally and not through action(), so the lookup does not pass through
                // the translation.
                if (candidate->text() == QLatin1String("nuv_mopa_laser"))
                    a = candidate;
            }
            QVERIFY(a);
            a->trigger();
            readModeless<NuvMonitorDialog>(prompts);
        } else {
            QAction* a = action(road.toUtf8().constData());
            QVERIFY2(a, qPrintable(road));
            a->trigger();
        }
        QVERIFY2(!prompts.titles.isEmpty(), "no dialog came up");
        // Each dialog takes one name when it is read, so a name left over means that fewer dialogs
        // came up than the road has.
        QVERIFY2(prompts.buttons.isEmpty(), "a dialog of the road did not come up");
        for (const QString& line : std::as_const(prompts.cut))
            qInfo().noquote() << "cut:" << line;
        QVERIFY2(prompts.cut.isEmpty(), "the cut texts are listed above");
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    // Has to come before the QApplication, which chooses its platform when it is built. The folder
    // is declared first and so outlives the application.
    useOffscreenScreen("1366x768", dir);
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setOrganizationName(QStringLiteral("TarvexTest"));
    // The language is part of the name, so runs in two languages do not share a settings location
    // derived from it.
    QApplication::setApplicationName(QStringLiteral("tst_dialogtexts_")
                                     + qEnvironmentVariable("TARVEX_TEST_LANGUAGE", QStringLiteral("en_US")));
    // The window's own look (see qmain.cpp).
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Set before any window exists, because every size measured above depends on this font and the
    // style.
    QFont font = QApplication::font();
    font.setPointSize(9);
    font.setFamily(QStringLiteral("Microsoft YaHei UI"));
    QApplication::setFont(font);
    TestDialogTexts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogtexts.moc"
