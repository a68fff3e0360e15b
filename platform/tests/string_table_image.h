// A resource library made byte by byte: one ".rsrc" section holding one block of sixteen
// strings in US English, the strings at any offset, and the headers' image size as given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zq::test {

struct StringTableImage {
    // The string with id n is in block n / 16 + 1 at index n % 16, so id 10009 needs block 626 and
    // index 9. In block 1 the index is the id.
    unsigned block = 1;             // strings (block - 1) * 16 .. block * 16 - 1
    std::vector<std::u16string> strings;  // up to sixteen, in order
    // Must be at least 0x58, where the directories and the leaf end; a smaller offset would put
    // the strings on top of them.
    uint32_t dataOffset = 0x59;     // where the strings start in the section (odd: misaligned)
    // The default covers one 0x1000 page for the headers and one for the section, so larger string
    // data needs a larger value.
    uint32_t imageSize = 0x2000;    // SizeOfImage in the headers

    // Builds the section first, because the headers written afterwards need its real and its
    // padded size.
    std::vector<uint8_t> bytes() const {
        constexpr uint32_t kFileAlignment = 0x200, kSectionRva = 0x1000;
        std::vector<uint8_t> section(dataOffset);
        // Writes in place and never grows the vector, so the target bytes must exist already.
        // memcpy allows any alignment and stores the host's byte order, which has to be
        // little-endian for a PE file.
        auto put32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); };
        auto put16 = [](std::vector<uint8_t>& v, size_t at, uint16_t x) { std::memcpy(v.data() + at, &x, 2); };
        // Three directory levels (type, block, language), one id entry each, then the leaf.
        const uint32_t ids[] = {6 /* RT_STRING */, block, 0x0409};
        // Each level takes 0x18 bytes: a 16-byte directory header, with the number of id entries
        // at 14, and one 8-byte entry.
        for (uint32_t level = 0; level < 3; ++level) {
            put16(section, level * 0x18 + 14, 1);
            put32(section, level * 0x18 + 16, ids[level]);
            // The high bit marks an offset to another directory: levels 0 and 1 give 0x80000018
            // and 0x80000030, and the last gives plain 0x48, the leaf.
            put32(section, level * 0x18 + 20, level < 2 ? 0x80000000u | ((level + 1) * 0x18) : 0x48);
        }
        // A block always has sixteen entries, each a 16-bit length and then the text without a
        // terminator. Absent strings are written as length 0 so that later ones keep their ids.
        for (size_t i = 0; i < 16; ++i) {
            std::u16string s = i < strings.size() ? strings[i] : std::u16string();
            uint16_t length = static_cast<uint16_t>(s.size());
            section.insert(section.end(), reinterpret_cast<uint8_t*>(&length), reinterpret_cast<uint8_t*>(&length) + 2);
            section.insert(section.end(), reinterpret_cast<const uint8_t*>(s.data()),
                           reinterpret_cast<const uint8_t*>(s.data() + s.size()));
        }
        // Unlike the directory offsets, the leaf holds an address relative to the image: 0x1000 +
        // 0x59 = 0x1059 by default.
        put32(section, 0x48, kSectionRva + dataOffset);
        put32(section, 0x4c, static_cast<uint32_t>(section.size() - dataOffset));
        // Taken before the padding below, since the headers state both sizes.
        const auto virtualSize = static_cast<uint32_t>(section.size());
        section.resize((section.size() + kFileAlignment - 1) / kFileAlignment * kFileAlignment);

        std::vector<uint8_t> file(kFileAlignment);
        file[0] = 'M';
        file[1] = 'Z';
        put32(file, 0x3c, 0x40);
        put32(file, 0x40, 0x00004550);  // "PE\0\0"
        // The image follows the pointer size of the program that builds it, so that the same
        // process can load it.
        const bool wide = sizeof(void*) == 8;
        const size_t coff = 0x44, optional = coff + 20;
        const uint16_t optionalSize = wide ? 240 : 224;
        put16(file, coff, wide ? 0x8664 : 0x14c);
        put16(file, coff + 2, 1);
        put16(file, coff + 16, optionalSize);
        put16(file, coff + 18, wide ? 0x2022 : 0x2102);  // an executable DLL image
        put16(file, optional, wide ? 0x20b : 0x10b);
        put32(file, optional + 8, static_cast<uint32_t>(section.size()));
        if (wide) {
            uint64_t base = 0x180000000ull;
            std::memcpy(file.data() + optional + 24, &base, 8);
        } else {
            put32(file, optional + 28, 0x10000000);
        }
        put32(file, optional + 32, kSectionRva);  // section alignment
        put32(file, optional + 36, kFileAlignment);
        put16(file, optional + 40, 6);
        put16(file, optional + 48, 6);
        put32(file, optional + 56, imageSize);
        put32(file, optional + 60, kFileAlignment);  // headers
        put16(file, optional + 68, 2);                // GUI subsystem
        // The four stack and heap sizes are 8 bytes each in the 64-bit header and 4 in the 32-bit
        // one, which moves the directories from 96 to 112.
        const size_t sizes = optional + 72, directories = optional + (wide ? 112 : 96);
        const uint32_t reserve[] = {0x100000, 0x1000, 0x100000, 0x1000};
        for (size_t i = 0; i < 4; ++i) {
            if (wide) {
                uint64_t v = reserve[i];
                std::memcpy(file.data() + sizes + i * 8, &v, 8);
            } else {
                put32(file, sizes + i * 4, reserve[i]);
            }
        }
        put32(file, directories - 4, 16);
        // Directory entry 2 is the resource table; without it the loader's resource functions
        // would not find the section.
        put32(file, directories + 2 * 8, kSectionRva);
        put32(file, directories + 2 * 8 + 4, virtualSize);
        const size_t header = optional + optionalSize;
        std::memcpy(file.data() + header, ".rsrc", 5);
        put32(file, header + 8, virtualSize);
        put32(file, header + 12, kSectionRva);
        put32(file, header + 16, static_cast<uint32_t>(section.size()));
        put32(file, header + 20, kFileAlignment);
        put32(file, header + 36, 0x40000040);  // initialised data, readable
        file.resize(kFileAlignment + section.size());
        std::memcpy(file.data() + kFileAlignment, section.data(), section.size());
        return file;
    }

    bool write(const std::string& path) const {
        std::vector<uint8_t> b = bytes();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return false;
        bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
        // fclose comes first so that the file is closed even after a short write, and a failure to
        // flush also counts.
        return std::fclose(f) == 0 && ok;
    }
};

}  // namespace zq::test
