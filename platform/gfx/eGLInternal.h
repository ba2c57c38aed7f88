// Inside the OpenGL backend: format tables, uniform block layouts, the GL
// parts of resources and the GL device. Included by the backend's sources only.
#pragma once

#include "platform/gfx/eGLContext.h"
#include "platform/gfx/eGfxDeviceBase.h"
#include "platform/gfx/eGfxShaderSource.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Gfx {

struct eGLFormat
{
    GLenum internalFormat = 0;
    GLenum format = 0; // pixel transfer format; 0 for compressed
    GLenum type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool renderable = false;
    bool depth = false;
    bool compressed = false;
};
// False when the format has no GL form.
bool FindGLFormat(eFormat format, eGLFormat& out);

// The sample counts above one the driver offers for the format, ascending.
std::vector<int> GLSampleCounts(GLenum internalFormat);
// Samples per pixel for a multisample type and quality: 0 single-sampled, -1 not offered.
int GLSamplesFor(GLenum internalFormat, eMultisampleType type, uint32_t quality);

std::string FixedFunctionSource(eShaderStage stage);

// std140 layouts of the device's own uniform blocks (see eGLShaders.cpp).
struct eGLStateBlock
{
    float viewport[4];
    float depthRange[4];
    float fogColor[4];
    float fogParams[4];
    int32_t modes[4]; // alpha function (0 off), fog table mode, fog on, pre-transformed
    float alphaRef[4];
    float clipPlanes[6][4];
    int32_t clipMask[4];
};

struct eGLLightBlock
{
    float diffuse[4];
    float ambient[4];
    float position[4];
    float direction[4];
    float attenuation[4];
};

struct eGLFixedBlock
{
    float world[16];
    float view[16];
    float projection[16];
    float ambient[4];
    float textureFactor[4];
    float materialDiffuse[4];
    float materialAmbient[4];
    float materialSpecular[4];
    float materialEmissive[4];
    int32_t flags[4];
    int32_t colorOps[8][4];
    int32_t alphaOps[8][4];
    int32_t stageMisc[8][4];
    int32_t lightMask[4];
    int32_t fogVertex[4];
    eGLLightBlock lights[8];
};

class eGLDevice;

// The GL texture behind an image store (every GL image is a texture, so
// render targets and depth surfaces upload and read back the same way), or,
// for the back buffer and its depth when the device draws straight into the
// window, the window's own framebuffer: no texture, and reads and writes go
// through framebuffer 0 with the rows flipped (its first row is the bottom).
class eGLImage final : public eImageBackend
{
public:
    eGLImage(eGLDevice* device, eImageStore& store, const eGLFormat& format, bool window = false);
    ~eGLImage() override;

    void Upload(uint32_t index, const eImage& image, const eRect& rect) override;
    void Download(uint32_t index, eImage& image, const eRect& rect) override;
    void PreLoad() override;

    // Creates the GL storage on first need, so that creating a texture costs no memory until it is used
    // (0 for the window's framebuffer).
    GLuint EnsureStorage();
    bool IsWindow() const { return m_window; }
    GLenum Target() const { return m_target; }
    bool IsDepth() const { return m_format.depth; }
    bool HasStencil() const;
    // Multisampled images draw into a renderbuffer and keep their texture as
    // the resolved picture, which reads and copies take.
    bool IsMultisampled() const { return m_samples > 1; }
    GLuint Renderbuffer() const { return m_renderbuffer; }
    GLuint ResolvedFramebuffer() const { return m_resolvedFramebuffer; }
    void Resolve();
    uint64_t Id() const { return m_id; }
    const eImageStore& Store() const { return m_store; }

private:
    void UploadToWindow(const eImage& image, const eRect& rect);
    void DownloadFromWindow(eImage& image, const eRect& rect);

    eGLDevice* m_device;
    eImageStore& m_store;
    eGLFormat m_format;
    bool m_window;
    GLenum m_target;
    GLuint m_name = 0;
    uint64_t m_id;
    int m_samples = 0;
    GLuint m_renderbuffer = 0;
    GLuint m_samplesFramebuffer = 0, m_resolvedFramebuffer = 0;
};

class eGLBuffer final : public eBufferBackend
{
public:
    eGLBuffer(eGLDevice* device, uint32_t size, bool dynamic);
    ~eGLBuffer() override;
    void Upload(uint32_t offset, uint32_t size, const uint8_t* bytes) override;
    GLuint Name() const { return m_name; }

private:
    eGLDevice* m_device;
    GLuint m_name = 0;
};

