#ifndef LOGPAGE_H
#define LOGPAGE_H

#include <QJsonObject>
#include <QWidget>

namespace Ui {
class LogPage;
}

// The log level of settings.json ("Log": {"Level": n}) and how many entries
// the console keeps ("Log": {"ConsoleLimit": n}).
class LogPage : public QWidget
{
    Q_OBJECT

public:
    explicit LogPage(QWidget *parent = nullptr);
    ~LogPage() override;

    void load(const QJsonObject &settings);
    // Writes the level and the limit into "Log" and keeps the object's other keys.
    void store(QJsonObject *settings) const;

signals:
    void changed();

private:
    Ui::LogPage *ui;
};

#endif // LOGPAGE_H
