#ifndef BYTESVIEW_H
#define BYTESVIEW_H

#include "exchangerecord.h"

#include <QColor>
#include <QWidget>

namespace Ui {
class BytesView;
}

// The bytes of one exchange as a hex dump: the request as it went on the
// wire, header first when it was framed and the header's fields marked, or
// the reply. A long reply shows its first ShownBytes only, so choosing a
// reply of megabytes costs what one of 64 KiB does.
class BytesView : public QWidget
{
    Q_OBJECT

public:
    enum class Field { Magic, Version, Length };
    static constexpr int ShownBytes = 64 * 1024;

    static QColor fieldColour(Field field);

    explicit BytesView(QWidget *parent = nullptr);
    ~BytesView() override;

    void setRecord(const ExchangeRecord &record);
    void clear();
    // The request's bytes on the wire or the reply's, whichever is chosen.
    QByteArray chosenBytes() const;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_btn_copy_hex_clicked();

private:
    bool requestChosen() const;
    void refresh();
    void render();
    void mark(int from, int to, const QColor &colour);

    Ui::BytesView *ui;
    QByteArray m_request;
    QByteArray m_reply;
    bool m_framed = false;
    bool m_any = false;
    bool m_stale = false; // changed while hidden
};

#endif // BYTESVIEW_H
