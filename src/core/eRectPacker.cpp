#include "core/eRectPacker.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// What a free rectangle's flag says about it.
enum : uint8_t {
    // New since the last pruning (the page from AddFree, or a piece of one).
    Unsettled = 0,
    // Survived the last pruning with the other settled ones.
    Settled = 1,
    // A piece of a settled rectangle: it lies inside that rectangle, so no
    // settled rectangle lies inside it.
    PieceOfSettled = 2,
};

struct Scratch
{
    std::vector<eIntRect> rects;
    std::vector<uint8_t> settled;
    std::vector<uint8_t> removed;
    std::vector<size_t> fresh;
    std::vector<size_t> unsettled;
};

// Reused between inserts so packing a page does not allocate per request.
Scratch& GetScratch()
{
    static Scratch scratch;
    return scratch;
}

// A rectangle as one value for the test "lies inside": its left and top,
// and its right and bottom with their bits inverted, so that a inside b
// holds exactly when every part of a's key is at least b's.
struct eInsideKey
{
#if defined(__SSE2__)
    explicit eInsideKey(const eIntRect& r)
        : key(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&r)), _mm_set_epi32(-1, -1, 0, 0)))
    {
    }
    bool Inside(const eInsideKey& outer) const { return _mm_movemask_epi8(_mm_cmpgt_epi32(outer.key, key)) == 0; }
    __m128i key;
#else
    explicit eInsideKey(const eIntRect& r) : r(r) {}
    bool Inside(const eInsideKey& outer) const
    {
        return (r.left >= outer.r.left) & (r.top >= outer.r.top) & (r.right <= outer.r.right) &
               (r.bottom <= outer.r.bottom);
    }
    eIntRect r;
#endif
};
static_assert(sizeof(eIntRect) == 16, "a rectangle is read as four ints");

void Append(Scratch& s, const eIntRect& r, uint8_t settled)
{
    if (!r.IsEmpty())
    {
        s.rects.push_back(r);
        s.settled.push_back(settled);
    }
}

// The restarting passes themselves, for lists that hold an empty rectangle.
void PruneLiteral(std::vector<eIntRect>& list)
{
    bool removed = true;
    while (removed)
    {
        removed = false;
        for (size_t q = 0; q < list.size() && !removed; ++q)
            for (size_t s = 0; s < list.size(); ++s)
            {
                if (s == q)
                    continue;
                const eIntRect common = Intersection(list[q], list[s]);
                if (common == list[q])
                {
                    list.erase(list.begin() + std::ptrdiff_t(q));
                    removed = true;
                    break;
                }
                if (common == list[s])
                {
                    list.erase(list.begin() + std::ptrdiff_t(s));
                    removed = true;
                    break;
                }
            }
    }
}

// Drops every rectangle contained in another; of equal ones the last stays.
// This is the fixed point of the pass "remove the first rectangle found inside
// another (the earlier of two equal ones), start over", computed in one sweep:
// containment is transitive, so a rectangle inside a removed one is also
// inside a survivor. Degenerate (empty) rectangles break that argument, so a
// list holding one takes the literal passes.
// Pairs of two settled rectangles are skipped: they survived together before.
// So are a settled rectangle and a piece of another settled one: the piece
// lies inside its parent, so whatever lies inside it lies inside the parent.
// Without a rectangle that is not settled nothing changes: settled ones
// survived together, and so does any part of them (the literal passes too).
// An empty rectangle comes only from the owner (AddFree) and stays until a
// pruning drops it: `mayHoldEmpty` says whether the list may hold one.
void Prune(std::vector<eIntRect>& list, std::vector<uint8_t>& settled, bool& mayHoldEmpty, Scratch& s)
{
    const size_t n = list.size();
    s.fresh.clear();
    s.unsettled.clear();
    const uint8_t* flags = settled.data();
    for (size_t i = 0; i < n; ++i)
    {
        // Runs of settled rectangles are passed eight at a time.
        uint64_t eight;
        if (i + 8 <= n && (std::memcpy(&eight, flags + i, 8), eight == 0x0101010101010101u * Settled))
        {
            i += 7;
            continue;
        }
        if (flags[i] != Settled)
            s.fresh.push_back(i);
        if (flags[i] == Unsettled)
            s.unsettled.push_back(i);
    }
    if (s.fresh.empty())
        return;
    if (mayHoldEmpty)
        for (const eIntRect& r : list)
            if (r.IsEmpty())
            {
                PruneLiteral(list);
                settled.assign(list.size(), Settled);
                mayHoldEmpty = std::any_of(list.begin(), list.end(), [](const eIntRect& e) { return e.IsEmpty(); });
                return;
            }
    mayHoldEmpty = false;

    s.removed.assign(n, 0);
    // Containment is rarely true: it is tested in one go (no chain of
    // unpredictable branches), the rest only when it holds. Of two equal
    // rectangles the later stays.
    const eIntRect* rects = list.data();
    // i, inside j, goes: unless the two are equal and i is the later one.
    auto goes = [rects](size_t i, size_t j) {
        return j > i || !(rects[i] == rects[j]);
    };
    // A settled rectangle can lie only inside an unsettled one: inside a piece
    // of a settled rectangle it would lie inside that one, which the last
    // pruning ruled out. Which unsettled one holds it does not matter.
    bool any = false;
    for (size_t j : s.unsettled)
    {
        const eInsideKey outer(rects[j]);
        for (size_t i = 0; i < n; ++i)
            if (eInsideKey(rects[i]).Inside(outer) && settled[i] == Settled && goes(i, j))
                s.removed[i] = 1, any = true;
    }
    for (size_t i : s.fresh)
    {
        const eInsideKey inner(rects[i]);
        for (size_t j = 0; j < n; ++j)
            if (inner.Inside(eInsideKey(rects[j])) && j != i && goes(i, j))
            {
                s.removed[i] = 1, any = true;
                break;
            }
    }
    if (!any)
    {
        for (size_t i : s.fresh)
            settled[i] = Settled;
        return;
    }
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
        if (!s.removed[i])
            list[kept++] = list[i];
    list.resize(kept);
    settled.assign(kept, Settled);
}

} // namespace

