/*
 * Reads the text blocks of generators, movers and visualizers and runs them. Start draws a
 * generator's values for one run; each Quant then emits the particles that are due and hands them
 * to the current manager along with the mover and visualizer. Move advances one particle by a
 * quant and may mark it as collided, and OnStage gives it the sprite, batch and animation of its
 * stage. The entity generator uses the same emission settings but spawns game entities through the
 * services.
 */
#include "render/particles/eParticleSystem.h"

#include "animation/eBone.h"
#include "animation/eView.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "geometry/eMatrix.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"
#include "render/particles/eParticle.h"
#include "render/particles/eParticleBatch.h"
#include "render/particles/eParticleManager.h"
#include "render/particles/eParticleServices.h"
#include "render/eRenderOptions.h"
#include "render/sprites/eSprite.h"
#include "render/sprites/eSpriteAnimator.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ParticleSystem {

namespace {

constexpr float kDegrees = 0.017453292f;
// Speeds are written per 20 ms and kept per ms.
constexpr float kSpeedScale = 0.05f;
// The material flag particle sprites carry.
constexpr uint32_t kParticleMaterialFlag = 0x4;

eSDLKeyword* g_generatorKeywords = nullptr;
eSDLKeyword* g_entityKeywords = nullptr;
eSDLKeyword* g_moverKeywords = nullptr;
eSDLKeyword* g_visualizerKeywords = nullptr;

// A word's id is its place in the name table plus the first id of its class, so Radius, at place 4
// counted from 0, becomes KW_TotalParticles + 4. Names and ids must keep the same order.
eSDLKeyword g_generatorNodes[17];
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

[[noreturn]] void Unexpected(eSDLReader& reader, const char* source, int line)
{
    reader.RaiseError(source, line, "unexpected token");
}

// Scales centre and spread alike, so 30 degrees with a spread of 15 keeps its meaning once both
// are in radians.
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

Core::eConsoleVarInt r_particleMinCount("r_particleMinCount", 5,
                                        "generators of fewer particles show them all at any effects density");

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
// Turns a 24-bit draw into a fraction from 0 up to but not including 1; the largest draw,
// 16777215, still fits a float exactly.
constexpr float kUnit24 = 1.0f / 16777216.0f;

// The next 24-bit draw of the current generator, without a call-site tag.
uint32_t Draw24()
{
    return XRnd::Current().Step();
}

// Records only while the current generator is the synced one. Draw24 leaves no tag, so a caller
// that wants one adds it by hand.
void RecordTag(const char* tag)
{
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record(tag);
}

// A point of a sphere of radius rho at polar angle theta and azimuth phi.
Vector3 Spherical(float rho, float theta, float phi)
{
    return Vector3(rho * std::sin(theta) * std::cos(phi), rho * std::sin(theta) * std::sin(phi), rho * std::cos(theta));
}

// The unit direction of polar angle theta and azimuth phi; scaled after, so
// the products keep the order the sphere's and the impulse's formulas give.
Vector3 Direction(float theta, float phi)
{
    return Vector3(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
}

// A timing's duration, drawn with its spread when it has one.
int32_t DrawDuration(int32_t duration, int32_t spread)
{
    if (spread == 0)
        return duration;
    // A duration of 500 with a spread of 100 gives 450 for a draw of -0.5. Without a spread no
    // number is drawn and the random sequence does not move.
    return int32_t(float(duration) + float(spread) * XRnd::Symmetric("rnd:s.t.duration"));
}

// The entity generator's spawn interval, whole ms: 0 for no emission speed
// (an endless interval truncates to 0) and for one above 20; one too long
// for an int never comes.
int32_t SpawnInterval(float rate)
{
    // The rate is already per ms: a written speed of 4 is kept as 0.2 and gives 1000 / 200 = 5 ms.
    // The limit of 20 is a kept rate of 1.
    const float interval = 1000.0f / (rate * 1000.0f);
    if (!std::isfinite(interval))
        return 0;
    // Converting a float beyond the int range is undefined, hence the test before the cast.
    return interval < float(INT_MAX) ? int32_t(interval) : INT_MAX;
}

} // namespace

// ---- generator

void eGenerator::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == PhaseEnd) {
        eResource::LoadBlock(phase, reader);
        // Without a Color the list gets one white entry, so it is not empty once loading has
        // ended.
        if (colours.empty())
            colours.push_back(0xFFFFFFFFu);
        return;
    }
    if (phase != 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    // The reader knows the generator's words only between push and pop. Both ways out pop them,
    // the first before the base class reads the item, so the lists do not pile up.
    reader.PushKeywords(g_generatorKeywords);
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
        colours.push_back(reader.ReadUnsigned());
        break;
    default: // the emission area's and particle start's keywords mean nothing at this level
        reader.SkipBlock(true);
        break;
    }
}

