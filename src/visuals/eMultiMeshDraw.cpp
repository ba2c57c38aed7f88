// Drawing multi-meshes: one queued primitive per visible sub-mesh (or the
// group-mesh pool for settled pooled ones), and the poly mesh's device draw
// with its bone, wind and texture-offset constants.
#include "visuals/eMultiMesh.h"

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "render/eCamera.h"
#include "render/eCollectState.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/ePrimitive.h"
#include "render/ePrimitiveCopies.h"
#include "render/eShadowMaterial.h"
#include "render/eShadows.h"
#include "render/eRenderDevice.h"
#include "visuals/eGroupMesh.h"
#include "visuals/eMeshConstants.h"
#include "visuals/eMeshServices.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kOptionNoCullFlag = 0x1;
constexpr uint32_t kOptionTextureFactor = 0x10;
constexpr uint32_t kOptionLit = 0x20;
constexpr uint32_t kOptionCastsShadows = 0x100;
constexpr uint32_t kOptionReceivesShadows = 0x200;
constexpr uint32_t kMaterialOption17 = 0x20000;

using Render::LayerAlpha;
using Render::LayerAlphaZWrite;
using Render::LayerEntityOpaque;
using Render::LayerGround;
using Render::LayerHighlight;
using Render::LayerSilhouette;
constexpr int LayerAlphaTest = Render::LayerEntityAlphaTest;

// Projects the centre of the mesh's box to a camera depth and packs it into 16 bits. A depth of
// 0.5 gives 32768 and 1.0 gives 65535, the top of the range, so the clamp is what keeps the key
// from wrapping. With no current camera each mesh gets key 0.
uint16_t DepthKey(const eMultiMesh& mesh, const Matrix34& world)
{
    const Vector3 centre = (mesh.GetBoxMin() + mesh.GetBoxMax()) * 0.5f;
    const Vector3 at = world.TransformPoint(centre);
    float depth = Render::CurrentCamera ? Render::CurrentCamera->GetDepth(at) : 0.0f;
    depth = std::clamp(depth, 0.0f, 1.0f);
    return uint16_t(std::lround(depth * 65535.0f) & 0xFFFF);
}

// The bone being drawn carries its tint as the colour value.
int64_t CurrentBoneColour()
{
    // The result is 64 bits wide so that -1 can mean "no bone" beside the 32-bit colours; Render
    // tests for it with boneColour >= 0.
    const eBone* bone = Bone::DrawState().currentBone;
    return bone ? int64_t(bone->GetTintColor()) : -1;
}

// The rim of an outlined figure: eight flat copies of the primitive on the
// silhouette layer, which shifts each a few pixels across the screen and
// sets it back behind the figure as it draws it, so that the figure covers
// their inside and only a band around it shows. The shift is made after
// the vertices are placed, so a skinned figure placed by its bones moves
// with it.
void QueueOutlineRim(Render::ePipeline& queue, const Render::ePrimitive& primitive, const eMultiMesh& mesh,
                     uint32_t colour)
{
    // The size is taken in the mesh's own space, before the world matrix. A box of 0.4 by 0.3 by
    // 1.8 is set back by 0.9, while one of 0.2 on its longest side gets the floor of 0.5.
    const Vector3 size = mesh.GetBoxMax() - mesh.GetBoxMin();
    // Set back by half the mesh's longest side: behind the figure's other
    // parts too (a rifle's rim lies behind the chest it is held across).
    const float depth = std::max(0.5f, 0.5f * std::max({size.x, size.y, size.z}));
    for (uint8_t step = 1; step <= 8; ++step) {
        auto* rim = new Render::ePrimitive(primitive);
        rim->layer = LayerSilhouette;
        rim->rimStep = step;
        rim->rimDepth = depth;
        rim->textureFactor = colour;
        rim->flags = uint16_t(rim->flags | Render::ePrimitive::UseTextureFactor | Render::ePrimitive::OutlineRim);
        rim->Submit(queue);
    }
}

} // namespace

