#include "core/eRectPacker.h"

#include <algorithm>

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
void Prune(Scratch& s)
{
    const size_t n = s.rects.size();
    for (const eIntRect& r : s.rects)
        if (r.IsEmpty())
        {
            PruneLiteral(s.rects);
            s.settled.assign(s.rects.size(), Settled);
            return;
        }

    s.removed.assign(n, 0);
    s.fresh.clear();
    s.unsettled.clear();
    for (size_t i = 0; i < n; ++i)
    {
        if (s.settled[i] != Settled)
            s.fresh.push_back(i);
        if (s.settled[i] == Unsettled)
            s.unsettled.push_back(i);
    }
    auto removedBy = [&s](size_t i, size_t j) {
        const eIntRect& a = s.rects[i];
        const eIntRect& b = s.rects[j];
        const bool inside = a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
        return inside && (j > i || !(a == b));
    };
    for (size_t i = 0; i < n; ++i)
    {
        if (s.settled[i] == Settled)
        {
            // Inside a piece of a settled rectangle it would lie inside that
            // one, which the last pruning ruled out.
            for (size_t j : s.unsettled)
                if (removedBy(i, j))
                {
                    s.removed[i] = 1;
                    break;
                }
            continue;
        }
        for (size_t j = 0; j < n; ++j)
            if (j != i && removedBy(i, j))
            {
                s.removed[i] = 1;
                break;
            }
    }
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
        if (!s.removed[i])
            s.rects[kept++] = s.rects[i];
    s.rects.resize(kept);
    s.settled.assign(kept, Settled);
}

} // namespace

eIntRect Intersection(const eIntRect& a, const eIntRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

void eRectPacker::Prune()
{
    Scratch& scratch = GetScratch();
    scratch.rects = m_free;
    scratch.settled = m_settled;
    ::Prune(scratch);
    m_free.swap(scratch.rects);
    m_settled.swap(scratch.settled);
}

bool eRectPacker::Insert(eIntRect& rect)
{
    const int w = rect.Width() + m_spacing;
    const int h = rect.Height() + m_spacing;
    if (m_free.empty())
        return false;

    int bestValue = 0x1FFFFFFF;
    size_t best = m_free.size();
    for (size_t i = 0; i < m_free.size(); ++i)
    {
        const eIntRect& f = m_free[i];
        if (f.Width() < w || f.Height() < h)
            continue;
        const int leftover = f.Width() * f.Height() - w * h;
        if (leftover < bestValue)
        {
            bestValue = leftover;
            best = i;
        }
    }
    if (best == m_free.size())
        return false;

    const eIntRect f = m_free[best];
    const uint8_t chosenSettled = m_settled[best];
    m_free.erase(m_free.begin() + std::ptrdiff_t(best));
    m_settled.erase(m_settled.begin() + std::ptrdiff_t(best));
    const eIntRect p{f.left, f.top, f.left + w, f.top + h};
    const eIntRect below{f.left, p.bottom, f.right, f.bottom};
    const eIntRect right{p.right, p.top, f.right, f.bottom};

    Scratch& scratch = GetScratch();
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
    const uint8_t pieceOfChosen = chosenSettled == Unsettled ? Unsettled : PieceOfSettled;
    if (!below.IsEmpty())
        split(below, pieceOfChosen);
    if (!right.IsEmpty())
        split(right, pieceOfChosen);
    ::Prune(scratch);
    m_free.swap(scratch.rects);
    m_settled.swap(scratch.settled);

    rect = {p.left, p.top, p.right - m_spacing, p.bottom - m_spacing};
    return true;
}