// Reads the inner blocks of EmissionArea or ParticleInit, one keyword each. Speed is allowed in
// both and the parent decides its meaning: the emission rate in the first, the particle's own
// speed in the second. A word foreign to its parent is an error here, while at the top level it is
// skipped.
void eGenerator::ReadSubBlocks(int32_t parent, eSDLReader& reader)
{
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
                // Psi or Theta alone is enough to set the flag; EmitterFrame then adds both, the
                // unwritten one with the value it already has.
                flags |= FlagDirection;
                break;
            case KW_Theta:
                theta = ReadSpread(reader, kDegrees);
                flags |= FlagDirection;
                break;
            case KW_Speed:
                emissionSpeed = ReadSpread(reader, kSpeedScale);
                break;
            case KW_DistributionLaw: {
                // The word, bare or quoted, in any case.
                std::string word = reader.Peek(SDL::kString) ? reader.ReadString() : reader.ReadIdentifier();
                SDL::LowerAnsi(word);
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
                // A lifetime of 2 with a spread of 3 is refused; a spread equal to the centre
                // passes.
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

// Copies the settings only. View, mover, visualizer and the counters of a run are left alone, so a
// copy needs Start before its first Quant. The source must really be an eGenerator, as the cast
// does not check.
eResource* eGenerator::CopyFrom(const eResource& source, int copyFlags)
{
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

// Draws the values that hold for a whole run, so two runs of one definition can differ in length,
// total and rate. The pointers are stored as given; no reference is taken here.
void eGenerator::Start(eView& owner, eMover* viewMover, eVisualizer* viewVisualizer)
{
    view = &owner;
    mover = viewMover;
    visualizer = viewVisualizer;
    remainingLife = int32_t(timeToLive.Draw() * 1000.0f);
    block = int32_t(particlesInBlock.Draw());
    total = int32_t(totalParticles.Draw());
    rate = emissionSpeed.Draw();
    m_live = 0;
    // Starting with a full block lets the first Quant emit without waiting for the rate to fill
    // one.
    accumulator = float(block);
}

// Adds what is due in this quant to accumulator and emits the whole particles. Emit takes 1 off
// for each, so with a block of 0 the fraction waits for a later quant.
bool eGenerator::Quant()
{
    const int32_t period = QuantPeriod();
    // A lifetime of 0 without a rate emits nothing, and draws nothing.
    const bool emits = rate > 0.0f || lifetime.centre != 0.0f;
    if (emits) {
        // Without an emission speed the rate follows from the total and the lifetime: 50 particles
        // of 2 s give 50 / 2000 = 0.025 per ms, or 1 in a 40 ms quant.
        const float r = rate > 0.0f ? rate : float(total) / (lifetime.centre * 1000.0f);
        accumulator += r * float(period);
        int64_t n = int64_t(accumulator);
        if (m_live < total)
            n = std::min<int64_t>(n, total - m_live);
        if (n >= block) {
            // With blocks, accumulator is set to exactly one block and Emit brings it down to 0,
            // so the pauses stay even: a block of 10 at 0.025 per ms takes 400 ms to fill.
            if (block != 0) {
                n = block;
                accumulator = float(block);
            }
            Matrix34 frame;
            // One frame serves all n particles, so Psi and Theta are drawn once per quant and not
            // once per particle.
            EmitterFrame(frame);
            for (int64_t i = 0; i < n; ++i)
                Emit(frame, period);
        }
    }
    // A run started without a time to live has no time limit. Otherwise the first false is the end
    // and the caller must stop there, since a further call would take the spent countdown for an
    // endless run.
    if (remainingLife < 1)
        return true;
    remainingLife -= period;
    return remainingLife >= 1;
}

// Places one particle and hands it to the current manager. The order of the draws decides which
// random number each value gets, so moving or leaving out one changes what is drawn after it from
// the same seed; the two laws already differ in the order of alpha0 and alpha1.
void eGenerator::Emit(const Matrix34& frame, int32_t period)
{
    const float phi = float(Draw24()) * kTwoPi / 16777216.0f;
    const float rho = radius.Draw();
    Vector3 position;
    Vector3 velocity;
    // The particle starts in the frame's XY plane, and its velocity leans outward from the Z axis
    // by an angle that goes from alpha0 at the centre to alpha1 at the rim. With 0 and 30 degrees,
    // rho 1.5 and a full radius of 3, t is 0.5 and the lean 15 degrees.
    if (law == LawDisk) {
        const float a1 = alpha1.Draw();
        const float a0 = alpha0.Draw();
        const float sum = radius.centre + radius.spread;
        // A radius of almost 0 has no rim to measure against: t is then 1, which gives alpha1 and
        // avoids a division by 0.
        const float t = std::fabs(sum) < 0.00001f ? 1.0f : rho / sum;
        const float alpha = a0 + (a1 - a0) * t;
        position = Spherical(rho, kHalfPi, phi);
        const float s = initialSpeed.Draw();
        velocity = Spherical(s, alpha, phi);
    } else {
        const float a0 = alpha0.Draw();
        const float a1 = alpha1.Draw();
        const float u = float(Draw24()) * kUnit24;
        // Spreading u over the cosine covers the sphere evenly, where an evenly drawn angle would
        // crowd the pole. From 0 to 60 degrees with u at 0.5 the cosine is 0.75 and theta about 41
        // degrees.
        const float theta = std::acos(std::cos(a0) + (std::cos(a1) - std::cos(a0)) * u);
        const Vector3 direction = Direction(theta, phi);
        position = direction * rho;
        const float s = initialSpeed.Draw();
        velocity = direction * s;
    }
    position = frame.TransformPoint(position);
    velocity = frame.RotateVector(velocity);

    eEmitterOwner owner;
    const bool owned = view && view->GetOwner() && EmitterOwner(*view->GetOwner(), owner);
    Vector3 w = velocity;
    // A game entity's movement counts for the start position below in either case, but the
    // particle keeps it as its own velocity only with FlagOwnerSpeed.
    if (owned && owner.gameEntity) {
        w = velocity + owner.velocity;
        if (flags & FlagOwnerSpeed)
            velocity = w;
    }
    // Moves the start by a random part of the quant, so particles emitted together do not sit in
    // one shell: with 40 ms and u at 0.25 the particle is 10 ms along its path.
    const float u = float(Draw24()) * kUnit24;
    position = position + w * u * float(period);
    accumulator -= 1.0f;
    const float angle = (flags & FlagAutoTurn) ? std::atan2(frame.Z.y, frame.Z.x) : 0.0f;
    const bool fog = !owned || owner.fogDependent;
    SoftLinkable* actor = owned && owner.actor ? owner.actorObject : nullptr;
    int32_t life = int32_t(lifetime.Draw() * 1000.0f);
    // A draw below one millisecond is cut to 0 and raised to 1, so the particle has some life.
    if (life == 0)
        life = 1;
    const float v = float(Draw24()) * kUnit24;
    const float density = Render::GetEffectsDensity();
    // Density thins out what shows and not what exists: at 0.25 about a quarter is visible, while
    // the hidden ones are still added and counted. v is drawn at any density, so the setting does
    // not shift the random sequence.
    const bool visible = v < density || density == 1.0f || total < r_particleMinCount.value;
    if (eParticleManager* manager = eParticleManager::Current()) {
        // The count rises only when there is a manager to take the particle; without one the
        // numbers above are still drawn and accumulator still falls.
        manager->AddParticle(actor, {this, mover, visualizer}, life, position, velocity, angle, fog, visible);
        ++m_live;
    }
}

// Builds the frame whose Z axis is the emission direction: the world's Z with FlagAxisZ, else the
// bone's X axis, turned by Psi and Theta. Though const, it draws random numbers when FlagDirection
// is set, so two calls can give different directions.
void eGenerator::EmitterFrame(Matrix34& out) const
{
    Matrix34 bone = Matrix34::Identity;
    if (view && view->GetOwner())
        bone = view->GetOwner()->GetWorldMatrix();
    Vector3 d = (flags & FlagAxisZ) ? Vector3::UnitZ : bone.X;
    out = Matrix34::Identity;
    out.T = offset + bone.T;
    if (flags & FlagDirection) {
        // Psi turns the direction around the world's Z axis and Theta changes its angle to that
        // axis. A direction along X with Psi 90 and Theta 0 degrees gets azimuth 90 and polar 90,
        // which is Y.
        const float azimuth = std::atan2(d.y, d.x) + psi.Draw();
        const float length = d.Length();
        const float polar = std::acos(length > 0.0f ? d.z / length : 1.0f) + theta.Draw();
        d = Vector3(std::cos(azimuth) * std::sin(polar), std::sin(azimuth) * std::sin(polar), std::cos(polar));
    }
    Vector3::Normalize(d, 1.0f);
    // A zero direction leaves the rotation at identity, so emission goes along the world's Z. The
    // position is written again after the turn because RotationBetween is given the whole matrix.
    if (d.LengthSq() > 0.0f) {
        Math::RotationBetween(out, Vector3::UnitZ, d);
        out.T = offset + bone.T;
    }
}

// ---- entity generator

void eEntityGenerator::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase != 0) {
        eGenerator::LoadBlock(phase, reader);
        return;
    }
    reader.PushKeywords(g_entityKeywords);
    // Only Entity is handled here. For anything else the list is popped and eGenerator reads the
    // item with its own words, so both kinds of item can stand in one block.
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
    eGenerator::CopyFrom(source, copyFlags);
    const eEntityGenerator& other = static_cast<const eEntityGenerator&>(source);
    entities = other.entities;
    totalFrequency = other.totalFrequency;
    return this;
}

// Spawns the entities due in this quant and answers false once m_live has reached total; the time
// to live plays no part. Each pass raises m_live before SpawnOne, so a pass that finds nothing to
// spawn still counts and the run still ends.
bool eEntityGenerator::Quant()
{
    if (m_live >= total)
        return false;
    const int32_t period = QuantPeriod();
    nextSpawn -= period;
    if (nextSpawn >= 1)
        return true;
    if (rate < 0.0f) {
        // Without an emission speed: one entity a quant.
        Matrix34 frame;
        EmitterFrame(frame);
        ++m_live;
        SpawnOne(frame);
        return true;
    }
    const int32_t interval = SpawnInterval(rate);
    if (interval >= 1) {
        // Catches up on intervals shorter than the quant: nextSpawn at 3 falls to -17 after 20 ms,
        // and an interval of 5 then spawns four times and leaves 3 for the next quant.
        do {
            Matrix34 frame;
            EmitterFrame(frame);
            ++m_live;
            SpawnOne(frame);
            nextSpawn += interval;
        } while (nextSpawn < 1);
        return true;
    }
    // An interval of 0 ms (an emission speed of 0, or one above 20) would
    // spawn for ever: one quant's worth at most, never beyond the total.
    const double quantsWorth = std::max(1.0, std::floor(double(rate) * double(period)));
    // A rate of 2 per ms is worth 80 in a 40 ms quant; with 30 left of the total, 30 are spawned.
    // Working in double lets a huge rate be cut to the total before it becomes an integer.
    const int64_t passes = int64_t(std::min(quantsWorth, double(total - m_live)));
    for (int64_t pass = 0; pass < passes; ++pass) {
        Matrix34 frame;
        EmitterFrame(frame);
        ++m_live;
        SpawnOne(frame);
    }
    // The countdown gained nothing: it starts again from 0 instead of sinking for ever.
    nextSpawn = 0;
    return true;
}

// Picks one definition by frequency, spawns it on a flat disk around the emitter and pushes it
// off. The draws made here do not depend on whether a spawn function is installed.
void eEntityGenerator::SpawnOne(const Matrix34& frame)
{
    const std::string* definition = nullptr;
    const eEntry* chosen = nullptr;
    if (totalFrequency > 0) {
        // Frequencies 3 and 1 give a total of 4: draws 0 to 2 take the first entry and 3 the
        // second. An entry of frequency 0 is passed over.
        const int32_t f = int32_t(Draw24() % uint32_t(totalFrequency));
        int32_t sum = 0;
        for (const auto& [name, entry] : entities) {
            sum += entry.frequency;
            if (sum > f) {
                definition = &name;
                chosen = &entry;
                break;
            }
        }
        if (chosen)
            RecordTag("rnd:ps.eg.quant.fd");
    }
    // An empty or all-zero table, or a draw past its sum: nothing this pass.
    if (!chosen)
        return;
    const float rho = radius.Draw();
    const float phi = float(Draw24()) * kTwoPi / 16777216.0f;
    const Vector3 position = frame.TransformPoint(Spherical(rho, kHalfPi, phi));

    eBone* ownerBone = view ? view->GetOwner() : nullptr;
    eEmitterOwner owner;
    const bool owned = ownerBone && EmitterOwner(*ownerBone, owner);
    eSpawnedEntity spawned;
    const bool spawning = Services().spawnEntity != nullptr;
    if (spawning) {
        Services().spawnEntity(*definition, ownerBone, position, spawned);
        // spawned starts out empty, so a spawn that fails ends in this error too, and the code
        // below can count on a game entity.
        if (!spawned.entity || !spawned.gameEntity)
            RAISE_FATAL("Entity in EntityGenerator must be eGameEntity");
        if (owned && owner.actor && owner.actorObject && Services().creditOwner)
            Services().creditOwner(spawned.entity, *owner.actorObject);
    }
    // The lifetime matters only for an entry with an Fx: the entity carries the effect and is
    // deleted after the drawn time. Without an Fx, or with a draw below 1 ms, no deletion is
    // posted.
    if (!chosen->fx.empty()) {
        if (spawning && Services().attachEffect)
            Services().attachEffect(spawned.entity, chosen->fx);
        const int32_t life = int32_t(lifetime.Draw() * 1000.0f);
        if (life >= 1) {
            RecordTag("rnd:ps.eg.quant.fd.del");
            if (spawning && Services().postDelete)
                Services().postDelete(spawned.entity, float(life) / 1000.0f);
        }
    }
    const float a1 = alpha1.Draw();
    const float a0 = alpha0.Draw();
    const float s = initialSpeed.Draw();
    // A radius of value plus spread 0 leaves the angle open: the far edge's.
    const float sum = radius.centre + radius.spread;
    const float alpha = sum == 0.0f ? a0 + (a1 - a0) : a0 + (a1 - a0) / sum * rho;
    // Dividing by 0.05 undoes the scaling done on reading: a written speed of 2 is kept as 0.1 and
    // with a mass of 10 gives an impulse of 20.
    const float m = s * spawned.mass / 0.05f;
    const Vector3 impulse = frame.RotateVector(Direction(alpha, phi) * m);
    if (spawning && Services().applyImpulse)
        Services().applyImpulse(spawned.entity, impulse, position);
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
        // The clamp keeps the logarithm finite and below 0, so dampingTime comes out positive.
        x = std::fmin(std::fmax(x, 0.00001f), 0.99999f);
        // x is the share of the velocity left after 20 ms. Move multiplies by exp(-dt /
        // dampingTime), which is x to the power dt / 20, so 0.9 gives 0.81 over a 40 ms quant.
        dampingTime = -1000.0f / (50.0f * std::log(x));
    } else if (id == KW_Gravity || id == KW_Collisions) {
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
                    // Objects brings FlagCollide with it, without which Move would not ask for a
                    // height at all.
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
        // A positive value pulls down: 1 becomes -0.0025, so a 40 ms quant lowers the vertical
        // speed by 0.1. A Gravity block without a Value gives 0.
        if (id == KW_Gravity)
            gravity = -value * 0.0025f;
    } else {
        // Vector, and the inner blocks' words met at the top, mean nothing here.
        reader.SkipBlock(true);
    }
    reader.PopKeywords();
}