// The program is deleted by the shader, or by its device when that goes first.
class eGLShader : public eDeviceChild
{
public:
    explicit eGLShader(eDeviceBase* device) : eDeviceChild(device) {}
    ~eGLShader() override;
    GLuint program = 0;
    // The program's code (GetProgramCode), read in its device's context.
    eResult Code(GLenum stage, void* data, uint32_t* size);

protected:
    void OnDeviceGone() override;
};

// The code a shader hands out: a header of its own (magic of the stage,
// binary format, length, checksum) before the driver's program binary, so a
// damaged or foreign copy, or one of the other stage, is refused before the
// driver sees it.
eResult GetProgramCode(GLuint program, GLenum stage, void* data, uint32_t* size);
// The program of a code GetProgramCode gave for that stage, or 0.
GLuint ProgramFromCode(const void* code, uint32_t size, GLenum stage);

class eGLVertexShader final : public eVertexShader, public eGLShader
{
public:
    explicit eGLVertexShader(eDeviceBase* device) : eGLShader(device) {}
    eResult GetFunction(void* data, uint32_t* size) override
    {
        return Code(GL_VERTEX_SHADER, data, size);
    }
};

class eGLPixelShader final : public ePixelShader, public eGLShader
{
public:
    explicit eGLPixelShader(eDeviceBase* device) : eGLShader(device) {}
    eResult GetFunction(void* data, uint32_t* size) override
    {
        return Code(GL_FRAGMENT_SHADER, data, size);
    }
};

// Issue and GetData answer ERR_DEVICELOST once its device went.
class eGLQuery final : public eQuery, public eDeviceChild
{
public:
    eGLQuery(eDeviceBase* device, eQueryType type);
    ~eGLQuery() override;
    eQueryType GetType() const override { return m_type; }
    uint32_t GetDataSize() const override { return m_type == QUERYTYPE_TIMESTAMP ? 8 : 4; }
    eResult Issue(uint32_t flags) override;
    eResult GetData(void* data, uint32_t size, uint32_t flags) override;

private:
    // The GL target of the sample-counting kinds, 0 for the others.
    GLenum SampleTarget() const
    {
        return m_type == QUERYTYPE_OCCLUSION ? GL_SAMPLES_PASSED
               : m_type == QUERYTYPE_OCCLUSION_ANY ? GL_ANY_SAMPLES_PASSED
                                                   : 0;
    }

    void OnDeviceGone() override;
    void DeleteNames();

    eQueryType m_type;
    GLuint m_query = 0;
    GLsync m_fence = nullptr;
    enum { Fresh, Building, Issued } m_state = Fresh;
};

// Capabilities read from the context once.
struct eGLLimits
{
    std::string vendor, renderer, version;
    int maxTextureSize = 4096;
    float maxAnisotropy = 1.0f;
    int maxDrawBuffers = 4;
    uint64_t reportedVideoMemory = 0; // 0: no query answered
};
eGLLimits ReadGLLimits();
// The caps of a GL device with these limits.
void FillGLCaps(eCaps& caps, const eGLLimits& limits);

class eGLDevice final : public eDeviceBase
{
public:
    // The device keeps a reference to its system, which owns the context.
    eGLDevice(eSystem* system, eGLContext* context, const eGLLimits& limits, const ePresentParameters& parameters);
    ~eGLDevice() override;
    // Builds the device's GL objects and frame buffers; false with the reason.
    bool Initialize(std::string& error);

    // Never lost; the context is made current again, since other windows of the
    // process (the splash) may have taken the thread's current context meanwhile.
    eResult TestCooperativeLevel() override
    {
        m_context->MakeCurrent();
        return RESULT_OK;
    }
    eResult Reset(ePresentParameters* parameters) override;
    eResult Present(const eRect* source, const eRect* destination, void* windowOverride) override;
    eResult BeginScene() override;
    eResult EvictManagedResources() override;
    void MakeCurrent() override { m_context->MakeCurrent(); }
    // A resource's own calls (its release, its uploads and reads) can come
    // while another device's context is current: they go in this one
    // through an eGLContextScope on it.
    eGLContext& Context() const { return *m_context; }

