#ifndef LOGCONSOLE_H
#define LOGCONSOLE_H

#include <QObject>
#include <deque>

class FindBar;
class QAction;
class QMenu;
class QPoint;
class QTextCharFormat;
class QTextEdit;
class QVBoxLayout;

// What the operator does with the log console beyond reading it: find text
// (Ctrl+F), copy all of it, and save it to a file, from its context menu.
class LogConsole : public QObject
{
    Q_OBJECT

public:
    // The console becomes the parent.
    explicit LogConsole(QTextEdit *console);

    // Made on first use, so that the window does not pay for it at start-up;
    // it goes above the console.
    FindBar *findBar();
    // The console's standard menu with the console's own actions added.
    QMenu *createContextMenu(const QPoint &position);
    // One log entry: the time stamp, then the message at its level as
    // appendLog has always shown it.
    void appendEntry(const QString &stamp, const QString &message, int level);
    // Writes the plain text, time stamps included; a failure is shown to the
    // operator with the file and the file system's message.
    bool saveTo(const QString &path);
    // How many entries the console keeps; 0 keeps all. Once it holds a
    // sixteenth more, the oldest leave down to the limit, and the first line
    // says that they are in the history.
    void setLimit(int entries);
    int limit() const { return m_limit; }
    int entryCount() const { return int(m_entryBlocks.size()); }

public slots:
    void openFind();
    void copyAll();
    void saveLog();

private:
    void append(const QString &text, const QTextCharFormat *paragraph = nullptr);
    void dropOldest();
    void noticeCleared();
    QAction *addAction(const QString &text, void (LogConsole::*slot)());
    void followEnd();
    void makeRoomForFindBar();
    void showContextMenu(const QPoint &position);

    QTextEdit *m_console;
    FindBar *m_findBar = nullptr;
    QVBoxLayout *m_column = nullptr;
    bool m_following = true; // the view stays at the end as output comes in
    int m_limit = 0;
    // The blocks of each entry in the console, oldest first.
    std::deque<int> m_entryBlocks;
    bool m_hasNotice = false; // the first block says that older entries left
    QAction *m_find;
    QAction *m_copyAll;
    QAction *m_save;
};

#endif // LOGCONSOLE_H