// Gathers what is the same for all particles of a quant, so Move need not ask for period, terrain
// and wind for each one.
eMover::eQuant eMover::eQuant::Now()
{
    eQuant quant;
    quant.dt = QuantPeriod();
    quant.terrain = HasTerrain();
    quant.wind = Wind();
    return quant;
}

// Tests for collision at the present position, then takes the step, then damps the velocity and
// adds gravity for the next quant. The step may therefore end below the ground, and the next call
// lifts the particle out.
void eMover::Move(Particle& particle, const eQuant& quant)
{
    const int32_t dt = quant.dt;
    if ((flags & FlagCollide) && quant.terrain) {
        float h = 0.0f;
        bool ground = true;
        // With FlagObjects the object height grid replaces terrain and water; where it gives no
        // height there is no ground and no collision.
        if (flags & FlagObjects) {
            ground = ObjectHeight(particle.position.x, particle.position.y, h);
        } else {
            Vector3 surface(particle.position.x, particle.position.y,
                            TerrainHeight(particle.position.x, particle.position.y));
            WaterSurface(surface); // water lifts the ground to its level
            h = surface.z;
        }
        if (ground && h > particle.position.z) {
            particle.position.z = h;
            // The first test only lifts the particle to the surface; bounces count from the second
            // on. One emitted slightly under the ground thus starts on it and does not collide at
            // birth.
            if (particle.Has(Particle::FlagTested)) {
                if (flags & FlagReflect) {
                    // Restitution shrinks the whole velocity, which is then mirrored at the
                    // ground's normal. Normalize holds it to the shrunken length even where the
                    // normal is not exactly of length 1.
                    const Vector3 v = particle.velocity * restitution;
                    const Vector3 n = TerrainNormal(particle.position);
                    Vector3 r = v - n * (2.0f * Vector3::Dot(v, n));
                    Vector3::Normalize(r, v.Length());
                    particle.velocity = r;
                } else {
                    // Only the vertical part turns and shrinks: -0.2 with a restitution of 0.5
                    // becomes 0.1, and the sideways speed stays.
                    particle.velocity.z = -restitution * particle.velocity.z;
                }
                // 0.0009 is 0.03 squared: a particle slower than 0.03 per ms after the bounce
                // comes to rest and does not go on in ever smaller hops.
                if (particle.velocity.LengthSq() < 0.0009f) {
                    particle.velocity = Vector3::Zero;
                    particle.flags |= Particle::FlagStatic;
                }
                particle.SetStage(Particle::StageCollided);
                particle.flags |= Particle::FlagStageChanged;
            }
            // This stands outside the FlagTested check, so it holds for the first lift too. Move
            // does not read FlagStatic itself, and the step below still runs in this call.
            if (flags & FlagOnce)
                particle.flags |= Particle::FlagStatic;
        }
        particle.flags |= Particle::FlagTested;
    }
    particle.position = particle.position + particle.velocity * float(dt);
    if (wind)
        particle.position = particle.position + quant.wind * float(dt);
    // The exponential is worked out again only when the quant's length changes. A dampingTime
    // changed after the first Move would go unnoticed until then.
    if (dt != cachedPeriod) {
        cachedPeriod = dt;
        cachedFactor = std::exp(-float(dt) / dampingTime);
    }
    particle.velocity.x *= cachedFactor;
    particle.velocity.y *= cachedFactor;
    // Gravity is added after the damping, so the speed gained in this quant is first damped in the
    // next.
    particle.velocity.z = particle.velocity.z * cachedFactor + float(dt) * gravity;
}

