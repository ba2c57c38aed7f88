// The seven vertex declarations of the shader system and the vertex kinds
// that primitives pick among them.
//
// Declarations 1 and 2: skinned (blend weight and indices) with and without
// colour; 3 and 4: the same with a tangent; 5 and 6: colour or not, one
// texture set and a tangent; 7: colour, two texture sets and a tangent.
// Every declaration has stream 0 only. Kinds 1 and 2 take declarations 1
// and 2, kind 3 takes 5, kind 4 takes 6, kind 5 takes 7, kinds 6 and 7 take
// 4. The shader system makes them all at device start-up and releases them
// with itself (before the device goes); one asked for before that is made
// on first use. Drawing thread only.
#pragma once

#include <cstdint>

namespace Gfx {
class eVertexDeclaration;
struct eVertexElement;
} // namespace Gfx

namespace Render {

constexpr int kVertexDeclarationCount = 7;
constexpr int kVertexKindCount = 7;

// The elements of declaration 1 to 7, ending with the end marker; null otherwise.
const Gfx::eVertexElement* VertexDeclarationElements(int declaration);
// The declaration a vertex kind 1 to 7 takes; 0 for another kind.
int VertexKindDeclarationIndex(int kind);
// The elements of kind 1 to 7's declaration; null for any other kind.
const Gfx::eVertexElement* VertexKindElements(int kind);
// The declaration of kind 1 to 7 on the render device; null for another
// kind or without a device.
Gfx::eVertexDeclaration* VertexKindDeclaration(int kind);
// All seven in order, where the device makes them.
void CreateVertexDeclarations();
void ReleaseVertexDeclarations();

} // namespace Render
