#include "core/eTag.h"

#include "core/eAnsiCase.h"
#include "core/eTextChunks.h"

#include <cstddef>
#include <cstring>

namespace {

// Texts are hashed and compared in chunks of eight bytes, the last chunk
// padded with zero bytes. The helpers are forced inline: each is a few
// instructions on the path every name read from a file takes.
constexpr size_t kChunk = 8;
// Names up to this length are folded and looked up in registers; longer
// ones through a folded copy, on the stack below kShortName bytes.
constexpr size_t kRegisterName = 16;
constexpr size_t kShortName = 248;

using Core::LoadWord;

[[gnu::always_inline]] inline uint64_t Chunk(const char* text, size_t length, size_t i)
{
    return Core::TextChunk(text, length, i);
}

// Each chunk is mixed in with a rotation and a multiplication, the last one
// with the length in its top byte; a slot is picked by the top bits of the
// result, where every input bit has reached. Below eight bytes the hash is
// a one-to-one function of the text: the chunk's top byte is free for the
// length, and the multiplier is odd. Equal hashes then mean equal texts.
constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

[[gnu::always_inline]] inline uint64_t Seed(size_t length)
{
    return length;
}

[[gnu::always_inline]] inline uint64_t Mix(uint64_t h, uint64_t word)
{
    return (((h << 5) | (h >> 59)) ^ word) * kMultiplier;
}

[[gnu::always_inline]] inline uint64_t LastChunk(uint64_t word, size_t length)
{
    return word ^ (uint64_t(length & 0xFF) << 56);
}

// Names of one or two chunks take one multiplication: the first chunk with
// the length and the (turned) last one mixed in, which is still one-to-one
// in the first chunk once the last is fixed.
[[gnu::always_inline]] inline uint64_t ShortHash(uint64_t first, uint64_t second, size_t length)
{
    const uint64_t seed = (Seed(length) << 5) | (Seed(length) >> 59);
    if (length <= kChunk)
        return (seed ^ LastChunk(first, length)) * kMultiplier;
    const uint64_t last = LastChunk(second, length);
    return (seed ^ first ^ ((last << 23) | (last >> 41))) * kMultiplier;
}

// The check word of a slot. Below eight bytes the hash alone is one-to-one,
// and the check is the length (below eight) so that no longer key can pass.
// From nine to fifteen bytes the hash is one-to-one in the first chunk once
// the last is fixed (ShortHash), so the last chunk with its length (at least
// nine in its top byte) is the check. Other keys have none (0) and are compared.
[[gnu::always_inline]] inline uint64_t CheckWord(size_t length, uint64_t last)
{
    if (length < 8)
        return length;
    if (length > 8 && length < 16)
        return LastChunk(last, length);
    return 0;
}

[[gnu::always_inline]] inline uint64_t Fold(uint64_t word, bool fold)
{
    return fold ? Core::AnsiLowerWord(word) : word;
}

// Whether a byte of the text is 0x80 or more: the word fold knows no UTF-8.
inline bool HasHighByte(const char* text, size_t length)
{
    uint64_t any = 0;
    for (size_t i = 0; i < length; i += kChunk)
        any |= Chunk(text, length, i);
    return any & Core::kAnsiHighBits;
}

// Copies a text (folded when asked) into out, chunk by chunk with the last
// one zero-padded, and returns its hash. Chunks are stored whole, so the
// compares that read them back never wait on narrower stores.
[[gnu::always_inline]] inline uint64_t CopyAndHash(const char* text, size_t length, bool fold, char* out)
{
    if (fold && HasHighByte(text, length)) [[unlikely]] {
        // Folded first as a text, so its UTF-8 sequences stay whole.
        Core::AnsiLowerCopy(text, length, out);
        text = out;
        fold = false;
    }
    uint64_t h = Seed(length);
    uint64_t chunks[2] = {0, 0};
    for (size_t i = 0; i < length; i += kChunk) {
        const uint64_t word = Fold(Chunk(text, length, i), fold);
        std::memcpy(out + i, &word, 8);
        if (i < sizeof chunks)
            chunks[i / kChunk] = word;
        h = Mix(h, i + kChunk < length ? word : LastChunk(word, length));
    }
    return length > 0 && length <= kRegisterName ? ShortHash(chunks[0], chunks[1], length) : h;
}

// Calls use(copy, hash) on the folded copy: on the stack when short.
template <class Use> [[gnu::always_inline]] inline auto WithCopy(const char* text, size_t length, bool fold, Use&& use)
{
    if (length <= kShortName) {
        char buffer[kShortName + kChunk];
        const uint64_t hash = CopyAndHash(text, length, fold, buffer);
        return use(static_cast<const char*>(buffer), hash);
    }
    std::string buffer(length + kChunk, '\0');
    const uint64_t hash = CopyAndHash(text, length, fold, buffer.data());
    return use(static_cast<const char*>(buffer.data()), hash);
}

// An entry's key against a copy of the same length.
[[gnu::always_inline]] inline bool SameText(const std::string& key, const char* copy, size_t length)
{
    for (size_t i = 0; i < length; i += kChunk)
        if (Chunk(key.data(), length, i) != LoadWord(copy + i))
            return false;
    return true;
}

// The node pool: blocks of one size (the maps' node), carved from chunks
// that are kept until exit; a freed block goes on the free list.
struct eNodePool
{
    size_t size = 0;
    void* free = nullptr;
    char* next = nullptr;
    char* end = nullptr;
};

eNodePool& NodePool()
{
    // Made on first use, inside the table's own construction; never destroyed,
    // so it outlives the table at exit.
    static eNodePool* pool = new eNodePool();
    return *pool;
}

constexpr size_t kPoolChunk = 64 * 1024;

constexpr size_t kFirstSlots = 1024;
constexpr int kFirstShift = 64 - 10;

} // namespace