// ---- visualizer

eVisualizer::~eVisualizer()
{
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
            // Weights of 3 and 1 in a single stage become 0.75 and 0.25, which PickEntry compares
            // with a fraction. A stage whose weights add up to 0 is left alone, which avoids a
            // division by 0.
            float sum = 0.0f;
            for (const eEntry& entry : entries)
                if (entry.stages & stage)
                    sum += entry.weight;
            if (sum > 0.0f)
                for (eEntry& entry : entries)
                    if (entry.stages & stage)
                        entry.weight /= sum;
        }
        for (eEntry& entry : entries)
            if (Render::eMaterial* material = entry.sprite ? entry.sprite->GetMaterial() : nullptr)
                Render::PreloadMaterial(*material);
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

// Reads the stage words, then a block of sprites and flags that hold for all the stages named.
// Each Sprite adds an entry of its own, so one Stage can offer several sprites to choose from.
void eVisualizer::ReadStage(eSDLReader& reader)
{
    int32_t mask = 0;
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
            if (Render::eMaterial* material = entry.sprite->GetMaterial())
                material->SetFlags(material->GetFlags() | kParticleMaterialFlag);
            entries.push_back(entry);
        } else if (id == KW_Flags) {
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
                    // Takes MatchSprites back, so of these two words the later one wins.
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
            // Bit i stands for stage index i, the rule OnStage relies on as well. The bits replace
            // the earlier ones as a whole, so a second Flags block for a stage drops what the
            // first one set.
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

// Answers the index of an entry of the stage, or -1 if it has none. A match of 0 or more asks for
// that very entry and ignores the weights; -1 asks for a weighted choice. The number is drawn
// before anything is tested, so each call uses up exactly one.
int32_t eVisualizer::PickEntry(int32_t stage, int32_t match)
{
    const float u = float(Draw24()) * kUnit24;
    if (entries.empty())
        return -1;
    float sum = 0.0f;
    int32_t last = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!(entries[i].stages & stage))
            continue;
        last = int32_t(i);
        if (match >= 0) {
            if (int32_t(i) == match)
                return last;
        } else {
            // With weights 0.25 and 0.75 a u of 0.4 passes the first sum of 0.25 and stops at the
            // second entry.
            sum += entries[i].weight;
            if (u <= sum)
                return last;
        }
    }
    // Reached when the wanted entry is not in this stage, or when u lies above the summed weights,
    // as rounding can cause; the stage's last entry then serves.
    return last;
}

