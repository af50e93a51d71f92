// The debug panel's test functions: test objects, the task counter, axis
// moves and the test pattern on the card, and the playback window.

#include "panels/debugpanel.h"

#include "canvas/mockmarkview.h"
#include "commands/commandexecutor.h"
#include "controller/tcpmarkcontroller.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "sequence/marksequence.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineF>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

constexpr int kAxisTestCount = 6;
constexpr double kAxisFarTarget = 100000.0;
constexpr double kAxisAcceleration = 100000.0;
constexpr double kAxisSpeed = 50000.0;
constexpr int kDiagnosticDelayMs = 500;

// Kind, power and speed of the test pattern's marks.
MarkSequence::Segment testSegment()
{
    MarkSequence::Segment s;
    s.kind = MarkSequence::Segment::kVector;
    s.power = 50.0;
    s.speed = 1000.0;
    s.keepPower = 20.0;
    s.frequency = 20.0;
    s.jumpSpeed = 2000.0;
    s.jumpDelay = 150.0;
    s.laserOnDelay = 150.0;
    s.laserOffDelay = 150.0;
    s.releaseTime = 0.0;
    s.cornerDelay = 0.0;
    s.pulseWidthNs = 0.0; // the controller's default
    return s;
}

} // namespace

QList<std::pair<QPointF, QPointF>> DebugPanel::testMarkPattern()
{
    QList<std::pair<QPointF, QPointF>> lines;
    for (int i = 0; i < kTestSquares; ++i) {
        const double e = 5.0 + 2.0 * i;
        lines.append({QPointF(-e, -e), QPointF(e, -e)});
        lines.append({QPointF(e, -e), QPointF(e, e)});
        lines.append({QPointF(e, e), QPointF(-e, e)});
        lines.append({QPointF(-e, e), QPointF(-e, -e)});
    }
    return lines;
}

void DebugPanel::onDeleteLast()
{
    if (!document || document->objects().empty() || !document->executor())
        return;
    const quint64 id = document->objects().back()->id();
    document->executor()->removeObject(id);
    log(tr("删除对象 id=%1").arg(id));
}

void DebugPanel::onClearAll()
{
    if (!document)
        return;
    QList<quint64> ids;
    for (const auto& object : document->objects())
        ids.append(object->id());
    if (!ids.isEmpty() && document->executor())
        document->executor()->removeObjects(ids);
    log(tr("清空 %1 个对象").arg(ids.size()));
}

void DebugPanel::onAddRect()
{
    if (!document || !document->executor())
        return;
    static int counter = 0;
    auto shape = std::make_unique<MarkShape>();
    QPainterPath path;
    path.addRect(QRectF(0, 0, 50, 40));
    shape->setPath(path);
    shape->setPosition(QPointF(0, 0));
    shape->setLayerId(0);
    const quint64 id = document->executor()->addObject(std::move(shape), tr("调试加矩形"));
    ++counter;
    log(tr("新增矩形 #%1 (id=%2)").arg(counter).arg(id));
}

void DebugPanel::onAddEllipse()
{
    if (!document || !document->executor())
        return;
    static int counter = 0;
    auto shape = std::make_unique<MarkShape>();
    QPainterPath path;
    path.addEllipse(QRectF(0, 0, 50, 50));
    shape->setPath(path);
    shape->setPosition(QPointF(0, 0));
    shape->setLayerId(0);
    const quint64 id = document->executor()->addObject(std::move(shape), tr("调试加圆"));
    ++counter;
    log(tr("新增圆形 #%1 (id=%2)").arg(counter).arg(id));
}

void DebugPanel::onAddText()
{
    if (!document || !document->executor())
        return;
    static int counter = 0;
    ++counter;
    auto text = std::make_unique<MarkText>();
    text->setText(QStringLiteral("Text %1").arg(counter));
    text->setFontPixelSize(24);
    text->setPosition(QPointF(0, 0));
    text->setLayerId(0);
    const quint64 id = document->executor()->addObject(std::move(text), tr("调试加文字"));
    log(tr("新增文字 #%1 (id=%2)").arg(counter).arg(id));
}

