#include "highlighter.h"

#include <QFont>
#include <QStringList>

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
    for (const QString &keyword : keywords)
        addRule(QStringLiteral("\\b%1\\b").arg(keyword), keywordStyle);

    qtClassStyle.setFontWeight(QFont::Bold);
    qtClassStyle.setForeground(Qt::darkMagenta);
    addRule(QStringLiteral("\\bQ[A-Za-z]+\\b"), qtClassStyle);

    lineCommentStyle.setForeground(Qt::red);
    addRule(QStringLiteral("//[^\n]*"), lineCommentStyle);

    blockCommentStyle.setForeground(Qt::red);

    quoteStyle.setForeground(Qt::darkGreen);
    addRule(QStringLiteral("\".*\""), quoteStyle);

    callStyle.setFontItalic(true);
    callStyle.setForeground(Qt::blue);
    addRule(QStringLiteral("\\b[A-Za-z0-9_]+(?=\\()"), callStyle);

    commentOpen = QRegExp(QStringLiteral("/\\*"));
    commentClose = QRegExp(QStringLiteral("\\*/"));
}

void Highlighter::addRule(const QString &pattern, const QTextCharFormat &format)
{
    rules.append({QRegExp(pattern), format});
}

void Highlighter::highlightBlock(const QString &text)
{
    // The members are searched in place: a copy of a QRegExp would have to
    // prepare its match state again for every block of a long console.
    const QVector<Rule> &searched = rules;
    for (const Rule &rule : searched) {
        int index = rule.regex.indexIn(text);
        while (index >= 0) {
            const int length = rule.regex.matchedLength();
            setFormat(index, length, rule.charFormat);
            index = rule.regex.indexIn(text, index + length);
        }
    }

    setCurrentBlockState(0);
    int start = previousBlockState() == 1 ? 0 : commentOpen.indexIn(text);
    while (start >= 0) {
        // Searching from the opening itself lets "/*/" close at once.
        const int close = commentClose.indexIn(text, start);
        int end = text.length();
        if (close < 0)
            setCurrentBlockState(1);
        else
            end = close + commentClose.matchedLength();
        setFormat(start, end - start, blockCommentStyle);
        start = close < 0 ? -1 : commentOpen.indexIn(text, end);
    }
}
