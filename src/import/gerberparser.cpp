#include "import/gerberparser.h"

#include "import/readerfile.h"
#include "import/readerpaths.h"

#include <QFileInfo>
#include <QMap>
#include <QtMath>

#include <algorithm>
#include <optional>

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kRadToDeg = 57.29577951308232;
// The format allows polygon apertures of 3 to 12 vertices.
constexpr int kMinPolygonVertices = 3;
constexpr int kMaxPolygonVertices = 12;

struct Aperture
{
    int shape = 0; // 0 circle, 1 rectangle, 2 obround, 3 polygon
    double size1 = 0;
    double size2 = 0;
    int vertices = 0;
};

struct Context
{
    struct ElementOut
    {
        QPainterPath path;
        bool circle = false;
    };

    bool absolute = true;
    bool trailingZeros = false; // T format: trailing zeros omitted
    int xInt = 0, yInt = 0;     // integer digits, needed to pad T-format values
    int xDec = 6, yDec = 6;
    double unit = 1.0;
    QMap<int, Aperture> apertures;
    int aperture = 0;
    int mode = 1;
    int operation = 0; // D01/D02/D03 stay in force until the next one
    QPointF current;
    bool currentSet = false;
    QPainterPath open;
    bool drawing = false;
    QList<ElementOut> outputs;
    int linear = 0, circular = 0, flashes = 0, regions = 0;
};

void flushCurrentPath(Context& ctx)
{
    if (!ctx.drawing)
        return;
    if (!ctx.open.isEmpty())
        ctx.outputs.append({ctx.open, false});
    ctx.open = QPainterPath();
    ctx.drawing = false;
}

void parseFS(Context& ctx, QString s)
{
    if (s.startsWith(QLatin1Char('L')) || s.startsWith(QLatin1Char('T'))) {
        ctx.trailingZeros = s.startsWith(QLatin1Char('T'));
        s.remove(0, 1);
    }
    if (s.startsWith(QLatin1Char('A'))) {
        ctx.absolute = true;
        s.remove(0, 1);
    } else if (s.startsWith(QLatin1Char('I'))) {
        ctx.absolute = false;
        s.remove(0, 1);
    }
    for (int i = 0; i < s.size();) {
        const QChar c = s.at(i);
        if ((c == QLatin1Char('X') || c == QLatin1Char('Y')) && i + 2 < s.size() && s.at(i + 1).isDigit()
            && s.at(i + 2).isDigit()) {
            const int intDigits = s.at(i + 1).digitValue();
            const int decDigits = s.at(i + 2).digitValue();
            if (c == QLatin1Char('X')) {
                ctx.xInt = intDigits;
                ctx.xDec = decDigits;
            } else {
                ctx.yInt = intDigits;
                ctx.yDec = decDigits;
            }
            i += 3;
        } else {
            ++i;
        }
    }
}

void parseAD(Context& ctx, const QString& s)
{
    if (!s.startsWith(QLatin1String("ADD")))
        return;
    int i = 3;
    while (i < s.size() && s.at(i).isDigit())
        ++i;
    if (i == 3 || i >= s.size())
        return;
    const int number = s.mid(3, i - 3).toInt();
    const QChar tpl = s.at(i++);
    Aperture ap;
    if (tpl == QLatin1Char('C'))
        ap.shape = 0;
    else if (tpl == QLatin1Char('R'))
        ap.shape = 1;
    else if (tpl == QLatin1Char('O'))
        ap.shape = 2;
    else if (tpl == QLatin1Char('P'))
        ap.shape = 3;
    else
        return;
    if (i < s.size() && s.at(i) == QLatin1Char(','))
        ++i;
    QString params = s.mid(i);
    if (params.endsWith(QLatin1Char('*')))
        params.chop(1);
    const QStringList parts = params.split(QLatin1Char('X'), Qt::SkipEmptyParts);
    const auto part = [&](int k) { return k < parts.size() ? parts.at(k).toDouble() : 0.0; };
    ap.size1 = part(0) * ctx.unit;
    if (ap.shape == 1 || ap.shape == 2)
        ap.size2 = part(1) * ctx.unit;
    if (ap.shape == 3) {
        const int n = parts.size() > 1 ? parts.at(1).toInt() : 0;
        ap.vertices = std::clamp(n, kMinPolygonVertices, kMaxPolygonVertices);
    }
    ctx.apertures.insert(number, ap);
}

