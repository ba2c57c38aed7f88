/*
 * Reads particle generators, movers and visualizers from keyword text and keeps a generator's run
 * state. Each LoadBlock pushes its own keyword list, reads one keyword with its nested blocks and
 * pops the list again; what it does not recognise goes to its base class. Values are converted to
 * radians and milliseconds while reading, so later code sees one set of units. Start draws a run's
 * actual numbers from the spreads, Quant then tells whether the run goes on, and EmitterFrame
 * gives the emission's place and direction. RegisterParticleKeywords has to run before such text
 * is loaded.
 */
#include "render/eParticleSystem.h"

#include "animation/eBone.h"
#include "animation/eView.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "geometry/eMatrix.h"
#include "render/eMaterial.h"
#include "render/eSprite.h"

#include <cmath>

namespace ParticleSystem {

namespace {

// Pi divided by 180: an angle written as 90 is kept as about 1.5708.
constexpr float kDegrees = 0.017453292f;
// Speeds are written per 20 ms and kept per ms.
constexpr float kSpeedScale = 0.05f;
// The material flag particle sprites carry.
constexpr uint32_t kParticleMaterialFlag = 0x4;

// Heads of four separate lists, so a word such as Speed is a keyword only while the list that
// holds it is pushed.
eSDLKeyword* g_generatorKeywords = nullptr;
eSDLKeyword* g_entityKeywords = nullptr;
eSDLKeyword* g_moverKeywords = nullptr;
eSDLKeyword* g_visualizerKeywords = nullptr;

eSDLKeyword g_generatorNodes[17];
// The position of a name is its id counted from KW_TotalParticles: Alpha0 at index 5 must be the
// enum value five further on. A new name has to go into the same place in the enum, and the array
// sizes and loop bounds have to follow.
const char* const kGeneratorNames[17] = {"TotalParticles", "TimeToLive", "ParticlesInBlock", "EmissionArea",
                                         "Radius",         "Alpha0",     "Alpha1",           "Psi",
                                         "Theta",          "ParticleInit", "Speed",          "Lifetime",
                                         "AutoTurn",       "AxisZ",      "OwnerSpeed",       "Color",
                                         "DistributionLaw"};
eSDLKeyword g_entityNodes[3];
const char* const kEntityNames[3] = {"Entity", "Fx", "Frequency"};
eSDLKeyword g_moverNodes[11];
const char* const kMoverNames[11] = {"Damping", "Gravity",        "Vector",      "Value",      "Collisions", "Terrain",
                                     "Objects", "NoDependOnWind", "Restitution", "Reflection", "Once"};
eSDLKeyword g_visualizerNodes[12];
const char* const kVisualizerNames[12] = {"Sprite",       "Freq",         "Stage",         "Initial",
                                          "Collided",     "Dying",        "Flags",         "KillParticle",
                                          "MatchSprites", "RandomSprites", "Ground",       "Trace"};

// Callers read on as if this cannot return, which holds because RaiseError leaves by an error.
[[noreturn]] void Unexpected(eSDLReader& reader, const char* source, int line)
{
    reader.RaiseError(source, line, "unexpected token");
}

eFloatSpread ReadSpread(eSDLReader& reader, float scale = 1.0f)
{
    eFloatSpread value;
    value.Read(reader);
    value.centre *= scale;
    value.spread *= scale;
    return value;
}

int32_t QuantPeriod()
{
    return eQuantControl::Instance().GetQuantPeriod();
}

} // namespace

// ---- generator

void eGenerator::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == PhaseEnd) {
        // The base finishes first; then a generator without a Color gets opaque white, so the
        // colour list is not empty after loading.
        eResource::LoadBlock(phase, reader);
        if (colours.empty())
            colours.push_back(0xFFFFFFFFu);
        return;
    }
    if (phase != 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    reader.PushKeywords(g_generatorKeywords);
    // Popped before the base class is called, so the base looks at the block with its own keywords
    // and the stack stays balanced.
    if (!reader.Peek(SDL::kKeyword)) {
        reader.PopKeywords();
        eResource::LoadBlock(phase, reader);
        return;
    }
    ReadKeyword(reader.ReadKeyword(), reader);
    reader.PopKeywords();
}

