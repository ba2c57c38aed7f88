// The pairs of areas whose X and Y extents both overlap, kept by the
// projection axes. A pair word holds the two 15-bit IDs (lower first), bit 30
// "intersecting now" and bit 31 "intersecting before". 32 x 32 buckets keyed
// by the IDs' residues keep each lookup to one short array. Visiting order is
// bucket 0 to 1023, stored order inside a bucket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class eSpatialStorage;

class eCollisionTable
{
public:
    static constexpr int kBucketCount = 1024;
    static constexpr uint32_t kIdBits = 0x7FFFu;
    static constexpr uint32_t kNow = 0x40000000u;
    static constexpr uint32_t kBefore = 0x80000000u;

    static uint32_t PairWord(int32_t a, int32_t b)
    {
        const uint32_t lo = uint32_t(a < b ? a : b), hi = uint32_t(a < b ? b : a);
        return ((hi & kIdBits) << 15) | (lo & kIdBits);
    }
    static int32_t Lower(uint32_t word) { return int32_t(word & kIdBits); }
    static int32_t Higher(uint32_t word) { return int32_t((word >> 15) & kIdBits); }
    static int Bucket(uint32_t word) { return int(Higher(word) % 32) * 32 + int(Lower(word) % 32); }

    void Init(eSpatialStorage* storage);
    void Add(uint32_t word);
    void Remove(uint32_t word);
    void RemoveAllOf(int32_t id, std::vector<int32_t>& endedPartners);
    void CollectPartners(int32_t id, std::vector<int32_t>& partners) const;
    void Clear();
    void Release();
    void Check() const;

    int GetBucketCount() const { return m_bucketCount; }
    std::vector<uint32_t>& GetBucket(int index) { return m_buckets[size_t(index)]; }
    size_t GetPairCount() const;

    // Cursor over every word; the word under it may be changed in place.
    class Cursor
    {
    public:
        explicit Cursor(eCollisionTable& table) : m_table(table) { Skip(); }
        bool AtEnd() const { return m_bucket >= m_table.m_bucketCount; }
        uint32_t& Word() { return m_table.m_buckets[size_t(m_bucket)][m_word]; }
        void Next() { ++m_word; Skip(); }

    private:
        void Skip()
        {
            while (m_bucket < m_table.m_bucketCount && m_word >= m_table.m_buckets[size_t(m_bucket)].size()) {
                ++m_bucket;
                m_word = 0;
            }
        }
        eCollisionTable& m_table;
        int m_bucket = 0;
        size_t m_word = 0;
    };
    Cursor Begin() { return Cursor(*this); }

private:
    int m_bucketCount = 0;
    std::vector<std::vector<uint32_t>> m_buckets;
    eSpatialStorage* m_storage = nullptr;
};
