#ifndef REPLYCOMPARISON_H
#define REPLYCOMPARISON_H

#include "historyentry.h"

#include <QColor>
#include <QWidget>

class QPlainTextEdit;

namespace Ui {
class ReplyComparison;
}

// Two recorded replies side by side, indented as the console shows them, the
// lines that differ marked and a gap facing a line the other side lacks; the
// two sides scroll together.
class ReplyComparison : public QWidget
{
    Q_OBJECT

public:
    // Lines of a side beyond this are neither compared nor shown.
    static constexpr int ShownLines = 20000;

    static QColor differingColour();
    static QColor gapColour();
    // A JSON object or array indented; anything else as UTF-8 text.
    static QString indented(const QByteArray &reply);

    explicit ReplyComparison(QWidget *parent = nullptr);
    ~ReplyComparison() override;

    void compare(const HistoryEntry &left, const HistoryEntry &right);

private:
    Ui::ReplyComparison *ui;
};

#endif // REPLYCOMPARISON_H