void eGenerator::ReadKeyword(int32_t id, eSDLReader& reader)
{
    switch (id) {
    case KW_TotalParticles:
        totalParticles = ReadSpread(reader);
        break;
    case KW_TimeToLive:
        timeToLive = ReadSpread(reader);
        break;
    case KW_ParticlesInBlock:
        particlesInBlock = ReadSpread(reader);
        break;
    case KW_EmissionArea:
    case KW_ParticleInit:
        ReadSubBlocks(id, reader);
        break;
    case KW_AutoTurn:
        flags |= FlagAutoTurn;
        break;
    case KW_AxisZ:
        flags |= FlagAxisZ;
        break;
    case KW_OwnerSpeed:
        flags |= FlagOwnerSpeed;
        break;
    case KW_Color:
        // Each Color adds one entry, so repeating the keyword builds a list in the order of the
        // text.
        colours.push_back(reader.ReadUnsigned());
        break;
    default: // the emission area's and particle start's keywords mean nothing at this level
        break;
    }
}

void eGenerator::ReadSubBlocks(int32_t parent, eSDLReader& reader)
{
    // Each nested block holds one keyword and its value. The parent decides what a keyword means:
    // Speed sets emissionSpeed under EmissionArea but initialSpeed under ParticleInit.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword))
            Unexpected(reader, "eGenerator", __LINE__);
        const int32_t id = reader.ReadKeyword();
        if (parent == KW_EmissionArea) {
            switch (id) {
            case KW_Radius:
                radius = ReadSpread(reader);
                break;
            case KW_Alpha0:
                alpha0 = ReadSpread(reader, kDegrees);
                break;
            case KW_Alpha1:
                alpha1 = ReadSpread(reader, kDegrees);
                break;
            case KW_Psi:
                psi = ReadSpread(reader, kDegrees);
                // Either angle turns on the direction step of EmitterFrame; without the flag psi
                // and theta are not used there.
                flags |= FlagDirection;
                break;
            case KW_Theta:
                theta = ReadSpread(reader, kDegrees);
                flags |= FlagDirection;
                break;
            case KW_Speed:
                // Written per 20 ms: a speed of 2 is kept as 0.1 per ms.
                emissionSpeed = ReadSpread(reader, kSpeedScale);
                break;
            case KW_DistributionLaw: {
                const std::string word = reader.ReadIdentifier(true);
                if (word == "sphere")
                    law = LawSphere;
                else if (word == "disk")
                    law = LawDisk;
                else
                    Unexpected(reader, "eGenerator", __LINE__);
                break;
            }
            default:
                Unexpected(reader, "eGenerator", __LINE__);
            }
        } else {
            switch (id) {
            case KW_Speed:
                initialSpeed = ReadSpread(reader, kSpeedScale);
                break;
            case KW_Lifetime:
                lifetime = ReadSpread(reader);
                // Keeps centre minus spread from going below zero: 500 with spread 600 would reach
                // -100 and is refused.
                if (lifetime.spread > lifetime.centre)
                    reader.RaiseError("eGenerator", __LINE__, "Incorrect particle init lifetime");
                break;
            default:
                Unexpected(reader, "eGenerator", __LINE__);
            }
        }
        reader.ReadBlockEnd();
    }
}

eResource* eGenerator::CopyFrom(const eResource& source, int copyFlags)
{
    // Only the settings are copied. Values of a run, such as remainingLife, total and accumulator,
    // are left alone, and Start fills them in. The source has to be a generator, since the cast
    // does not check it.
    eResource::CopyFrom(source, copyFlags);
    const eGenerator& other = static_cast<const eGenerator&>(source);
    offset = other.offset;
    timeToLive = other.timeToLive;
    particlesInBlock = other.particlesInBlock;
    radius = other.radius;
    alpha0 = other.alpha0;
    alpha1 = other.alpha1;
    emissionSpeed = other.emissionSpeed;
    psi = other.psi;
    theta = other.theta;
    initialSpeed = other.initialSpeed;
    lifetime = other.lifetime;
    totalParticles = other.totalParticles;
    law = other.law;
    flags = other.flags;
    colours = other.colours;
    return this;
}

