#ifndef BASEPAGE_H
#define BASEPAGE_H

#include <QJsonObject>
#include <QWidget>

class QLineEdit;

namespace Ui {
class BasePage;
}

// The service address, framing, reply wait and POS identity of settings.json.
class BasePage : public QWidget
{
    Q_OBJECT

public:
    explicit BasePage(QWidget *parent = nullptr);
    ~BasePage() override;

    void load(const QJsonObject &settings);
    // Writes this page's keys into settings and leaves every other key alone.
    void store(QJsonObject *settings) const;
    // Empty when the page can be saved; otherwise the problem, with its field focused.
    QString check();

signals:
    void changed();

private:
    void loadText(const QJsonObject &settings, const QString &key, QLineEdit *field);
    void loadPort(const QJsonValue &value);
    void loadWaitReadTime(const QJsonValue &value);
    static QString portRange();

    Ui::BasePage *ui;
};

#endif // BASEPAGE_H
