/*
 * Turns the state and draw calls of a fixed-function-era graphics interface into OpenGL 4.5 calls.
 * The setters store values through the base class and set bits in m_dirty. PrepareDraw, run before
 * a draw, sends GL what those bits name, so state changed many times between draws is sent once.
 * Calls that touch GL state directly, such as Clear, ColorFill, StretchRect and Present, set the
 * bits of what they disturbed. The back buffer is either the window's framebuffer or a separate
 * image copied at Present, and DrawIntoWindow switches between the two. The device's context must
 * be current for GL work.
 */
#include "platform/gfx/eGLInternal.h"

#include "platform/gfx/eGfxFormats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace Gfx {

namespace {
// First size of the streaming buffer behind DrawPrimitiveUP: 4 << 20 is 4194304 bytes. One larger
// draw makes the buffer grow.
constexpr uint32_t kUpBufferBytes = 4u << 20;

// Render and sampler states are stored as 32-bit integers, and the float ones carry the float's
// bit pattern: 0x3F800000 reads back as 1.0. The copy through memcpy avoids the undefined
// behaviour of a pointer cast.
float AsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Unpacks 0xAARRGGBB into red, green, blue, alpha order, each divided by 255. 0x80FF0000 becomes
// 1, 0, 0 and about 0.502. The shifts bind tighter than the masks, so no brackets are needed.
void ColorToFloats(eColor color, float out[4])
{
    out[0] = float(color >> 16 & 0xFF) / 255.0f;
    out[1] = float(color >> 8 & 0xFF) / 255.0f;
    out[2] = float(color & 0xFF) / 255.0f;
    out[3] = float(color >> 24 & 0xFF) / 255.0f;
}

// Copies by member, so the float array gets r, g, b, a order whatever the order inside the
// structure.
void CopyColor(const eColorValue& c, float out[4])
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Values not listed give GL_ONE. The two BOTH... source factors land there as well, and ApplyBlend
// replaces the result for them because they set source and destination together.
GLenum BlendFactor(uint32_t blend)
{
    switch (blend) {
    case BLEND_ZERO: return GL_ZERO;
    case BLEND_ONE: return GL_ONE;
    case BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA: return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR: return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case BLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case BLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

// Anything but the four named operations, an unknown value included, means plain addition.
GLenum BlendEquation(uint32_t op)
{
    switch (op) {
    case BLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case BLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case BLENDOP_MIN: return GL_MIN;
    case BLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// Unlisted values, zero among them, compare as GL_ALWAYS, so an unset function lets everything
// pass.
GLenum CompareFunction(uint32_t func)
{
    switch (func) {
    case CMP_NEVER: return GL_NEVER;
    case CMP_LESS: return GL_LESS;
    case CMP_EQUAL: return GL_EQUAL;
    case CMP_LESSEQUAL: return GL_LEQUAL;
    case CMP_GREATER: return GL_GREATER;
    case CMP_NOTEQUAL: return GL_NOTEQUAL;
    case CMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The names cross over here: GL_INCR and GL_DECR stop at the ends of the range, which is what the
// SAT operations ask for, while the plain INCR and DECR need GL's WRAP forms.
GLenum StencilOperation(uint32_t op)
{
    switch (op) {
    case STENCILOP_ZERO: return GL_ZERO;
    case STENCILOP_REPLACE: return GL_REPLACE;
    case STENCILOP_INCRSAT: return GL_INCR;
    case STENCILOP_DECRSAT: return GL_DECR;
    case STENCILOP_INVERT: return GL_INVERT;
    case STENCILOP_INCR: return GL_INCR_WRAP;
    case STENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// Unlisted modes repeat the texture.
GLenum AddressMode(uint32_t mode)
{
    switch (mode) {
    case TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case TADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// The default covers triangle lists as well as unknown types.
GLenum PrimitiveMode(ePrimitiveType type)
{
    switch (type) {
    case PT_POINTLIST: return GL_POINTS;
    case PT_LINELIST: return GL_LINES;
    case PT_LINESTRIP: return GL_LINE_STRIP;
    case PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case PT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// Attribute location of a vertex element's usage (see eGfxShaderSource.h); -1: not fed to shaders.
int AttributeLocation(uint8_t usage, uint8_t index)
{
    // Both position usages share location 0, since a layout has one or the other. The second
    // colour goes to 5 and texture set 3 to 11. A result of -1 makes LayoutFor skip the element.
    // The locations must match the inputs the shader sources declare.
    switch (usage) {
    case DECLUSAGE_POSITION:
    case DECLUSAGE_POSITIONT: return index == 0 ? 0 : -1;
    case DECLUSAGE_BLENDWEIGHT: return 1;
    case DECLUSAGE_BLENDINDICES: return 2;
    case DECLUSAGE_NORMAL: return 3;
    case DECLUSAGE_COLOR: return index < 2 ? 4 + index : -1;
    case DECLUSAGE_TANGENT: return 6;
    case DECLUSAGE_BINORMAL: return 7;
    case DECLUSAGE_TEXCOORD: return index < 8 ? 8 + index : -1;
    default: return -1;
    }
}

// Describes one attribute to GL. The normalized flag decides what the shader reads: a byte of 255
// arrives as 255.0 from UBYTE4 but as 1.0 from UBYTE4N. Integer data is converted to float in both
// cases, since this is the float form of the call.
void AttributeFormat(GLuint vao, GLuint location, uint8_t type, uint32_t offset)
{
    switch (type) {
    case DECLTYPE_FLOAT1: glVertexArrayAttribFormat(vao, location, 1, GL_FLOAT, GL_FALSE, offset); break;
    case DECLTYPE_FLOAT2: glVertexArrayAttribFormat(vao, location, 2, GL_FLOAT, GL_FALSE, offset); break;
    case DECLTYPE_FLOAT3: glVertexArrayAttribFormat(vao, location, 3, GL_FLOAT, GL_FALSE, offset); break;
    case DECLTYPE_FLOAT4: glVertexArrayAttribFormat(vao, location, 4, GL_FLOAT, GL_FALSE, offset); break;
    // Packed 0xAARRGGBB: memory order B, G, R, A, so red lands in x.
    case DECLTYPE_D3DCOLOR: glVertexArrayAttribFormat(vao, location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset); break;
    case DECLTYPE_UBYTE4: glVertexArrayAttribFormat(vao, location, 4, GL_UNSIGNED_BYTE, GL_FALSE, offset); break;
    case DECLTYPE_SHORT2: glVertexArrayAttribFormat(vao, location, 2, GL_SHORT, GL_FALSE, offset); break;
    case DECLTYPE_SHORT4: glVertexArrayAttribFormat(vao, location, 4, GL_SHORT, GL_FALSE, offset); break;
    case DECLTYPE_UBYTE4N: glVertexArrayAttribFormat(vao, location, 4, GL_UNSIGNED_BYTE, GL_TRUE, offset); break;
    case DECLTYPE_SHORT2N: glVertexArrayAttribFormat(vao, location, 2, GL_SHORT, GL_TRUE, offset); break;
    case DECLTYPE_SHORT4N: glVertexArrayAttribFormat(vao, location, 4, GL_SHORT, GL_TRUE, offset); break;
    case DECLTYPE_USHORT2N: glVertexArrayAttribFormat(vao, location, 2, GL_UNSIGNED_SHORT, GL_TRUE, offset); break;
    case DECLTYPE_USHORT4N: glVertexArrayAttribFormat(vao, location, 4, GL_UNSIGNED_SHORT, GL_TRUE, offset); break;
    // GL takes the packed 10-10-10-2 types with four components, so the two spare bits come along
    // as w.
    case DECLTYPE_UDEC3:
        glVertexArrayAttribFormat(vao, location, 4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, offset);
        break;
    case DECLTYPE_DEC3N: glVertexArrayAttribFormat(vao, location, 4, GL_INT_2_10_10_10_REV, GL_TRUE, offset); break;
    case DECLTYPE_FLOAT16_2: glVertexArrayAttribFormat(vao, location, 2, GL_HALF_FLOAT, GL_FALSE, offset); break;
    case DECLTYPE_FLOAT16_4: glVertexArrayAttribFormat(vao, location, 4, GL_HALF_FLOAT, GL_FALSE, offset); break;
    default: break;
    }
}

// The elements an FVF stands for, all in stream 0.
std::vector<eVertexElement> ElementsOfFVF(uint32_t fvf)
{
    // The elements are laid out in a fixed order, each at the running offset. Position, normal and
    // one two-float texture set give offsets 0, 12 and 24, 32 bytes in all.
    std::vector<eVertexElement> elements;
    uint16_t offset = 0;
    // Appends an element of stream 0 and moves the offset on. The size is passed apart from the
    // type because the two can differ, as with five blend weights.
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index, uint16_t size) {
        elements.push_back({0, offset, type, 0, usage, index});
        offset = uint16_t(offset + size);
    };
    const uint32_t position = fvf & FVF_POSITION_MASK;
    if (position == FVF_XYZRHW) {
        add(DECLTYPE_FLOAT4, DECLUSAGE_POSITIONT, 0, 16);
    } else if (position == FVF_XYZW) {
        add(DECLTYPE_FLOAT4, DECLUSAGE_POSITION, 0, 16);
    } else if (position >= FVF_XYZ && position <= FVF_XYZB5) {
        add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0, 12);
        // XYZB1 (0x6) to XYZB5 (0xE): one to five betas.
        uint32_t betas = position == FVF_XYZ ? 0 : (position - FVF_XYZRHW) / 2;
        // With either flag set, the last beta holds four packed bone indices instead of a weight.
        // XYZB4 with such a flag is therefore three weights and one index element.
        const bool lastIsIndex = (fvf & (FVF_LASTBETA_UBYTE4 | FVF_LASTBETA_D3DCOLOR)) != 0 && betas > 0;
        uint32_t weights = lastIsIndex ? betas - 1 : betas;
        // The type stops at four floats, while the offset moves by the full count: five weights
        // are declared as FLOAT4 but take 20 bytes, so what follows is still found at its right
        // place.
        if (weights > 0)
            add(uint8_t(DECLTYPE_FLOAT1 + std::min(weights, 4u) - 1), DECLUSAGE_BLENDWEIGHT, 0, uint16_t(4 * weights));
        if (lastIsIndex)
            add((fvf & FVF_LASTBETA_D3DCOLOR) ? DECLTYPE_D3DCOLOR : DECLTYPE_UBYTE4, DECLUSAGE_BLENDINDICES, 0, 4);
    }
    if (fvf & FVF_NORMAL)
        add(DECLTYPE_FLOAT3, DECLUSAGE_NORMAL, 0, 12);
    if (fvf & FVF_PSIZE)
        add(DECLTYPE_FLOAT1, DECLUSAGE_PSIZE, 0, 4);
    if (fvf & FVF_DIFFUSE)
        add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 0, 4);
    if (fvf & FVF_SPECULAR)
        add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 1, 4);
    // At most eight sets are read, because the size codes below take two bits each from bit 16 up,
    // and eight of them fill the word.
    const uint32_t sets = std::min((fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT, 8u);
    for (uint32_t i = 0; i < sets; ++i) {
        // The two-bit code does not count up from one: 0 means two floats, 1 three, 2 four and 3 a
        // single float.
        switch (fvf >> (16 + 2 * i) & 3) {
        case 0: add(DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, uint8_t(i), 8); break;
        case 1: add(DECLTYPE_FLOAT3, DECLUSAGE_TEXCOORD, uint8_t(i), 12); break;
        case 2: add(DECLTYPE_FLOAT4, DECLUSAGE_TEXCOORD, uint8_t(i), 16); break;
        default: add(DECLTYPE_FLOAT1, DECLUSAGE_TEXCOORD, uint8_t(i), 4); break;
        }
    }
    return elements;
}

// Names the groups of GL state that a render state feeds, as a set of the caller's bits. A state
// that several Apply methods read must return the bit of each. A state not listed returns 0 and
// reaches GL through no later draw.
uint32_t DirtyOfRenderState(uint32_t state, uint32_t blend, uint32_t depth, uint32_t stencil, uint32_t raster,
                            uint32_t block, uint32_t fixed)
{
    switch (state) {
    case RS_ALPHABLENDENABLE:
    case RS_SRCBLEND:
    case RS_DESTBLEND:
    case RS_BLENDOP:
    case RS_SEPARATEALPHABLENDENABLE:
    case RS_SRCBLENDALPHA:
    case RS_DESTBLENDALPHA:
    case RS_BLENDOPALPHA:
    case RS_BLENDFACTOR:
    case RS_COLORWRITEENABLE:
    // 190, 191 and 192 are the colour write masks of targets 1 to 3, as ApplyBlend reads them.
    case 190:
    case 191:
    case 192: return blend;
    case RS_ZENABLE:
    case RS_ZWRITEENABLE:
    case RS_ZFUNC: return depth;
    case RS_STENCILENABLE:
    case RS_STENCILFAIL:
    case RS_STENCILZFAIL:
    case RS_STENCILPASS:
    case RS_STENCILFUNC:
    case RS_STENCILREF:
    case RS_STENCILMASK:
    case RS_STENCILWRITEMASK:
    case RS_TWOSIDEDSTENCILMODE:
    case RS_CCW_STENCILFAIL:
    case RS_CCW_STENCILZFAIL:
    case RS_CCW_STENCILPASS:
    case RS_CCW_STENCILFUNC: return stencil;
    case RS_CULLMODE:
    case RS_FILLMODE:
    case RS_SCISSORTESTENABLE:
    case RS_DEPTHBIAS:
    case RS_SLOPESCALEDEPTHBIAS: return raster;
    // ApplyRaster switches the GL clip distances on and off, and the shaders get the same mask
    // through the state block.
    case RS_CLIPPLANEENABLE: return raster | block;
    case RS_ALPHATESTENABLE:
    case RS_ALPHAREF:
    case RS_ALPHAFUNC:
    case RS_FOGCOLOR:
    case RS_FOGTABLEMODE:
    case RS_FOGSTART:
    case RS_FOGEND:
    case RS_FOGDENSITY: return block;
    // Both uniform blocks carry a flag that depends on this state.
    case RS_FOGENABLE: return block | fixed;
    case RS_LIGHTING:
    case RS_AMBIENT:
    case RS_TEXTUREFACTOR:
    case RS_COLORVERTEX:
    case RS_DIFFUSEMATERIALSOURCE:
    case RS_SPECULARMATERIALSOURCE:
    case RS_AMBIENTMATERIALSOURCE:
    case RS_EMISSIVEMATERIALSOURCE:
    case RS_SPECULARENABLE:
    case RS_FOGVERTEXMODE: return fixed;
    default: return 0;
    }
}

// Messages of this device leave through here.
void Log(const std::string& text)
{
    ReportMessage(text.c_str());
}

// The callback given to GL when debugging is asked for. It passes on errors and messages of high
// severity and drops the rest, such as buffer placement hints.
void GLAPIENTRY DebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                             const void*)
{
    if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH)
        Log(std::string("OpenGL: ") + message);
}
} // namespace

// Orders keys by their raw bytes. The order means nothing in itself, it has only to be consistent
// for the map. Every byte takes part, which is why FramebufferFor starts from a zeroed key.
bool eGLDevice::eFramebufferKey::operator<(const eFramebufferKey& other) const
{
    return std::memcmp(this, &other, sizeof *this) < 0;
}

// Takes a reference on the system, given back at the end of the destructor. No GL object is made
// here, that is left to Initialize, which can fail. The video memory budget is what the driver
// reported, or the fallback when it reported 0.
eGLDevice::eGLDevice(eSystem* system, eGLContext* context, const eGLLimits& limits,
                     const ePresentParameters& parameters)
    : eDeviceBase(parameters), m_system(system), m_context(context), m_limits(limits)
{
    m_system->AddRef();
    SetVideoMemoryBudget(limits.reportedVideoMemory ? limits.reportedVideoMemory : GetFallbackVideoMemory());
}

// Frees the GL objects while the context is current. The inner block ends before the system is
// released, because the scope restores the previous context when it closes and needs this context
// to be alive then.
eGLDevice::~eGLDevice()
{
    {
        // In this context; another device's, current now, is current again after.
        const eGLContextScope current(*m_context);
        // Bindings go first, then the device's own surfaces, then the objects others still hold.
        // The raw GL names below are deleted after that, when nothing draws with them any more.
        UnbindAll();
        ReleaseFrameBuffers();
        // What is still held elsewhere lets go of its GL objects now, in this context.
        DetachChildren();
        for (auto& entry : m_framebuffers)
            glDeleteFramebuffers(1, &entry.second);
        for (auto& entry : m_layouts)
            glDeleteVertexArrays(1, &entry.second.vao);
        // GL ignores the name 0 in these calls, so an object that was not made and has the name 0
        // is no obstacle.
        glDeleteSamplers(GLsizei(kMaxSamplers), m_samplers);
        const GLuint whites[] = {m_whiteTexture, m_whiteCube};
        glDeleteTextures(2, whites);
        const GLuint buffers[] = {m_vertexConstantBuffer, m_pixelConstantBuffer, m_stateBuffer, m_fixedBuffer,
                                  m_upBuffer};
        glDeleteBuffers(5, buffers);
        glDeleteProgram(m_fixedVertex);
        glDeleteProgram(m_fixedPixel);
        glDeleteProgramPipelines(1, &m_pipeline);
    }
    // May take the context with it.
    m_system->Release();
}

// Compiles one shader stage into a separable program and returns its name, or 0 after a failure,
// with the reason in m_shaderLog and in the log. The context must be current. An earlier log is
// cleared by a success too.
GLuint eGLDevice::CompileProgram(eShaderStage stage, const std::string& source)
{
    // Compiled and linked step by step (not glCreateShaderProgramv) so the
    // program keeps a binary the shader cache can store.
    const char* text = source.c_str();
    const GLuint shader = glCreateShader(stage == eShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    GLuint program = 0;
    GLint linked = 0;
    if (compiled) {
        program = glCreateProgram();
        // Both parameters take effect at link time and so must be set before it. Without the
        // first, the program could not be used as a stage of m_pipeline.
        glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
        glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
        glAttachShader(program, shader);
        glLinkProgram(program);
        // A shader that is still attached would outlive its deletion below for as long as the
        // program exists.
        glDetachShader(program, shader);
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
    }
    m_shaderLog.clear();
    if (!linked) {
        // If compiling failed there is no program and the reason is in the shader's log. If
        // linking failed it is in the program's log.
        const GLuint owner = compiled ? program : shader;
        GLint length = 0;
        if (compiled)
            glGetProgramiv(owner, GL_INFO_LOG_LENGTH, &length);
        else
            glGetShaderiv(owner, GL_INFO_LOG_LENGTH, &length);
        // A driver may report a length of 0, so there is room for at least the terminator.
        // Assigning from c_str() below then drops the terminator and any unused tail.
        std::string log(size_t(std::max(length, 1)), '\0');
        if (compiled)
            glGetProgramInfoLog(owner, GLsizei(log.size()), nullptr, log.data());
        else
            glGetShaderInfoLog(owner, GLsizei(log.size()), nullptr, log.data());
        m_shaderLog = log.c_str();
        Log(std::string(stage == eShaderStage::Vertex ? "vertex" : "pixel") + " shader does not compile: " +
            m_shaderLog);
        if (program)
            glDeleteProgram(program);
        program = 0;
    }
    // Reached on success and failure alike: the shader object is not needed once the program is
    // linked.
    glDeleteShader(shader);
    return program;
}

// Makes the GL objects that last as long as the device, then the back buffer and the first full
// state. The context must be current on entry. On false, error names the reason and what was
// already made is left to the destructor.
bool eGLDevice::Initialize(std::string& error)
{
    // TARRINE_GL_DEBUG=1 reports every GL error as it happens.
    if (const char* debug = std::getenv("TARRINE_GL_DEBUG"); debug && *debug == '1') {
        // Synchronous output makes the callback run inside the GL call at fault, so a debugger's
        // stack shows which call it was.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(&DebugMessage, nullptr);
    }
    // One pipeline serves all draws: PrepareDraw swaps the vertex and fragment programs in it, so
    // any vertex program can be paired with any pixel program without linking them together.
    glCreateProgramPipelines(1, &m_pipeline);
    m_fixedVertex = CompileProgram(eShaderStage::Vertex, FixedFunctionSource(eShaderStage::Vertex));
    m_fixedPixel = CompileProgram(eShaderStage::Pixel, FixedFunctionSource(eShaderStage::Pixel));
    if (!m_fixedVertex || !m_fixedPixel) {
        error = "the fixed-function shaders do not compile";
        return false;
    }
    // Allocates a uniform buffer and binds it to its index for good. Later updates write into the
    // same storage, so the binding needs no renewal. The indices 0 to 3 must match the blocks in
    // the shader sources.
    auto makeBlock = [](GLuint& name, GLuint binding, size_t size) {
        glCreateBuffers(1, &name);
        glNamedBufferData(name, GLsizeiptr(size), nullptr, GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, binding, name);
    };
    makeBlock(m_vertexConstantBuffer, 0, sizeof m_vertexConstants);
    makeBlock(m_pixelConstantBuffer, 1, sizeof m_pixelConstants);
    makeBlock(m_stateBuffer, 2, sizeof m_stateBlock);
    makeBlock(m_fixedBuffer, 3, sizeof m_fixedBlock);
    // All bytes are 0xFF, so byte order does not matter: the texel is opaque white.
    const uint32_t white = 0xFFFFFFFFu;
    glCreateTextures(GL_TEXTURE_2D, 1, &m_whiteTexture);
    glTextureStorage2D(m_whiteTexture, 1, GL_RGBA8, 1, 1);
    glTextureSubImage2D(m_whiteTexture, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    glCreateTextures(GL_TEXTURE_CUBE_MAP, 1, &m_whiteCube);
    glTextureStorage2D(m_whiteCube, 1, GL_RGBA8, 1, 1);
    // For a cube map the z offset of this call selects the face, so six calls of depth 1 fill it.
    for (GLint face = 0; face < 6; ++face)
        glTextureSubImage3D(m_whiteCube, 0, 0, 0, face, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    // One sampler object per unit, bound once. From then on ApplySamplers and ApplyTextures change
    // the parameters of the bound object and leave the binding alone.
    glCreateSamplers(GLsizei(kMaxSamplers), m_samplers);
    for (uint32_t i = 0; i < kMaxSamplers; ++i)
        glBindSampler(i, m_samplers[i]);
    glCreateBuffers(1, &m_upBuffer);
    m_upSize = kUpBufferBytes;
    glNamedBufferData(m_upBuffer, m_upSize, nullptr, GL_STREAM_DRAW);
    // Checked before the surfaces are made, so that an unsupported sample count gets its own
    // message.
    if (!OffersMultiSample(m_parameters)) {
        error = "the multisample type is not offered for the back buffer's format";
        return false;
    }
    if (Failed(MakeFrameBuffers())) {
        error = "the back buffer cannot be created";
        return false;
    }
    // The default states go in first: OnReset then marks everything dirty, and the first draw
    // sends these values.
    RestoreDefaultStates();
    OnReset();
    // GL keeps an error until it is asked for, so this one question covers the calls above.
    if (glGetError() != GL_NO_ERROR) {
        error = "OpenGL reported an error while the device was set up";
        return false;
    }
    return true;
}

// Sets the GL state that the Apply methods rely on but do not set themselves. ApplyFramebuffer may
// change the clip origin later, and m_targetIsWindow records which one is in force.
void eGLDevice::RestoreGLDefaults()
{
    // The design's conventions: depth 0..1, row 0 at the top, clockwise front faces as seen on screen.
    // (The window's framebuffer, when it is the target, takes GL's own origin: ApplyFramebuffer.)
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    m_targetIsWindow = false;
    // No longer trusts what was bound, so the next ApplyFramebuffer binds afresh.
    m_currentFramebuffer = kNoFramebuffer;
    glFrontFace(GL_CW);
    // Lets the vertex program set the point size.
    glEnable(GL_PROGRAM_POINT_SIZE);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glBindProgramPipeline(m_pipeline);
    // A program made current with glUseProgram takes precedence over the bound pipeline, so there
    // must be none.
    glUseProgram(0);
}

// Brings GL and the cached copies of its state back to a known common start, after setup as after
// a reset. Each cache cleared here must agree with what GL is set to in the same method, or a
// later comparison would skip a needed call.
void eGLDevice::OnReset()
{
    m_context->MakeCurrent();
    RestoreGLDefaults();
    // Decides anew whether the window can serve, since the back buffer's size or format may have
    // changed.
    DrawIntoWindow(WindowCanBeTheBackBuffer());
    // Everything is sent again at the next draw: all groups, all sixteen samplers and the full
    // range of both constant arrays.
    m_dirty = DirtyAll;
    m_dirtySamplers = 0xFFFF;
    m_vertexConstantsLow = 0;
    m_vertexConstantsHigh = kVertexShaderConstants;
    m_pixelConstantsLow = 0;
    m_pixelConstantsHigh = kPixelShaderConstants;
    // 0 stands for an empty unit. It differs from a texture's name and from the marker
    // ApplyTextures uses for white, so each unit is bound again.
    std::memset(m_boundTextures, 0, sizeof m_boundTextures);
    std::memset(m_compareSamplers, 0, sizeof m_compareSamplers);
    for (uint32_t i = 0; i < kMaxSamplers; ++i) {
        glBindTextureUnit(i, 0);
        glSamplerParameteri(m_samplers[i], GL_TEXTURE_COMPARE_MODE, GL_NONE);
    }
}

// Answers whether a resource of this kind can be made. The tests run from general to special:
// unknown and index formats first, then memory the CPU alone uses, then what GL can do with the
// format.
bool eGLDevice::SupportsFormat(eFormat format, uint32_t usage, eResourceType type, ePool pool)
{
    const eFormatInfo* info = FindFormatInfo(format);
    if (!info || format == FMT_INDEX16 || format == FMT_INDEX32)
        return false;
    // CPU pools hold any known format; they never reach GL.
    if (pool == POOL_SCRATCH || (pool == POOL_SYSTEMMEM && !(usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL))))
        return true;
    eGLFormat gl;
    if (!FindGLFormat(format, gl))
        return false;
    if ((usage & USAGE_RENDERTARGET) && !gl.renderable)
        return false;
    if ((usage & USAGE_DEPTHSTENCIL) && !gl.depth)
        return false;
    // Depth formats are offered for depth-stencil use alone, not as plain textures, and the next
    // test leaves out depth cube maps.
    if (gl.depth && !(usage & USAGE_DEPTHSTENCIL))
        return false;
    if (gl.depth && type == RTYPE_CUBETEXTURE)
        return false;
    return true;
}

// Null means the image lives in CPU memory and has no GL object, or that GL has no matching
// format. ImageOf returns null for such a surface, which is how the other methods tell the two
// kinds apart.
std::unique_ptr<eImageBackend> eGLDevice::MakeImageBackend(eImageStore& store)
{
    if (store.pool == POOL_SCRATCH || store.pool == POOL_SYSTEMMEM)
        return nullptr;
    eGLFormat gl;
    if (!FindGLFormat(store.format, gl))
        return nullptr;
    return std::make_unique<eGLImage>(this, store, gl);
}

// Usage is reduced to one question, whether the buffer will be rewritten often.
std::unique_ptr<eBufferBackend> eGLDevice::MakeBufferBackend(eResourceType, uint32_t size, uint32_t usage, ePool)
{
    return std::make_unique<eGLBuffer>(this, size, (usage & USAGE_DYNAMIC) != 0);
}

// Starts from the common capabilities and replaces what depends on the driver. The texture size is
// at least 2048 and the anisotropy at least 1. Render targets are held to 1 to 4, as a framebuffer
// key has four colour slots: a driver with 8 draw buffers reports 4.
void FillGLCaps(eCaps& caps, const eGLLimits& limits)
{
    eDeviceBase::DefaultCaps(caps);
    caps.MaxTextureWidth = caps.MaxTextureHeight = uint32_t(std::max(limits.maxTextureSize, 2048));
    caps.MaxAnisotropy = uint32_t(std::max(limits.maxAnisotropy, 1.0f));
    caps.NumSimultaneousRTs = uint32_t(std::clamp(limits.maxDrawBuffers, 1, 4));
}

void eGLDevice::FillCaps(eCaps& caps)
{
    FillGLCaps(caps, m_limits);
}

// Removes the traces of an image whose GL object goes away: its units in the texture cache and the
// framebuffers it is attached to. GL can hand out a freed name again, and a stale cache entry
// would then make a new texture look bound already.
void eGLDevice::ForgetImage(uint64_t id, GLuint name)
{
    // Deleting the texture unbinds it from its units.
    for (GLuint& bound : m_boundTextures)
        if (bound == name)
            bound = 0;
    for (auto it = m_framebuffers.begin(); it != m_framebuffers.end();) {
        const eFramebufferKey& key = it->first;
        // Any level or face of the image counts, so the id alone is compared. Empty slots hold id
        // 0.
        bool uses = key.depth[0] == id;
        for (const auto& color : key.colors)
            uses = uses || color[0] == id;
        if (uses) {
            // Deleting the bound framebuffer makes GL fall back to framebuffer 0, so the cached
            // name is dropped and the next draw binds again.
            if (it->second == m_currentFramebuffer) {
                m_currentFramebuffer = kNoFramebuffer;
                m_dirty |= DirtyFramebuffer;
            }
            glDeleteFramebuffers(1, &it->second);
            // erase returns the next entry, so the loop must not step forward as well.
            it = m_framebuffers.erase(it);
        } else {
            ++it;
        }
    }
}

// Finds the GL image behind a surface. Null for a null surface, one of another device, or one
// without a GL image, and then level and face are left untouched. Both pointers must be valid.
eGLImage* eGLDevice::ImageOf(eSurface* surface, uint32_t* level, uint32_t* face)
{
    uint32_t index = 0;
    eImageStore* store = surface ? StoreOf(surface, &index) : nullptr;
    if (!store || store->device != this)
        return nullptr;
    eGLImage* image = dynamic_cast<eGLImage*>(store->backend.get());
    if (image) {
        *level = index % store->levels;
        *face = index / store->levels;
    }
    return image;
}

// Returns the framebuffer object for a set of surfaces, made on first use and cached. 0 means the
// window's framebuffer. Surfaces without a GL image count as empty slots. ForgetImage removes the
// entries when one of their images goes.
GLuint eGLDevice::FramebufferFor(eSurface* const colors[4], eSurface* depth)
{
    // The key holds id, level and face for each slot, so two mip levels of one texture give two
    // framebuffers.
    eFramebufferKey key{};
    eGLImage* images[4] = {};
    uint32_t levels[4] = {}, faces[4] = {};
    bool window = false, other = false;
    for (int i = 0; i < 4; ++i) {
        images[i] = ImageOf(colors[i], &levels[i], &faces[i]);
        if (images[i])
            key.colors[i][0] = images[i]->Id(), key.colors[i][1] = levels[i], key.colors[i][2] = faces[i];
        if (images[i] && images[i]->IsWindow())
            window = true;
        else if (images[i])
            other = true;
    }
    uint32_t depthLevel = 0, depthFace = 0;
    eGLImage* depthImage = ImageOf(depth, &depthLevel, &depthFace);
    // The window's framebuffer holds the back buffer and its own depth, and nothing else.
    const bool windowDepth = depthImage && depthImage->IsWindow();
    if (window || windowDepth) {
        // The back buffer may go with the window's depth or with none, but not with a depth image
        // or further targets of its own.
        if (window && !other && (!depthImage || windowDepth))
            return 0;
        // Reported once per device, as such a combination may come back every frame.
        if (!m_mixReported)
            Log("a render target combination mixes the window's framebuffer with other surfaces: the window's part "
                "is left out");
        m_mixReported = true;
        for (eGLImage*& image : images)
            if (image && image->IsWindow())
                image = nullptr;
        if (windowDepth)
            depthImage = nullptr;
    }
    if (depthImage)
        key.depth[0] = depthImage->Id(), key.depth[1] = depthLevel, key.depth[2] = depthFace;
    auto found = m_framebuffers.find(key);
    if (found != m_framebuffers.end())
        return found->second;
    GLuint fbo = 0;
    glCreateFramebuffers(1, &fbo);
    GLenum drawBuffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    GLsizei drawCount = 0;
    // EnsureStorage comes first because an image may not have its GL object yet. Multisampled
    // images are attached as renderbuffers, and one cube face is attached as a layer.
    auto attach = [fbo](GLenum point, eGLImage* image, uint32_t level, uint32_t face) {
        const GLuint name = image->EnsureStorage();
        if (image->IsMultisampled())
            glNamedFramebufferRenderbuffer(fbo, point, GL_RENDERBUFFER, image->Renderbuffer());
        else if (image->Target() == GL_TEXTURE_CUBE_MAP)
            glNamedFramebufferTextureLayer(fbo, point, name, GLint(level), GLint(face));
        else
            glNamedFramebufferTexture(fbo, point, name, GLint(level));
    };
    for (int i = 0; i < 4; ++i) {
        if (!images[i])
            continue;
        attach(GL_COLOR_ATTACHMENT0 + GLenum(i), images[i], levels[i], faces[i]);
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + GLenum(i);
        // Ends one past the highest slot in use, gaps included. Targets 0 and 2 give a count of 3
        // with GL_NONE between them, so shader output i still goes to target i.
        drawCount = i + 1;
    }
    if (depthImage)
        attach(depthImage->HasStencil() ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, depthImage, depthLevel,
               depthFace);
    // The draw buffers are part of the framebuffer object, so they are set once here and not at
    // each bind.
    glNamedFramebufferDrawBuffers(fbo, drawCount, drawBuffers);
    // Blits that read from this framebuffer take their colour from slot 0. Without colour targets
    // the read buffer is none.
    glNamedFramebufferReadBuffer(fbo, drawCount > 0 ? GL_COLOR_ATTACHMENT0 : GL_NONE);
    const GLenum status = glCheckNamedFramebufferStatus(fbo, GL_DRAW_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        Log("render target combination is incomplete (status 0x" + std::to_string(status) + ")");
    // Incomplete combinations are stored too, so the message above comes once for each and not at
    // every draw.
    m_framebuffers[key] = fbo;
    return fbo;
}

// Binds the framebuffer for the current targets if it is not bound already. When the target
// changes between the window and an image, it sets viewport and raster bits in m_dirty, which
// PrepareDraw picks up right after the call.
void eGLDevice::ApplyFramebuffer()
{
    const GLuint fbo = FramebufferFor(m_renderTargets, m_depthStencil);
    if (fbo != m_currentFramebuffer) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        m_currentFramebuffer = fbo;
    }
    // The window's first row is its bottom one: its clip space keeps GL's
    // origin and the viewport and scissor are turned over instead, so the
    // picture stands as in an image of the layer's own.
    const bool window = fbo == 0 && m_drawsIntoWindow;
    if (window != m_targetIsWindow) {
        glClipControl(window ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        m_targetIsWindow = window;
        // The y values sent for viewport and scissor depend on the origin, so both must be sent
        // again.
        m_dirty |= DirtyViewport | DirtyRaster;
    }
}

// GL counts a window's rows from the bottom. In a back buffer 720 high, a viewport at Y 100 with
// height 200 gets y = 720 - 100 - 200 = 420. Images are drawn with the top row as row 0 and take Y
// as it is.
void eGLDevice::ApplyViewport()
{
    const GLint y = m_targetIsWindow
                        ? GLint(m_parameters.BackBufferHeight) - GLint(m_viewport.Y) - GLint(m_viewport.Height)
                        : GLint(m_viewport.Y);
    glViewport(GLint(m_viewport.X), y, GLsizei(m_viewport.Width), GLsizei(m_viewport.Height));
    glDepthRangef(m_viewport.MinZ, m_viewport.MaxZ);
}

// Sets the scissor box from a rectangle counted from the top, turned over for the window as in
// ApplyViewport. Empty or inverted rectangles become size 0, since glScissor refuses negative
// sizes. Turning the test on is the caller's part.
void eGLDevice::Scissor(const eRect& rect, bool window)
{
    const GLsizei w = std::max(0, rect.right - rect.left), h = std::max(0, rect.bottom - rect.top);
    glScissor(rect.left, window ? GLint(m_parameters.BackBufferHeight) - rect.top - h : rect.top, w, h);
}

// Sends blending and write masks. Factors are sent even while blending is off, so that nothing
// stale is in force when it is switched on.
void eGLDevice::ApplyBlend()
{
    const uint32_t* rs = m_renderStates;
    if (rs[RS_ALPHABLENDENABLE])
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    GLenum source = BlendFactor(rs[RS_SRCBLEND]), destination = BlendFactor(rs[RS_DESTBLEND]);
    // These two source values set both factors and override the destination state.
    if (rs[RS_SRCBLEND] == BLEND_BOTHSRCALPHA)
        source = GL_SRC_ALPHA, destination = GL_ONE_MINUS_SRC_ALPHA;
    else if (rs[RS_SRCBLEND] == BLEND_BOTHINVSRCALPHA)
        source = GL_ONE_MINUS_SRC_ALPHA, destination = GL_SRC_ALPHA;
    // Alpha follows colour unless the separate alpha states are enabled.
    GLenum sourceAlpha = source, destinationAlpha = destination;
    GLenum equation = BlendEquation(rs[RS_BLENDOP]), equationAlpha = equation;
    if (rs[RS_SEPARATEALPHABLENDENABLE]) {
        sourceAlpha = BlendFactor(rs[RS_SRCBLENDALPHA]);
        destinationAlpha = BlendFactor(rs[RS_DESTBLENDALPHA]);
        equationAlpha = BlendEquation(rs[RS_BLENDOPALPHA]);
    }
    glBlendFuncSeparate(source, destination, sourceAlpha, destinationAlpha);
    glBlendEquationSeparate(equation, equationAlpha);
    float factor[4];
    ColorToFloats(rs[RS_BLENDFACTOR], factor);
    glBlendColor(factor[0], factor[1], factor[2], factor[3]);
    // Each target has its own mask. The first is a named state, those of targets 1 to 3 are read
    // by number.
    const uint32_t masks[4] = {rs[RS_COLORWRITEENABLE], rs[190], rs[191], rs[192]};
    for (GLuint i = 0; i < 4; ++i)
        glColorMaski(i, (masks[i] & COLORWRITE_RED) != 0, (masks[i] & COLORWRITE_GREEN) != 0,
                     (masks[i] & COLORWRITE_BLUE) != 0, (masks[i] & COLORWRITE_ALPHA) != 0);
}

// Sends the depth and stencil states in one go. The tests are enabled only if a GL depth image is
// bound, and the stencil test only if that image has stencil bits, so this must run again when the
// depth surface changes.
void eGLDevice::ApplyDepthStencil()
{
    const uint32_t* rs = m_renderStates;
    uint32_t level = 0, face = 0;
    eGLImage* depth = ImageOf(m_depthStencil, &level, &face);
    if (rs[RS_ZENABLE] != ZB_FALSE && depth)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunction(rs[RS_ZFUNC]));
    glDepthMask(rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    if (rs[RS_STENCILENABLE] && depth && depth->HasStencil())
        glEnable(GL_STENCIL_TEST);
    else
        glDisable(GL_STENCIL_TEST);
    const GLint ref = GLint(rs[RS_STENCILREF]);
    const GLuint mask = rs[RS_STENCILMASK];
    // GL's front faces are the clockwise ones (glFrontFace), as the design's are.
    glStencilFuncSeparate(GL_FRONT, CompareFunction(rs[RS_STENCILFUNC]), ref, mask);
    glStencilOpSeparate(GL_FRONT, StencilOperation(rs[RS_STENCILFAIL]), StencilOperation(rs[RS_STENCILZFAIL]),
                        StencilOperation(rs[RS_STENCILPASS]));
    // Without two-sided mode, back faces take the same function and operations as front faces.
    // Reference value and masks are shared in both modes.
    const bool twoSided = rs[RS_TWOSIDEDSTENCILMODE] != 0;
    glStencilFuncSeparate(GL_BACK, CompareFunction(twoSided ? rs[RS_CCW_STENCILFUNC] : rs[RS_STENCILFUNC]), ref,
                          mask);
    glStencilOpSeparate(GL_BACK, StencilOperation(twoSided ? rs[RS_CCW_STENCILFAIL] : rs[RS_STENCILFAIL]),
                        StencilOperation(twoSided ? rs[RS_CCW_STENCILZFAIL] : rs[RS_STENCILZFAIL]),
                        StencilOperation(twoSided ? rs[RS_CCW_STENCILPASS] : rs[RS_STENCILPASS]));
    glStencilMask(rs[RS_STENCILWRITEMASK]);
}

// Clockwise faces are the front faces here, so culling clockwise means culling GL_FRONT. The
// scissor box depends on m_targetIsWindow, so ApplyFramebuffer must have run before.
void eGLDevice::ApplyRaster()
{
    const uint32_t* rs = m_renderStates;
    switch (rs[RS_CULLMODE]) {
    case CULL_CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case CULL_CCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default: glDisable(GL_CULL_FACE); break;
    }
    glPolygonMode(GL_FRONT_AND_BACK, rs[RS_FILLMODE] == FILL_POINT       ? GL_POINT
                                     : rs[RS_FILLMODE] == FILL_WIREFRAME ? GL_LINE
                                                                         : GL_FILL);
    if (rs[RS_SCISSORTESTENABLE]) {
        glEnable(GL_SCISSOR_TEST);
        // The box is sent only while the test is on. Enabling the test marks the raster group
        // dirty, so the box then goes out with it.
        Scissor(m_scissor, m_targetIsWindow);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    // Both states carry float bit patterns.
    const float bias = AsFloat(rs[RS_DEPTHBIAS]), slope = AsFloat(rs[RS_SLOPESCALEDEPTHBIAS]);
    if (bias != 0.0f || slope != 0.0f) {
        // GL has one switch for each polygon mode, and the fill mode above decides which of them
        // counts, so the three go together.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glEnable(GL_POLYGON_OFFSET_POINT);
        // The bias is in depth units of 0..1; GL counts steps of a 24-bit buffer.
        glPolygonOffset(slope, bias * 16777215.0f);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
        glDisable(GL_POLYGON_OFFSET_POINT);
    }
    // Bit i of the mask switches clip distance i, for six planes.
    for (GLenum i = 0; i < 6; ++i) {
        if (rs[RS_CLIPPLANEENABLE] & (1u << i))
            glEnable(GL_CLIP_DISTANCE0 + i);
        else
            glDisable(GL_CLIP_DISTANCE0 + i);
    }
}

// Returns the vertex array object and facts for an input layout, built on first use. Bit 63 of the
// key marks a declaration, other keys are an FVF. A declaration's elements are read from
// m_declaration, so such a key must belong to the declaration that is set now.
eGLDevice::eInputLayout& eGLDevice::LayoutFor(uint64_t key)
{
    auto found = m_layouts.find(key);
    if (found != m_layouts.end())
        return found->second;
    eInputLayout layout;
    std::vector<eVertexElement> elements;
    if (key >> 63) {
        elements = static_cast<eDeclaration*>(m_declaration)->elements;
    } else {
        elements = ElementsOfFVF(uint32_t(key));
    }
    glCreateVertexArrays(1, &layout.vao);
    for (const eVertexElement& e : elements) {
        // These facts are gathered before elements without a location are skipped, so they
        // describe the whole layout. In parts, 1 stands for a normal, 2 for the first colour and 4
        // for another: a normal with a diffuse colour gives 3.
        if (e.Usage == DECLUSAGE_POSITIONT)
            layout.preTransformed = true;
        if (e.Usage == DECLUSAGE_NORMAL)
            layout.parts |= 1;
        if (e.Usage == DECLUSAGE_COLOR)
            layout.parts |= e.UsageIndex == 0 ? 2 : 4;
        const int location = AttributeLocation(e.Usage, e.UsageIndex);
        if (location < 0)
            continue;
        glEnableVertexArrayAttrib(layout.vao, GLuint(location));
        AttributeFormat(layout.vao, GLuint(location), e.Type, e.Offset);
        // Attributes refer to the stream's number and not to a buffer, so BindStreams can change
        // buffers without touching the format.
        glVertexArrayAttribBinding(layout.vao, GLuint(location), e.Stream);
    }
    return m_layouts[key] = layout;
}

// A declaration takes precedence over the FVF. Its id is combined with bit 63, which a 32-bit FVF
// cannot reach, so the two kinds of key do not collide. With neither set the key is 0, a layout
// without attributes.
eGLDevice::eInputLayout& eGLDevice::CurrentLayout()
{
    if (m_declaration)
        return LayoutFor(uint64_t(1) << 63 | static_cast<eDeclaration*>(m_declaration)->id);
    return LayoutFor(m_fvf);
}

// Attaches the current vertex and index buffers to the layout's vertex array object. Buffers are
// recorded in that object, and layouts are shared between draws, so this has to run whenever
// layout or buffers change.
void eGLDevice::BindStreams(const eInputLayout& layout, GLuint vao)
{
    (void)layout;
    for (uint32_t s = 0; s < kMaxStreams; ++s) {
        const eStreamBinding& stream = m_streams[s];
        eGLBuffer* buffer = stream.buffer ? static_cast<eGLBuffer*>(BufferBackend(stream.buffer)) : nullptr;
        // Unused streams are set to buffer 0, which removes what an earlier draw with this layout
        // left there.
        glVertexArrayVertexBuffer(vao, s, buffer ? buffer->Name() : 0, stream.offset, GLsizei(stream.stride));
    }
    eGLBuffer* indices = m_indices ? static_cast<eGLBuffer*>(BufferBackend(m_indices)) : nullptr;
    glVertexArrayElementBuffer(vao, indices ? indices->Name() : 0);
}

// Fills the uniform block with the state that GL has no fixed switch for in programs, such as fog,
// alpha test and clip planes, and uploads it whole. It asks CurrentLayout, so a change of vertex
// format must mark this block dirty as well.
void eGLDevice::ApplyStateBlock()
{
    const uint32_t* rs = m_renderStates;
    eGLStateBlock& b = m_stateBlock;
    // These are the values as set, counted from the top, even when ApplyViewport turns the GL
    // viewport over for the window.
    b.viewport[0] = float(m_viewport.X);
    b.viewport[1] = float(m_viewport.Y);
    b.viewport[2] = float(m_viewport.Width);
    b.viewport[3] = float(m_viewport.Height);
    b.depthRange[0] = m_viewport.MinZ;
    b.depthRange[1] = m_viewport.MaxZ;
    ColorToFloats(rs[RS_FOGCOLOR], b.fogColor);
    b.fogParams[0] = AsFloat(rs[RS_FOGSTART]);
    b.fogParams[1] = AsFloat(rs[RS_FOGEND]);
    b.fogParams[2] = AsFloat(rs[RS_FOGDENSITY]);
    // 0 stands for no alpha test. Otherwise the mode is the comparison function's own number.
    b.modes[0] = rs[RS_ALPHATESTENABLE] ? int32_t(rs[RS_ALPHAFUNC]) : 0;
    b.modes[1] = int32_t(rs[RS_FOGTABLEMODE]);
    b.modes[2] = rs[RS_FOGENABLE] ? 1 : 0;
    b.modes[3] = CurrentLayout().preTransformed ? 1 : 0;
    // The reference keeps its 0 to 255 scale: 128 is sent as 128.0 and not as 0.5.
    b.alphaRef[0] = float(rs[RS_ALPHAREF] & 0xFF);
    std::memcpy(b.clipPlanes, m_clipPlanes, sizeof b.clipPlanes);
    b.clipMask[0] = int32_t(rs[RS_CLIPPLANEENABLE] & 0x3F);
    glNamedBufferSubData(m_stateBuffer, 0, sizeof b, &b);
}

// Fills and uploads the uniform block of the fixed-function programs: transforms, material,
// texture stages and lights. PrepareDraw skips it while both stages have shaders of their own.
void eGLDevice::ApplyFixedBlock()
{
    const uint32_t* rs = m_renderStates;
    eGLFixedBlock& b = m_fixedBlock;
    // 64 bytes are the sixteen floats of one matrix, copied in the order they are stored.
    std::memcpy(b.world, &m_transforms[TS_WORLD], 64);
    std::memcpy(b.view, &m_transforms[TS_VIEW], 64);
    std::memcpy(b.projection, &m_transforms[TS_PROJECTION], 64);
    ColorToFloats(rs[RS_AMBIENT], b.ambient);
    ColorToFloats(rs[RS_TEXTUREFACTOR], b.textureFactor);
    CopyColor(m_material.Diffuse, b.materialDiffuse);
    CopyColor(m_material.Ambient, b.materialAmbient);
    CopyColor(m_material.Specular, b.materialSpecular);
    CopyColor(m_material.Emissive, b.materialEmissive);
    b.flags[0] = rs[RS_LIGHTING] ? 1 : 0;
    // Tells the program which vertex inputs exist, in the bits LayoutFor gathers.
    b.flags[1] = int32_t(CurrentLayout().parts);
    // Packs three two-bit sources: diffuse in bits 0 and 1, ambient in 2 and 3, emissive in 4 and
    // 5. Diffuse 1, ambient 2 and emissive 0 give 1 + 8 = 9. With vertex colours off, all are 0.
    b.flags[2] = rs[RS_COLORVERTEX] ? int32_t((rs[RS_DIFFUSEMATERIALSOURCE] & 3) | (rs[RS_AMBIENTMATERIALSOURCE] & 3) << 2 |
                                              (rs[RS_EMISSIVEMATERIALSOURCE] & 3) << 4)
                                    : 0;
    b.flags[3] = rs[RS_SPECULARENABLE] ? 1 : 0;
    for (uint32_t i = 0; i < kMaxTextureStages; ++i) {
        const uint32_t* s = m_stageStates[i];
        b.colorOps[i][0] = int32_t(s[TSS_COLOROP]);
        b.colorOps[i][1] = int32_t(s[TSS_COLORARG1]);
        b.colorOps[i][2] = int32_t(s[TSS_COLORARG2]);
        b.colorOps[i][3] = int32_t(s[TSS_COLORARG0]);
        b.alphaOps[i][0] = int32_t(s[TSS_ALPHAOP]);
        b.alphaOps[i][1] = int32_t(s[TSS_ALPHAARG1]);
        b.alphaOps[i][2] = int32_t(s[TSS_ALPHAARG2]);
        b.alphaOps[i][3] = int32_t(s[TSS_ALPHAARG0]);
        // Only the low 16 bits of the state are passed on.
        b.stageMisc[i][0] = int32_t(s[TSS_TEXCOORDINDEX] & 0xFFFF);
        b.stageMisc[i][1] = int32_t(s[TSS_RESULTARG]);
        // 1 if the stage has a two-dimensional texture. Empty stages and other kinds, cube maps
        // included, give 0. That is why SetTexture marks this block dirty.
        b.stageMisc[i][2] = m_textures[i] && m_textures[i]->GetType() == RTYPE_TEXTURE ? 1 : 0;
    }
    int32_t mask = 0;
    for (uint32_t i = 0; i < kMaxLights; ++i) {
        if (!m_lightEnabled[i])
            continue;
        // Lights keep their own slot, so the mask tells which are on. Slots of disabled lights may
        // hold old values: lights 0 and 2 give a mask of 5.
        mask |= 1 << i;
        const eLight& l = m_lights[i];
        eGLLightBlock& out = b.lights[i];
        CopyColor(l.Diffuse, out.diffuse);
        CopyColor(l.Ambient, out.ambient);
        out.position[0] = l.Position.x, out.position[1] = l.Position.y, out.position[2] = l.Position.z;
        // The fourth component is free in a position and carries the light's type.
        out.position[3] = float(l.Type);
        out.direction[0] = l.Direction.x, out.direction[1] = l.Direction.y, out.direction[2] = l.Direction.z;
        out.attenuation[0] = l.Attenuation0, out.attenuation[1] = l.Attenuation1;
        out.attenuation[2] = l.Attenuation2, out.attenuation[3] = l.Range;
    }
    b.lightMask[0] = mask;
    b.fogVertex[0] = int32_t(rs[RS_FOGVERTEXMODE]);
    b.fogVertex[1] = rs[RS_FOGENABLE] && rs[RS_FOGTABLEMODE] == FOG_NONE ? 1 : 0;
    glNamedBufferSubData(m_fixedBuffer, 0, sizeof b, &b);
}

// Binds the textures, leaving out units whose texture has not changed. Works through all units,
// since one dirty bit covers them all.
void eGLDevice::ApplyTextures()
{
    // A stage without a texture samples opaque white, as the fixed-function
    // stages take it, so untextured draws through a textured shader keep
    // their vertex colour.
    constexpr GLuint kWhiteBound = ~GLuint(0);
    for (uint32_t i = 0; i < kMaxSamplers; ++i) {
        GLuint name = 0;
        bool depth = false;
        // A texture without a GL image, such as one in system memory, is treated like an empty
        // stage.
        if (eImageStore* store = m_textures[i] ? StoreOf(m_textures[i]) : nullptr)
            if (eGLImage* image = dynamic_cast<eGLImage*>(store->backend.get())) {
                name = image->EnsureStorage();
                depth = image->IsDepth();
            }
        // The marker for white must differ from 0, which stands for a unit with nothing bound.
        // Otherwise a fresh unit would look finished and stay empty.
        const GLuint wanted = name ? name : kWhiteBound;
        if (wanted == m_boundTextures[i])
            continue;
        // A depth texture is sampled as a hardware shadow map: the sampler
        // compares the reference depth with the stored one.
        if (depth != m_compareSamplers[i]) {
            glSamplerParameteri(m_samplers[i], GL_TEXTURE_COMPARE_MODE,
                                depth ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
            glSamplerParameteri(m_samplers[i], GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
            m_compareSamplers[i] = depth;
        }
        // Clears the unit's targets before binding. A unit holds one texture per target, so a
        // two-dimensional texture bound after a cube map would otherwise leave the cube map in
        // place.
        glBindTextureUnit(i, 0);
        if (name) {
            glBindTextureUnit(i, name);
        } else {
            // The two white textures have different targets and share the unit, so the shader
            // reads white whether it samples a plain texture or a cube.
            glBindTextureUnit(i, m_whiteTexture);
            glBindTextureUnit(i, m_whiteCube);
        }
        m_boundTextures[i] = wanted;
    }
}

// Updates the sampler objects whose bit is set in m_dirtySamplers, then clears the set. The
// comparison parameters are not touched here, they belong to ApplyTextures.
void eGLDevice::ApplySamplers()
{
    for (uint32_t i = 0; i < kMaxSamplers; ++i) {
        if (!(m_dirtySamplers & (1u << i)))
            continue;
        const uint32_t* s = m_samplerStates[i];
        const GLuint sampler = m_samplers[i];
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(AddressMode(s[SAMP_ADDRESSU])));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(AddressMode(s[SAMP_ADDRESSV])));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(AddressMode(s[SAMP_ADDRESSW])));
        float border[4];
        ColorToFloats(s[SAMP_BORDERCOLOR], border);
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        // Higher filter values, anisotropic among them, count as linear.
        const bool linearMin = s[SAMP_MINFILTER] >= TEXF_LINEAR;
        GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
        // GL joins the filter within a level and the one between levels in one value. Linear with
        // mip filter point gives GL_LINEAR_MIPMAP_NEAREST. With no mip filter the plain value
        // stays and the base level alone is sampled.
        if (s[SAMP_MIPFILTER] == TEXF_POINT)
            minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (s[SAMP_MIPFILTER] >= TEXF_LINEAR)
            minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, s[SAMP_MAGFILTER] >= TEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        const bool anisotropic = s[SAMP_MINFILTER] == TEXF_ANISOTROPIC || s[SAMP_MAGFILTER] == TEXF_ANISOTROPIC;
        // Held between 1 and the driver's limit. 1 switches the effect off when neither filter
        // asks for it.
        const float anisotropy =
            anisotropic ? std::clamp(float(s[SAMP_MAXANISOTROPY]), 1.0f, m_limits.maxAnisotropy) : 1.0f;
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, anisotropy);
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(s[SAMP_MIPMAPLODBIAS]));
        // The state names the most detailed level allowed: 2 keeps levels 0 and 1 from being
        // sampled, which in GL is a lower bound on the level of detail.
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(s[SAMP_MAXMIPLEVEL]));
    }
    m_dirtySamplers = 0;
}

// Sends GL what has changed since the last draw. It needs a first render target and fails without
// one, leaving the dirty bits for a later draw. The order matters at the start: the framebuffer
// decides which way up viewport and scissor are.
eResult eGLDevice::PrepareDraw()
{
    if (!m_renderTargets[0])
        return ERR_INVALIDCALL;
    uint32_t dirty = m_dirty;
    // Works on a copy of the bits. ApplyFramebuffer adds to m_dirty, so the copy is refreshed
    // afterwards.
    if (dirty & DirtyFramebuffer) {
        ApplyFramebuffer();
        dirty |= m_dirty; // a change between the window and an image of its own turns the viewport over
    }
    if (dirty & DirtyViewport)
        ApplyViewport();
    if (dirty & DirtyBlend)
        ApplyBlend();
    if (dirty & (DirtyDepth | DirtyStencil))
        ApplyDepthStencil();
    if (dirty & DirtyRaster)
        ApplyRaster();
    if (dirty & DirtyInput) {
        eInputLayout& layout = CurrentLayout();
        // Streams are attached even if the vertex array object stays the same, as its buffers may
        // have changed.
        if (layout.vao != m_currentVao) {
            glBindVertexArray(layout.vao);
            m_currentVao = layout.vao;
        }
        BindStreams(layout, layout.vao);
    }
    if (dirty & DirtyState)
        ApplyStateBlock();
    // One missing shader is enough for a fixed-function program to run and to read the fixed
    // block.
    const bool fixedInUse = !m_vertexShader || !m_pixelShader;
    uint32_t left = 0;
    // With both shaders set, the upload is put off and the bit is kept in left, so the block is up
    // to date when a fixed stage comes back into use.
    if (dirty & DirtyFixed) {
        if (fixedInUse)
            ApplyFixedBlock();
        else
            left |= DirtyFixed;
    }
    if (dirty & DirtyProgram) {
        // The casts hold because SetVertexShader and SetPixelShader refuse objects that are not
        // eGLShader.
        const GLuint vs = m_vertexShader ? dynamic_cast<eGLShader*>(m_vertexShader)->program : m_fixedVertex;
        const GLuint ps = m_pixelShader ? dynamic_cast<eGLShader*>(m_pixelShader)->program : m_fixedPixel;
        glUseProgramStages(m_pipeline, GL_VERTEX_SHADER_BIT, vs);
        glUseProgramStages(m_pipeline, GL_FRAGMENT_SHADER_BIT, ps);
    }
    if (dirty & DirtyTextures)
        ApplyTextures();
    if (dirty & DirtySamplers)
        ApplySamplers();
    // Uploads only the registers between low and high, 16 bytes each. Low 4 and high 7 give offset
    // 64 and 48 bytes. Equal bounds mean there is nothing to send.
    if ((dirty & DirtyVertexConstants) && m_vertexConstantsHigh > m_vertexConstantsLow) {
        glNamedBufferSubData(m_vertexConstantBuffer, GLintptr(m_vertexConstantsLow) * 16,
                             GLsizeiptr(m_vertexConstantsHigh - m_vertexConstantsLow) * 16,
                             m_vertexConstants[m_vertexConstantsLow]);
        m_vertexConstantsLow = m_vertexConstantsHigh = 0;
    }
    if ((dirty & DirtyPixelConstants) && m_pixelConstantsHigh > m_pixelConstantsLow) {
        glNamedBufferSubData(m_pixelConstantBuffer, GLintptr(m_pixelConstantsLow) * 16,
                             GLsizeiptr(m_pixelConstantsHigh - m_pixelConstantsLow) * 16,
                             m_pixelConstants[m_pixelConstantsLow]);
        m_pixelConstantsLow = m_pixelConstantsHigh = 0;
    }
    // Bits set while applying are dropped here: they were merged into the copy and handled. Only
    // the delayed fixed block can remain.
    m_dirty = left;
    return RESULT_OK;
}

namespace {
// No multisampling is accepted for any format, known to GL or not. Otherwise GL must know the
// format, and a negative sample count means that type and quality are not available.
bool OffersSamples(eFormat format, eMultisampleType type, uint32_t quality)
{
    eGLFormat gl;
    return type == MULTISAMPLE_NONE || (FindGLFormat(format, gl) && GLSamplesFor(gl.internalFormat, type, quality) >= 0);
}
} // namespace

// Tests the back buffer and, if one is made along with it, the depth surface, as both need the
// same sampling. An unknown back buffer format is tested as X8R8G8B8.
bool eGLDevice::OffersMultiSample(const ePresentParameters& parameters)
{
    if (parameters.MultiSampleType == MULTISAMPLE_NONE)
        return true;
    const eFormat back = parameters.BackBufferFormat == FMT_UNKNOWN ? FMT_X8R8G8B8 : parameters.BackBufferFormat;
    return OffersSamples(back, parameters.MultiSampleType, parameters.MultiSampleQuality) &&
           (!parameters.EnableAutoDepthStencil ||
            OffersSamples(parameters.AutoDepthStencilFormat, parameters.MultiSampleType,
                          parameters.MultiSampleQuality));
}

// Tests the sample type before the base class starts, so a refused call does not reach its reset.
// Null parameters are passed on for the base class to judge.
eResult eGLDevice::Reset(ePresentParameters* parameters)
{
    m_context->MakeCurrent();
    if (parameters && !OffersMultiSample(*parameters))
        return ERR_INVALIDCALL;
    return eDeviceBase::Reset(parameters);
}

// Adds the sample check to the base class's work. The result pointer is cleared first, so a
// refused call leaves null and not an old value.
eResult eGLDevice::CreateRenderTarget(uint32_t width, uint32_t height, eFormat format, eMultisampleType multiSample,
                                      uint32_t quality, bool lockable, eSurface** surface, void* sharedHandle)
{
    if (surface)
        *surface = nullptr;
    if (!OffersSamples(format, multiSample, quality))
        return ERR_INVALIDCALL;
    return eDeviceBase::CreateRenderTarget(width, height, format, multiSample, quality, lockable, surface,
                                           sharedHandle);
}

// The same check in front of the base class as for render targets, with the result cleared first.
eResult eGLDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, eFormat format,
                                             eMultisampleType multiSample, uint32_t quality, bool discard,
                                             eSurface** surface, void* sharedHandle)
{
    if (surface)
        *surface = nullptr;
    if (!OffersSamples(format, multiSample, quality))
        return ERR_INVALIDCALL;
    return eDeviceBase::CreateDepthStencilSurface(width, height, format, multiSample, quality, discard, surface,
                                                  sharedHandle);
}

// Gives a framebuffer that can be read or blitted from. Multisampled surfaces are resolved first
// and the single-sampled copy is returned, so the result shows the surface at the time of this
// call. Others use the framebuffer they are drawn with.
GLuint eGLDevice::ReadFramebufferForSurface(eSurface* surface, eGLImage* image)
{
    if (!image->IsMultisampled())
        return DrawFramebufferForSurface(surface);
    image->Resolve();
    return image->ResolvedFramebuffer();
}

// Shows the frame in one of three ways: headless it just flushes, with the window as back buffer
// it swaps, and with a separate image it copies the image to the window and then swaps. Both
// window paths then check whether the next frame can go straight into the window.
eResult eGLDevice::Present(const eRect* source, const eRect* destination, void*)
{
    if (m_context->IsHeadless()) {
        glFlush();
        return RESULT_OK;
    }
    // Only the immediate interval skips the wait. Other settings wait for one vertical blank.
    const int interval = m_parameters.PresentationInterval == PRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
    if (m_drawsIntoWindow) {
        // The frame is in the window already (rectangles do not apply: the whole of it is shown).
        m_context->Swap(interval);
        // A window the desktop resized no longer holds the back buffer: the next frame draws apart.
        if (!WindowCanBeTheBackBuffer())
            DrawIntoWindow(false);
        return RESULT_OK;
    }
    int width = 0, height = 0;
    m_context->DrawableSize(width, height);
    uint32_t level = 0, face = 0;
    eGLImage* back = ImageOf(m_backBuffer, &level, &face);
    // Without a GL image behind the back buffer there is nothing to copy.
    if (!back)
        return ERR_INVALIDCALL;
    const GLuint fbo = ReadFramebufferForSurface(m_backBuffer, back);
    const eRect s = source ? *source
                           : eRect{0, 0, int32_t(m_parameters.BackBufferWidth), int32_t(m_parameters.BackBufferHeight)};
    // The default destination is the window's present size, so a back buffer of another size is
    // stretched to fit.
    const eRect d = destination ? *destination : eRect{0, 0, width, height};
    // The scissor test also limits blits, and a box left over from drawing would cut the picture.
    glDisable(GL_SCISSOR_TEST);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The window's framebuffer has its first row at the bottom: flip while copying.
    glBlitNamedFramebuffer(fbo, 0, s.left, s.top, s.right, s.bottom, d.left, height - d.top, d.right,
                           height - d.bottom, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Scissor and write mask were changed behind the cached state, so the next draw sends them
    // again.
    m_dirty |= DirtyRaster | DirtyBlend;
    m_context->Swap(interval);
    // The direct path shows whole frames, so it is not taken up after a present with rectangles.
    // The switch comes after the swap, when this frame no longer needs the image.
    if (!source && !destination && WindowCanBeTheBackBuffer())
        DrawIntoWindow(true);
    return RESULT_OK;
}

// Repeats the size check at the start of a frame and then leaves the rest to the base class.
eResult eGLDevice::BeginScene()
{
    // A window resized since the last present cannot take this frame: it is
    // drawn apart from its start, not cut or shifted by the window's new size.
    if (m_drawsIntoWindow && !WindowCanBeTheBackBuffer())
        DrawIntoWindow(false);
    return eDeviceBase::BeginScene();
}

// True if drawing into the window gives the same picture as drawing into an image and copying it.
// That needs a window, permission, no multisampling, equal size and equal bits for colour, depth
// and stencil. The cheap tests come first, and the context must be current.
bool eGLDevice::WindowCanBeTheBackBuffer()
{
    const ePresentParameters& p = m_parameters;
    if (m_context->IsHeadless() || !IsWindowFramebufferAllowed() || p.MultiSampleType != MULTISAMPLE_NONE)
        return false;
    int width = 0, height = 0;
    m_context->DrawableSize(width, height);
    if (uint32_t(width) != p.BackBufferWidth || uint32_t(height) != p.BackBufferHeight)
        return false;
    // A negative first entry means the window has not been asked yet. The answers are kept, so
    // later frames do not query the driver again.
    if (m_windowBits[0] < 0) {
        const GLenum attachments[6] = {GL_BACK_LEFT, GL_BACK_LEFT, GL_BACK_LEFT, GL_BACK_LEFT, GL_DEPTH, GL_STENCIL};
        const GLenum sizes[6] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE,   GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                                 GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE,  GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                                 GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE};
        for (int i = 0; i < 6; ++i) {
            // A buffer the window lacks has no sizes to ask (that would be a GL error).
            GLint type = GL_NONE, bits = 0;
            glGetNamedFramebufferAttachmentParameteriv(0, attachments[i], GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            if (type != GL_NONE)
                glGetNamedFramebufferAttachmentParameteriv(0, attachments[i], sizes[i], &bits);
            m_windowBits[i] = bits;
        }
    }
    const int* bits = m_windowBits;
    // Colour as the back buffer's image stores it: 8 bits a channel, the
    // alpha only where the format has one.
    const bool rgb8 = bits[0] == 8 && bits[1] == 8 && bits[2] == 8;
    const bool colour = (p.BackBufferFormat == FMT_X8R8G8B8 && rgb8) ||
                        (p.BackBufferFormat == FMT_A8R8G8B8 && rgb8 && bits[3] == 8);
    if (!colour)
        return false;
    // With no depth surface made along with the back buffer, the window's own depth bits do not
    // matter.
    if (!p.EnableAutoDepthStencil)
        return true;
    // The depth test must round as the depth image would, and the stencil hold as many bits.
    switch (p.AutoDepthStencilFormat) {
    // D24S8 needs both sizes to match. D24X8 has no stencil to keep, so extra stencil bits in the
    // window do no harm.
    case FMT_D24S8: return bits[4] == 24 && bits[5] == 8;
    case FMT_D24X8: return bits[4] == 24;
    case FMT_D16: return bits[4] == 16;
    default: return false;
    }
}

// Moves the back buffer and the automatic depth surface to the window, or back to images. The
// surfaces keep their identity for the caller and only the backend in their store is replaced. The
// contents are lost, so call it between frames.
void eGLDevice::DrawIntoWindow(bool on)
{
    // Logs changes only, since OnReset calls this at each reset.
    if (on != m_drawsIntoWindow)
        Log(on ? "the back buffer is the window's own framebuffer" : "the back buffer is an image of its own, copied "
                                                                     "to the window at present");
    m_drawsIntoWindow = on;
    for (eSurface* surface : {m_backBuffer, m_autoDepth}) {
        uint32_t index = 0;
        eImageStore* store = surface ? StoreOf(surface, &index) : nullptr;
        const eGLImage* image = store ? dynamic_cast<const eGLImage*>(store->backend.get()) : nullptr;
        eGLFormat gl;
        // Skips surfaces that are already of the wanted kind, so repeated calls keep the contents.
        if (!image || image->IsWindow() == on || !FindGLFormat(store->format, gl))
            continue;
        // What was drawn is left behind, as a present leaves it.
        store->backend = std::make_unique<eGLImage>(this, *store, gl, on);
    }
    // Done even when no backend was replaced. The next draw looks up the framebuffer again and
    // resends what depends on the origin and on the depth image.
    m_currentFramebuffer = kNoFramebuffer;
    m_dirty |= DirtyFramebuffer | DirtyViewport | DirtyRaster | DirtyDepth | DirtyStencil;
}

// False for a device of another kind and for null, as the cast yields null in both cases.
bool DrawsIntoWindow(eDevice* device)
{
    const eGLDevice* gl = dynamic_cast<const eGLDevice*>(device);
    return gl && gl->DrawsIntoWindow();
}

// Evicts nothing and reports success.
eResult eGLDevice::EvictManagedResources()
{
    return RESULT_OK;
}

// Builds the full source around the given text and compiles it. The scope makes this device's
// context current for the work and puts the earlier one back on return, so the call works while
// another context is in use. On failure the result is null and m_shaderLog has the reason.
eResult eGLDevice::CreateVertexShader(const char* source, eVertexShader** shader)
{
    if (!source || !shader)
        return ERR_INVALIDCALL;
    *shader = nullptr;
    const eGLContextScope current(*m_context);
    const GLuint program = CompileProgram(eShaderStage::Vertex, ComposeShaderSource(eShaderStage::Vertex, source));
    if (!program)
        return ERR_INVALIDCALL;
    auto* made = new eGLVertexShader(this);
    made->program = program;
    *shader = made;
    return RESULT_OK;
}

// The pixel counterpart of CreateVertexShader, with the same handling of context, result and
// failure.
eResult eGLDevice::CreatePixelShader(const char* source, ePixelShader** shader)
{
    if (!source || !shader)
        return ERR_INVALIDCALL;
    *shader = nullptr;
    const eGLContextScope current(*m_context);
    const GLuint program = CompileProgram(eShaderStage::Pixel, ComposeShaderSource(eShaderStage::Pixel, source));
    if (!program)
        return ERR_INVALIDCALL;
    auto* made = new eGLPixelShader(this);
    made->program = program;
    *shader = made;
    return RESULT_OK;
}

namespace {
// A shader object over the program of a code, or the refusal.
template <class Made, class Interface>
eResult ShaderFromCode(eDeviceBase* device, const void* function, uint32_t size, GLenum stage, Interface** shader)
{
    if (!function || !shader)
        return ERR_INVALIDCALL;
    *shader = nullptr;
    // Both callers pass a GL device, so the cast down from the base class holds.
    const eGLContextScope current(static_cast<eGLDevice*>(device)->Context());
    const GLuint program = ProgramFromCode(function, size, stage);
    // A code that yields no program is refused, and the result stays null.
    if (!program)
        return ERR_INVALIDCALL;
    auto* made = new Made(device);
    made->program = program;
    *shader = made;
    return RESULT_OK;
}
} // namespace

// Names the object type and stage, and leaves the work to ShaderFromCode.
eResult eGLDevice::CreateVertexShaderFromFunction(const void* function, uint32_t size, eVertexShader** shader)
{
    return ShaderFromCode<eGLVertexShader>(this, function, size, GL_VERTEX_SHADER, shader);
}

// As above for the pixel stage.
eResult eGLDevice::CreatePixelShaderFromFunction(const void* function, uint32_t size, ePixelShader** shader)
{
    return ShaderFromCode<eGLPixelShader>(this, function, size, GL_FRAGMENT_SHADER, shader);
}

// Reads the driver's strings from the current context. Null info is refused, and otherwise the
// structure is cleared first.
eResult eGLDevice::GetDriverInfo(eDriverInfo* info)
{
    if (!info)
        return ERR_INVALIDCALL;
    *info = eDriverInfo{};
    // Each text is cut to 255 characters and a terminator. glGetString may return null, which
    // becomes an empty text.
    auto copy = [](char* out, GLenum name) {
        const GLubyte* text = glGetString(name);
        std::snprintf(out, 256, "%s", text ? reinterpret_cast<const char*>(text) : "");
    };
    copy(info->Vendor, GL_VENDOR);
    copy(info->Renderer, GL_RENDERER);
    copy(info->Version, GL_VERSION);
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    // The count is held at 0 or above before it becomes unsigned.
    info->BinaryFormats = uint32_t(std::max(formats, 0));
    return RESULT_OK;
}

// The type is tested first, so a call with a null result pointer just asks whether the type is
// supported.
eResult eGLDevice::CreateQuery(eQueryType type, eQuery** query)
{
    if (type != QUERYTYPE_OCCLUSION && type != QUERYTYPE_OCCLUSION_ANY && type != QUERYTYPE_EVENT &&
        type != QUERYTYPE_TIMESTAMP)
        return ERR_NOTAVAILABLE;
    if (query)
        *query = new eGLQuery(this, type);
    return RESULT_OK;
}

// The base class stores the value, and only an accepted one marks state as dirty.
// DirtyOfRenderState chooses the bits.
eResult eGLDevice::SetRenderState(uint32_t state, uint32_t value)
{
    const eResult result = eDeviceBase::SetRenderState(state, value);
    if (Succeeded(result))
        m_dirty |= DirtyOfRenderState(state, DirtyBlend, DirtyDepth, DirtyStencil, DirtyRaster, DirtyState,
                                      DirtyFixed);
    return result;
}

// Stage states are read by the fixed-function block alone. The bit is set before the base class
// decides, so a refused call costs at most one needless upload.
eResult eGLDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    m_dirty |= DirtyFixed;
    return eDeviceBase::SetTextureStageState(stage, type, value);
}

eResult eGLDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    const eResult result = eDeviceBase::SetSamplerState(sampler, type, value);
    if (Succeeded(result)) {
        // Two marks are needed: the bit set tells ApplySamplers which units to update, and
        // DirtySamplers makes PrepareDraw call it.
        m_dirtySamplers |= 1u << sampler;
        m_dirty |= DirtySamplers;
    }
    return result;
}

// The fixed block is marked too, because it records for each stage whether a two-dimensional
// texture is bound.
eResult eGLDevice::SetTexture(uint32_t stage, eBaseTexture* texture)
{
    m_dirty |= DirtyTextures | DirtyFixed;
    return eDeviceBase::SetTexture(stage, texture);
}

// Transforms reach the fixed-function programs alone. Shaders get their matrices as constants.
eResult eGLDevice::SetTransform(uint32_t state, const eMatrix* matrix)
{
    m_dirty |= DirtyFixed;
    return eDeviceBase::SetTransform(state, matrix);
}

eResult eGLDevice::SetMaterial(const eMaterial* material)
{
    m_dirty |= DirtyFixed;
    return eDeviceBase::SetMaterial(material);
}

// Marks the block even for a disabled light, whose values ApplyFixedBlock leaves out until it is
// enabled.
eResult eGLDevice::SetLight(uint32_t index, const eLight* light)
{
    m_dirty |= DirtyFixed;
    return eDeviceBase::SetLight(index, light);
}

eResult eGLDevice::LightEnable(uint32_t index, int32_t enable)
{
    m_dirty |= DirtyFixed;
    return eDeviceBase::LightEnable(index, enable);
}

// The viewport goes to two places: to GL itself and into the state block for the programs.
eResult eGLDevice::SetViewport(const eViewport* viewport)
{
    m_dirty |= DirtyViewport | DirtyState;
    return eDeviceBase::SetViewport(viewport);
}

// The scissor box is sent with the raster group.
eResult eGLDevice::SetScissorRect(const eRect* rect)
{
    m_dirty |= DirtyRaster;
    return eDeviceBase::SetScissorRect(rect);
}

// Plane equations go through the state block. Which planes are active is a render state.
eResult eGLDevice::SetClipPlane(uint32_t index, const float* plane)
{
    m_dirty |= DirtyState;
    return eDeviceBase::SetClipPlane(index, plane);
}

// Viewport and scissor are resent because their y values depend on the height and origin of the
// target.
eResult eGLDevice::SetRenderTarget(uint32_t index, eSurface* surface)
{
    m_dirty |= DirtyFramebuffer | DirtyViewport | DirtyState | DirtyRaster;
    return eDeviceBase::SetRenderTarget(index, surface);
}

// The depth and stencil tests depend on whether there is a depth image and whether it has stencil,
// so they go with the framebuffer.
eResult eGLDevice::SetDepthStencilSurface(eSurface* surface)
{
    m_dirty |= DirtyFramebuffer | DirtyDepth | DirtyStencil;
    return eDeviceBase::SetDepthStencilSurface(surface);
}

// Refuses a shader object of another kind, since PrepareDraw reads the program from an eGLShader
// without asking again. Null brings back the fixed-function stage. The fixed block is marked
// because it may be needed from now on.
eResult eGLDevice::SetVertexShader(eVertexShader* shader)
{
    if (shader && !dynamic_cast<eGLShader*>(shader))
        return ERR_INVALIDCALL;
    m_dirty |= DirtyProgram | DirtyFixed;
    return eDeviceBase::SetVertexShader(shader);
}

// The same test and the same bits as for the vertex shader.
eResult eGLDevice::SetPixelShader(ePixelShader* shader)
{
    if (shader && !dynamic_cast<eGLShader*>(shader))
        return ERR_INVALIDCALL;
    m_dirty |= DirtyProgram | DirtyFixed;
    return eDeviceBase::SetPixelShader(shader);
}

// Widens the range of registers to upload at the next draw. Registers 4 to 6 followed by 10 and 11
// give the range 4 to 12, with the unchanged 7 to 9 included: one upload instead of several.
eResult eGLDevice::SetVertexShaderConstantF(uint32_t first, const float* data, uint32_t count)
{
    const eResult result = eDeviceBase::SetVertexShaderConstantF(first, data, count);
    if (Succeeded(result) && count > 0) {
        // Equal bounds mean an empty range. It must start anew here, because taking the minimum
        // with the cleared bound of 0 would stretch each upload back to register 0.
        if (m_vertexConstantsHigh == m_vertexConstantsLow) {
            m_vertexConstantsLow = first;
            m_vertexConstantsHigh = first + count;
        } else {
            m_vertexConstantsLow = std::min(m_vertexConstantsLow, first);
            m_vertexConstantsHigh = std::max(m_vertexConstantsHigh, first + count);
        }
        m_dirty |= DirtyVertexConstants;
    }
    return result;
}

// Keeps the pixel registers' range in the same way, apart from the vertex one.
eResult eGLDevice::SetPixelShaderConstantF(uint32_t first, const float* data, uint32_t count)
{
    const eResult result = eDeviceBase::SetPixelShaderConstantF(first, data, count);
    if (Succeeded(result) && count > 0) {
        if (m_pixelConstantsHigh == m_pixelConstantsLow) {
            m_pixelConstantsLow = first;
            m_pixelConstantsHigh = first + count;
        } else {
            m_pixelConstantsLow = std::min(m_pixelConstantsLow, first);
            m_pixelConstantsHigh = std::max(m_pixelConstantsHigh, first + count);
        }
        m_dirty |= DirtyPixelConstants;
    }
    return result;
}

// The vertex format decides more than the input: the state block records whether positions are
// already transformed, and the fixed block which parts a vertex has.
eResult eGLDevice::SetFVF(uint32_t fvf)
{
    m_dirty |= DirtyInput | DirtyState | DirtyFixed;
    return eDeviceBase::SetFVF(fvf);
}

// Another implementation's declaration is refused, since LayoutFor casts to eDeclaration without a
// test. The bits are those of SetFVF.
eResult eGLDevice::SetVertexDeclaration(eVertexDeclaration* declaration)
{
    if (declaration && !dynamic_cast<eDeclaration*>(declaration))
        return ERR_INVALIDCALL;
    m_dirty |= DirtyInput | DirtyState | DirtyFixed;
    return eDeviceBase::SetVertexDeclaration(declaration);
}

// A buffer without a backend has no GL object to bind and is refused. Null unsets the stream.
eResult eGLDevice::SetStreamSource(uint32_t stream, eVertexBuffer* buffer, uint32_t offset, uint32_t stride)
{
    if (buffer && !BufferBackend(buffer))
        return ERR_INVALIDCALL;
    m_dirty |= DirtyInput;
    return eDeviceBase::SetStreamSource(stream, buffer, offset, stride);
}

// The index buffer is part of the vertex array object's state and so shares the bit of the
// streams.
eResult eGLDevice::SetIndices(eIndexBuffer* buffer)
{
    if (buffer && !BufferBackend(buffer))
        return ERR_INVALIDCALL;
    m_dirty |= DirtyInput;
    return eDeviceBase::SetIndices(buffer);
}

// Clears the current targets within the viewport, or within the given rectangles cut to the
// viewport. GL clears obey scissor and write masks, so these are set here for the purpose and
// marked dirty at the end. Asking for depth or stencil without a depth image fails before anything
// is cleared.
eResult eGLDevice::Clear(uint32_t rectCount, const eRect* rects, uint32_t flags, eColor color, float z,
                         uint32_t stencil)
{
    if (rectCount > 0 && !rects)
        return ERR_INVALIDCALL;
    // Needed first: it decides m_currentFramebuffer and whether rectangles are turned over. The
    // framebuffer's dirty bit stays set, and the next draw finds the same one bound.
    ApplyFramebuffer();
    uint32_t level = 0, face = 0;
    eGLImage* depth = ImageOf(m_depthStencil, &level, &face);
    if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !depth)
        return ERR_INVALIDCALL;
    const eRect view{int32_t(m_viewport.X), int32_t(m_viewport.Y), int32_t(m_viewport.X + m_viewport.Width),
                     int32_t(m_viewport.Y + m_viewport.Height)};
    // Clears touch every channel, whatever the write masks say.
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    float rgba[4];
    ColorToFloats(color, rgba);
    const uint32_t count = rectCount > 0 ? rectCount : 1;
    for (uint32_t i = 0; i < count; ++i) {
        eRect r = rectCount > 0 ? rects[i] : view;
        r.left = std::max(r.left, view.left);
        r.top = std::max(r.top, view.top);
        r.right = std::min(r.right, view.right);
        r.bottom = std::min(r.bottom, view.bottom);
        // A rectangle outside the viewport is skipped, the others are still cleared.
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        Scissor(r, m_targetIsWindow);
        // The target's number is also its draw buffer's number, as FramebufferFor keeps the slots
        // in place.
        if (flags & CLEAR_TARGET)
            for (GLint target = 0; target < 4; ++target)
                if (m_renderTargets[target])
                    glClearNamedFramebufferfv(m_currentFramebuffer, GL_COLOR, target, rgba);
        const bool clearDepth = (flags & CLEAR_ZBUFFER) != 0;
        // A stencil clear on a depth format without stencil is left out quietly. The pointer is
        // valid here, as a missing depth image was refused above.
        const bool clearStencil = (flags & CLEAR_STENCIL) != 0 && depth->HasStencil();
        // Combined formats are cleared in one call, which saves the driver from keeping the other
        // half of each value.
        if (clearDepth && clearStencil) {
            glClearNamedFramebufferfi(m_currentFramebuffer, GL_DEPTH_STENCIL, 0, z, GLint(stencil));
        } else if (clearDepth) {
            glClearNamedFramebufferfv(m_currentFramebuffer, GL_DEPTH, 0, &z);
        } else if (clearStencil) {
            const GLint value = GLint(stencil);
            glClearNamedFramebufferiv(m_currentFramebuffer, GL_STENCIL, 0, &value);
        }
    }
    m_dirty |= DirtyBlend | DirtyDepth | DirtyStencil | DirtyRaster;
    return RESULT_OK;
}

// State goes first, then the draw. A nonzero result of PrepareDraw ends the call.
eResult eGLDevice::DrawPrimitive(ePrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    if (const eResult result = PrepareDraw())
        return result;
    glDrawArrays(PrimitiveMode(type), GLint(startVertex), GLsizei(PrimitiveVertexCount(type, primitiveCount)));
    return RESULT_OK;
}

// The vertex range in the two unnamed parameters is not needed: GL reads the indices as they come
// and adds the base vertex to each.
eResult eGLDevice::DrawIndexedPrimitive(ePrimitiveType type, int32_t baseVertexIndex, uint32_t, uint32_t,
                                        uint32_t startIndex, uint32_t primitiveCount)
{
    if (!m_indices)
        return ERR_INVALIDCALL;
    if (const eResult result = PrepareDraw())
        return result;
    eBufferDesc desc{};
    m_indices->GetDesc(&desc);
    const bool wide = desc.Format == FMT_INDEX32;
    // The start is given to GL as a byte offset into the bound index buffer: index 100 is at byte
    // 200 with 16-bit indices and at 400 with 32-bit ones.
    glDrawElementsBaseVertex(PrimitiveMode(type), GLsizei(PrimitiveVertexCount(type, primitiveCount)),
                             wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(startIndex) * (wide ? 4 : 2)), baseVertexIndex);
    return RESULT_OK;
}

// Draws from the caller's memory by copying the vertices into a streaming buffer. Draws are
// written one after the other, so data that the GPU may still read is not overwritten. The
// caller's memory is free again on return.
eResult eGLDevice::DrawPrimitiveUP(ePrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                   uint32_t stride)
{
    if (!vertices || stride == 0)
        return ERR_INVALIDCALL;
    const uint32_t count = PrimitiveVertexCount(type, primitiveCount);
    const uint32_t bytes = count * stride;
    // A draw larger than the whole buffer gets new storage of exactly its size, which is kept for
    // later draws.
    if (bytes > m_upSize) {
        m_upSize = bytes;
        glNamedBufferData(m_upBuffer, m_upSize, nullptr, GL_STREAM_DRAW);
        m_upOffset = 0;
    } else if (m_upOffset + bytes > m_upSize) {
        glNamedBufferData(m_upBuffer, m_upSize, nullptr, GL_STREAM_DRAW); // orphan: the old data may still be read
        m_upOffset = 0;
    }
    glNamedBufferSubData(m_upBuffer, m_upOffset, bytes, vertices);
    // The data stands in for stream 0 of this draw only; afterwards stream 0 is unset.
    Bind<eVertexBuffer>(m_streams[0].buffer, nullptr);
    m_streams[0] = eStreamBinding();
    // Makes PrepareDraw attach the streams, so that m_currentVao is the right object for the call
    // that follows it.
    m_dirty |= DirtyInput;
    if (const eResult result = PrepareDraw())
        return result;
    // Must come after PrepareDraw, which has just set stream 0 to no buffer.
    glVertexArrayVertexBuffer(m_currentVao, 0, m_upBuffer, m_upOffset, GLsizei(stride));
    glDrawArrays(PrimitiveMode(type), 0, GLsizei(count));
    // The next draw starts at a multiple of 256: after 60 bytes from offset 0, (60 + 255) & ~255
    // gives 256, and after exactly 256 bytes it is 256 too.
    m_upOffset = (m_upOffset + bytes + 255) & ~255u;
    // The layout still points at the streaming buffer, so the next draw has to attach its own
    // streams.
    m_dirty |= DirtyInput;
    return RESULT_OK;
}

// Gives a framebuffer with this surface as its sole attachment, in colour slot 0 or as depth. The
// window's surfaces give 0, and so does a surface without a GL image, so callers test for an image
// first.
GLuint eGLDevice::DrawFramebufferForSurface(eSurface* surface)
{
    uint32_t level = 0, face = 0;
    eGLImage* image = ImageOf(surface, &level, &face);
    if (!image)
        return 0;
    eSurface* colors[4] = {nullptr, nullptr, nullptr, nullptr};
    if (image->IsDepth())
        return FramebufferFor(colors, surface);
    colors[0] = surface;
    return FramebufferFor(colors, nullptr);
}

// Fills a rectangle of a colour surface by clearing it, without binding it as the current target.
// Unlike Clear, it refuses a rectangle that is empty or reaches outside the surface, and it takes
// no notice of the viewport.
eResult eGLDevice::ColorFill(eSurface* surface, const eRect* rect, eColor color)
{
    uint32_t level = 0, face = 0;
    eGLImage* image = ImageOf(surface, &level, &face);
    if (!image)
        return eDeviceBase::ColorFill(surface, rect, color); // CPU surfaces fill their bytes
    if (image->IsDepth())
        return ERR_INVALIDCALL;
    eSurfaceDesc desc{};
    // The description gives the size of this mip level, which is the size the rectangle is tested
    // against.
    surface->GetDesc(&desc);
    const eRect r = rect ? *rect : eRect{0, 0, int32_t(desc.Width), int32_t(desc.Height)};
    if (r.left < 0 || r.top < 0 || r.right > int32_t(desc.Width) || r.bottom > int32_t(desc.Height) ||
        r.left >= r.right || r.top >= r.bottom)
        return ERR_INVALIDCALL;
    const GLuint fbo = DrawFramebufferForSurface(surface);
    float rgba[4];
    ColorToFloats(color, rgba);
    glEnable(GL_SCISSOR_TEST);
    // The origin is that of the surface being filled, which need not be the current target.
    Scissor(r, image->IsWindow());
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearNamedFramebufferfv(fbo, GL_COLOR, 0, rgba);
    m_dirty |= DirtyBlend | DirtyRaster;
    return RESULT_OK;
}

// Copies between two GL surfaces, with scaling if the sizes differ. Both must be colour or both
// depth. A multisampled source is resolved first.
eResult eGLDevice::StretchRect(eSurface* source, const eRect* sourceRect, eSurface* destination,
                               const eRect* destinationRect, eTextureFilter filter)
{
    uint32_t level = 0, face = 0;
    eGLImage* from = ImageOf(source, &level, &face);
    eGLImage* to = ImageOf(destination, &level, &face);
    // GL blits cannot write the samples of a multisampled surface.
    if (!from || !to || from->IsDepth() != to->IsDepth() || to->IsMultisampled())
        return ERR_INVALIDCALL;
    eSurfaceDesc sd{}, dd{};
    source->GetDesc(&sd);
    destination->GetDesc(&dd);
    const eRect s = sourceRect ? *sourceRect : eRect{0, 0, int32_t(sd.Width), int32_t(sd.Height)};
    const eRect d = destinationRect ? *destinationRect : eRect{0, 0, int32_t(dd.Width), int32_t(dd.Height)};
    const bool depth = from->IsDepth();
    const GLuint read = ReadFramebufferForSurface(source, from);
    const GLuint draw = DrawFramebufferForSurface(destination);
    // As in Present, a scissor box left over from drawing would limit the copy.
    glDisable(GL_SCISSOR_TEST);
    if (!depth)
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    else
        glDepthMask(GL_TRUE);
    // The window's rows run from the bottom up.
    const int32_t sourceHeight = int32_t(sd.Height), destinationHeight = int32_t(dd.Height);
    const bool fromWindow = from->IsWindow(), toWindow = to->IsWindow();
    // Turning over a side swaps its start and end: in a window 720 high, rows 0 to 720 are given
    // as 720 to 0, and GL mirrors the copy. When both sides are turned over, the picture keeps its
    // direction.
    glBlitNamedFramebuffer(read, draw, s.left, fromWindow ? sourceHeight - s.top : s.top, s.right,
                           fromWindow ? sourceHeight - s.bottom : s.bottom, d.left,
                           toWindow ? destinationHeight - d.top : d.top, d.right,
                           toWindow ? destinationHeight - d.bottom : d.bottom,
                           depth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
                           depth || filter <= TEXF_POINT ? GL_NEAREST : GL_LINEAR);
    // The scissor test and a write mask were changed above, so the next draw restores them.
    m_dirty |= DirtyBlend | DirtyRaster | DirtyDepth;
    return RESULT_OK;
}

} // namespace Gfx