void eGenerator::Start(eView& owner)
{
    view = &owner;
    // TimeToLive is written in seconds and counted in milliseconds: 1.5 becomes 1500. The cast
    // drops any fraction.
    remainingLife = int32_t(timeToLive.Draw() * 1000.0f);
    block = int32_t(particlesInBlock.Draw());
    total = int32_t(totalParticles.Draw());
    rate = emissionSpeed.Draw();
    m_live = 0;
    // Starts at one whole block rather than at zero.
    accumulator = float(block);
}

bool eGenerator::Quant()
{
    // Emission waits for the particle manager; the run's life is counted here.
    if (remainingLife < 1)
        return true;
    // With 50 ms left and a period of 20 ms the calls leave 30, 10 and -10, and the third returns
    // false. A life that starts below 1 ms is not counted down and returns true each time, so the
    // caller has to act on the first false.
    remainingLife -= QuantPeriod();
    return remainingLife >= 1;
}

void eGenerator::EmitterFrame(Matrix34& out) const
{
    Matrix34 bone = Matrix34::Identity;
    // Without a view or an owner the identity stands in: the emitter sits at its offset and points
    // along X, or along Z with AxisZ.
    if (view && view->GetOwner())
        bone = view->GetOwner()->GetWorldMatrix();
    Vector3 d = (flags & FlagAxisZ) ? Vector3::UnitZ : bone.X;
    out = Matrix34::Identity;
    // The offset is added in world axes; the bone's rotation does not turn it.
    out.T = offset + bone.T;
    if (flags & FlagDirection) {
        // The direction is taken apart into an angle around Z and an angle from Z, psi and theta
        // are added, and it is put together again. From (1,0,0) with psi 90 degrees and theta 0,
        // both angles are 90 degrees and the result is (0,1,0). Both spreads are drawn on each
        // call.
        const float azimuth = std::atan2(d.y, d.x) + psi.Draw();
        const float length = d.Length();
        // A zero vector gets polar angle 0 instead of a division by zero.
        const float polar = std::acos(length > 0.0f ? d.z / length : 1.0f) + theta.Draw();
        d = Vector3(std::cos(azimuth) * std::sin(polar), std::sin(azimuth) * std::sin(polar), std::cos(polar));
    }
    Vector3::Normalize(d, 1.0f);
    // With no direction left the rotation stays the identity and only the position is set.
    if (d.LengthSq() > 0.0f)
        Matrix34::SetDirection(out, d, Vector3::UnitX);
}

// ---- entity generator

void eEntityGenerator::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase != 0) {
        eGenerator::LoadBlock(phase, reader);
        return;
    }
    reader.PushKeywords(g_entityKeywords);
    // Peeks for Entity alone, so the other words of this list are accepted only inside an entity's
    // nested blocks. Anything else goes to eGenerator, which tries its own list next.
    if (!reader.Peek(SDL::kKeyword, KW_Entity)) {
        reader.PopKeywords();
        eGenerator::LoadBlock(phase, reader);
        return;
    }
    reader.ReadKeyword();
    std::string name = SDL::NormalisePath(reader.ReadString());
    eEntry& entry = entities[name];
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword))
            Unexpected(reader, "eEntityGenerator", __LINE__);
        // Fx and Frequency may come in either order or be left out, in which case the entry keeps
        // the values it had.
        switch (reader.ReadKeyword()) {
        case KW_Fx:
            entry.fx = SDL::NormalisePath(reader.ReadString());
            break;
        case KW_Frequency:
            entry.frequency = reader.ReadInteger();
            break;
        default:
            Unexpected(reader, "eEntityGenerator", __LINE__);
        }
        reader.ReadBlockEnd();
    }
    totalFrequency += entry.frequency;
    reader.PopKeywords();
}

