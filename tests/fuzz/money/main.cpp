#include "fuzzsupport.h"
#include "money.h"

#include <cstdlib>

// Whatever the text, an amount read from it reads back from its own text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int amount = Money::fromText(QString::fromUtf8(FuzzSupport::bytes(data, size)));
    if (amount != Money::Invalid && Money::fromText(Money::toText(amount)) != amount)
        abort();
    return 0;
}
