#ifndef FRAMEDBYTES_H
#define FRAMEDBYTES_H

#include <cstdint>
#include <string>

// The register's 12-byte header ("YB", two zero bytes, version 2, length,
// each 32 bits little-endian) before payload, for the baselines that speak
// the wire without Qt.
inline std::string framed(const std::string &payload)
{
    std::string bytes("YB\0\0\2\0\0\0", 8);
    const uint32_t length = uint32_t(payload.size());
    for (int i = 0; i < 4; ++i)
        bytes += char((length >> (8 * i)) & 0xff);
    return bytes + payload;
}

#endif // FRAMEDBYTES_H
