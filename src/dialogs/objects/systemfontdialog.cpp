#include "dialogs/objects/systemfontdialog.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QListView>
#include <QStringListModel>

#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// Style names carry what the database does not always report (an
// "Oblique" face is not italic to it).
bool isSlanted(const QString& family, const QString& style)
{
    return QFontDatabase::italic(family, style) || style.contains(QLatin1String("Italic"), Qt::CaseInsensitive)
           || style.contains(QLatin1String("Oblique"), Qt::CaseInsensitive)
           || style.contains(QLatin1String("Slanted"), Qt::CaseInsensitive);
}

bool isNarrowOrWide(const QString& style)
{
    for (const char* word : {"Condensed", "Narrow", "Compressed", "Expanded", "Extended", "Wide"}) {
        if (style.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The dialog's list of styles: the view that shows exactly the family's styles.
QListView* styleListOf(QFontDialog* dialog, const QStringList& styles)
{
    for (QListView* view : dialog->findChildren<QListView*>()) {
        const auto* model = qobject_cast<const QStringListModel*>(view->model());
        if (model && model->stringList() == styles)
            return view;
    }
    return nullptr;
}

} // namespace

namespace SystemFontDialog {

QString matchingStyle(const QString& family, const QFont& like)
{
    const bool slanted = like.italic() || like.style() != QFont::StyleNormal;
    const bool narrowOrWide = like.stretch() != 0 && like.stretch() != QFont::Unstretched;
    QString best;
    int bestScore = std::numeric_limits<int>::max();
    for (const QString& style : QFontDatabase::styles(family)) {
        const int score = std::abs(QFontDatabase::weight(family, style) - like.weight())
                          + (isSlanted(family, style) != slanted ? 10000 : 0)
                          + (isNarrowOrWide(style) != narrowOrWide ? 5000 : 0);
        if (score < bestScore) {
            best = style;
            bestScore = score;
        }
    }
    return best;
}

QFont startFont(const QFont& font)
{
    const QFontInfo drawn(font);
    QFont start = font;
    if (!QFontDatabase::families().contains(font.family()))
        start.setFamily(drawn.family());
    start.setStyleName(matchingStyle(start.family(), font));
    // The dialog works in points; the text's size is in pixels.
    if (drawn.pointSizeF() > 0)
        start.setPointSizeF(drawn.pointSizeF());
    return start;
}

void keepStyleAcrossFamilies(QFontDialog* dialog)
{
    auto shown = std::make_shared<QFont>(dialog->currentFont());
    auto adjusting = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFontDialog::currentFontChanged, dialog, [dialog, shown, adjusting](const QFont& font) {
        if (*adjusting)
            return;
        const QString family = font.family();
        if (family != shown->family()) {
            const QStringList styles = QFontDatabase::styles(family);
            const int row = int(styles.indexOf(matchingStyle(family, *shown)));
            QListView* list = styleListOf(dialog, styles);
            if (list && row >= 0 && list->currentIndex().row() != row) {
                *adjusting = true;
                list->setCurrentIndex(list->model()->index(row, 0));
                *adjusting = false;
            }
        }
        *shown = dialog->currentFont();
    });
}

} // namespace SystemFontDialog
