#ifndef HISTORYWINDOW_H
#define HISTORYWINDOW_H

#include "historyentry.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class History;
class HistoryModel;
class QTextDocument;
class ReplyComparison;

namespace Ui {
class HistoryWindow;
}

// The 历史 window: the recorded exchanges newest first, filtered by text,
// outcome and dates, with the chosen one's request, reply and phases beside
// them, as text or as bytes; two chosen replies can be compared, and chosen
// exchanges become a scenario.
// Sending and editing belong to the register: it hears the requests.
class HistoryWindow : public QWidget
{
    Q_OBJECT

public:
    using Decorator = std::function<void(QTextDocument *document)>;
    // The characters of a request or reply the text panes show at most.
    static constexpr int DetailChars = 64 * 1024;

    explicit HistoryWindow(History *history, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // Lets the owner colour the request and reply panes as its console is.
    void decorateDetail(const Decorator &decorate);
    HistoryModel *model() const { return m_model; }
    QByteArray selectionAsJsonLines() const;

signals:
    void resendRequested(const QByteArray &request, const QString &source);
    void loadRequested(const QString &text);

private slots:
    void on_btn_resend_clicked();
    void on_btn_load_raw_clicked();
    void on_btn_copy_clicked();
    void on_btn_export_clicked();
    void on_btn_compare_clicked();
    void on_btn_export_scenario_clicked();
    void on_btn_clear_history_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onHistoryChanged();
    void fillOutcomes();
    void applyFilter();
    bool datesInOrder();
    void refresh();
    void afterQuery();
    void showCurrent();
    void showCount();
    QList<qint64> selectedIds() const;
    HistoryEntry currentEntry() const;
    // The chosen entries whole, oldest first.
    QVector<HistoryEntry> selectedEntries() const;

    Ui::HistoryWindow *ui;
    History *m_history;
    HistoryModel *m_model;
    QTimer m_typing;
    QTimer m_counting;
    QPointer<ReplyComparison> m_comparison;
    bool m_stale = false; // rows were written while the window was hidden
};

#endif // HISTORYWINDOW_H
