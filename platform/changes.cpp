/*
 * DESCRIPTION: The change lists of internal/changes.h: rectangles drawn since the
 * last present, overlapping ones joined where that sends fewer pixels, kept few
 * by merging the closest pair.
 */
#include "platform/internal/changes.h"

namespace plat {

void ChangeList::add(const RECT &r)
{
    if (is_empty(r)) return;
    /* Most drawing repeats where it just drew (a sprite's mask, then its picture). */
    for (size_t i = count_; i-- > 0;)
        if (contains(rects_[i], r)) return;
    /* A rectangle that overlaps the new one becomes one with it where their
       union sends no more pixels than the two apart (a sprite's erase and its
       draw a step away: one request instead of two, and the overlap once);
       whatever the new one covers goes, as the same rule says. A union may
       reach others: looked at again until none is left to join. */
    RECT joined = r;
    for (bool grew = true; grew;) {
        grew = false;
        size_t kept = 0;
        for (size_t i = 0; i < count_; ++i) {
            const RECT u = unite(joined, rects_[i]);
            if (area(u) <= area(joined) + area(rects_[i])) {
                grew = grew || area(u) > area(joined);
                joined = u;
            } else {
                rects_[kept++] = rects_[i];
            }
        }
        count_ = kept;
    }
    rects_[count_++] = joined;
    if (count_ > kMaxRects) merge_closest_pair();
}

RECT ChangeList::bounds() const
{
    if (count_ == 0) return RECT{0, 0, 0, 0};
    RECT b = rects_[0];
    for (size_t i = 1; i < count_; ++i) b = unite(b, rects_[i]);
    return b;
}

void ChangeList::merge_closest_pair()
{
    size_t bestI = 0, bestJ = 1;
    long long bestGrowth = 0;
    bool first = true;
    for (size_t i = 0; i < count_; ++i)
        for (size_t j = i + 1; j < count_; ++j) {
            /* Overlapping pairs grow by less than nothing: they go first. */
            long long growth = area(unite(rects_[i], rects_[j])) - area(rects_[i]) - area(rects_[j]);
            if (first || growth < bestGrowth) {
                first = false;
                bestGrowth = growth;
                bestI = i;
                bestJ = j;
            }
        }
    RECT merged = unite(rects_[bestI], rects_[bestJ]);
    rects_[bestJ] = rects_[--count_]; /* i < j: i keeps its place */
    rects_[bestI] = merged;
    /* The union may now cover others. */
    size_t kept = 0;
    for (size_t i = 0; i < count_; ++i)
        if (i == bestI || !contains(merged, rects_[i])) rects_[kept++] = rects_[i];
    count_ = kept;
}

} // namespace plat
