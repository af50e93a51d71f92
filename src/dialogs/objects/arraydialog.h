#pragma once

#include <QDialog>
#include <QList>
#include <QPointF>
#include <functional>

class CommandExecutor;
class MarkScene;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QStackedWidget;

// Collects the parameters of a rectangular or circular array of the selected
// objects. Modeless: while it is open the user may pick the circle's centre
// in the canvas (pickCenterRequested out, onPointPicked/onPickCancelled in).
// It creates nothing; its caller builds the copies from the getters.
class ArrayDialog : public QDialog
{
    Q_OBJECT
public:
    ArrayDialog(MarkScene* scene, QWidget* parent = nullptr);

    int type() const;
    int cols() const;
    int rows() const;
    double dx() const;
    double dy() const;
    int count() const;
    QPointF center() const;
    double totalAngle() const;
    bool rotateItems() const;

    // What the caller does on Accept: the array of these objects through the
    // executor, one undo step. The source ids, then the copies; empty when
    // refused.
    QList<quint64> buildArray(CommandExecutor* executor, const QList<quint64>& ids) const;

    // Runs on OK before the dialog closes; false keeps it open with what
    // was typed (an array that was refused).
    using AcceptHandler = std::function<bool(ArrayDialog*)>;
    void setAcceptHandler(AcceptHandler handler) { m_acceptHandler = std::move(handler); }
    void accept() override;

signals:
    void pickCenterRequested();

public slots:
    void onPointPicked(const QPointF& pt);
    void onPickCancelled();

private slots:
    void onTypeChanged(int index);
    void onGrabCenter();

private:
    // The centre of the selection's bounds; false when nothing usable is selected.
    bool selectionCenter(QPointF* centre) const;

    MarkScene* m_scene = nullptr;
    QComboBox* m_typeCombo = nullptr;
    QStackedWidget* m_pages = nullptr;
    QSpinBox* m_colsSpin = nullptr;
    QSpinBox* m_rowsSpin = nullptr;
    QDoubleSpinBox* m_dxSpin = nullptr;
    QDoubleSpinBox* m_dySpin = nullptr;
    QSpinBox* m_countSpin = nullptr;
    QDoubleSpinBox* m_centerXSpin = nullptr;
    QDoubleSpinBox* m_centerYSpin = nullptr;
    QDoubleSpinBox* m_totalAngleSpin = nullptr;
    QCheckBox* m_rotateCheck = nullptr;
    QPushButton* m_pickButton = nullptr;
    AcceptHandler m_acceptHandler;
};