namespace Visuals {

// Fills one shader constant: the sway direction times strength in the first two values, the cycle
// angle in radians in the third, and 1 for a mesh drawn alone or 0 for a pooled one in the fourth.
void WindConstants(float out[4], const Matrix34& world, bool pooled)
{
    float phase = 0.0f;
    if (!pooled) {
        // Distance from a fixed far point gives each place its own phase, so neighbouring meshes
        // don't sway in step. At (10000, 9900) the distance is 100 and the phase sin(1), about
        // 0.84. Pooled meshes keep phase 0.
        const float dx = 10000.0f - world.T.x;
        const float dy = 10000.0f - world.T.y;
        phase = std::sin(0.01f * std::sqrt(dx * dx + dy * dy));
    }
    const Vector3 direction = world.RotateVector(Vector3(0.4f, 0.91f, 0.0f));
    const float strength = WindStrength() * (pooled ? 1.0f : 0.005f);
    out[0] = direction.x * strength;
    out[1] = direction.y * strength;
    // One cycle takes 4000 units of game time: at 5000 the product is 1.25, the fraction 0.25, and
    // the angle a quarter turn before the phase is added. Dropping the whole turns keeps the angle
    // small however long the game runs.
    const float seconds = float(GetGameTime()) * 0.001f * 0.25f;
    out[2] = 6.2831855f * ((seconds - std::floor(seconds)) + phase);
    out[3] = pooled ? 0.0f : 1.0f;
}

} // namespace Visuals

