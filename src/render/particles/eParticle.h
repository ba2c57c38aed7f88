// One pooled particle: an emitted particle of a particle view, or a placed
// named effect. Plain record; the manager owns every one of them.
//
// Emitted particles hold counted references to their view's mover,
// generator and visualizer; placed effects hold their sprite variant and,
// inside an effect group, the group and the next newer member. The stage
// lives in bits 8 to 15 of the flags, the render batch in the low byte.
// Main thread.
#pragma once

#include "core/eVector.h"

#include <cstdint>

class eSprite;

namespace ParticleSystem {

class eGenerator;
class eMover;
class eVisualizer;
struct eEffectGroup;

struct Particle
{
    enum eStage : uint32_t { StageInitial = 0, StageCollided = 1, StageDying = 2 };

    static constexpr uint32_t BatchMask = 0xFF;
    static constexpr uint32_t NoBatch = 0xFF;
    static constexpr uint32_t StageShift = 8;
    static constexpr uint32_t StageMask = 0xFF00;
    static constexpr uint32_t FlagStatic = 0x10000;
    static constexpr uint32_t FlagTested = 0x20000;
    static constexpr uint32_t KindMask = 0xC0000;
    static constexpr uint32_t KindPoint = 0x00000;
    static constexpr uint32_t KindSprite = 0x40000;
    static constexpr uint32_t KindEffect = 0x80000;
    static constexpr uint32_t FlagGrouped = 0x100000;
    static constexpr uint32_t FlagAnimationStarted = 0x200000;
    static constexpr uint32_t FlagVisible = 0x400000;
    static constexpr uint32_t FlagFogDependent = 0x800000;
    static constexpr uint32_t FlagOnGround = 0x1000000;
    static constexpr uint32_t FlagTrace = 0x2000000;
    static constexpr uint32_t FlagUpdated = 0x4000000;
    static constexpr uint32_t FlagStageChanged = 0x8000000;
    // The caller chose the sprite's frame (the weather's drops): the quad
    // builder keeps it instead of running the texture's animation.
    static constexpr uint32_t FlagOwnFrame = 0x10000000;

    static constexpr int32_t kForever = 2147483647;

    Vector3 position;
    Vector3 velocity;   // world units per ms
    int32_t lifetime = 0; // ms; dies below 1
    float angle = 0.0f;
    float edgeFade = 1.0f;
    int32_t spriteIndex = -1; // visualizer entry, or a placed effect's entry
    int32_t startTime = 0;
    int32_t duration = 0;
    uint32_t seed = 0;
    eMover* mover = nullptr;
    Particle* nextInGroup = nullptr; // the next newer member
    eGenerator* generator = nullptr;
    eEffectGroup* group = nullptr;
    eVisualizer* visualizer = nullptr;
    eSprite* sprite = nullptr; // placed effects: the variant
    uint32_t flags = 0;
    Particle* next = nullptr;     // older
    Particle* previous = nullptr; // newer
    uint16_t ownerId = 0;

    uint32_t Kind() const { return flags & KindMask; }
    uint32_t Stage() const { return (flags & StageMask) >> StageShift; }
    void SetStage(uint32_t stage) { flags = (flags & ~StageMask) | (stage << StageShift); }
    uint32_t Batch() const { return flags & BatchMask; }
    void SetBatch(uint32_t batch) { flags = (flags & ~BatchMask) | (batch & BatchMask); }
    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
    void Set(uint32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
};

} // namespace ParticleSystem
