// CRC-32 of the reflected polynomial 0xEDB88320, without the final inversion.
//
// Callers start from 0xFFFFFFFF and keep the running value as it is (the
// out-of-sync syncer, the shader cache key, in-memory keys), so a result is
// the complement of the usual CRC-32 of the same bytes. eSyncer is the running
// checksum over the simulation state and its compare; while the trace is on
// (a sink is installed) the writers also describe what they added, line by
// line, so two runs' traces show where they parted. Pure functions; a syncer
// belongs to one thread, the trace sink to the simulation thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace CRC32 {

constexpr uint32_t Start = 0xFFFFFFFFu;

constexpr void BuildTable(uint32_t* table)
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
}

const uint32_t* Table();
uint32_t Update(const void* bytes, size_t length, uint32_t value);

// The ways of computing the value, from the tables alone to the widest
// products; Update takes the widest the processor has. UpdateUpTo takes the
// widest up to the one given, so each way is checked on any processor.
enum class eWay { Tables, Products, WideProducts };
eWay WidestWay();
uint32_t UpdateUpTo(eWay widest, const void* bytes, size_t length, uint32_t value);
// The same over a stream: UpdateFromStream in io/eIOStream.h.

} // namespace CRC32

class eSyncer
{
public:
    eSyncer() = default;
    virtual ~eSyncer() = default;

    // The bytes wait in a small buffer and reach the running value in
    // runs, which the table and fold paths take much faster than a few
    // bytes at a time; the value does not depend on how the bytes are cut.
    eSyncer& Add(const void* bytes, size_t length)
    {
        if (length > kBuffer - m_fill)
            return AddLong(bytes, length);
        std::memcpy(m_buffer + m_fill, bytes, length);
        m_fill += uint32_t(length);
        return *this;
    }
    eSyncer& Add(const std::pair<const void*, size_t>& block) { return Add(block.first, block.second); }
    // Room for the next length bytes (at most 1024), which the caller writes
    // in place before it calls the syncer again: fields go in where they are
    // read from, with no staging copy that the bytes would be loaded back from.
    uint8_t* Reserve(size_t length)
    {
        if (length > kBuffer - m_fill)
            MakeRoom(length);
        uint8_t* at = m_buffer + m_fill;
        m_fill += uint32_t(length);
        return at;
    }

    // Fatal "Q<game time>: out of sync" when the running value differs.
    void Check(uint32_t expected) const;
    uint32_t GetCrc() const
    {
        Flush();
        return m_crc;
    }

    // The trace: one line per traced value, "<source>(<tag>) <expression> = <value>"
    // and CR LF; the value in decimal, or as the caller wrote it.
    using eTraceSink = void (*)(const std::string& line);
    static void SetTraceSink(eTraceSink sink) { s_traceSink = sink; }
    // Asked by every entity every quant: a field read.
    static bool IsTracing() { return s_traceSink != nullptr; }
    static void Trace(const char* source, int line, const char* expression, int64_t value);
    static void TraceText(const char* source, int line, const char* expression, const std::string& value);
    // "<" and two upper-case hexadecimal digits per byte in memory order, ">".
    static std::string BinaryText(const void* bytes, size_t length);

private:
    static constexpr uint32_t kBuffer = 1024;
    static inline eTraceSink s_traceSink = nullptr;

    eSyncer& AddLong(const void* bytes, size_t length);
    // Folds the whole lanes and keeps the last few bytes for the next run,
    // which the lanes take faster than the byte tables; all of it when the
    // length still would not fit.
    void MakeRoom(size_t length);
    void Flush() const
    {
        if (m_fill) {
            m_crc = CRC32::Update(m_buffer, m_fill, m_crc);
            m_fill = 0;
        }
    }

    mutable uint32_t m_crc = CRC32::Start;
    mutable uint32_t m_fill = 0;
    uint8_t m_buffer[kBuffer];
};
