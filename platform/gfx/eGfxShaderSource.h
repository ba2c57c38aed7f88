// How the project's GLSL shaders meet the device.
//
// A shader is the body of a GLSL 4.50 stage without a #version line; the
// device puts the preamble in front and its own epilogue behind, so a body
// only writes main(). The preamble declares, as the renderer's registers:
// - c[]: the float4 constants (256 in the vertex stage, 224 in the pixel
//   stage), register i being what SetVertexShaderConstantF /
//   SetPixelShaderConstantF wrote at i; matrices arrive as the caller sent
//   them (transposed row-vector matrices give one row per register).
// - vertex inputs by usage: in_Position, in_BlendWeight, in_BlendIndices,
//   in_Normal, in_Color0, in_Color1, in_Tangent, in_Binormal,
//   in_TexCoord0..in_TexCoord7 (an input the stream lacks reads 0, 0, 0, 1);
//   colours arrive as 0..1 with red in x.
// - vertex outputs = pixel inputs: out_Color0/1, out_TexCoord0..7, out_Fog
//   (the vertex fog factor, 1 = no fog), and gl_Position in 0..1 depth.
// - pixel outputs out_Target0..3; samplers are declared by the body with
//   layout(binding = stage) (s0 is stage 0).
// The epilogue of the pixel stage applies the alpha test and fog of the
// render states to out_Target0; the vertex epilogue applies the clip planes.
#pragma once

#include <string>

namespace Gfx {

enum class eShaderStage { Vertex, Pixel };

// The full source the device compiles for a body.
std::string ComposeShaderSource(eShaderStage stage, const char* body);

} // namespace Gfx
