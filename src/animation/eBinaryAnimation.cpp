#include "animation/eBinaryAnimation.h"

#include "core/eErrors.h"
#include "io/eIOStream.h"
#include "io/eResourceMakers.h"

namespace {
eResource* MakeBinaryAnimation(const std::string&, int)
{
    return new eBinaryAnimation();
}
} // namespace

void eBinaryAnimation::Read(IO::eStream& stream)
{
    if (HasFrames())
        Core::RaiseFatalError("eBinaryAnimation", __LINE__, "Animation already loaded");
    std::vector<uint8_t> data;
    while (const uint64_t left = stream.Remaining()) {
        const size_t at = data.size();
        data.resize(at + size_t(left));
        stream.Read(data.data() + at, size_t(left));
        if (stream.HasError())
            break;
    }
    m_data.swap(data);
}

namespace Animation {

void RegisterAnimationResources()
{
    IO::SetResourceMaker(IO::eResourceObject::BinaryAnimation, &MakeBinaryAnimation);
}

void ReleaseAnimationResources()
{
    IO::SetResourceMaker(IO::eResourceObject::BinaryAnimation, nullptr);
}

} // namespace Animation