void parseExtended(Context& ctx, QString cmd)
{
    if (cmd.endsWith(QLatin1Char('*')))
        cmd.chop(1);
    if (cmd.startsWith(QLatin1String("FS"))) {
        parseFS(ctx, cmd.mid(2));
    } else if (cmd.startsWith(QLatin1String("MO"))) {
        if (cmd.contains(QLatin1String("MM")))
            ctx.unit = 1.0;
        else if (cmd.contains(QLatin1String("IN")))
            ctx.unit = kMmPerInch;
    } else if (cmd.startsWith(QLatin1String("AD"))) {
        parseAD(ctx, cmd);
    }
}

void flash(Context& ctx, const QPointF& t)
{
    flushCurrentPath(ctx);
    const auto it = ctx.apertures.constFind(ctx.aperture);
    if (it == ctx.apertures.constEnd())
        return;
    const Aperture& ap = it.value();
    Context::ElementOut out;
    switch (ap.shape) {
    case 0:
        out.path.addEllipse(QRectF(t.x() - ap.size1 / 2, t.y() - ap.size1 / 2, ap.size1, ap.size1));
        out.circle = true;
        break;
    case 1:
        out.path.addRect(QRectF(t.x() - ap.size1 / 2, t.y() - ap.size2 / 2, ap.size1, ap.size2));
        break;
    case 2:
        out.path.addEllipse(QRectF(t.x() - ap.size1 / 2, t.y() - ap.size2 / 2, ap.size1, ap.size2));
        break;
    default: {
        const int n = std::max(kMinPolygonVertices, ap.vertices);
        const double r = ap.size1 / 2;
        for (int k = 0; k < n; ++k) {
            const double a = k * 2 * M_PI / n - M_PI / 2;
            const QPointF p = t + r * QPointF(std::cos(a), std::sin(a));
            if (k == 0)
                out.path.moveTo(p);
            else
                out.path.lineTo(p);
        }
        out.path.closeSubpath();
        break;
    }
    }
    ctx.outputs.append(out);
    ++ctx.flashes;
}

void appendArc(Context& ctx, const QPointF& s, const QPointF& e, double i, double j)
{
    const QPointF c = s + QPointF(i, j);
    const double r = std::hypot(s.x() - c.x(), s.y() - c.y());
    if (r < 1e-9) {
        ctx.open.lineTo(e);
        return;
    }
    const double a1 = std::atan2(s.y() - c.y(), s.x() - c.x()) * kRadToDeg;
    const double a2 = std::atan2(e.y() - c.y(), e.x() - c.x()) * kRadToDeg;
    double w = a2 - a1;
    if (ctx.mode == 2) {
        while (w >= 0)
            w -= 360;
    } else {
        while (w <= 0)
            w += 360;
    }
    const int n = std::max(3, int(std::ceil(std::abs(w) / 5.0)));
    for (int k = 1; k <= n; ++k) {
        const double t = (a1 + k * w / n) * M_PI / 180.0;
        ctx.open.lineTo(c + r * QPointF(std::cos(t), std::sin(t)));
    }
}

