#include "animation/eBone.h"

#include "animation/ePoseLanes.h"

#include <vector>

void eBone::SetPose(eBone* root, eBone* const* bones, const Bone::ePoseKeys& keys, ePoseOrder& cache)
{
    // The test of the list-taking SetPose's first path: the matrices then go
    // nowhere but into the bones, and are only read once all are marked.
    if (root->m_orderValid && cache.generation != 0 && cache.generation == root->m_orderGeneration &&
        cache.ranges.size() == keys.count) {
        // Each bone's line is written as its matrix is made, the fetch of
        // the next bones' lines overlapping the work on them (a pose made
        // first into a list stalled on every bone as it was copied over).
        const size_t done =
            Bone::Lanes::PoseGroups(keys, [bones](size_t i) -> Matrix34& { return bones[i]->m_local; });
        if (done < keys.count) {
            // The last few bones by PoseMatrices' plain loop, as it poses them.
            Matrix34 rest[3];
            const size_t n = keys.count - done;
            Bone::PoseMatrices(keys.slots + done, n, keys.from, keys.to, keys.arcs, keys.t, keys.start, keys.s, rest);
            for (size_t k = 0; k < n; ++k)
                bones[done + k]->m_local = rest[k];
        }
        // A pose of a whole skeleton marks what it wrote, whose lines are
        // still at hand: its marking list is never read.
        if (cache.marksOwnList ? MarkListed(root, bones, keys.count)
                               : MarkListed(root, cache.marked.data(), cache.marked.size()))
            RemarkTree(root);
        return;
    }
    // One pose at a time is made into the list, and SetPose reads it before
    // anything can call back: one list serves them all.
    static std::vector<Matrix34> matrices;
    matrices.resize(keys.count);
    Bone::PoseMatrices(keys.slots, keys.count, keys.from, keys.to, keys.arcs, keys.t, keys.start, keys.s,
                       matrices.data());
    SetPose(root, bones, matrices.data(), keys.count, cache);
}
