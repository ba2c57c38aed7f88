// A binary animation resource (".anm"), as the resource layer makes it.
//
// It starts empty (no frames, the empty name). Read takes the whole rest of
// the stream into memory in one go; the animation player decodes its frames
// from those bytes. An animation is read once: a second read into one that
// already holds frames is the fatal "Animation already loaded". Main thread.
#pragma once

#include "core/eTag.h"
#include "io/eResource.h"

#include <cstdint>
#include <vector>

class eBinaryAnimation : public eResource
{
public:
    eBinaryAnimation() = default;

    void Read(IO::eStream& stream) override;

    bool HasFrames() const { return !m_data.empty(); }
    const std::vector<uint8_t>& GetData() const { return m_data; }
    const eTag& GetName() const { return m_name; }

private:
    eTag m_name;
    std::vector<uint8_t> m_data;
};

namespace Animation {

// Installs the maker of ".anm" resources; the release drops it.
void RegisterAnimationResources();
void ReleaseAnimationResources();

} // namespace Animation