eResource* eEntityGenerator::CopyFrom(const eResource& source, int copyFlags)
{
    // The base copies the generator settings; only the entity table and its total are added here.
    eGenerator::CopyFrom(source, copyFlags);
    const eEntityGenerator& other = static_cast<const eEntityGenerator&>(source);
    entities = other.entities;
    totalFrequency = other.totalFrequency;
    return this;
}

bool eEntityGenerator::Quant()
{
    // Spawning waits for the entity module; nothing spawned counts toward the total.
    return m_live < total;
}

// ---- mover

void eMover::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase != 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    reader.PushKeywords(g_moverKeywords);
    if (!reader.Peek(SDL::kKeyword)) {
        reader.PopKeywords();
        eResource::LoadBlock(phase, reader);
        return;
    }
    const int32_t id = reader.ReadKeyword();
    if (id == KW_NoDependOnWind) {
        wind = 0;
    } else if (id == KW_Damping) {
        float x = reader.ReadFloat();
        // The clamp keeps the logarithm finite and away from zero: 0 would give minus infinity,
        // and 1 a division by zero.
        x = std::fmin(std::fmax(x, 0.00001f), 0.99999f);
        // Turns the share of speed kept over 20 ms into a decay time in ms, -20 / ln(x). For 0.5
        // that is about 28.9, and exp(-20 / 28.9) gives 0.5 back.
        dampingTime = -1000.0f / (50.0f * std::log(x));
    } else if (id == KW_Gravity || id == KW_Collisions) {
        // Stays 0 when the Gravity block holds no Value, so gravity is then switched off.
        float value = 0.0f;
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            if (!reader.Peek(SDL::kKeyword))
                Unexpected(reader, "eMover", __LINE__);
            const int32_t inner = reader.ReadKeyword();
            if (id == KW_Gravity) {
                if (inner != KW_Value)
                    Unexpected(reader, "eMover", __LINE__);
                value = reader.ReadFloat();
            } else {
                switch (inner) {
                case KW_Terrain:
                    flags |= FlagCollide;
                    break;
                case KW_Objects:
                    // Objects turns on collision by itself, so Terrain need not be written as
                    // well.
                    flags |= FlagCollide | FlagObjects;
                    break;
                case KW_Restitution:
                    restitution = reader.ReadFloat();
                    break;
                case KW_Reflection:
                    flags |= FlagReflect;
                    break;
                case KW_Once:
                    flags |= FlagOnce;
                    break;
                case KW_NoDependOnWind:
                    wind = 0;
                    break;
                default:
                    Unexpected(reader, "eMover", __LINE__);
                }
            }
            reader.ReadBlockEnd();
        }
        // The factor is kSpeedScale squared, from per 20 ms twice over to per ms twice over, and
        // the sign is turned: a Value of 4 becomes -0.01.
        if (id == KW_Gravity)
            gravity = -value * 0.0025f;
    }
    reader.PopKeywords();
}

// ---- visualizer

eVisualizer::~eVisualizer()
{
    // Each entry holds the one sprite reference ReadStage received from ReadSprite.
    for (eEntry& entry : entries)
        if (entry.sprite)
            entry.sprite->Release();
}

void eVisualizer::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == PhaseEnd) {
        eResource::LoadBlock(phase, reader);
        // Weights become each stage's shares of its entries.
        for (int32_t stage : {StageInitial, StageCollided, StageDying}) {
            // Two entries of the Initial stage alone with weights 1 and 3 end as 0.25 and 0.75. A
            // stage without entries or with zero weights is skipped, which avoids dividing by
            // zero.
            float sum = 0.0f;
            for (const eEntry& entry : entries)
                if (entry.stages & stage)
                    sum += entry.weight;
            if (sum > 0.0f)
                for (eEntry& entry : entries)
                    if (entry.stages & stage)
                        entry.weight /= sum;
        }
        return;
    }
    if (phase != 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    reader.PushKeywords(g_visualizerKeywords);
    if (!reader.Peek(SDL::kKeyword)) {
        reader.PopKeywords();
        eResource::LoadBlock(phase, reader);
        return;
    }
    if (reader.ReadKeyword() == KW_Stage)
        ReadStage(reader);
    reader.PopKeywords();
}

