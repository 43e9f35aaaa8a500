#ifndef FRAMEREADER_H
#define FRAMEREADER_H

#include <QByteArray>
#include <QString>

// Collects the bytes of one request as they arrive and tells when it is
// complete: either behind the 12-byte header ("YB", two zero bytes, the word 2
// and the payload length, all little-endian) or, without a header, as the
// bytes up to the end of the first JSON object.
class FrameReader
{
public:
    enum Status { Incomplete, Complete, Malformed, TooLarge };

    static constexpr int MaxRequestSize = 1024 * 1024;
    static constexpr int HeaderSize = 12;

    Status feed(const QByteArray &bytes);

    Status status() const { return m_status; }
    bool hasHeader() const { return m_hasHeader; }
    // The request bytes without the header, once complete.
    QByteArray payload() const { return m_payload; }
    QString errorText() const { return m_errorText; }

private:
    Status readFramed();
    Status readRaw();
    Status complete(const QByteArray &payload);
    Status fail(Status status, const QString &text);

    QByteArray m_buffer;
    QByteArray m_payload;
    QString m_errorText;
    Status m_status = Incomplete;
    bool m_hasHeader = false;

    // Where the scan of a request without header goes on, so that every byte
    // is looked at once however the request is split.
    int m_scanned = 0;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
};

#endif // FRAMEREADER_H
