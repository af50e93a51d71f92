// The laser monitor window on a 1366 × 768 screen, connected to the laser
// source peer and showing its readings: every control and reading lies in
// sight, nothing needs scrolling, in both languages.
#include "common/offscreenscreen.h"
#include "monitordialogrig.h"
#include "common/languagetexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

const QByteArray kScreen = "1366x768";

// A null bar counts as not shown. A visible bar whose maximum equals its minimum has nowhere to
// scroll, so it does not count either.
bool barShown(const QScrollBar* bar)
{
    return bar && bar->isVisible() && bar->maximum() > bar->minimum();
}

// Builds one line of the failure report. The position is the caller's rectangle, here in viewport
// coordinates, and the last number is the width the widget asks for: "40x20 (needs 52)" means text
// cut by twelve pixels.
QString describe(const QWidget* w, const QRect& r)
{
    return QStringLiteral("%1 \"%2\" \"%3\" at %4,%5 %6x%7 (needs %8)")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), w->property("text").toString())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(w->minimumSizeHint().width());
}

} // namespace

class TestNuvMonitorScreen : public QObject
{
    Q_OBJECT

private slots:
    void everyControlInSight_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Chinese") << QStringLiteral("zh_CN");
        QTest::newRow("English") << QStringLiteral("en_US");
    }
    void everyControlInSight()
    {
        QFETCH(QString, language);
        // Declared before the rig, so it is destroyed after the dialog.
        const LanguageTexts texts(language);
        QVERIFY(texts.ready());

        MonitorDialogRig rig({{QStringLiteral("ttyUSB7"), QStringLiteral("USB power meter")}});
        rig.button("connectButton")->click();
        // The Chinese text is the translation key; translate() turns it into the row's language,
        // so one line serves both rows.
        QCOMPARE(rig.text("linkStateLabel"), QCoreApplication::translate("NuvMonitorDialog", "● 已连接"));
        QVERIFY(rig.waitStatuses(2));
        rig.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.dialog.get()));
        QCoreApplication::processEvents();

        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        qInfo() << "[Monitor]" << language << "window" << rig.dialog->size() << "content"
                << rig.dialog->findChild<QScrollArea*>()->widget()->minimumSizeHint() << "on" << available.size();
        QVERIFY(available.contains(rig.dialog->frameGeometry()));
        auto* scroll = rig.dialog->findChild<QScrollArea*>();
        QVERIFY(scroll);
        const QWidget* viewport = scroll->viewport();
        QStringList cut;
        if (barShown(scroll->horizontalScrollBar()) || barShown(scroll->verticalScrollBar()))
            cut << QStringLiteral("the content (%1x%2) scrolls in %3x%4")
                       .arg(scroll->widget()->width())
                       .arg(scroll->widget()->height())
                       .arg(viewport->width())
                       .arg(viewport->height());
        int shown = 0;
        for (QWidget* w : scroll->widget()->findChildren<QWidget*>()) {
            // Widgets hidden within the dialog cannot be cut off. Direct children of a top-level
            // window are left out too.
            if (!w->isVisibleTo(rig.dialog.get()) || w->parentWidget() == w->window())
                continue;
            const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
            // Inside the window, and as wide as its text needs.
            const bool texty = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w);
            if (!viewport->rect().contains(r) || (texty && w->width() < w->minimumSizeHint().width()))
                cut << describe(w, r);
            ++shown;
        }
        // An empty search would leave the list of cut widgets empty and pass, so the count proves
        // that the loop looked at real content.
        QVERIFY(shown > 60);
        // Problems are gathered first and reported together, so one failing run names them in
        // full.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        // The readings arrived and are among what was checked.
        QVERIFY(rig.text("idLabel") != QStringLiteral("--"));
    }
};

// The screen is set up before QApplication, whose constructor loads the platform plugin. The
// directory is declared first, so it outlives the application.
int main(int argc, char** argv)
{
    QTemporaryDir dir;
    useOffscreenScreen(kScreen, dir);
    QApplication app(argc, argv);
    TestNuvMonitorScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nuvmonitorscreen.moc"
