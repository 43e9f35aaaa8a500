#ifndef STATUSFIELDS_H
#define STATUSFIELDS_H

#include <QWidget>

struct ExchangeRecord;

namespace Ui {
class StatusFields;
}

// The status bar's permanent fields: the configuration directory, the
// service's address and framing, the current member and the last exchange.
class StatusFields : public QWidget
{
    Q_OBJECT

public:
    explicit StatusFields(QWidget *parent = nullptr);
    ~StatusFields() override;

    static QString exchangeText(const ExchangeRecord &record);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void showSettings();
    void showMember();
    void showExchange(const ExchangeRecord &record);

private:
    void elideConfigDir();

    Ui::StatusFields *ui;
    QString m_configDir;
    QString m_configProblem;
};

#endif // STATUSFIELDS_H
