// DOS self-extractors for tests: an MZ stub followed by a ZIP or LHA archive, written here.
// The ZIP writer stores names byte for byte (flagged UTF-8 when asked) and can give an entry
// gigabytes of zeros in milliseconds: one deflated block of zeros, flushed to a byte boundary
// with the dictionary reset, repeated as often as needed.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sfx_test {

// A DOS stub: an MZ header of one 512-byte page whose program only ends itself.
inline std::string stub() {
    std::string s(512, '\0');
    const uint8_t header[] = {'M',  'Z',  0x00, 0x02, 0x01, 0x00, 0x00, 0x00, 0x02,
                              0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01};
    s.replace(0, sizeof header, reinterpret_cast<const char*>(header), sizeof header);
    s.replace(32, 4, "\xB8\x00\x4C\xCD", 4);  // mov ax,4C00h; int 21h
    s[36] = '\x21';
    return s;
}

// Bytes that do not pack: the ratio between archive and files stays near 1.
inline std::string noise(std::size_t size) {
    std::string out(size, '\0');
    uint32_t x = 12345;
    for (char& c : out) {
        x = x * 1103515245 + 12345;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

inline void le(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
}

inline uint16_t crc16(const std::string& data) {
    uint16_t crc = 0;
    for (const char c : data) {
        crc ^= static_cast<uint8_t>(c);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

// An LHA archive of stored (-lh0-) entries with level-0 headers.
inline std::string lha(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string out;
    for (const auto& [name, data] : files) {
        std::string h = "-lh0-";
        le(h, data.size(), 4);
        le(h, data.size(), 4);
        le(h, 0x5A214C21, 4);  // a DOS date and time
        h += '\x20';           // archive attribute
        h += '\0';             // level 0
        h += static_cast<char>(name.size());
        h += name;
        le(h, crc16(data), 2);
        uint8_t sum = 0;
        for (const char c : h)
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        out += static_cast<char>(h.size());
        out += static_cast<char>(sum);
        out += h + data;
    }
    return out + '\0';
}

struct ZipEntry {
    std::string name;  // the bytes stored
    std::string data;
    bool deflate = true;
    uint64_t zeros = 0;  // instead of data: this many zero bytes, a multiple of 1 MiB
    bool utf8 = false;   // the name is flagged as UTF-8
    int64_t told = -1;   // the size the headers give, when it is to differ
};

inline std::string raw_deflate(const std::string& data, int flush) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The ZIP archive of the entries, its offsets counted from `at` (where it lies in the program).
inline std::string zip(const std::vector<ZipEntry>& entries, std::size_t at = 0) {
    std::string body, directory;
    for (const ZipEntry& e : entries) {
        std::string packed;
        uint64_t size = e.data.size();
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                          static_cast<uInt>(e.data.size()));
        if (e.zeros > 0) {
            const std::string mib(1 << 20, '\0');
            const std::string block = raw_deflate(mib, Z_FULL_FLUSH);
            const uLong one = crc32(0, reinterpret_cast<const Bytef*>(mib.data()), 1 << 20);
            crc = 0;
            for (uint64_t i = 0; i < e.zeros >> 20; ++i) {
                packed += block;
                crc = crc32_combine(crc, one, 1 << 20);
            }
            packed += std::string("\x03\x00", 2);  // the last block, empty
            size = e.zeros;
        } else {
            packed = e.deflate ? raw_deflate(e.data, Z_FINISH) : e.data;
        }
        const uint64_t told = e.told >= 0 ? static_cast<uint64_t>(e.told) : size;
        const bool deflated = e.deflate || e.zeros > 0;
        std::string common;
        le(common, 20, 2);                  // version needed
        le(common, e.utf8 ? 0x800 : 0, 2);  // flags
        le(common, deflated ? 8 : 0, 2);    // method
        le(common, 0x5A21, 2);              // time
        le(common, 0x4C21, 2);              // date
        le(common, crc, 4);
        le(common, packed.size(), 4);
        le(common, told, 4);
        le(common, e.name.size(), 2);
        le(common, 0, 2);  // extra field
        const std::size_t offset = at + body.size();
        body += std::string("PK\x03\x04", 4) + common + e.name + packed;
        directory += std::string("PK\x01\x02", 4);
        le(directory, 20, 2);  // made by
        directory += common;
        le(directory, 0, 2);  // comment
        le(directory, 0, 2);  // disk
        le(directory, 0, 2);  // internal attributes
        le(directory, 0, 4);  // external attributes
        le(directory, offset, 4);
        directory += e.name;
    }
    std::string end("PK\x05\x06", 4);
    le(end, 0, 4);
    le(end, entries.size(), 2);
    le(end, entries.size(), 2);
    le(end, directory.size(), 4);
    le(end, at + body.size(), 4);
    le(end, 0, 2);
    return body + directory + end;
}

// A self-extractor: the stub and the ZIP of the entries.
inline std::string zip_exe(const std::vector<ZipEntry>& entries) {
    const std::string s = stub();
    return s + zip(entries, s.size());
}

}  // namespace sfx_test