// Fits a particle to its present stage: sprite entry, trace and ground flags, lifetime, batch and
// animation. If the entry it shows covers this stage as well, nothing changes and the animation
// runs on.
void eVisualizer::OnStage(Particle& particle)
{
    const uint32_t stageIndex = std::min<uint32_t>(particle.Stage(), 2);
    const int32_t stage = 1 << stageIndex;
    const uint8_t stageFlags_ = stageFlags[stageIndex];
    const bool showing = particle.spriteIndex >= 0 && size_t(particle.spriteIndex) < entries.size();
    if (showing && (entries[size_t(particle.spriteIndex)].stages & stage))
        return;
    const int32_t index = PickEntry(stage, (stageFlags_ & MatchSprites) ? particle.spriteIndex : -1);
    particle.Set(Particle::FlagTrace, (stageFlags_ & Trace) != 0);
    if (index < 0) {
        // No sprite for this stage: the particle ends in this update.
        particle.lifetime = 0;
        return;
    }
    particle.spriteIndex = index;
    particle.Set(Particle::FlagAnimationStarted, false);
    const eEntry& entry = entries[size_t(index)];
    // Ties the particle's end to its sprite: it stands still and lives at least as long as the
    // animator's duration. A material duration above 0 then replaces that, even when shorter, so
    // 900 ms against 400 gives 400.
    if (stageFlags_ & KillParticle) {
        particle.flags |= Particle::FlagStatic;
        if (const Sprite::eFXAnimator* animator = entry.sprite ? entry.sprite->GetAnimator() : nullptr)
            particle.lifetime =
                std::max(particle.lifetime, DrawDuration(animator->timing.duration, animator->timing.spread));
        if (Render::eMaterial* material = entry.sprite ? entry.sprite->GetMaterial() : nullptr) {
            const Sprite::eTimerParams& timing = material->Diffuse().GetTiming();
            const int32_t frames = DrawDuration(timing.duration, timing.spread);
            if (frames > 0)
                particle.lifetime = frames;
        }
    }
    eBatchKey key = BatchKeyOf(entry.sprite);
    // Ground is taken from the entry's earliest stage and not from the particle's present one, so
    // an entry shared by several stages keeps one layer in all of them.
    bool ground = false;
    for (int i = 0; i < 3; ++i)
        if (entry.stages & (1 << i)) {
            ground = (stageFlags[i] & Ground) != 0;
            break;
        }
    particle.Set(Particle::FlagOnGround, ground);
    // Ground sprites go to layer 12, but those of the depth-sorted layer 13 stay there. The key
    // must be final before the lookup below, since equal keys share a batch.
    if (ground && key.layer != 13)
        key.layer = 12;
    if (eParticleManager* manager = eParticleManager::Current()) {
        particle.SetBatch(uint32_t(manager->FindOrCreateBatch(key)));
        manager->StartAnimation(particle, entry.sprite);
    }
}

void RegisterGeneratorVariables()
{
    r_particleMinCount.Register();
}

const eSDLKeyword* GeneratorKeywords()
{
    return g_generatorKeywords;
}

const eSDLKeyword* EntityGeneratorKeywords()
{
    return g_entityKeywords;
}

const eSDLKeyword* MoverKeywords()
{
    return g_moverKeywords;
}

const eSDLKeyword* VisualizerKeywords()
{
    return g_visualizerKeywords;
}

// Must run before a particle block is read, since the LoadBlock methods push these lists. The
// manager's words are registered along with them.
void RegisterParticleKeywords()
{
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
    RegisterManagerKeywords();
}

// The counterpart of RegisterParticleKeywords, manager's words included. Reading particle blocks
// after this needs the words registered again.
void ReleaseParticleKeywords()
{
    eSDLKeyword::Release(g_generatorKeywords);
    eSDLKeyword::Release(g_entityKeywords);
    eSDLKeyword::Release(g_moverKeywords);
    eSDLKeyword::Release(g_visualizerKeywords);
    ReleaseManagerKeywords();
}

} // namespace ParticleSystem