void eRectPacker::Prune()
{
    ::Prune(m_free, m_settled, m_mayHoldEmpty, GetScratch());
}

bool eRectPacker::Insert(eIntRect& rect)
{
    const int w = rect.Width() + m_spacing;
    const int h = rect.Height() + m_spacing;
    if (m_free.empty())
        return false;
    for (int k = 0; k < m_failed; ++k)
        if (w >= m_failedSizes[k].w && h >= m_failedSizes[k].h)
            return false;

    // Whether a rectangle fits is no predictable branch: one that does not
    // simply has no leftover to win with.
    int64_t bestValue = 0x1FFFFFFF;
    size_t best = m_free.size();
    const int64_t area = int64_t(w) * h;
    for (size_t i = 0; i < m_free.size(); ++i)
    {
        const eIntRect& f = m_free[i];
        const bool fits = (f.Width() >= w) & (f.Height() >= h);
        const int64_t leftover = fits ? int64_t(f.Width()) * f.Height() - area : INT64_MAX;
        if (leftover < bestValue)
        {
            bestValue = leftover;
            best = i;
        }
    }
    if (best == m_free.size())
    {
        // Kept in place of a larger failure, else in the next slot.
        int slot = m_failed < kFailedKept ? m_failed : kFailedKept - 1;
        for (int k = 0; k < m_failed; ++k)
            if (w <= m_failedSizes[k].w && h <= m_failedSizes[k].h)
            {
                slot = k;
                break;
            }
        m_failedSizes[slot] = {w, h};
        m_failed = std::max(m_failed, slot + 1);
        return false;
    }

    const eIntRect f = m_free[best];
    const uint8_t chosenSettled = m_settled[best];
    m_free.erase(m_free.begin() + std::ptrdiff_t(best));
    m_settled.erase(m_settled.begin() + std::ptrdiff_t(best));
    const eIntRect p{f.left, f.top, f.left + w, f.top + h};
    const eIntRect below{f.left, p.bottom, f.right, f.bottom};
    const eIntRect right{p.right, p.top, f.right, f.bottom};
    const uint8_t pieceOfChosen = chosenSettled == Unsettled ? Unsettled : PieceOfSettled;
    Scratch& scratch = GetScratch();

    // Mostly no other free rectangle reaches into the placed one (the list
    // holds few large ones): then the list only loses the chosen rectangle
    // and gains what is left of it, below and to the right.
    bool overlaps = false;
#if defined(__SSE2__)
    // Each side of either reaches past the opposite side of the other: then
    // the exact test.
    const __m128i placed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p));
    for (const eIntRect& r : m_free)
    {
        const __m128i other = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&r));
        const __m128i starts = _mm_unpacklo_epi64(other, placed);
        const __m128i ends = _mm_unpackhi_epi64(placed, other);
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(ends, starts)) == 0xFFFF && !Intersection(r, p).IsEmpty())
        {
            overlaps = true;
            break;
        }
    }
#else
    for (const eIntRect& r : m_free)
        overlaps |= !Intersection(r, p).IsEmpty();
#endif
    if (!overlaps)
    {
        for (const eIntRect& piece : {below, right})
            if (!piece.IsEmpty())
            {
                m_free.push_back(piece);
                m_settled.push_back(pieceOfChosen);
            }
        ::Prune(m_free, m_settled, m_mayHoldEmpty, scratch);
        rect = {p.left, p.top, p.right - m_spacing, p.bottom - m_spacing};
        return true;
    }

    scratch.rects.clear();
    scratch.settled.clear();
    auto split = [&](const eIntRect& r, uint8_t settled) {
        if (Intersection(r, p).IsEmpty())
        {
            // Kept as it was (an empty rectangle from AddFree included).
            scratch.rects.push_back(r);
            scratch.settled.push_back(settled);
            return;
        }
        const uint8_t piece = settled == Unsettled ? Unsettled : PieceOfSettled;
        Append(scratch, {r.left, r.top, std::max(r.left, p.left), r.bottom}, piece);
        Append(scratch, {r.left, r.top, r.right, std::max(r.top, p.top)}, piece);
        Append(scratch, {std::min(p.right, r.right), r.top, r.right, r.bottom}, piece);
        Append(scratch, {r.left, std::min(p.bottom, r.bottom), r.right, r.bottom}, piece);
    };
    for (size_t i = 0; i < m_free.size(); ++i)
        split(m_free[i], m_settled[i]);
    if (!below.IsEmpty())
        split(below, pieceOfChosen);
    if (!right.IsEmpty())
        split(right, pieceOfChosen);
    ::Prune(scratch.rects, scratch.settled, m_mayHoldEmpty, scratch);
    m_free.swap(scratch.rects);
    m_settled.swap(scratch.settled);

    rect = {p.left, p.top, p.right - m_spacing, p.bottom - m_spacing};
    return true;
}
