// The materials meshes are read with, made from the names a mesh file
// stores, and the few questions the meshes ask of them.
//
// A name ending in ".mtl" is a material file, read as the kind it names;
// any other name is a texture and becomes a material showing it. The
// materials a mesh file describes by its textures are the simple kind over
// the first one (a bump or specular map makes the bump kind instead); the
// other textures (the second of a blend) are kept by name, so the mesh writer and the group keys
// see them. Every creation hands the caller one reference. Drawing thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Render {

class eMaterial;

eMaterial* CreateMeshMaterial(const std::string& name);
eMaterial* CreateTextureMaterial(const std::string& texture);
// Blend mode 3 when the second name is empty, else 0.
eMaterial* CreateTwoTextureBlendMaterial(const std::string& first, const std::string& second);
// The morph between two textures that texture modifiers make of a mesh's material.
eMaterial* CreateTwoTextureMorphMaterial(const std::string& first, const std::string& second);

// A material lit through a normal map (its tangent flag).
bool IsBumpMaterial(const eMaterial& material);
bool IsTwoTextureMorphMaterial(const eMaterial& material);
void ClearBumpTexture(eMaterial& material);
// Blending from the first texture's alpha (alpha textures blend, others do not).
void ChooseBlendModeFromTexture(eMaterial& material);
// The vertex deformation (eMaterial::eVertexType), the material rebuilt for it.
void SetMaterialDeformation(eMaterial& material, int type);
void PreloadMaterial(eMaterial& material);
// Texture i of a mesh material by the name it was given (empty when it has
// none), and setting it by name (an empty name empties the slot); the
// bump kind by its three slots; any other kind (a sprite's picture) by its
// diffuse bitmap's name, set again with the surface kind it had.
std::string MaterialTextureName(const eMaterial& material, int index);
void SetMaterialTexture(eMaterial& material, int index, const std::string& name);
// How many indices MaterialTextureName and SetMaterialTexture take: the bump
// kind keeps its three slots even when one is empty.
int MaterialTextureSlots(const eMaterial& material);
// The blend mode a texture modifier changes: remembered once, restored
// (and forgotten) when the plain texture comes back.
bool HasRememberedBlendMode(const eMaterial& material);
void RememberBlendMode(eMaterial& material);
void RestoreBlendMode(eMaterial& material);
// The blend mode and the remembered one of a material passed to the one that
// takes its place (a morph material made of it).
void CopyBlendModes(const eMaterial& from, eMaterial& to);
// Resource paths of the textures, in texture order, without their extensions.
std::vector<std::string> MaterialTexturePaths(const eMaterial& material);
// The identity of texture i (0 when absent): what groups of one look share.
uintptr_t MaterialTextureIdentity(const eMaterial& material, int index);

} // namespace Render
