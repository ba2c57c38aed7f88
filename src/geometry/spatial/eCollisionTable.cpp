/*
 * Keeps the overlapping area pairs as packed words, spread over buckets by the remainders of both
 * IDs modulo 32. Add and Remove handle one pair, while RemoveAllOf and CollectPartners scan just
 * the buckets one ID can fall into. When a pair marked kNow goes, Remove notifies both areas
 * itself, but RemoveAllOf hands the partners back to its caller. Init must come before Add and
 * Remove, which index the buckets unchecked.
 */
#include "geometry/spatial/eCollisionTable.h"

#include "core/eErrors.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"

#include <algorithm>

void eCollisionTable::Init(eSpatialStorage* storage)
{
    m_storage = storage;
    m_bucketCount = kBucketCount;
    m_buckets.assign(kBucketCount, {});
}

void eCollisionTable::Add(uint32_t word)
{
    m_buckets[size_t(Bucket(word))].push_back(word);
}

void eCollisionTable::Remove(uint32_t word)
{
    std::vector<uint32_t>& bucket = m_buckets[size_t(Bucket(word))];
    // State bits take no part in the match, so a plain PairWord finds a word that has since gained
    // kNow or kBefore. IDs 5 and 70 lead to bucket 6 * 32 + 5 = 197 either way.
    const uint32_t ids = word & 0x3FFFFFFFu;
    std::vector<uint32_t> ended;
    auto kept = std::remove_if(bucket.begin(), bucket.end(), [&](uint32_t w) {
        if ((w & 0x3FFFFFFFu) != ids)
            return false;
        if (w & kNow)
            ended.push_back(w);
        return true;
    });
    bucket.erase(kept, bucket.end());
    // Notified after the bucket is consistent again.
    for (uint32_t w : ended) {
        const eAreaCache& cache = m_storage->GetAreaCache();
        eSpatialArea::EndContact(cache.Get(Lower(w)), cache.Get(Higher(w)));
    }
}

void eCollisionTable::RemoveAllOf(int32_t id, std::vector<int32_t>& endedPartners)
{
    const int r = int(id % 32);
    auto sweep = [&](int index) {
        std::vector<uint32_t>& bucket = m_buckets[size_t(index)];
        auto kept = std::remove_if(bucket.begin(), bucket.end(), [&](uint32_t w) {
            const int32_t lo = Lower(w), hi = Higher(w);
            if (lo != id && hi != id)
                return false;
            if (w & kNow)
                endedPartners.push_back(lo == id ? hi : lo);
            return true;
        });
        bucket.erase(kept, bucket.end());
    };
    // For ID 37 the residue is 5: as lower ID it can be in buckets 5, 37, up to 997, as higher ID
    // in 160 to 191. Bucket 165 belongs to both runs and is swept once, since sweep tests both
    // IDs.
    for (int k = 0; k < 32; ++k)
        sweep(k * 32 + r); // id as the lower ID
    for (int k = 0; k < 32; ++k)
        if (k != r)
            sweep(r * 32 + k); // id as the higher ID
}

void eCollisionTable::CollectPartners(int32_t id, std::vector<int32_t>& partners) const
{
    // Before Init and after Release there are no buckets to index.
    if (m_bucketCount == 0)
        return;
    const int r = int(id % 32);
    for (int k = 0; k < 32; ++k)
        for (uint32_t w : m_buckets[size_t(k * 32 + r)])
            if (Lower(w) == id)
                partners.push_back(Higher(w));
    // The bucket shared by both loops is read twice, but each loop tests a different half of the
    // word, so no pair is reported twice.
    for (int k = 0; k < 32; ++k)
        for (uint32_t w : m_buckets[size_t(r * 32 + k)])
            if (Higher(w) == id)
                partners.push_back(Lower(w));
}

void eCollisionTable::Clear()
{
    // The buckets themselves stay, so Add works straight afterwards; after Release it needs Init
    // again.
    for (std::vector<uint32_t>& bucket : m_buckets)
        bucket.clear();
}

void eCollisionTable::Release()
{
    m_buckets.clear();
    m_buckets.shrink_to_fit();
    m_bucketCount = 0;
}

size_t eCollisionTable::GetPairCount() const
{
    size_t n = 0;
    for (const std::vector<uint32_t>& bucket : m_buckets)
        n += bucket.size();
    return n;
}

void eCollisionTable::Check() const
{
    const eAreaCache& cache = m_storage->GetAreaCache();
    for (const std::vector<uint32_t>& bucket : m_buckets) {
        for (uint32_t w : bucket) {
            if (!cache.IsValid(Lower(w)) || !cache.IsValid(Higher(w)))
                Core::RaiseFatalError("eCollisionTable", __LINE__, "area used in collision pair, but not allocated");
            const eSpatialArea* a = cache.Get(Lower(w));
            const eSpatialArea* b = cache.Get(Higher(w));
            for (int axis = 0; axis < 2; ++axis) {
                const eProjection& pa = a->m_projection[axis];
                const eProjection& pb = b->m_projection[axis];
                if (!(pa.begin <= pb.end && pb.begin <= pa.end))
                    Core::RaiseFatalError("eCollisionTable", __LINE__, "areas in active list not overlapping");
            }
        }
    }
}
