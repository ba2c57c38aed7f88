/*
 * Reads a texture-scroll definition from text and moves its two shifts on each quant. Read fills
 * the channels, CreateAnimator makes an animator that refers back to the definition, and Step
 * advances that animator's own shifts by the definition's ranges and speeds. Animators of one
 * definition therefore share its channels but keep separate positions and directions.
 */
#include "animation/eBoneUvAnimation.h"

#include "animation/eBone.h"
#include "animation/eView.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"

namespace Bone {

namespace {
constexpr float kTurnTolerance = 0.00001f;
} // namespace

eAnimator* eUvAnimation::CreateAnimator(eBone* owner)
{
    return new eUvAnimator(this, owner);
}

void eUvAnimation::Read(eSDLReader& reader)
{
    if (m_channels[0].IsDefined() || m_channels[1].IsDefined())
        reader.RaiseError("eBoneUvAnimation", __LINE__, "Animation already loaded");
    if (reader.Peek(SDL::kString))
        m_name = eTag(reader.ReadString());
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string word = reader.ReadIdentifier(true);
        if (word == "name") {
            m_name = eTag(reader.ReadString());
        } else if (word == "shiftu" || word == "shiftv") {
            eChannel& channel = m_channels[word == "shiftu" ? 0 : 1];
            channel.minimum = reader.ReadFloat();
            channel.maximum = reader.ReadFloat();
            // From units per 20 ms to units per millisecond: 0.02 in the text becomes 0.001, which
            // a 20 ms quant turns back into a step of 0.02.
            channel.speed = reader.ReadFloat() * 50.0f / 1000.0f;
            channel.flags = eChannel::FlagDefined;
            if (reader.Peek(SDL::kIdentifier)) {
                if (reader.ReadIdentifier(true) == "pingpong")
                    channel.flags |= eChannel::FlagPingPong;
                else
                    reader.UngetToken();
            }
        } else {
            reader.RaiseError("eBoneUvAnimation", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

int eUvAnimator::Step()
{
    const eUvAnimation& definition = *static_cast<const eUvAnimation*>(m_definition);
    const float period = float(eQuantControl::Instance().GetQuantPeriod());
    for (int i = 0; i < 2; ++i) {
        const eUvAnimation::eChannel& channel = definition.Channel(i);
        if (!channel.IsDefined())
            continue;
        const float change = period * channel.speed;
        const bool pingPong = (channel.flags & eUvAnimation::eChannel::FlagPingPong) != 0;
        if (m_direction[i] & kIncreasing) {
            m_shift[i] += change;
            // Without ping-pong the overshoot is dropped: in a range of 0 to 1 with steps of 0.3,
            // the shift goes 0.9, 1.2, then restarts at exactly 0. With ping-pong only the
            // direction turns, and the shift keeps its overshoot until the next step.
            if (channel.maximum - m_shift[i] < kTurnTolerance) {
                if (pingPong)
                    m_direction[i] = 0;
                else
                    m_shift[i] = channel.minimum;
            }
        } else {
            m_shift[i] -= change;
            if (m_shift[i] - channel.minimum < kTurnTolerance) {
                if (pingPong)
                    m_direction[i] = kIncreasing;
                else
                    m_shift[i] = channel.maximum;
            }
        }
    }
    // Without an owner the shifts still advance; there is just no mesh to take them.
    if (m_owner)
        for (const eBone::eViewEntry& entry : m_owner->GetViews())
            if (entry.view && entry.view->GetType() == eView::TypePoly)
                if (eAnimatedMesh* mesh = entry.view->GetAnimatedMesh())
                    mesh->SetTextureShift(m_shift[0], m_shift[1]);
    return StepRunning;
}

} // namespace Bone
