#pragma once

#include <QDialog>
#include <memory>

class FThetaCorrector;
class FThetaTable;
class FThetaVisualCanvas;
class QLabel;
class QTableWidget;
class QTimer;

// A dark window showing how far a calibration's marks landed from their aim:
// the displacement canvas with its growing arrows, a statistics card and the
// correction algorithm's data. Modeless; it never changes the table.
class FThetaVisualDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 16;
    static constexpr double kAnimationSeconds = 1.5;

    FThetaVisualDialog(std::shared_ptr<FThetaTable> table, std::shared_ptr<FThetaCorrector> corrector,
                       QWidget* parent = nullptr);
    ~FThetaVisualDialog() override;

    FThetaVisualCanvas* canvas() const { return m_canvas; }
    double animationProgress() const { return m_animProgress; }
    bool isAnimating() const;

private slots:
    void onReplayClicked();
    void onResetViewClicked();
    void onAnimationTick();

private:
    void setupUi();
    void updateStatsCard();
    void fillCoeffTable();

    std::shared_ptr<FThetaTable> m_table;
    std::shared_ptr<FThetaCorrector> m_corrector;
    FThetaVisualCanvas* m_canvas = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_rmsLabel = nullptr;
    QLabel* m_maxLabel = nullptr;
    QLabel* m_rmsXLabel = nullptr;
    QLabel* m_rmsYLabel = nullptr;
    QLabel* m_pointsLabel = nullptr;
    QTableWidget* m_coeffTable = nullptr;
    QTimer* m_animTimer = nullptr;
    double m_animProgress = 1.0;
};
