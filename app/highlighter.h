#ifndef HIGHLIGHTER_H
#define HIGHLIGHTER_H

#include <QRegExp>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

// Colours the log console: C-like keywords, Q-words, line comments, quoted
// text, calls and block comments that may span lines.
class Highlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit Highlighter(QTextDocument *parent);

protected:
    void highlightBlock(const QString &text) override;

private:
    struct Rule
    {
        QRegExp regex;
        QTextCharFormat charFormat;
    };

    void addRule(const QString &pattern, const QTextCharFormat &format);

    QVector<Rule> rules;
    QRegExp commentOpen;
    QRegExp commentClose;
    QTextCharFormat keywordStyle;
    QTextCharFormat qtClassStyle;
    QTextCharFormat lineCommentStyle;
    QTextCharFormat blockCommentStyle;
    QTextCharFormat quoteStyle;
    QTextCharFormat callStyle;
};

#endif // HIGHLIGHTER_H
