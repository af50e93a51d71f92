#pragma once

#include "import/importgeometry.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QRadioButton;

// Shown after a vector file was read and before its model becomes objects:
// what the file holds, how shapes, circles and layers are taken over, and
// whether missing fonts may be replaced. Keeps nothing but its widgets.
class CadImportDialog : public QDialog
{
    Q_OBJECT
public:
    CadImportDialog(const QString& formatName, const QString& filePath, const ImportGeometry& geometry,
                    QWidget* parent = nullptr);

    ImportOptions::Mode mode() const;
    bool substituteMissingFont() const;
    bool circleAsEllipse() const;
    bool mapLayerToLayer() const;

    // The import manual of a format, by its upper-cased name.
    static QString manualNameFor(const QString& formatName);

public slots:
    void onHelpClicked();

private:
    void updateGroups();

    QString m_format;
    QCheckBox* m_substituteFontCheck = nullptr;
    QString m_manualName;
    QRadioButton* m_wholeRadio = nullptr;
    QRadioButton* m_perLayerRadio = nullptr;
    QRadioButton* m_perShapeRadio = nullptr;
    QGroupBox* m_circleGroup = nullptr;
    QRadioButton* m_trueCircleRadio = nullptr;
    QRadioButton* m_polylineCircleRadio = nullptr;
    QGroupBox* m_layerGroup = nullptr;
    QRadioButton* m_currentLayerRadio = nullptr;
    QRadioButton* m_layerMapRadio = nullptr;
};