void* eTagTable::PoolAllocate(size_t size)
{
    eNodePool& pool = NodePool();
    if (pool.size == 0)
        pool.size = (size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    if (size > pool.size)
        return ::operator new(size);
    if (pool.free) {
        void* block = pool.free;
        std::memcpy(&pool.free, block, sizeof(void*));
        return block;
    }
    if (pool.next == pool.end || size_t(pool.end - pool.next) < pool.size) {
        pool.next = static_cast<char*>(::operator new(kPoolChunk));
        pool.end = pool.next + kPoolChunk;
    }
    void* block = pool.next;
    pool.next += pool.size;
    return block;
}

void eTagTable::PoolFree(void* block, size_t size)
{
    eNodePool& pool = NodePool();
    if (size > pool.size) {
        ::operator delete(block);
        return;
    }
    std::memcpy(block, &pool.free, sizeof(void*));
    pool.free = block;
}

eTagTable::eTagTable()
    : m_slots(kFirstSlots), m_mask(kFirstSlots - 1), m_shift(kFirstShift)
{
    // The table's own reference keeps the empty entry through every purge.
    m_empty = &*m_entries.emplace(std::string(), 1).first;
    const uint64_t hash = Seed(0);
    Slot& slot = m_slots[Home(hash)];
    slot.hash = hash;
    slot.entry = m_empty;
    m_indexed = 1;
}

// First of the dynamic initialisations, hence last of the destructions: a
// table built on first use would die before a list of tags made earlier.
eTagTable eTagTable::s_instance __attribute__((init_priority(101)));

inline eTag::Entry* eTagTable::Find(const char* lowerText, size_t length, uint64_t hash) const
{
    const size_t mask = m_mask;
    for (size_t i = Home(hash);; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (!slot.entry)
            return nullptr;
        if (slot.hash == hash && slot.entry->first.size() == length && SameText(slot.entry->first, lowerText, length))
            return slot.entry;
    }
}

eTag::Entry* eTagTable::Insert(const char* lowerText, size_t length, uint64_t hash)
{
    // At most half the slots in use keeps the probe runs short.
    if (2 * (m_indexed + 1) > m_slots.size())
        Grow();
    eTag::Entry* entry = &*m_arrivals.emplace_hint(m_arrivals.end(), std::string(lowerText, length), 0);
    const size_t mask = m_mask;
    size_t i = Home(hash);
    while (m_slots[i].entry)
        i = (i + 1) & mask;
    m_slots[i].hash = hash;
    m_slots[i].check = CheckWord(length, length > kChunk ? Chunk(lowerText, length, kChunk) : 0);
    m_slots[i].entry = entry;
    ++m_indexed;
    return entry;
}

void eTagTable::Grow()
{
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    --m_shift;
    m_mask = m_slots.size() - 1;
    const size_t mask = m_mask;
    for (const Slot& slot : old) {
        if (!slot.entry)
            continue;
        size_t i = Home(slot.hash);
        while (m_slots[i].entry)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

void eTagTable::Unindex(const eTag::Entry* entry)
{
    const size_t mask = m_mask;
    size_t i = Home(WithCopy(entry->first.data(), entry->first.size(), false,
                               [](const char*, uint64_t hash) { return hash; }));
    while (m_slots[i].entry != entry)
        i = (i + 1) & mask;
    // Backward shift: later slots of the run move up where their probe
    // would have found them, so no run is broken by the hole.
    for (size_t j = (i + 1) & mask; m_slots[j].entry; j = (j + 1) & mask) {
        const size_t home = Home(m_slots[j].hash);
        const bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
        if (movable) {
            m_slots[i] = m_slots[j];
            i = j;
        }
    }
    m_slots[i] = Slot{};
    --m_indexed;
}

eTag::Entry* eTagTable::Intern(const std::string& lowerText)
{
    return WithCopy(lowerText.data(), lowerText.size(), false, [&](const char* text, uint64_t hash) {
        eTag::Entry* found = Find(text, lowerText.size(), hash);
        return found ? found : Insert(text, lowerText.size(), hash);
    });
}

// Names that do not fit two chunks, and names not held yet: off the fast
// path, so its frame stays small.
eTag::Entry* eTagTable::InternSlow(const char* raw, size_t length)
{
    return WithCopy(raw, length, true, [&](const char* text, uint64_t hash) {
        eTag::Entry* found = Find(text, length, hash);
        return found ? found : Insert(text, length, hash);
    });
}

// A new name of one or two chunks, spelled out from them; out of line, so
// the lookup before it needs no frame of its own.
[[gnu::noinline]] eTag::Entry* eTagTable::InsertChunks(uint64_t first, uint64_t second, size_t length, uint64_t hash)
{
    char text[2 * kChunk];
    std::memcpy(text, &first, 8);
    std::memcpy(text + kChunk, &second, 8);
    return Insert(text, length, hash);
}

eTag::Entry* eTagTable::InternFolded(const char* raw, size_t length)
{
    if (length > kRegisterName || length == 0) [[unlikely]]
        return InternSlow(raw, length);
    // One or two chunks, folded in registers: a name already held is found
    // by its hash and check word, without a copy and without reading its key.
    const Slot* slots = m_slots.data();
    const size_t mask = m_mask;
    const uint64_t rawFirst = Chunk(raw, length, 0);
    const uint64_t rawSecond = length > kChunk ? Chunk(raw, length, kChunk) : 0;
    // Beyond ASCII the fold must see the text whole (UTF-8 sequences).
    if ((rawFirst | rawSecond) & Core::kAnsiHighBits) [[unlikely]]
        return InternSlow(raw, length);
    const uint64_t first = Core::AnsiLowerWord(rawFirst);
    const uint64_t second = length > kChunk ? Core::AnsiLowerWord(rawSecond) : 0;
    const uint64_t hash = ShortHash(first, second, length);
    const uint64_t check = CheckWord(length, second);
    if (check) {
        // Hash and check word tell the name apart: the key is not read.
        for (size_t i = Home(hash);; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (!slot.entry) [[unlikely]]
                return InsertChunks(first, second, length, hash);
            if (slot.hash == hash && slot.check == check)
                return slot.entry;
        }
    }
    for (size_t i = Home(hash);; i = (i + 1) & mask) {
        const Slot& slot = slots[i];
        if (!slot.entry) [[unlikely]]
            return InsertChunks(first, second, length, hash);
        if (slot.hash != hash || slot.check)
            continue;
        const std::string& key = slot.entry->first;
        if (key.size() == length && Chunk(key.data(), length, 0) == first &&
            (length <= kChunk || Chunk(key.data(), length, kChunk) == second))
            return slot.entry;
    }
}

int eTagTable::PurgeUnused()
{
    SettleArrivals();
    int erased = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second <= 0 && &*it != m_empty) {
            Unindex(&*it);
            it = m_entries.erase(it);
            ++erased;
        } else {
            ++it;
        }
    }
    return erased;
}

int32_t eTagTable::CountOf(const std::string& lowerText) const
{
    return WithCopy(lowerText.data(), lowerText.size(), false, [&](const char* text, uint64_t hash) {
        const eTag::Entry* entry = Find(text, lowerText.size(), hash);
        return entry ? entry->second : -1;
    });
}

eTag& eTag::operator=(const char* text)
{
    return *this = eTag(text ? text : "");
}

int eTag::PurgeUnused()
{
    return eTagTable::Instance().PurgeUnused();
}

const eTag& eTag::Empty()
{
    static const eTag empty;
    return empty;
}
