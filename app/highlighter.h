#ifndef HIGHLIGHTER_H
#define HIGHLIGHTER_H

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

// Colours the log console: C-like keywords, Q-words, line comments, quoted
// text, calls and block comments that may span lines.
class Highlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    // A block whose format holds this property is left uncoloured and hands
    // the comment state it names to the next block, as the text it stands
    // for would have.
    static constexpr int CarriedStateProperty = QTextFormat::UserProperty + 1;

    explicit Highlighter(QTextDocument *parent);

protected:
    void highlightBlock(const QString &text) override;

private:
    struct Rule
    {
        QRegularExpression regex;
        QTextCharFormat charFormat;
        // A block without this character cannot match; a null character
        // means the rule has no such shortcut.
        QChar required;
        bool wordBefore = false;
        bool wordAfter = false;
    };

    void addRule(const QString &pattern, const QTextCharFormat &format, QChar required = QChar(),
                 bool wordBefore = false, bool wordAfter = false);
    void applyRule(const Rule &rule, const QString &text);
    void applyBlockComments(const QString &text);

    QVector<Rule> rules;
    QTextCharFormat keywordStyle;
    QTextCharFormat qtClassStyle;
    QTextCharFormat lineCommentStyle;
    QTextCharFormat blockCommentStyle;
    QTextCharFormat quoteStyle;
    QTextCharFormat callStyle;
};

#endif // HIGHLIGHTER_H
