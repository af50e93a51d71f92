/*
 * Turns a finished Chinese core text back into the template it was filled from, translates that
 * template and puts the filled-in parts into the translation. The templates in kTexts are compiled
 * on first use into expressions whose groups stand for the placeholders. shown() passes a text to
 * shownAt(), which tries them from the longest fixed wording to the shortest and calls itself on
 * the captured parts. If a template differs from the wording used where the text is made, it does
 * not match and the text shows untranslated.
 */
#include "numbering/numberingtexts.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// Kept word for word with the sources that make them.
const char* const kTexts[] = {
    // sources and their states
    QT_TRANSLATE_NOOP("NumberingText", "数据源未运行"),
    QT_TRANSLATE_NOOP("NumberingText", "读取外部数据失败"),
    QT_TRANSLATE_NOOP("NumberingText", "数据行过长（超过 %1 字节）"),
    QT_TRANSLATE_NOOP("NumberingText", "CSV 路径未配置"),
    QT_TRANSLATE_NOOP("NumberingText", "打开 CSV 失败：%1\n%2"),
    QT_TRANSLATE_NOOP("NumberingText", "CSV 文件过大（上限 64 MiB）"),
    QT_TRANSLATE_NOOP("NumberingText", "CSV 文件为空"),
    QT_TRANSLATE_NOOP("NumberingText", "CSV 未加载"),
    QT_TRANSLATE_NOOP("NumberingText", "CSV 已读完（共 %1 行）"),
    QT_TRANSLATE_NOOP("NumberingText", "不是普通文件"),
    QT_TRANSLATE_NOOP("NumberingText", "串口名未配置"),
    QT_TRANSLATE_NOOP("NumberingText", "串口打开失败：%1\n%2"),
    QT_TRANSLATE_NOOP("NumberingText", "串口未打开"),
    QT_TRANSLATE_NOOP("NumberingText", "串口读取超时（%1 ms）"),
    QT_TRANSLATE_NOOP("NumberingText", "串口断开：%1"),
    QT_TRANSLATE_NOOP("NumberingText", "主机/端口未配置"),
    QT_TRANSLATE_NOOP("NumberingText", "网络未初始化"),
    QT_TRANSLATE_NOOP("NumberingText", "网络断开：%1"),
    QT_TRANSLATE_NOOP("NumberingText", "连接 %1:%2 失败：%3"),
    QT_TRANSLATE_NOOP("NumberingText", "网络读取超时（%1 ms）"),
    QT_TRANSLATE_NOOP("NumberingText", "本地计数器已启动"),
    QT_TRANSLATE_NOOP("NumberingText", "本地计数器已停止"),
    QT_TRANSLATE_NOOP("NumberingText", "命名本地计数器已就绪"),
    QT_TRANSLATE_NOOP("NumberingText", "命名本地计数器已停止"),
    QT_TRANSLATE_NOOP("NumberingText", "vts 源已就绪"),
    QT_TRANSLATE_NOOP("NumberingText", "vts 源已停止"),
    // the pool
    QT_TRANSLATE_NOOP("NumberingText", "打标进行中，无法添加数据源"),
    QT_TRANSLATE_NOOP("NumberingText", "打标进行中，无法修改数据源"),
    QT_TRANSLATE_NOOP("NumberingText", "打标进行中，无法删除数据源"),
    QT_TRANSLATE_NOOP("NumberingText", "打标进行中，无法重命名数据源"),
    QT_TRANSLATE_NOOP("NumberingText", "打标进行中，无法启停数据源"),
    QT_TRANSLATE_NOOP("NumberingText", "数据源不存在：%1"),
    QT_TRANSLATE_NOOP("NumberingText", "logicalId 不能为空"),
    QT_TRANSLATE_NOOP("NumberingText", "logicalId 'local' 为内置保留"),
    QT_TRANSLATE_NOOP("NumberingText", "logicalId 只能包含字母、数字、_、-"),
    QT_TRANSLATE_NOOP("NumberingText", "logicalId 已存在：%1"),
    QT_TRANSLATE_NOOP("NumberingText", "'local' 为内置源，不可修改"),
    QT_TRANSLATE_NOOP("NumberingText", "'local' 为内置源，不可删除"),
    QT_TRANSLATE_NOOP("NumberingText", "只有命名本地源支持重命名：%1"),
    QT_TRANSLATE_NOOP("NumberingText", "创建数据源实例失败：%1"),
    QT_TRANSLATE_NOOP("NumberingText", "无效的运行时数据源"),
    QT_TRANSLATE_NOOP("NumberingText", "内置 local 源不可删除"),
    QT_TRANSLATE_NOOP("NumberingText", "未注册的数据源类型：%1（请检查 NumberingSourcePool::initialize 是否调用过）"),
    // named counters and counter files
    QT_TRANSLATE_NOOP("NumberingText", "已存在同名数据源：%1（请先删除或换个名字）"),
    QT_TRANSLATE_NOOP("NumberingText", "源文件已存在：%1"),
    QT_TRANSLATE_NOOP("NumberingText", "数据源已存在：%1"),
    QT_TRANSLATE_NOOP("NumberingText", "源名为空"),
    QT_TRANSLATE_NOOP("NumberingText", "目标已存在：%1"),
    QT_TRANSLATE_NOOP("NumberingText", "重命名文件失败：%1"),
    QT_TRANSLATE_NOOP("NumberingText", "源文件不存在：%1"),
    QT_TRANSLATE_NOOP("NumberingText", "文件名与源名不一致：%1"),
    QT_TRANSLATE_NOOP("NumberingText", "schema 不匹配"),
    QT_TRANSLATE_NOOP("NumberingText", "文件名为空"),
    QT_TRANSLATE_NOOP("NumberingText", "缺少 id"),
    QT_TRANSLATE_NOOP("NumberingText", "exe 目录不可写，已回退到 %1"),
    QT_TRANSLATE_NOOP("NumberingText", "文件过大：%1"),
    QT_TRANSLATE_NOOP("NumberingText", "文件内容不是 JSON 对象"),
    QT_TRANSLATE_NOOP("NumberingText", "对象 %1: %2"),
    // rounds
    QT_TRANSLATE_NOOP("NumberingText", "跳号源 %1 计数保存失败：%2"),
    QT_TRANSLATE_NOOP("NumberingText", "无可跳号对象"),
    QT_TRANSLATE_NOOP("NumberingText", "跳号源不存在：%1，本组 %2 个对象跳过"),
    QT_TRANSLATE_NOOP("NumberingText", "跳号源 %1 未就绪（状态：%2），本组 %3 个对象跳过"),
    QT_TRANSLATE_NOOP("NumberingText", "跳号源 %1 取值失败：%2，本组 %3 个对象跳过"),
    QT_TRANSLATE_NOOP("NumberingText", "未知错误"),
    QT_TRANSLATE_NOOP("NumberingText", "跳号源 %1 返回数量不匹配（期望 %2，实际 %3），本组跳过"),
    QT_TRANSLATE_NOOP("NumberingText", "已跳号 %1 个对象（%2）"),
    QT_TRANSLATE_NOOP("NumberingText", "本轮无对象跳号"),
    QT_TRANSLATE_NOOP("NumberingText", "跳号源 %1 无法退回本轮的 %2 个编号，这些编号将被跳过"),
};