void eVisualizer::ReadStage(eSDLReader& reader)
{
    int32_t mask = 0;
    // The stage names stand before the block, so this loop ends at the block start. Several names
    // combine in the mask, and everything in the block then applies to each of them.
    while (reader.Peek(SDL::kKeyword)) {
        switch (reader.ReadKeyword()) {
        case KW_Initial:
            mask |= StageInitial;
            break;
        case KW_Collided:
            mask |= StageCollided;
            break;
        case KW_Dying:
            mask |= StageDying;
            break;
        default:
            Unexpected(reader, "eVisualizer", __LINE__);
        }
    }
    // A Stage with no names stands for all three.
    if (mask == 0)
        mask = StageInitial | StageCollided | StageDying;
    reader.ReadBlockStart();
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword))
            Unexpected(reader, "eVisualizer", __LINE__);
        const int32_t id = reader.ReadKeyword();
        if (id == KW_Sprite) {
            eEntry entry;
            entry.stages = mask;
            entry.sprite = ReadSprite(reader, eSprite::FlagHalfTexelInset);
            // The flag is added to those the material already has; a sprite without a material is
            // left as it is.
            if (Render::eMaterial* material = entry.sprite->GetMaterial())
                material->SetFlags(material->GetFlags() | kParticleMaterialFlag);
            entries.push_back(entry);
        } else if (id == KW_Flags) {
            // Starts empty, so a later Flags block for the same stage replaces the earlier one
            // instead of adding to it.
            uint8_t bits = 0;
            while (reader.Peek(SDL::kKeyword)) {
                switch (reader.ReadKeyword()) {
                case KW_KillParticle:
                    bits |= KillParticle;
                    break;
                case KW_MatchSprites:
                    bits |= MatchSprites;
                    break;
                case KW_RandomSprites:
                    // RandomSprites has no bit of its own; it clears MatchSprites, so the later of
                    // the two words wins.
                    bits &= uint8_t(~MatchSprites);
                    break;
                case KW_Ground:
                    bits |= Ground;
                    break;
                case KW_Trace:
                    bits |= Trace;
                    break;
                default:
                    Unexpected(reader, "eVisualizer", __LINE__);
                }
            }
            // Index i belongs to mask bit 1 << i: a mask of 5 writes slots 0 and 2 and leaves slot
            // 1 alone.
            for (int i = 0; i < 3; ++i)
                if (mask & (1 << i))
                    stageFlags[i] = bits;
        } else {
            Unexpected(reader, "eVisualizer", __LINE__);
        }
        reader.ReadBlockEnd();
    }
    reader.ReadBlockEnd();
}

void RegisterParticleKeywords()
{
    // Ids count up from each class's first keyword, so the name arrays and the enums must keep the
    // same order.
    for (int i = 0; i < 17; ++i)
        eSDLKeyword::Register(g_generatorNodes[i], g_generatorKeywords, kGeneratorNames[i],
                              eGenerator::KW_TotalParticles + i);
    for (int i = 0; i < 3; ++i)
        eSDLKeyword::Register(g_entityNodes[i], g_entityKeywords, kEntityNames[i], eEntityGenerator::KW_Entity + i);
    for (int i = 0; i < 11; ++i)
        eSDLKeyword::Register(g_moverNodes[i], g_moverKeywords, kMoverNames[i], eMover::KW_Damping + i);
    for (int i = 0; i < 12; ++i)
        eSDLKeyword::Register(g_visualizerNodes[i], g_visualizerKeywords, kVisualizerNames[i],
                              eVisualizer::KW_Sprite + i);
}

void ReleaseParticleKeywords()
{
    eSDLKeyword::Release(g_generatorKeywords);
    eSDLKeyword::Release(g_entityKeywords);
    eSDLKeyword::Release(g_moverKeywords);
    eSDLKeyword::Release(g_visualizerKeywords);
}

} // namespace ParticleSystem