// A value as written; T-format values drop trailing zeros, so they are padded
// on the right to the format's digit count before scaling.
double coordinateValue(const Context& ctx, QString digits, bool xAxis)
{
    QString sign;
    if (!digits.isEmpty() && (digits.at(0) == QLatin1Char('+') || digits.at(0) == QLatin1Char('-')))
        sign = digits.at(0), digits.remove(0, 1);
    const int decimals = xAxis ? ctx.xDec : ctx.yDec;
    const int total = decimals + (xAxis ? ctx.xInt : ctx.yInt);
    if (ctx.trailingZeros && !digits.isEmpty() && digits.size() < total)
        digits = digits.leftJustified(total, QLatin1Char('0'));
    bool ok = false;
    const qint64 v = (sign + digits).toLongLong(&ok);
    if (!ok)
        return 0;
    return double(v) / std::pow(10.0, decimals) * ctx.unit;
}

void coordinateData(Context& ctx, const QString& cmd)
{
    std::optional<double> x, y;
    double i = 0, j = 0;
    bool anyCoordinate = false;
    int op = -1;
    for (int k = 0; k < cmd.size();) {
        const QChar c = cmd.at(k);
        if (c == QLatin1Char('X') || c == QLatin1Char('Y') || c == QLatin1Char('I') || c == QLatin1Char('J')) {
            int e = k + 1;
            if (e < cmd.size() && (cmd.at(e) == QLatin1Char('+') || cmd.at(e) == QLatin1Char('-')))
                ++e;
            while (e < cmd.size() && cmd.at(e).isDigit())
                ++e;
            anyCoordinate = true;
            const bool xAxis = c == QLatin1Char('X') || c == QLatin1Char('I');
            const double v = coordinateValue(ctx, cmd.mid(k + 1, e - k - 1), xAxis);
            if (c == QLatin1Char('X'))
                x = v;
            else if (c == QLatin1Char('Y'))
                y = v;
            else if (c == QLatin1Char('I'))
                i = v;
            else
                j = v;
            k = e;
        } else if (c == QLatin1Char('D')) {
            int e = k + 1;
            while (e < cmd.size() && cmd.at(e).isDigit())
                ++e;
            bool ok = false;
            const int code = cmd.mid(k + 1, e - k - 1).toInt(&ok);
            op = ok && code >= 1 && code <= 3 ? code : 0;
            k = e;
        } else {
            ++k;
        }
    }
    if (op > 0) {
        ctx.operation = op;
    } else if (op < 0) {
        // Coordinates without a D code repeat the last one; a word with
        // neither (a stray line of a multi-line macro, say) does nothing.
        if (!anyCoordinate)
            return;
        op = ctx.operation;
    }

    if (!ctx.currentSet) {
        ctx.current = QPointF();
        ctx.currentSet = true;
    }
    QPointF target = ctx.current;
    if (ctx.absolute) {
        if (x)
            target.setX(*x);
        if (y)
            target.setY(*y);
    } else {
        target += QPointF(x.value_or(0), y.value_or(0));
    }

    switch (op) {
    case 2:
        flushCurrentPath(ctx);
        break;
    case 1:
        if (!ctx.drawing) {
            ctx.open.moveTo(ctx.current);
            ctx.drawing = true;
        }
        if (ctx.mode == 2 || ctx.mode == 3) {
            appendArc(ctx, ctx.current, target, i, j);
            ++ctx.circular;
        } else {
            ctx.open.lineTo(target);
            ++ctx.linear;
        }
        break;
    case 3:
        flash(ctx, target);
        break;
    default:
        break;
    }
    ctx.current = target;
}