// shown() starts at depth 0, so parts down to depth 3 are looked up and those at depth 4 come back
// as they are.
constexpr int kMaxDepth = 3;
// Takes a single digit: "%12" would count as placeholder 1 followed by a plain 2, unlike in
// QString::arg(), which reads two digits.
const QRegularExpression kPlaceholder(QStringLiteral("%([1-9])"));

// order and the groups of match run in parallel: order[i] belongs to capture group i + 1, as group
// 0 is the whole match.
struct Pattern
{
    const char* raw = nullptr;
    QString source;
    QRegularExpression match; // the filled-in parts as groups, in text order
    QList<int> order;         // the placeholder number of each group
    qsizetype fixed = 0;      // characters outside the placeholders
};

// Example: "连接 %1:%2 失败：%3" becomes an anchored expression with three groups; order is {1, 2, 3}
// and fixed is 3 + 1 + 4 = 8.
std::vector<Pattern> buildPatterns()
{
    std::vector<Pattern> patterns;
    for (const char* text : kTexts) {
        Pattern p;
        p.raw = text;
        p.source = QString::fromUtf8(text);
        QString expression = QStringLiteral("^");
        qsizetype from = 0;
        for (auto it = kPlaceholder.globalMatch(p.source); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            expression += QRegularExpression::escape(p.source.mid(from, m.capturedStart() - from));
            // Lazy, so a part ends at the first place where the rest of the template still fits,
            // and it may be empty: "连接 a:1 失败：x：y" gives "a", "1" and "x：y".
            expression += QStringLiteral("(.*?)");
            p.order.append(m.captured(1).toInt());
            p.fixed += m.capturedStart() - from;
            from = m.capturedEnd();
        }
        expression += QRegularExpression::escape(p.source.mid(from)) + QStringLiteral("$");
        p.fixed += p.source.size() - from;
        // Lets a filled-in part hold line breaks, which "." would not match otherwise.
        p.match = QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption);
        patterns.push_back(std::move(p));
    }
    // The longest fixed wording first: a text that one pattern would take
    // whole as a filled-in part of another goes to the one it was made by.
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const Pattern& a, const Pattern& b) { return a.fixed > b.fixed; });
    // The sort is stable, so templates with equally long wording keep their order from kTexts, and
    // shownAt() takes the first that matches.
    return patterns;
}

