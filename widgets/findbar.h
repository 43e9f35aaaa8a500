#ifndef FINDBAR_H
#define FINDBAR_H

#include <QVector>
#include <QWidget>

class QKeySequence;
class QTextEdit;

namespace Ui {
class FindBar;
}

// Finds text in a text edit: the next and previous match, with or without
// matching case, and how many there are. The edit's selection marks the match.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(QTextEdit *editor, QWidget *parent = nullptr);
    ~FindBar() override;

    // Shows the bar, ready for typing; a selection in the editor becomes the text.
    void open();
    void setSearchText(const QString &text);
    QString searchText() const;
    int matchCount();
    // The selected match, counted from 1; 0 while none is selected.
    int currentMatch() const { return m_current + 1; }

public slots:
    void findNext();
    void findPrevious();
    void dismiss();

private:
    void fitTextButtons();
    void addShortcut(const QKeySequence &keys, void (FindBar::*slot)());
    void restart();
    void refreshMatches();
    void select(int index);
    void showCount();
    Qt::CaseSensitivity caseSensitivity() const;

    Ui::FindBar *ui;
    QTextEdit *m_editor;
    // Start positions of every match in the document, in order.
    QVector<int> m_matches;
    int m_current = -1;
    bool m_stale = true;
};

#endif // FINDBAR_H