// Builds one primitive per drawable sub-mesh, then queues it for each pass named in the collect
// state's mode. A negative layer lets the blend mode choose; a given layer is kept unless fading,
// highlight or silhouette moves it. With a null queue the pooling and material preparation still
// happen, but nothing is queued here.
void eMultiMesh::Render(Render::ePipeline* queue, const Matrix34& world, bool ground, int layer, uint32_t options)
{
    // Default normals are filled once, on the first render, and the flag keeps later frames from
    // repeating the work.
    if (!HasFlag(FlagNormalsDone)) {
        SetFlag(FlagNormalsDone, true);
        FillDefaultNormals();
    }
    const Render::eCollectState& state = Render::CollectState();
    const uint16_t depthKey = DepthKey(*this, world);
    const int64_t boneColour = CurrentBoneColour();

    bool pooledDrawn = false;
    if (HasFlag(FlagPooled) && Visuals::r_meshGroupEnable.value) {
        // The mesh counts as stable once more than the set number of frames has passed since its
        // last change. With a setting of 10 and a change at frame 100, frame 110 is still too
        // early and frame 111 is stable.
        const bool stable = Visuals::r_meshGroupStableFrames.value < Visuals::SceneFrame() - m_lastChange;
        // The pool is told only when the settled state flips: ModeAdd on becoming stable,
        // ModeStale on changing again. In between, the flag alone records where the mesh stands.
        if (stable != HasFlag(FlagSettled)) {
            SetFlag(FlagSettled, stable);
            eGroupMesh::eContext context;
            context.colour = 0xFF808080u;
            context.world = world;
            context.scale = state.scale;
            context.layer = layer;
            context.colourValue = int32_t(boneColour);
            eGroupMesh::PoolMesh(*this, stable ? eGroupMesh::ModeAdd : eGroupMesh::ModeStale, context);
        }
        // Fading, highlight, silhouette or a forced environment slot needs values of this mesh's
        // own, so such a mesh is drawn singly below. It stays settled meanwhile and goes back to
        // the pooled draw without being added again.
        if (HasFlag(FlagSettled) && state.highlight == 255 && !state.highlightColour && !state.silhouetteColour &&
            !Bone::DrawState().viewHighlight &&
            state.forcedEnvironmentSlot < 0) {
            uint32_t mode = state.mode;
            if (mode & Render::eCollectState::ModeMain) {
                if (options & kOptionReceivesShadows)
                    mode |= 0x10;
                if (state.entityDrawSwitch)
                    mode |= 0x20;
            }
            // The caster bits are cleared in the local copy of the mode, so the shared collect
            // state stays as it was for the next mesh.
            if (!(options & kOptionCastsShadows))
                mode &= ~Render::eCollectState::ModeShadowCasters;
            eGroupMesh::RegisterPooled(*this, mode, depthKey);
            pooledDrawn = true;
        }
    }

    for (eSubMesh& subMesh : m_subMeshes) {
        const eSMInfo* info = subMesh.info;
        if (!info || info->triangleCount <= 0 || (info->flags & MeshFile::SubMeshHidden))
            continue;
        // The pool draws just the sub-meshes that were given a group; the rest of a pooled mesh
        // still goes through the queue.
        if (pooledDrawn && subMesh.group)
            continue;
        Render::eMaterial* material = subMesh.material;
        if (!material && !state.drawWithoutMaterial)
            continue;
        // An override of 0 means none, so the material's own mode applies then, or 0 without a
        // material.
        const int blend = state.blendOverride ? state.blendOverride : material ? material->GetBlendMode() : 0;

        int chosen = layer;
        if (chosen < 0) {
            if (ground)
                chosen = LayerGround;
            else if (blend < 3)
                chosen = LayerAlphaTest;
            else
                chosen = (info->flags & MeshFile::SubMeshBlendTexture) ? LayerAlphaTest : LayerAlpha;
        }
        Render::ePrimitive primitive;
        primitive.layer = chosen;
        // Blend mode 0 needs no alpha test and moves to the opaque layer, also when the caller
        // asked for the alpha-test layer. The variable chosen keeps the earlier value, which the
        // fade test below relies on.
        if (primitive.layer == LayerAlphaTest && blend == 0)
            primitive.layer = LayerEntityOpaque;
        primitive.world = world;
        primitive.SetMaterial(material);
        primitive.depthKey = depthKey;
        primitive.blendOverride = uint8_t(state.blendOverride);
        primitive.opacity = state.scale;
        // A light list whose first entry is not positive is passed on as null.
        primitive.lights = state.lights && state.lights[0] > 0 ? state.lights : nullptr;

        uint32_t flags = 0;
        // Additive sub-meshes go to the alpha layer whatever the choice above, unless the caller
        // fixed a layer. They also don't get the lit flag from their mesh flags, though the
        // caller's options can still bring it in.
        if (Render::eMaterial::IsAdditiveMode(blend)) {
            if (layer < 0)
                primitive.layer = LayerAlpha;
        } else if (info->flags & MeshFile::SubMeshRead) {
            flags |= kOptionLit;
        }
        flags |= options;
        primitive.subMesh = &subMesh;
        primitive.firstPrimitive = info->firstTriangle;
        primitive.primitiveCount = info->triangleCount;
        primitive.minVertex = info->firstVertex;
        primitive.vertexCount = info->vertexSpan;
        if (!(info->flags & MeshFile::SubMeshNoOption1))
            flags |= kOptionNoCullFlag;

        // The key gathers bits from here on and is turned into the material's state key near the
        // end, so a new bit has to be added before that call.
        uint32_t key = HasFlag(FlagNoVertexColour) ? 0 : 0x4;
        // Any value but 255 is a fade, carried by the alpha of the texture factor. The comparison
        // depends on the order of the layer numbers, and it uses chosen so that sub-meshes just
        // sent to the opaque layer are moved as well.
        if (state.highlight != 255) {
            flags |= kOptionTextureFactor;
            if (chosen <= LayerAlphaTest)
                primitive.layer = LayerAlphaZWrite;
            key |= 0x3;
        }
        uint32_t colour = state.defaultColour;
        if (boneColour >= 0 && uint32_t(boneColour) != state.defaultColour) {
            colour = uint32_t(boneColour);
            flags |= kOptionTextureFactor;
            key |= 0x2;
        }
        // The fade replaces the colour's top byte: 0xFF336699 at highlight 128 becomes 0x80336699.
        colour = (colour & 0x00FFFFFFu) | uint32_t(state.highlight) << 24;
        if (state.entityDrawSwitch)
            key |= 0x10;
        // An outlined figure draws as itself, its rim queued below.
        const bool outlined = state.highlightColour && Render::IsOutlineMode(Render::HighlightMode) &&
                              !Bone::DrawState().viewHighlight;
        // This replaces both the layer and the whole colour, alpha byte included, so it overrides
        // the fade and the bone tint worked out above.
        if (!outlined && (state.highlightColour || Bone::DrawState().viewHighlight > 0)) {
            // A view the controller highlights lies on the highlight layer
            // too, in the entity's highlight colour or plain white.
            primitive.layer = LayerHighlight;
            colour = state.highlightColour ? state.highlightColour : 0xFFFFFFFFu;
            flags |= kOptionTextureFactor;
        } else if (state.silhouetteColour &&
                   (primitive.layer == LayerAlphaTest || primitive.layer == LayerEntityOpaque)) {
            // Only the alpha-test and opaque layers are taken over. A sub-mesh that fading has
            // moved to LayerAlphaZWrite stays there.
            primitive.layer = LayerSilhouette;
            colour = (state.silhouetteColour & 0x00FFFFFFu) | uint32_t(state.highlight) << 24;
            flags |= kOptionTextureFactor;
        }
        primitive.textureFactor = colour;
        primitive.SetMesh(this);
        if (state.forcedEnvironmentSlot >= 0)
            primitive.shadowSlot = state.forcedEnvironmentSlot;
        // The primitive holds 16 flag bits, so an option above 0x8000 would be lost here.
        primitive.flags = uint16_t(flags);
        if (info->declaration)
            primitive.SetVertexKind(info->declaration);
        else
            primitive.SetVertexFormat(info->format);
        // The receiver test is handed the primitive itself, so it comes after the layer, flags,
        // shadow slot and vertex format are set.
        if (state.shaderModel >= 2 && Render::Shadow::IsReceiver(primitive))
            key |= 0x20;
        key |= state.mode & Render::eCollectState::ModeKeyBit;
        if (material) {
            primitive.stateKey = material->StateKey(key);
            material->PreparePrimitive(primitive);
        }

        if (!queue)
            continue;
        if (state.shaderModel >= 2 && (options & kOptionCastsShadows))
            Render::Shadow::QueueCaster(*queue, primitive);
        if (state.mode & Render::eCollectState::ModeFogOfWar)
            Render::QueueFogOfWarCopy(*queue, primitive);
        if (state.mode & Render::eCollectState::ModeReflection)
            Render::QueueReflectedCopy(*queue, primitive);
        if (state.mode & Render::eCollectState::ModeMain) {
            // The bit lives in the material, not the primitive, so it is written both ways; a
            // value left by another mesh with the same material would otherwise carry over.
            if (material)
                material->SetFlags(HasFlag(FlagMainPassOption) ? material->GetFlags() | kMaterialOption17
                                                               : material->GetFlags() & ~kMaterialOption17);
            // The local primitive ends with this turn of the loop, so the queue is given a heap
            // copy.
            Render::ePrimitive* queued = new Render::ePrimitive(primitive);
            queued->Submit(*queue);
            if (outlined)
                QueueOutlineRim(*queue, primitive, *this, state.highlightColour);
        }
    }
}