const std::vector<Pattern>& patterns()
{
    static const std::vector<Pattern> all = buildPatterns();
    return all;
}

// Example: "跳号源 S 计数保存失败：文件过大：f" matches "跳号源 %1 计数保存失败：%2" at depth 0. Its second part, "文件过大：f",
// matches "文件过大：%1" at depth 1, and "f" fits no template at depth 2 and stays.
QString shownAt(const QString& text, int depth)
{
    if (depth > kMaxDepth || text.isEmpty())
        return text;
    for (const Pattern& p : patterns()) {
        const QRegularExpressionMatch m = p.match.match(text);
        if (!m.hasMatch())
            continue;
        // Looked up at call time, so a newly installed translator takes effect although the
        // patterns are kept. Without a translation the source text comes back and is refilled.
        const QString translated =
            QCoreApplication::translate(NumberingTexts::kContext, p.raw);
        // Placeholders filled in one pass, so a part that holds "%1" stays.
        QString out;
        qsizetype from = 0;
        // Walks the placeholders of the translation, not those of the source, so a translation may
        // reorder or repeat them.
        for (auto it = kPlaceholder.globalMatch(translated); it.hasNext();) {
            const QRegularExpressionMatch at = it.next();
            out += translated.mid(from, at.capturedStart() - from);
            // A number that the source template lacks has no group and stays in the text as
            // written.
            const qsizetype group = p.order.indexOf(at.captured(1).toInt());
            out += group >= 0 ? shownAt(m.captured(int(group) + 1), depth + 1) : at.captured();
            from = at.capturedEnd();
        }
        return out + translated.mid(from);
    }
    return text;
}

} // namespace

namespace NumberingTexts {

QString shown(const QString& text)
{
    return shownAt(text, 0);
}

// Follows the order of kTexts, not the order in which the patterns are tried.
QStringList templates()
{
    QStringList all;
    for (const char* text : kTexts)
        all.append(QString::fromUtf8(text));
    return all;
}

} // namespace NumberingTexts
