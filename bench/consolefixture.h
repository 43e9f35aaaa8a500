#ifndef CONSOLEFIXTURE_H
#define CONSOLEFIXTURE_H

#include <QString>
#include <memory>

class MainWindow;
class QPushButton;
class QTextEdit;

// A shown main window whose console is filled with copies of one entry: the
// logged form of a 40-line indented JSON reply.
class ConsoleFixture
{
public:
    ConsoleFixture();
    ~ConsoleFixture();

    bool isShown() const { return m_shown; }
    int entries() const { return m_entries; }
    // Appends until the console holds count entries, starting from an empty
    // console when it already holds more, and lets the layout catch up.
    // False when an append stalled on the way: the console then holds fewer.
    bool fillTo(int count);
    // One more entry, with the repaint and layout it causes.
    void append();
    // One more entry that ends with marker, found nowhere else in the console.
    void appendMarked(const QString &marker);
    // The entry that appendMarked added last, while the console still holds it; 0 otherwise.
    int markedEntry() const { return m_marked; }
    MainWindow *window() const { return m_window.get(); }
    QTextEdit *console() const { return m_console; }

    // The first entry whose append took longer than any operator would wait,
    // and how long it took; 0 while none has.
    int stalledEntry() const { return m_stalledEntry; }
    double stallSeconds() const { return m_stallSeconds; }

    static QString entryText();

    // One console serves every size, since growing it is setup, not
    // measurement; main owns it, so that it goes before the application.
    static void setShared(ConsoleFixture *fixture);
    static ConsoleFixture *shared();

private:
    void clear();

    std::unique_ptr<MainWindow> m_window;
    QTextEdit *m_console = nullptr;
    QPushButton *m_clear = nullptr;
    bool m_shown = false;
    int m_entries = 0;
    int m_marked = 0;
    int m_stalledEntry = 0;
    double m_stallSeconds = 0;
};

#endif // CONSOLEFIXTURE_H