void parseCommand(Context& ctx, QString cmd)
{
    if (cmd.isEmpty())
        return;
    const QChar first = cmd.at(0);
    if (first == QLatin1Char('G')) {
        if (cmd.size() <= 2 || !cmd.at(1).isDigit() || !cmd.at(2).isDigit())
            return;
        const int code = cmd.mid(1, 2).toInt();
        if (code == 4)
            return; // a comment: the rest is free text
        if (code >= 1 && code <= 3) {
            ctx.mode = code;
        } else if (code == 36) {
            flushCurrentPath(ctx);
            ++ctx.regions;
        } else if (code == 37) {
            flushCurrentPath(ctx);
        }
        // What follows the code is an ordinary word: coordinates, or an
        // aperture select as in "G54D10".
        cmd = cmd.mid(3);
        if (cmd.isEmpty())
            return;
    }
    if (cmd.at(0) == QLatin1Char('D') && cmd.size() > 1 && !cmd.contains(QLatin1Char('X'))
        && !cmd.contains(QLatin1Char('Y'))) {
        bool ok = false;
        const int n = cmd.mid(1).toInt(&ok);
        if (ok && n > 9) {
            ctx.aperture = n;
            return;
        }
    }
    if (cmd.at(0) == QLatin1Char('M'))
        return;
    coordinateData(ctx, cmd);
}

QString decodeText(const QByteArray& data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(data.mid(3));
    const QString utf8 = QString::fromUtf8(data);
    if (utf8.contains(QChar(0xFFFD)))
        return QString::fromLatin1(data);
    return utf8;
}

} // namespace

ReaderResult GerberParser::parseFile(const QString& path)
{
    ReaderResult result;
    QByteArray bytes;
    if (!ReaderFile::readAll(path, &bytes, &result.error))
        return result;
    return parseContent(bytes, path);
}

ReaderResult GerberParser::parseContent(const QByteArray& data, const QString& sourceName)
{
    ReaderResult result;
    const QString text = decodeText(data).trimmed();
    if (text.isEmpty()) {
        result.error = QStringLiteral("Gerber 文件内容为空");
        return result;
    }

    Context ctx;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('%'))) {
            int from = 0;
            while (true) {
                const int open = line.indexOf(QLatin1Char('%'), from);
                if (open < 0)
                    break;
                const int close = line.indexOf(QLatin1Char('%'), open + 1);
                if (close < 0)
                    break;
                parseExtended(ctx, line.mid(open + 1, close - open - 1));
                from = close + 1;
            }
            continue;
        }
        for (const QString& part : line.split(QLatin1Char('*'), Qt::SkipEmptyParts))
            parseCommand(ctx, part.trimmed());
    }
    flushCurrentPath(ctx);

    if (ctx.outputs.isEmpty()) {
        result.error = QStringLiteral("Gerber 文件中无可导入的图形（共 %1 段线、%2 个圆弧、%3 个 Flash、%4 个区域）")
                           .arg(ctx.linear)
                           .arg(ctx.circular)
                           .arg(ctx.flashes)
                           .arg(ctx.regions);
        return result;
    }

    ImportGeometry& g = result.geometry;
    const QString baseName = sourceName.isEmpty() ? QString() : QFileInfo(sourceName).completeBaseName();
    const QString layer = baseName.isEmpty() ? QStringLiteral("GBR") : baseName;
    g.format = QStringLiteral("GBR");
    g.layerNames << layer;
    // The artwork is Y-up; the scene is Y-down.
    const QTransform toScene = ReaderPaths::flipY();
    for (const Context::ElementOut& out : std::as_const(ctx.outputs)) {
        if (!ReaderPaths::hasArea(out.path))
            continue;
        const QPainterPath scenePath = toScene.map(out.path);
        ImportGeometry::Element e = ReaderPaths::centredElement(scenePath);
        e.type = out.circle ? ImportGeometry::Element::Circle : ImportGeometry::Element::Polyline;
        e.layerName = layer;
        g.elements.append(e);
        g.combinedPath.addPath(scenePath);
        if (out.circle)
            ++g.circleCount;
        else
            ++g.polylineCount;
    }
    if (g.elements.isEmpty()) {
        result.geometry = ImportGeometry();
        result.error = QStringLiteral("Gerber 文件中无可导入的图形");
        return result;
    }
    g.arcCount = ctx.circular;
    g.bounds = g.combinedPath.boundingRect();
    result.ok = true;
    return result;
}