    eResult CreateVertexShader(const char* source, eVertexShader** shader) override;
    eResult CreatePixelShader(const char* source, ePixelShader** shader) override;
    eResult CreateVertexShaderFromFunction(const void* function, uint32_t size, eVertexShader** shader) override;
    eResult CreatePixelShaderFromFunction(const void* function, uint32_t size, ePixelShader** shader) override;
    const char* GetShaderLog() override { return m_shaderLog.c_str(); }
    eResult GetDriverInfo(eDriverInfo* info) override;
    eResult CreateQuery(eQueryType type, eQuery** query) override;

    eResult SetRenderState(uint32_t state, uint32_t value) override;
    eResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
    eResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override;
    eResult SetTexture(uint32_t stage, eBaseTexture* texture) override;
    eResult SetTransform(uint32_t state, const eMatrix* matrix) override;
    eResult SetMaterial(const eMaterial* material) override;
    eResult SetLight(uint32_t index, const eLight* light) override;
    eResult LightEnable(uint32_t index, int32_t enable) override;
    eResult SetViewport(const eViewport* viewport) override;
    eResult SetScissorRect(const eRect* rect) override;
    eResult SetClipPlane(uint32_t index, const float* plane) override;
    eResult SetRenderTarget(uint32_t index, eSurface* surface) override;
    eResult SetDepthStencilSurface(eSurface* surface) override;
    eResult SetVertexShader(eVertexShader* shader) override;
    eResult SetPixelShader(ePixelShader* shader) override;
    eResult SetVertexShaderConstantF(uint32_t first, const float* data, uint32_t count) override;
    eResult SetPixelShaderConstantF(uint32_t first, const float* data, uint32_t count) override;
    eResult SetFVF(uint32_t fvf) override;
    eResult SetVertexDeclaration(eVertexDeclaration* declaration) override;
    eResult SetStreamSource(uint32_t stream, eVertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
    eResult SetIndices(eIndexBuffer* buffer) override;

    eResult Clear(uint32_t rectCount, const eRect* rects, uint32_t flags, eColor color, float z,
                  uint32_t stencil) override;
    eResult DrawPrimitive(ePrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    eResult DrawIndexedPrimitive(ePrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                                 uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) override;
    eResult DrawPrimitiveUP(ePrimitiveType type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride) override;
    eResult CreateRenderTarget(uint32_t width, uint32_t height, eFormat format, eMultisampleType multiSample,
                               uint32_t quality, bool lockable, eSurface** surface, void* sharedHandle) override;
    eResult CreateDepthStencilSurface(uint32_t width, uint32_t height, eFormat format, eMultisampleType multiSample,
                                      uint32_t quality, bool discard, eSurface** surface,
                                      void* sharedHandle) override;
    eResult ColorFill(eSurface* surface, const eRect* rect, eColor color) override;
    eResult StretchRect(eSurface* source, const eRect* sourceRect, eSurface* destination,
                        const eRect* destinationRect, eTextureFilter filter) override;

    // Resources tell the device when their GL texture goes, so no cached framebuffer keeps it
    // and no texture unit is taken to hold its name (a driver may hand the name out again).
    void ForgetImage(uint64_t id, GLuint name);
    // Blits leave the scissor and write masks changed.
    void NoteBlit() { m_dirty |= DirtyBlend | DirtyRaster | DirtyDepth | DirtyStencil; }
    uint64_t NextImageId() { return ++m_lastImageId; }
    // The back buffer is the window's own framebuffer (no copy at present).
    bool DrawsIntoWindow() const { return m_drawsIntoWindow; }

protected:
    std::unique_ptr<eImageBackend> MakeImageBackend(eImageStore& store) override;
    std::unique_ptr<eBufferBackend> MakeBufferBackend(eResourceType type, uint32_t size, uint32_t usage,
                                                      ePool pool) override;
    void OnReset() override;
    void FillCaps(eCaps& caps) override;
    bool SupportsFormat(eFormat format, uint32_t usage, eResourceType type, ePool pool) override;

private:
    enum eDirty : uint32_t {
        DirtyBlend = 1 << 0,
        DirtyDepth = 1 << 1,
        DirtyStencil = 1 << 2,
        DirtyRaster = 1 << 3,
        DirtyState = 1 << 4,    // the device's own state block
        DirtyFixed = 1 << 5,    // the fixed-function block
        DirtyFramebuffer = 1 << 6,
        DirtyViewport = 1 << 7,
        DirtyProgram = 1 << 8,
        DirtyInput = 1 << 9,
        DirtyTextures = 1 << 10,
        DirtySamplers = 1 << 11,
        DirtyVertexConstants = 1 << 12,
        DirtyPixelConstants = 1 << 13,
        DirtyAll = 0x3FFF,
    };
    struct eFramebufferKey
    {
        uint64_t colors[4][3];
        uint64_t depth[3];
        bool operator<(const eFramebufferKey& other) const;
    };
    struct eInputLayout
    {
        GLuint vao = 0;
        bool preTransformed = false;
        uint32_t parts = 0; // 1 normal, 2 diffuse, 4 specular
    };

    eResult PrepareDraw();
    void ApplyBlend();
    void ApplyDepthStencil();
    void ApplyRaster();
    void ApplyStateBlock();
    void ApplyFixedBlock();
    void ApplyFramebuffer();
    void ApplyViewport();
    void ApplyTextures();
    void ApplySamplers();
    GLuint FramebufferFor(eSurface* const colors[4], eSurface* depth);
    eGLImage* ImageOf(eSurface* surface, uint32_t* level, uint32_t* face);
    eInputLayout& LayoutFor(uint64_t key);
    eInputLayout& CurrentLayout();
    void BindStreams(const eInputLayout& layout, GLuint vao);
    void RestoreGLDefaults();
    GLuint CompileProgram(eShaderStage stage, const std::string& source);
    GLuint DrawFramebufferForSurface(eSurface* surface);
    GLuint ReadFramebufferForSurface(eSurface* surface, eGLImage* image);
    static bool OffersMultiSample(const ePresentParameters& parameters);
    // Whether the window's framebuffer can be the back buffer as the present
    // parameters ask for it: a display, no multisampling, the window's size,
    // and colour, depth and stencil the window holds as the surfaces would.
    bool WindowCanBeTheBackBuffer();
    // Gives the back buffer and its depth the window's framebuffer or images of their own.
    void DrawIntoWindow(bool on);
    // The scissor rectangle of a target in GL's terms: turned over for the window.
    void Scissor(const eRect& rect, bool window);

    eSystem* m_system;
    eGLContext* m_context;
    eGLLimits m_limits;
    uint32_t m_dirty = DirtyAll;
    uint32_t m_dirtySamplers = 0xFFFF;
    uint32_t m_vertexConstantsLow = 0, m_vertexConstantsHigh = 0;
    uint32_t m_pixelConstantsLow = 0, m_pixelConstantsHigh = 0;
    GLuint m_pipeline = 0;
    GLuint m_fixedVertex = 0, m_fixedPixel = 0;
    GLuint m_vertexConstantBuffer = 0, m_pixelConstantBuffer = 0, m_stateBuffer = 0, m_fixedBuffer = 0;
    GLuint m_samplers[kMaxSamplers]{};
    GLuint m_boundTextures[kMaxSamplers]{};
    // Samplers comparing against a bound depth texture (hardware shadow maps).
    bool m_compareSamplers[kMaxSamplers]{};
    // What a stage without a texture samples: opaque white, in 2-D and as a cube.
    GLuint m_whiteTexture = 0, m_whiteCube = 0;
    std::string m_shaderLog;
    GLuint m_upBuffer = 0;
    uint32_t m_upSize = 0, m_upOffset = 0;
    GLuint m_currentVao = 0;
    // Not a name GL hands out: nothing known to be bound.
    static constexpr GLuint kNoFramebuffer = ~GLuint(0);
    GLuint m_currentFramebuffer = kNoFramebuffer;
    bool m_drawsIntoWindow = false;
    bool m_mixReported = false;
    // The bound target is the window's framebuffer (clip origin at the bottom, rows turned over).
    bool m_targetIsWindow = false;
    // The window framebuffer's bits, read once: red, green, blue, alpha, depth, stencil (-1 unread).
    int m_windowBits[6] = {-1, -1, -1, -1, -1, -1};
    std::map<eFramebufferKey, GLuint> m_framebuffers;
    std::map<uint64_t, eInputLayout> m_layouts;
    eGLStateBlock m_stateBlock{};
    eGLFixedBlock m_fixedBlock{};
    uint64_t m_lastImageId = 0;
};

} // namespace Gfx
