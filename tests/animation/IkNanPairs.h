// The drive and the separate walks over a turret and a gun, with every pair
// of the chain's float inputs (the four local matrices, the target, the two
// values, limits and speeds) set to NaNs of payloads of their own, and each
// input alone to an odd value: which NaN comes out of an operation with two
// depends on the order of its operands, so a solve whose products or sums
// were reordered shows here. Shared by the recorded-trace test and a driver
// that runs the same chains against another build.
#pragma once

#include "animation/eIkBone.h"
#include "animation/eIkChain.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace IkNanPairs {

class HearingRoot : public eBone
{
public:
    HearingRoot() { SetFlag(FlagNotifyRoot, true); }
    void OnTreeChanged() override { ++heard; }
    int heard = 0;
};

inline constexpr int kInputs = 12 * 4 + 3 + 2 + 4 + 2;

// Input i's own NaN, its sign alternating.
inline float NaNOf(int i)
{
    const uint32_t bits = 0x7FC00000u | (uint32_t(i + 1) << 4) | (i & 1 ? 0x80000000u : 0u);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// One quant of a chain, driven at once or by the separate walks.
inline bool DriveOrWalk(eBone* muzzle, const eIkRequest& request, int applyMode, bool walks)
{
    if (!walks)
        return IkChain::Drive(muzzle, request, nullptr, 0, applyMode);
    IkChain::SaveValues(muzzle);
    const bool answer = eBone::ApplyChainTransform(muzzle, request, nullptr, 0);
    IkChain::RestoreValues(muzzle);
    eBone::IK_ChainApply(muzzle, applyMode);
    return answer;
}

// Two quants of one chain: the answers, joint values, flags, counters and
// world matrices go to the trace.
template <class Trace>
void Run(Trace& trace, const float* in, int applyMode, int requestMode, bool hearing, bool presave, bool walks)
{
    const float* p = in;
    const auto matrix = [&p] {
        Matrix34 m;
        std::memcpy(m.Data(), p, sizeof(float) * 12);
        p += 12;
        return m;
    };
    eBone* root = hearing ? new HearingRoot() : new eBone();
    root->SetLocalMatrix(matrix());
    eRevoluteBone* turret = new eRevoluteBone();
    turret->SetLocalMatrix(matrix());
    turret->SetParent(root);
    eRevoluteBone* gun = new eRevoluteBone();
    gun->SetLocalMatrix(matrix());
    gun->SetParent(turret);
    eBone* muzzle = new eBone();
    muzzle->SetLocalMatrix(matrix());
    muzzle->SetParent(gun);
    const eRefPtr<eBone> hold = eRefPtr<eBone>::Adopt(root);
    const Vector3 target(p[0], p[1], p[2]);
    turret->SetValue(p[3]);
    gun->SetValue(p[4]);
    turret->SetLimits(p[5], p[6]);
    gun->SetLimits(p[7], p[8]);
    turret->SetSpeed(p[9]);
    gun->SetSpeed(p[10]);
    if (presave) {
        IkChain::SaveValues(muzzle);
        turret->SetValue(0.5f);
        gun->SetValue(-0.25f);
    }
    for (int quant = 0; quant < 2; ++quant) {
        const eIkRequest request{target, requestMode};
        trace.AddValue(uint8_t(DriveOrWalk(muzzle, request, applyMode, walks)));
        for (eRevoluteBone* joint : {turret, gun}) {
            trace.AddValue(joint->GetValue());
            trace.AddValue(joint->GetSavedValue());
            trace.AddValue(joint->GetSolvedValue());
            trace.AddValue(joint->GetTargetValue());
            trace.AddValue(joint->GetStepTarget());
        }
        for (eBone* bone : {root, static_cast<eBone*>(turret), static_cast<eBone*>(gun), muzzle}) {
            trace.AddValue(bone->GetFlags());
            trace.AddValue(bone->GetChangeCounter());
        }
        trace.Add(muzzle->GetWorldMatrix());
        trace.Add(gun->GetWorldMatrix());
        trace.Add(turret->GetWorldMatrix());
    }
    if (hearing)
        trace.AddValue(static_cast<HearingRoot*>(root)->heard);
}

// Every case, a trace line per apply mode, request mode, variant and input.
template <class Trace> void RunAll(Trace& trace)
{
    std::vector<float> base;
    const auto push = [&base](const Matrix34& m) { base.insert(base.end(), m.Data(), m.Data() + 12); };
    Matrix34 hull;
    Matrix34::SetRotationZ(hull, 0.7f);
    hull.T = Vector3(3.0f, 4.0f, 1.0f);
    push(hull);
    Matrix34 turret;
    turret.T = Vector3(0.0f, 0.0f, 2.0f);
    push(turret);
    push(Matrix34(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0), Vector3(1.0f, 0.0f, 0.5f)));
    Matrix34 muzzle;
    muzzle.T = Vector3(3.0f, 0.0f, 0.0f);
    push(muzzle);
    for (float f : {40.0f, 25.0f, 6.0f, 0.3f, -0.2f, -170.0f, 170.0f, -10.0f, 40.0f, 40.0f, 20.0f})
        base.push_back(f);
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {0.0f, -0.0f, 1e30f, -1e30f, inf, -inf, 3.14159274f, -3.14159274f, 7.0f};
    for (int applyMode = 0; applyMode < 3; ++applyMode)
        for (int requestMode = 0; requestMode < 3; ++requestMode)
            for (int variant = 0; variant < 8; ++variant) {
                const bool hearing = variant & 1, presave = variant & 2, walks = variant & 4;
                for (int i = 0; i < kInputs; ++i) {
                    for (float value : odd) {
                        std::vector<float> in = base;
                        in[size_t(i)] = value;
                        Run(trace, in.data(), applyMode, requestMode, hearing, presave, walks);
                    }
                    for (int j = i; j < kInputs; ++j) {
                        std::vector<float> in = base;
                        in[size_t(i)] = NaNOf(i);
                        in[size_t(j)] = NaNOf(j);
                        Run(trace, in.data(), applyMode, requestMode, hearing, presave, walks);
                    }
                    if (i % 10 == 9 || i == kInputs - 1)
                        trace.Line("m" + std::to_string(applyMode) + " r" + std::to_string(requestMode) + " v" +
                                   std::to_string(variant) + " i" + std::to_string(i));
                }
            }
}

} // namespace IkNanPairs
