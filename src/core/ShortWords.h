#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Short texts (up to 16 bytes) known by all their bytes at the cost of two loads: the
// readings of a journal line look words up on every line, and a few words make up most
// of what they meet.
namespace ShortWords
{
inline uint64_t load64(const char *at)
{
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

inline uint32_t load32(const char *at)
{
    uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// A short text's bytes as two words, read with loads that overlap rather than one byte
// at a time and without touching a byte beyond the text. Texts of the same size are
// equal exactly when their words are.
struct ShortBytes {
    static constexpr size_t MaxSize = 16;
    uint64_t first = 0;
    uint64_t last = 0;

    bool operator==(const ShortBytes &other) const
    {
        return first == other.first && last == other.last;
    }
};

// size at most ShortBytes::MaxSize.
inline ShortBytes shortBytes(const char *data, size_t size)
{
    ShortBytes bytes;
    if (size >= 8) {
        bytes.first = load64(data);
        bytes.last = load64(data + size - 8);
    } else if (size >= 4) {
        bytes.first = load32(data);
        bytes.last = load32(data + size - 4);
    } else if (size > 0) {
        // The first, middle and last byte are all the bytes of one to three.
        const auto byte = [data](size_t i) {
            return uint64_t(static_cast<unsigned char>(data[i]));
        };
        bytes.first = byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16;
    }
    return bytes;
}

// The answers of a reading for the short words it met last, direct-mapped: an empty or a
// longer word is always read. Not shared between threads (keep one thread_local).
template<typename Answer, size_t Slots>
class Memo
{
public:
    template<typename Read>
    Answer of(std::string_view word, Read &&read)
    {
        const size_t size = word.size();
        if (size == 0 || size > ShortBytes::MaxSize) {
            return read();
        }
        const ShortBytes bytes = shortBytes(word.data(), size);
        // With this shift the twelve priority words fall into twelve different slots of 32.
        Entry &entry = m_entries[(bytes.first ^ (bytes.last >> 21) ^ size) % Slots];
        if (entry.size != size || !(entry.bytes == bytes)) {
            entry = Entry{bytes, size, read()};
        }
        return entry.answer;
    }

private:
    struct Entry {
        ShortBytes bytes;
        size_t size = 0; // 0: empty
        Answer answer{};
    };
    std::array<Entry, Slots> m_entries{};
};
}
