// Places rectangles inside a texture page by best area fit over the page's
// maximal free rectangles (which may overlap).
//
// The owner adds the whole page with AddFree, then inserts requests; a failed
// insert leaves the free list unchanged so the caller can try the next page.
// `spacing` is kept free to the right of and below every placed rectangle.
// Not thread-safe: the split scratch list is shared by the process.
#pragma once

#include <cstdint>
#include <vector>

// Integer rectangle; right and bottom are exclusive.
struct eIntRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return !(left < right && top < bottom); }

    bool operator==(const eIntRect&) const = default;
};

// The overlap of two rectangles; may be empty.
inline eIntRect Intersection(const eIntRect& a, const eIntRect& b)
{
    return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
            a.bottom < b.bottom ? a.bottom : b.bottom};
}

class eRectPacker
{
public:
    explicit eRectPacker(int spacing = 0) : m_spacing(spacing) {}

    void AddFree(const eIntRect& rect)
    {
        m_free.push_back(rect);
        m_settled.push_back(0);
        m_failed = 0;
        m_mayHoldEmpty = m_mayHoldEmpty || rect.IsEmpty();
    }
    // The request is rect's width and height; on success rect becomes the place.
    bool Insert(eIntRect& rect);
    // Drops every free rectangle that lies inside another (after rectangles
    // were given back with AddFree).
    void Prune();

    int GetSpacing() const { return m_spacing; }
    const std::vector<eIntRect>& GetFree() const { return m_free; }

private:
    int m_spacing = 0;
    std::vector<eIntRect> m_free;
    // Set for rectangles that survived the last pruning together: no two of
    // them contain each other, so pruning compares only pairs with a new one.
    std::vector<uint8_t> m_settled;
    // Requests that found no place since free space was last added: a
    // request at least as large in both sides finds none either, since
    // placing and pruning only ever take free space away.
    static constexpr int kFailedKept = 4;
    struct eSize
    {
        int w, h;
    };
    eSize m_failedSizes[kFailedKept] = {};
    int m_failed = 0;
    // False while no free rectangle is empty (only the owner adds those).
    bool m_mayHoldEmpty = false;
};
