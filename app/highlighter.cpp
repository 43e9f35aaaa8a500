#include "highlighter.h"

#include <QFont>
#include <QStringList>
#include <QTextBlock>

namespace {

// What a word boundary counts as a word character: letters and numbers of
// every script, combining marks and the underscore, one UTF-16 unit at a time.
bool isWordUnit(const QString &text, int index)
{
    if (index < 0 || index >= text.size())
        return false;
    const QChar unit = text.at(index);
    return unit.isLetterOrNumber() || unit.isMark() || unit == QLatin1Char('_');
}

} // namespace

Highlighter::Highlighter(QTextDocument *parent)
    : QSyntaxHighlighter(parent)
{
    keywordStyle.setForeground(Qt::darkBlue);
    keywordStyle.setFontWeight(QFont::Bold);
    const QStringList keywords = {
        QStringLiteral("char"),     QStringLiteral("class"),     QStringLiteral("const"),
        QStringLiteral("double"),   QStringLiteral("enum"),      QStringLiteral("explicit"),
        QStringLiteral("friend"),   QStringLiteral("inline"),    QStringLiteral("int"),
        QStringLiteral("long"),     QStringLiteral("namespace"), QStringLiteral("operator"),
        QStringLiteral("private"),  QStringLiteral("protected"), QStringLiteral("public"),
        QStringLiteral("short"),    QStringLiteral("signals"),   QStringLiteral("signed"),
        QStringLiteral("slots"),    QStringLiteral("static"),    QStringLiteral("struct"),
        QStringLiteral("template"), QStringLiteral("typedef"),   QStringLiteral("typename"),
        QStringLiteral("union"),    QStringLiteral("unsigned"),  QStringLiteral("virtual"),
        QStringLiteral("void"),     QStringLiteral("volatile"),
    };
    // All keywords share one format and none is the start of another, so one
    // alternation marks exactly the words that one rule per keyword would.
    addRule(QStringLiteral("(?:%1)").arg(keywords.join(QLatin1Char('|'))), keywordStyle, QChar(),
            true, true);

    qtClassStyle.setFontWeight(QFont::Bold);
    qtClassStyle.setForeground(Qt::darkMagenta);
    addRule(QStringLiteral("Q[A-Za-z]+"), qtClassStyle, QLatin1Char('Q'), true, true);

    lineCommentStyle.setForeground(Qt::red);
    addRule(QStringLiteral("//[^\n]*"), lineCommentStyle, QLatin1Char('/'));

    blockCommentStyle.setForeground(Qt::red);

    quoteStyle.setForeground(Qt::darkGreen);
    addRule(QStringLiteral("\".*\""), quoteStyle, QLatin1Char('"'));

    callStyle.setFontItalic(true);
    callStyle.setForeground(Qt::blue);
    addRule(QStringLiteral("[A-Za-z0-9_]+(?=\\()"), callStyle, QLatin1Char('('), true);
}

// Word boundaries are checked by hand rather than with \b: the patterns
// stay ASCII, and a boundary means what it means to QChar, not to PCRE's
// own Unicode tables.
void Highlighter::addRule(const QString &pattern, const QTextCharFormat &format, QChar required,
                          bool wordBefore, bool wordAfter)
{
    // Compiled on first use rather than here, so that start-up does not wait for it.
    rules.append({QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption),
                  format, required, wordBefore, wordAfter});
}

void Highlighter::highlightBlock(const QString &text)
{
    const QVariant carried = currentBlock().blockFormat().property(CarriedStateProperty);
    if (carried.isValid()) {
        setCurrentBlockState(carried.toInt());
        return;
    }
    const QVector<Rule> &all = rules;
    for (const Rule &rule : all) {
        if (rule.required.isNull() || text.contains(rule.required))
            applyRule(rule, text);
    }
    applyBlockComments(text);
}

// A candidate that fails its boundary check is skipped whole: every later
// start inside it has a word character before it, so none can match either.
void Highlighter::applyRule(const Rule &rule, const QString &text)
{
    int from = 0;
    for (;;) {
        const QRegularExpressionMatch match = rule.regex.match(text, from);
        if (!match.hasMatch())
            return;
        const int start = match.capturedStart();
        const int end = match.capturedEnd();
        if ((!rule.wordBefore || !isWordUnit(text, start - 1))
            && (!rule.wordAfter || !isWordUnit(text, end)))
            setFormat(start, end - start, rule.charFormat);
        from = end;
    }
}

void Highlighter::applyBlockComments(const QString &text)
{
    const QLatin1String open("/*");
    const QLatin1String close("*/");
    setCurrentBlockState(0);
    int start = previousBlockState() == 1 ? 0 : text.indexOf(open);
    while (start >= 0) {
        // Searching from the opening itself lets "/*/" close at once.
        const int closing = text.indexOf(close, start);
        int end = text.length();
        if (closing < 0)
            setCurrentBlockState(1);
        else
            end = closing + close.size();
        setFormat(start, end - start, blockCommentStyle);
        start = closing < 0 ? -1 : text.indexOf(open, end);
    }
}