void ePolyMesh::Draw(Render::ePipeline*, const Render::ePrimitiveRange& range)
{
    // The range must be the ePrimitive that Render filled in, with its sub-mesh pointer set to an
    // eSubMesh or null.
    const Render::ePrimitive& primitive = static_cast<const Render::ePrimitive&>(range);
    const eSubMesh* subMesh = static_cast<const eSubMesh*>(primitive.subMesh);
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    if (subMesh && !subMesh->material && !Render::CollectState().drawWithoutMaterial)
        return;
    device->SetIndices(GetIndexBuffer(), 0);
    device->SetStreamSource(GetVertexBuffer(), uint32_t(m_vertexStride), 0);

    const eSMInfo* info = subMesh ? subMesh->info : nullptr;
    if (info && (info->flags & MeshFile::SubMeshSkinned)) {
        Visuals::eBoneConstants bones;
        // Slot 0 starts with the world matrix. Without a palette the bound bones follow from slot
        // 1, so bone 2 goes to slot 3.
        bones.Set(0, primitive.world);
        const bool palette = info->HasPalette();
        const int entries = palette ? info->PaletteCount() : int(m_boundBones.size());
        for (int i = 0; i < entries; ++i) {
            int bone = i;
            if (palette) {
                // Palette entries hold the bone index plus one, and 0 leaves the slot alone. If
                // palette[3] is 8, then i is 2 and bone 7 goes to slot 2.
                if (info->palette[size_t(i) + 1] == 0)
                    continue;
                bone = info->palette[size_t(i) + 1] - 1;
            }
            bones.Set(palette ? i : i + 1, SkinMatrix(size_t(bone)));
        }
        bones.Upload();
    } else if (HasFlag(FlagWind)) {
        // Wind is reached only by sub-meshes that aren't skinned, and always in the single-mesh
        // form with a phase from the position.
        float wind[4];
        Visuals::WindConstants(wind, primitive.world, false);
        Visuals::UploadWind(wind);
    }
    if (HasFlag(FlagTextureOffset)) {
        Matrix44 offset;
        offset.m[8] = m_textureOffset[0];
        offset.m[9] = m_textureOffset[1];
        Visuals::UploadTextureTransform(offset);
    }
    // A vertex count of 0 stands for the whole mesh. Ranges are kept in triangles while the device
    // wants a start index, so first triangle 10 becomes index 30.
    device->DrawIndexedPrimitive(Gfx::PT_TRIANGLELIST, uint32_t(primitive.minVertex),
                                 uint32_t(primitive.vertexCount != 0 ? primitive.vertexCount : m_vertexCount),
                                 uint32_t(primitive.firstPrimitive * 3), uint32_t(primitive.primitiveCount));
}
