#include "core/eRectPacker.h"

#include <algorithm>

namespace {

// Reused between inserts so packing a page does not allocate per request.
std::vector<eIntRect>& Scratch()
{
    static std::vector<eIntRect> scratch;
    return scratch;
}

void AppendIfNotEmpty(std::vector<eIntRect>& list, const eIntRect& r)
{
    if (!r.IsEmpty())
        list.push_back(r);
}

// Drops every rectangle contained in another; of two equal ones the first met goes.
void Prune(std::vector<eIntRect>& list)
{
    bool removed = true;
    while (removed)
    {
        removed = false;
        for (size_t q = 0; q < list.size() && !removed; ++q)
        {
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
}

} // namespace

eIntRect Intersection(const eIntRect& a, const eIntRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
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
    m_free.erase(m_free.begin() + std::ptrdiff_t(best));
    const eIntRect p{f.left, f.top, f.left + w, f.top + h};
    AppendIfNotEmpty(m_free, {f.left, p.bottom, f.right, f.bottom});
    AppendIfNotEmpty(m_free, {p.right, p.top, f.right, f.bottom});

    std::vector<eIntRect>& scratch = Scratch();
    scratch.clear();
    for (const eIntRect& r : m_free)
    {
        if (Intersection(r, p).IsEmpty())
        {
            scratch.push_back(r);
            continue;
        }
        AppendIfNotEmpty(scratch, {r.left, r.top, std::max(r.left, p.left), r.bottom});
        AppendIfNotEmpty(scratch, {r.left, r.top, r.right, std::max(r.top, p.top)});
        AppendIfNotEmpty(scratch, {std::min(p.right, r.right), r.top, r.right, r.bottom});
        AppendIfNotEmpty(scratch, {r.left, std::min(p.bottom, r.bottom), r.right, r.bottom});
    }
    Prune(scratch);
    m_free.swap(scratch);

    rect = {p.left, p.top, p.right - m_spacing, p.bottom - m_spacing};
    return true;
}
