#include "framereader.h"
#include "fuzzsupport.h"

#include <cstdlib>

// The first byte sets the size of the pieces the rest arrives in; however a
// request is cut, the reader's verdict is the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes = FuzzSupport::bytes(data + 1, size - 1);
    const int piece = 1 + data[0] % 16;
    FrameReader whole;
    const FrameReader::Status status = whole.feed(bytes);
    FrameReader cut;
    FrameReader::Status cutStatus = cut.feed(QByteArray());
    for (int at = 0; at < bytes.size() && cutStatus == FrameReader::Incomplete; at += piece)
        cutStatus = cut.feed(bytes.mid(at, piece));
    if (status != cutStatus
        || (status == FrameReader::Complete && whole.payload() != cut.payload()))
        abort();
    if (status == FrameReader::Complete && whole.payload().size() > FrameReader::MaxRequestSize)
        abort();
    return 0;
}
