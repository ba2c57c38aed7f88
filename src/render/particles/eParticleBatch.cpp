/*
 * Turns visible particles into vertices, grouped in batches by texture and layer, and submits them
 * as primitives. Draw first lets batches that ran out of room grow, then adds each particle on
 * screen to its batch or, for the sorted layer, notes its depth. The unsorted batches are flushed
 * first; DrawSorted then adds the noted particles from back to front and flushes them in depth
 * stripes. A batch's vertices stay locked from the first one written until DropLock, and its
 * counts hold for that time only.
 */
#include "render/particles/eParticleBatch.h"

#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "geometry/eMatrix.h"
#include "render/images/eBitmap.h"
#include "render/images/eBitmapManager.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"
#include "render/eMaterialVertexColor.h"
#include "render/particles/eParticle.h"
#include "render/particles/eParticleManager.h"
#include "render/particles/eParticleServices.h"
#include "render/particles/eParticleSystem.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/sprites/eSprite.h"
#include "render/sprites/eSpriteAnimator.h"
#include "render/eSpriteMesh.h"
#include "render/eSurface.h"
#include "render/eWaterReflection.h"

#include <algorithm>
#include <cmath>

namespace ParticleSystem {

namespace {

// Vertex colours take part in the sprite materials' state keys.
constexpr uint32_t kVertexColourRequest = 4;
constexpr int32_t kPointLayer = 4;
constexpr int32_t kSortedLayer = 13;

// Laid over the locked vertex memory in Add, so fields and size must match the point mesh's vertex
// format: twelve bytes of position, then four of colour.
struct ePoint
{
    Vector3 position;
    uint32_t colour;
};
static_assert(sizeof(ePoint) == 16, "a particle point is 16 bytes");

uint32_t ScaleChannel(uint32_t colour, int shift, float factor)
{
    const float value = float(colour >> shift & 0xFF) * factor;
    // Clamped before the cast, since converting a negative or too large float to an unsigned
    // integer is undefined.
    const uint32_t scaled = value >= 255.0f ? 255u : (value <= 0.0f ? 0u : uint32_t(value));
    return scaled << shift;
}

// An additive colour has all four channels scaled, any other just its alpha. Fading 0xFF804020 by
// 0.5 gives 0x7F402010 when additive and 0x7F804020 otherwise.
uint32_t FadeColour(uint32_t colour, float fade, bool additive)
{
    if (!additive)
        return (colour & 0x00FFFFFFu) | ScaleChannel(colour, 24, fade);
    return ScaleChannel(colour, 24, fade) | ScaleChannel(colour, 16, fade) | ScaleChannel(colour, 8, fade) |
           ScaleChannel(colour, 0, fade);
}

eSurface* TextureOf(const eSprite* sprite)
{
    return sprite ? sprite->GetSurface() : nullptr;
}

} // namespace

// ---- point mesh

ePointMesh::ePointMesh(int32_t capacity)
{
    Create(kVertexFormat, capacity, 0);
}

// Each point is one vertex, so the range's first vertex and primitive count are all the draw call
// needs; no index buffer is involved.
void ePointMesh::Draw(Render::ePipeline*, const Render::ePrimitiveRange& range)
{
    eRenderDevice* device = RenderDevice();
    if (!device || !GetVertexBuffer() || range.primitiveCount <= 0)
        return;
    device->SetStreamSource(GetVertexBuffer(), uint32_t(GetVertexStride()), 0);
    device->SetFVF(kVertexFormat);
    device->DrawPrimitive(Gfx::PT_POINTLIST, uint32_t(range.minVertex), uint32_t(range.primitiveCount));
}

// ---- keys

eBatchKey BatchKeyOf(eSprite* sprite)
{
    eBatchKey key{sprite, 1, kPointLayer};
    const eSurface* texture = TextureOf(sprite);
    if (!texture)
        return key;
    for (const BitmapManager::eCommonTexture& common : BitmapManager::CommonTextures()) {
        if (common.texture != texture)
            continue;
        if (common.tag == eTag("alpha"))
            key = {sprite, 1, kSortedLayer};
        else if (common.tag == eTag("light"))
            key = {sprite, 2, kSortedLayer};
        break;
    }
    return key;
}

// ---- batch

eParticleBatch::eParticleBatch(const eBatchKey& key, bool pointBatch)
    : m_sprite(key.sprite), m_surfaceKind(key.surfaceKind), m_layer(key.layer), m_pointBatch(pointBatch)
{
    // The batch holds a counted reference to its sprite, given back in the destructor. A point
    // batch also owns a material; a quad batch borrows its sprite's in GetMaterial.
    if (m_sprite)
        m_sprite->AddRef();
    if (m_pointBatch) {
        m_material = new Render::eMaterialVertexColor();
        m_material->SetBlendMode(Render::eMaterial::BlendBlend);
    }
}

eParticleBatch::~eParticleBatch()
{
    // The vertices must be unlocked while the mesh still exists.
    DropLock();
    if (m_mesh)
        m_mesh->Release();
    if (m_material)
        m_material->Release();
    if (m_sprite)
        m_sprite->Release();
}

// Compares textures rather than sprites, so different sprites on one surface share a batch if
// their layers agree. Two keys without a sprite match as well.
bool eParticleBatch::Matches(const eBatchKey& key) const
{
    if (key.layer != m_layer)
        return false;
    if (!key.sprite || !m_sprite)
        return !key.sprite && !m_sprite;
    const eSurface* mine = TextureOf(m_sprite);
    const eSurface* theirs = TextureOf(key.sprite);
    // Without textures (no device yet) only the same sprite is the same batch.
    return mine || theirs ? mine == theirs : m_sprite == key.sprite;
}

Render::eMaterial* eParticleBatch::GetMaterial() const
{
    return m_pointBatch ? m_material : (m_sprite ? m_sprite->GetMaterial() : nullptr);
}

bool eParticleBatch::IsAdditive() const
{
    const Render::eMaterial* material = GetMaterial();
    return material && Render::eMaterial::IsAdditiveMode(material->GetBlendMode());
}

// Makes room after a frame in which particles were turned away. It replaces the whole mesh, so it
// has to run before the frame's first vertex is written; Draw calls it at the start.
void eParticleBatch::Grow()
{
    if (!m_overflow)
        return;
    m_overflow = false;
    // At the limit the batch keeps its mesh, and particles beyond its room go undrawn.
    if (m_capacity > kMaxCapacity - 1)
        return;
    DropLock();
    m_capacity += kGrowth;
    if (m_mesh)
        m_mesh->Release();
    if (m_pointBatch) {
        m_mesh = new ePointMesh(m_capacity);
        return;
    }
    eVideoMesh* mesh = new eVideoMesh();
    mesh->Create(kQuadVertexFormat, m_capacity * 4, m_capacity * 6);
    m_mesh = mesh;
    if (uint16_t* indices = mesh->LockIndices(eVideoMesh::LockWrite, 0, 0)) {
        // The index pattern is the same for each quad, so it is written once per mesh and later
        // frames fill in vertices alone. The indices are 16 bits wide: four vertices per quad
        // allow at most 16384 quads.
        Render::FillQuadIndices(indices, m_capacity);
        mesh->UnlockIndices();
    }
}

// Writes one particle into the next free slot. Returns false when the batch is full or cannot be
// locked, and the particle is then not drawn in this frame.
bool eParticleBatch::Add(Particle& particle, int32_t now, const Matrix34* trace)
{
    // Keeps the last slot free: a capacity of 64 takes 63 particles. Once set, m_overflow turns
    // away further particles until Grow clears it in the next Draw.
    if (m_overflow || m_count + 1 >= m_capacity) {
        m_overflow = true;
        return false;
    }
    if (!LockVertices())
        return false;
    if (m_pointBatch) {
        // A point picks its colour once and keeps it in seed, which for quads is a random seed
        // instead. The flag stops a new pick on later frames, which would make the point flicker.
        if (!particle.Has(Particle::FlagAnimationStarted)) {
            const std::vector<uint32_t>* colours = particle.generator ? &particle.generator->colours : nullptr;
            const float u = XRnd::Fraction("rnd:ps.pb.color");
            particle.seed = colours && !colours->empty()
                                ? (*colours)[std::min(colours->size() - 1, size_t(float(colours->size()) * u))]
                                : 0xFFFFFFFFu;
            particle.flags |= Particle::FlagAnimationStarted;
        }
        ePoint& point = reinterpret_cast<ePoint*>(m_vertices)[m_count];
        point.position = particle.position;
        point.colour = particle.seed;
    } else {
        BuildQuad(particle, now, m_vertices + size_t(m_count) * 4 * sizeof(eSpriteVertex), trace);
    }
    ++m_count;
    return true;
}

bool eParticleBatch::LockVertices()
{
    if (!m_vertices) {
        if (!m_mesh)
            return false;
        m_vertices = static_cast<uint8_t*>(m_mesh->LockVertices(eVideoMesh::LockWrite, 0, 0));
        m_flushed = 0;
    }
    return m_vertices != nullptr;
}

// Hands out the next four vertices for the caller to fill. They are counted at once, so a quad
// left unwritten would still be drawn.
eSpriteVertex* eParticleBatch::Lock()
{
    if (m_pointBatch || IsFull()) {
        m_overflow = true;
        return nullptr;
    }
    if (!LockVertices())
        return nullptr;
    eSpriteVertex* quad = reinterpret_cast<eSpriteVertex*>(m_vertices) + size_t(m_count) * 4;
    ++m_count;
    return quad;
}

// Remembers the corners and texture coordinates of the last sprite, since neighbouring particles
// often share one. Frame, source rectangle and pivot are compared too, because they can change on
// the same sprite object. DropLock clears the memory.
const eParticleBatch::eQuadLayout& eParticleBatch::LayoutOf(const eSprite& sprite)
{
    const eIntRect& source = sprite.GetSourceRect();
    const Point2i& pivot = sprite.GetPivot();
    eQuadLayout& l = m_layout;
    if (l.sprite == &sprite && l.frame == sprite.GetFrameIndex() && l.source == source && l.pivot.x == pivot.x &&
        l.pivot.y == pivot.y)
        return l;
    l.sprite = &sprite;
    l.frame = sprite.GetFrameIndex();
    l.source = source;
    l.pivot = pivot;
    l.x0 = float(-pivot.x);
    l.y0 = float(-pivot.y);
    l.x1 = l.x0 + float(source.Width());
    l.y1 = l.y0 + float(source.Height());
    const eSurface* texture = sprite.GetSurface();
    const float width = texture ? float(texture->GetLayoutSize().x) : float(source.Width());
    const float height = texture ? float(texture->GetLayoutSize().y) : float(source.Height());
    auto ratio = [](float value, float size) { return size != 0.0f ? value / size : 0.0f; };
    // Moved half a texel inwards so that filtering does not pick up neighbouring pixels. For
    // columns 0 to 32 of a 128-wide texture, u runs from 0.5 / 128 to 31.5 / 128.
    l.uL = ratio(float(source.left) + 0.5f, width);
    l.uR = ratio(float(source.right) - 0.5f, width);
    l.vT = ratio(float(source.top) + 0.5f, height);
    l.vB = ratio(float(source.bottom) - 0.5f, height);
    return l;
}

// Works out the sprite, its frame, the colour and the placing matrix in that order, then writes
// four corners. A placed effect uses its own variant; others, or an effect without one, look up
// spriteIndex in the visualizer.
void eParticleBatch::BuildQuad(Particle& particle, int32_t now, uint8_t* destination, const Matrix34* trace)
{
    eSpriteVertex* quad = reinterpret_cast<eSpriteVertex*>(destination);
    eSprite* sprite = particle.Kind() == Particle::KindEffect ? particle.sprite : nullptr;
    if (!sprite && particle.visualizer && particle.spriteIndex >= 0 &&
        size_t(particle.spriteIndex) < particle.visualizer->entries.size())
        sprite = particle.visualizer->entries[size_t(particle.spriteIndex)].sprite;
    if (!sprite) {
        // The caller counts this quad regardless, so the slot is filled with four equal vertices,
        // which cover no area, instead of what the memory held before.
        for (int i = 0; i < 4; ++i)
            quad[i] = eSpriteVertex{};
        return;
    }
    Render::eMaterial* material = sprite->GetMaterial();

    // The texture's frame at the particle's own age; a group member stays on its first frame.
    if (material && !particle.Has(Particle::FlagOwnFrame)) {
        const eBitmap* bitmap = material->GetBitmap(0);
        if (bitmap && bitmap->GetFrames().size() > 1) {
            const int32_t elapsed = particle.Has(Particle::FlagGrouped) ? 0 : now - particle.startTime;
            Sprite::eTimer clock;
            clock.start = now - elapsed;
            clock.switches = Sprite::eTimer::Running | Sprite::eTimer::Active;
            Sprite::SetCurrentSpriteTime(now);
            float fraction = 0.0f;
            Sprite::eTimerParams::GetFraction(material->Diffuse().GetTiming(), clock, fraction);
            // Particles of different ages can share one sprite object, so the frame is set for
            // each quad, before the source rectangle and layout are read below.
            sprite->SetFrame(bitmap->FrameAtTime(fraction));
        }
    }

    uint32_t colour = 0xFFFFFFFFu;
    Sprite::eFXAnimator::eResult animated;
    if (const Sprite::eFXAnimator* animator = sprite->GetAnimator()) {
        Sprite::eTimerParams timing;
        timing.duration = particle.duration;
        timing.mode = animator->timing.mode;
        Sprite::eTimer clock;
        clock.start = particle.startTime;
        clock.switches = Sprite::eTimer::Running | Sprite::eTimer::Active;
        XRndScope scope(particle.seed);
        Sprite::SetCurrentSpriteTime(now);
        animator->Evaluate(animated, clock, timing);
        colour = animated.colour;
    }
    colour = FadeColour(colour, particle.edgeFade, material && Render::eMaterial::IsAdditiveMode(material->GetBlendMode()));

    const eIntRect& source = sprite->GetSourceRect();
    // Lifted by two units along z; used for particles turned by an angle and for those lying on
    // the ground.
    const Vector3 raised = particle.position + Vector3(0.0f, 0.0f, 2.0f);
    Matrix34 orientation = Matrix34::Identity;
    bool oriented = true;
    Vector3 offset = Vector3::Zero; // added to the final translation
    Vector3 direction = particle.velocity;
    // The first matching case wins: a fixed angle, a given trace matrix, a trace along the
    // velocity, flat on the ground, and last a billboard facing the camera. The last two leave the
    // position to offset; the others carry it in the matrix.
    if (particle.angle != 0.0f) {
        Matrix34::SetRotationZ(orientation, particle.angle);
        orientation.T = raised;
    } else if (particle.Has(Particle::FlagTrace) && trace) {
        // Normalize works on the local copy of the velocity and yields its length, so a particle
        // that stands still falls through to the cases below.
        orientation = *trace;
    } else if (particle.Has(Particle::FlagTrace) && Vector3::Normalize(direction, 1.0f) > 0.0f) {
        sprite->MakeAxisMatrix(particle.position, particle.position + direction * float(source.Width()), orientation);
    } else if (particle.Has(Particle::FlagOnGround)) {
        // Flat on the ground, an animation matrix is applied without any orientation.
        oriented = false;
        offset = raised;
    } else {
        if (Render::CurrentCamera)
            static_cast<Matrix3&>(orientation) = Render::CurrentCamera->GetBillboard();
        offset = particle.position;
    }
    Matrix34 final = Matrix34::Identity;
    if (animated.hasMatrix && oriented)
        Matrix34::Multiply(final, animated.matrix, orientation);
    else if (animated.hasMatrix)
        final = animated.matrix;
    else
        final = orientation;
    final.T = final.T + offset;

    const eQuadLayout& l = LayoutOf(*sprite);
    // Top left, bottom left, top right, bottom right: the order must agree with the pattern
    // FillQuadIndices writes.
    const float corners[4][4] = {
        {l.x0, l.y0, l.uL, l.vT}, {l.x0, l.y1, l.uL, l.vB}, {l.x1, l.y0, l.uR, l.vT}, {l.x1, l.y1, l.uR, l.vB}};
    for (int i = 0; i < 4; ++i) {
        eSpriteVertex& vertex = quad[i];
        Matrix34::TransformPoint(vertex.position, Vector3(corners[i][0], corners[i][1], 0.0f), final);
        vertex.normal = Vector3::UnitZ;
        vertex.colour = colour;
        vertex.u = corners[i][2];
        vertex.v = corners[i][3];
    }
}

// Submits count particles from first on; a count of 0 means everything from first to the last one
// written. A batch that has no locked vertices in this frame submits nothing.
void eParticleBatch::Flush(Render::ePipeline* pipeline, int32_t first, int32_t count)
{
    if (!m_vertices || !pipeline || !m_mesh)
        return;
    if (count == 0)
        count = m_count - first;
    if (count <= 0)
        return;
    Render::eMaterial* material = GetMaterial();
    if (!material)
        return;
    Render::ePrimitive* primitive = new Render::ePrimitive();
    primitive->world = Matrix34::Identity;
    primitive->SetMesh(m_mesh);
    primitive->SetMaterial(material);
    if (m_pointBatch) {
        primitive->layer = kPointLayer;
        primitive->SetVertexFormat(ePointMesh::kVertexFormat);
        primitive->minVertex = first;
        primitive->vertexCount = count;
        primitive->primitiveCount = count;
    } else {
        primitive->layer = m_layer;
        primitive->SetVertexFormat(kQuadVertexFormat);
        if (!IsAdditive())
            primitive->flags |= Render::ePrimitive::Lit;
        // A quad is two triangles and four vertices: first 10 and count 5 give primitives 20 to 29
        // and vertices 40 to 59.
        primitive->firstPrimitive = first * 2;
        primitive->primitiveCount = count * 2;
        primitive->minVertex = first * 4;
        primitive->vertexCount = count * 4;
    }
    primitive->stateKey = material->StateKey(kVertexColourRequest);
    if (!m_pointBatch)
        material->PreparePrimitive(*primitive);
    primitive->Submit(*pipeline);
}

// Submits what was added since the last call, so the batch can be filled and drawn in turns within
// one lock without drawing a quad twice.
void eParticleBatch::FlushPending(Render::ePipeline* pipeline)
{
    if (m_count > m_flushed)
        Flush(pipeline, m_flushed, m_count - m_flushed);
    m_flushed = m_count;
}

void eParticleBatch::EndFrame()
{
    // Must be taken before DropLock, which sets the count back to zero.
    m_drawn = m_count;
    DropLock();
}

void eParticleBatch::DropLock()
{
    if (m_vertices && m_mesh)
        m_mesh->UnlockVertices();
    m_vertices = nullptr;
    m_count = 0;
    m_flushed = 0;
    m_layout = eQuadLayout();
}

// ---- drawing

void SortBackToFront(std::vector<eDepthEntry>& entries, std::vector<eDepthEntry>& scratch)
{
    // Keys are 16 bits: two stable counting passes, low byte then high byte,
    // each placing the largest keys first.
    scratch.resize(entries.size());
    std::vector<eDepthEntry>* from = &entries;
    std::vector<eDepthEntry>* to = &scratch;
    for (int shift = 0; shift < 16; shift += 8) {
        size_t counts[257] = {};
        // Bucket 255 - byte puts large bytes first, and the extra 1 turns the running sums into
        // start positions. Keys 0x0102, 0x0201, 0x0103 become 0x0103, 0x0102, 0x0201 after the low
        // byte and 0x0201, 0x0103, 0x0102 after the high one.
        for (const eDepthEntry& entry : *from)
            ++counts[255 - (entry.key >> shift & 0xFF) + 1];
        for (int i = 1; i < 257; ++i)
            counts[i] += counts[i - 1];
        for (const eDepthEntry& entry : *from)
            (*to)[counts[255 - (entry.key >> shift & 0xFF)]++] = entry;
        // Two passes mean two swaps, so the sorted result ends up in entries again; an odd number
        // of passes would leave it in scratch.
        std::swap(from, to);
    }
}

void eParticleManager::Draw(Render::ePipeline* pipeline)
{
    for (const std::unique_ptr<eParticleBatch>& batch : m_batches)
        batch->Grow();
    const int32_t now = eQuantControl::Instance().GetGameTime();
    Sprite::SetCurrentSpriteTime(now);

    const eCamera* camera = Render::CurrentCamera;
    const bool reflection = Render::GetWaterReflectionMode() == 2;
    // The margin of 0.1 beyond the screen's edge keeps particles whose centre has just left it
    // while part of the quad still shows.
    auto onScreen = [](const Vector3& p) {
        return p.x >= -1.1f && p.x <= 1.1f && p.y >= -1.1f && p.y <= 1.1f && p.z >= 0.1f && p.z <= 1.0f;
    };
    uint32_t smallest = UINT32_MAX;
    uint32_t largest = 0;
    m_depth.clear();
    for (Particle* particle = m_head; particle; particle = particle->next) {
        // A particle without a batch carries the number 255, which this test also turns away as
        // long as there are no more than 255 batches.
        if (!particle->Has(Particle::FlagVisible) || particle->Batch() >= m_batches.size())
            continue;
        // Without a camera the point is zero, and its depth of 0 fails the on-screen test.
        Vector3 projected = camera ? Matrix44::TransformCoord(particle->position, camera->GetViewProjection())
                                   : Vector3::Zero;
        if (!onScreen(projected)) {
            if (!reflection)
                continue;
            // With reflection mode 2, a particle outside the main view is still drawn if the
            // reflection camera sees it.
            const Vector3 mirrored =
                Matrix44::TransformCoord(particle->position, Render::ReflectionCamera.GetViewProjection());
            if (!onScreen(mirrored))
                continue;
        }
        if (particle->Has(Particle::FlagFogDependent)) {
            if (!OwnerSeen(*particle))
                continue;
            // Once seen, the particle is not tested against the fog again.
            particle->Set(Particle::FlagFogDependent, false);
        }
        eParticleBatch& batch = *m_batches[particle->Batch()];
        if (batch.GetLayer() == kSortedLayer) {
            const float scaled = projected.z * 65535.0f;
            const uint32_t key = scaled <= 0.0f ? 0u : uint32_t(scaled);
            smallest = std::min(smallest, key);
            largest = std::max(largest, key);
            m_depth.push_back({key, particle});
        } else {
            batch.Add(*particle, now);
        }
    }
    // Draw has added nothing to the sorted batches up to here; DrawSorted fills and flushes them
    // afterwards.
    for (const std::unique_ptr<eParticleBatch>& batch : m_batches)
        batch->Flush(pipeline, 0, 0);
    if (!m_depth.empty())
        DrawSorted(pipeline, smallest, largest);
    for (const std::unique_ptr<eParticleBatch>& batch : m_batches)
        batch->EndFrame();
    m_depth.clear();
}

// Asks about the owning actor as long as it exists. When no live actor is found the owner is
// forgotten, and the particle's own position decides from then on.
bool eParticleManager::OwnerSeen(Particle& particle)
{
    if (particle.ownerId != 0) {
        for (const std::unique_ptr<eOwnerLink>& link : m_owners)
            if (link->id == particle.ownerId)
                if (SoftLinkable* actor = link->actor.Get())
                    return ActorSeen(*actor);
        particle.ownerId = 0;
    }
    return !PointFogged(particle.position);
}

// Splits the depth range into stripes and flushes the batches at each change. Within a stripe the
// alpha batch goes before the additive one whatever the depths, which trades exact order for fewer
// primitives.
void eParticleManager::DrawSorted(Render::ePipeline* pipeline, uint32_t smallest, uint32_t largest)
{
    eParticleBatch* alpha = nullptr;
    eParticleBatch* light = nullptr;
    std::vector<eParticleBatch*> others;
    for (const std::unique_ptr<eParticleBatch>& batch : m_batches) {
        if (batch->GetLayer() != kSortedLayer)
            continue;
        if (alpha && light) {
            others.push_back(batch.get());
            continue;
        }
        // One batch each for alpha and additive. A later batch of the same kind takes the slot
        // while the other is still empty, and the displaced one moves to others.
        eParticleBatch*& slot = batch->IsAdditive() ? light : alpha;
        if (slot)
            others.push_back(slot);
        slot = batch.get();
    }
    // Placed effects of layer 13 may bring batches of their own: they are
    // flushed after the pair at each stripe, never left undrawn.
    auto flushAll = [&] {
        if (alpha)
            alpha->FlushPending(pipeline);
        if (light)
            light->FlushPending(pipeline);
        for (eParticleBatch* other : others)
            other->FlushPending(pipeline);
    };
    SortBackToFront(m_depth, m_sortScratch);
    // Equal depths give one stripe and avoid a division by zero. With keys from 1000 to 3000 and
    // four stripes, k is 0.002: key 2600 falls in stripe 3, and key 3000 alone in stripe 4.
    const float k = smallest == largest ? 0.0f : float(LightBlendStripes()) / float(largest - smallest);
    const int32_t now = eQuantControl::Instance().GetGameTime();
    int64_t stripe = -1;
    for (const eDepthEntry& entry : m_depth) {
        const int64_t current = int64_t(k * float(entry.key - smallest));
        if (current != stripe) {
            // Draws the finished stripe before the nearer one is added. The first call, caused by
            // the initial -1, finds nothing pending from this loop.
            flushAll();
            stripe = current;
        }
        m_batches[entry.particle->Batch()]->Add(*entry.particle, now);
    }
    // The last stripe has no change after it, so it needs a flush of its own.
    flushAll();
}

} // namespace ParticleSystem