void DebugPanel::onIncrementTaskCount()
{
    if (!document || !document->executor())
        return;
    document->executor()->incrementTaskCount();
    if (taskCountLabel)
        taskCountLabel->setText(QStringLiteral("taskCount: %1").arg(document->taskCount()));
    log(QStringLiteral("taskCount++ → %1").arg(document->taskCount()));
}

void DebugPanel::onTestButton()
{
    static bool s_atFar = false;
    auto* tcp = qobject_cast<TcpMarkController*>(controller);
    if (!tcp) {
        log(tr("⚠ 轴移动测试：controller 不是 TcpMarkController"));
        return;
    }
    if (tcp->connectionState() != MarkController::ConnectionState::Connected) {
        log(tr("⚠ 轴移动测试：控制卡未连接"));
        return;
    }
    s_atFar = !s_atFar;
    const double target = s_atFar ? kAxisFarTarget : 0.0;
    int sent = 0;
    for (int axis = 0; axis < kAxisTestCount; ++axis)
        sent += tcp->sendAxisMove(axis, target, kAxisAcceleration, kAxisSpeed) ? 1 : 0;
    log(tr("▶ 轴移动：A0~A5 → %1 pluse（%2/6 成功）").arg(target, 0, 'g').arg(sent));
}

void DebugPanel::onTestMark()
{
    auto* tcp = qobject_cast<TcpMarkController*>(controller);
    if (!tcp) {
        log(tr("⚠ 测试打标：controller 不是 TcpMarkController 类型"));
        return;
    }
    if (tcp->connectionState() != MarkController::ConnectionState::Connected) {
        log(tr("⚠ 测试打标：控制卡未连接"));
        return;
    }
    if (tcp->operationState() != MarkController::OperationState::Idle) {
        log(tr("⚠ 测试打标：控制卡忙（当前非空闲）"));
        return;
    }
    const QList<std::pair<QPointF, QPointF>> pattern = testMarkPattern();
    const MarkSequence::Segment segment = testSegment();
    double length = 0.0;
    for (const auto& [from, to] : pattern)
        length += QLineF(from, to).length();
    const double seconds = length / segment.speed; // jumps and delays not counted
    log(tr("▶ 测试打标：%1 个同心方框，%2 条边，总长 %3 mm，预计 %4 秒")
            .arg(kTestSquares)
            .arg(pattern.size())
            .arg(length, 0, 'f', 1)
            .arg(seconds, 0, 'f', 2));
    tcp->sendTestFrame(pattern, segment, false);
    QTimer::singleShot(kDiagnosticDelayMs, this, [this, tcp = QPointer<TcpMarkController>(tcp)] {
        if (!tcp)
            return;
        log(tr("诊断：已发 %1 包 / %2 字节，缓冲剩 %3 包，控制器余量 %4")
                .arg(tcp->totalPacketsSent())
                .arg(tcp->totalBytesSent())
                .arg(tcp->bufferedPackets())
                .arg(tcp->controllerFreeNodes()));
    });
}

void DebugPanel::showMockView()
{
    mockView->setShowRapidLines(rapidCheck && rapidCheck->isChecked());
    mockView->show();
    mockView->raise();
    mockView->activateWindow();
    log(tr("模拟视图已打开"));
}

void DebugPanel::onShowMockView()
{
    if (!document)
        return;
    if (!mockView) {
        mockView = new MockMarkView(document, this);
        mockView->setObjectName(QStringLiteral("mockView"));
        showMockView();
        return;
    }
    if (mockView->isVisible()) {
        mockView->stop();
        mockView->clear();
        mockView->hide();
        log(tr("模拟视图已关闭"));
        return;
    }
    showMockView();
}

void DebugPanel::onStartMock()
{
    if (!mockView)
        onShowMockView();
    if (!mockView)
        return;
    mockView->start(redBorderCheck && redBorderCheck->isChecked());
    log(tr("模拟打标开始"));
}

void DebugPanel::onStopMock()
{
    if (!mockView)
        return;
    mockView->stop();
    log(tr("模拟打标中止"));
}

void DebugPanel::onShowRapidToggled(bool on)
{
    if (mockView)
        mockView->setShowRapidLines(on);
}
