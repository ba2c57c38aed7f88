// A device and a system that record what they are asked, for unit tests.
//
// Every state change, draw, creation, reset and present is appended to calls
// as one line: the operation's name and its arguments separated by blanks
// ("SetRenderState 7 1", "DrawPrimitive 4 0 1"); objects appear by label
// ("vb1", "tex2", "null"), matrices and constants as comma-separated values.
// Reads (Get..., Test...) are not recorded. Resources behave as on the real
// device (CPU copies, locks, budget, injected failures); scripted answers
// drive the error paths. The system answers from a table of adapters.
#pragma once

#include "platform/gfx/eGfxDeviceBase.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace Gfx {

ePresentParameters DefaultPresentParameters(uint32_t width = 1024, uint32_t height = 768);

class eRecordingDevice final : public eDeviceBase
{
public:
    explicit eRecordingDevice(const ePresentParameters& parameters = DefaultPresentParameters());
    ~eRecordingDevice() override;

    std::vector<std::string> calls;
    // Each Reset answers the front entry and drops it; empty: success.
    std::deque<eResult> resetResults;
    // Each TestCooperativeLevel answers the front entry and drops it; empty: success.
    std::deque<eResult> cooperativeLevels;
    eResult validateResult = RESULT_OK;
    // What GetDeviceCaps answers: the defaults, or the adapter's caps for a device the system made.
    eCaps caps{};
    // Compiled-code forms the driver offers (0: shaders are never made from code).
    uint32_t binaryFormats = 1;
    std::string driverVersion = "1";
    // A shader whose source holds this text does not compile.
    const char* failingShaderText = nullptr;
    // The source a shader of this device was made from.
    static std::string ShaderSource(const void* vertexShader);
    static std::string PixelShaderSource(const void* pixelShader);

    // The label of an object this device made (or "null").
    std::string Label(const void* object) const;
    // The lines recorded since the last call, then forgets them.
    std::vector<std::string> TakeCalls();
    // Forgets the recorded lines and every label given so far (objects made
    // later still get labels of their own): a long run keeps no history.
    void ClearRecords();

    eResult TestCooperativeLevel() override;
    eResult Reset(ePresentParameters* parameters) override;
    eResult Present(const eRect* source, const eRect* destination, void* windowOverride) override;
    eResult EvictManagedResources() override;
    eResult SetSoftwareVertexProcessing(bool software) override;
    eResult BeginScene() override;
    eResult EndScene() override;

    eResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, eFormat format,
                          ePool pool, eTexture** texture, void* sharedHandle) override;
    eResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, eFormat format, ePool pool,
                              eCubeTexture** texture, void* sharedHandle) override;
    eResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, ePool pool, eVertexBuffer** buffer,
                               void* sharedHandle) override;
    eResult CreateIndexBuffer(uint32_t length, uint32_t usage, eFormat format, ePool pool, eIndexBuffer** buffer,
                              void* sharedHandle) override;
    eResult CreateRenderTarget(uint32_t width, uint32_t height, eFormat format, eMultisampleType multiSample,
                               uint32_t quality, bool lockable, eSurface** surface, void* sharedHandle) override;
    eResult CreateDepthStencilSurface(uint32_t width, uint32_t height, eFormat format, eMultisampleType multiSample,
                                      uint32_t quality, bool discard, eSurface** surface,
                                      void* sharedHandle) override;
    eResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, eFormat format, ePool pool,
                                        eSurface** surface, void* sharedHandle) override;
    eResult CreateVertexDeclaration(const eVertexElement* elements, eVertexDeclaration** declaration) override;
    eResult CreateVertexShader(const char* source, eVertexShader** shader) override;
    eResult CreatePixelShader(const char* source, ePixelShader** shader) override;
    eResult CreateVertexShaderFromFunction(const void* function, uint32_t size, eVertexShader** shader) override;
    eResult CreatePixelShaderFromFunction(const void* function, uint32_t size, ePixelShader** shader) override;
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
    eResult ValidateDevice(uint32_t* passes) override;
    eResult ColorFill(eSurface* surface, const eRect* rect, eColor color) override;
    eResult StretchRect(eSurface* source, const eRect* sourceRect, eSurface* destination,
                        const eRect* destinationRect, eTextureFilter filter) override;
    eResult GetRenderTargetData(eSurface* renderTarget, eSurface* destination) override;

protected:
    void FillCaps(eCaps& filled) override { filled = caps; }
    std::unique_ptr<eImageBackend> MakeImageBackend(eImageStore& store) override;
    std::unique_ptr<eBufferBackend> MakeBufferBackend(eResourceType type, uint32_t size, uint32_t usage,
                                                      ePool pool) override;

private:
    void Record(const std::string& line) { calls.push_back(line); }
    std::string Name(const void* object) const { return Label(object); }
    void Name(const void* object, const char* prefix);
    template <class Made, class Interface>
    eResult ShaderFromCode(const void* function, uint32_t size, Interface** shader, const char* what);

    std::map<const void*, std::string> m_labels;
    int m_lastLabel = 0;
};

struct eFakeAdapter
{
    eAdapterIdentifier identifier{};
    eDisplayMode desktop{1024, 768, 60, FMT_X8R8G8B8};
    std::vector<eDisplayMode> modes; // of every format; the system lists those of the asked format
    std::vector<eDeviceType> deviceTypes{DEVTYPE_HAL};
    std::vector<eFormat> displayFormats{FMT_X8R8G8B8, FMT_R5G6B5};
    std::vector<eFormat> depthFormats{FMT_D24S8, FMT_D24X8, FMT_D16};
    std::vector<eMultisampleType> multiSamples{MULTISAMPLE_NONE};
    uint32_t qualityLevels = 1;
    eCaps caps{};
};

class eRecordingSystem final : public eSystem
{
public:
    eRecordingSystem();

    std::vector<eFakeAdapter> adapters;
    std::vector<std::string> calls;
    // The answer of the next CreateDevice calls (failure: no device).
    eResult createDeviceResult = RESULT_OK;
    // The last device made (the caller owns it).
    eRecordingDevice* lastDevice = nullptr;

    uint32_t GetAdapterCount() override;
    eResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, eAdapterIdentifier* identifier) override;
    uint32_t GetAdapterModeCount(uint32_t adapter, eFormat format) override;
    eResult EnumAdapterModes(uint32_t adapter, eFormat format, uint32_t mode, eDisplayMode* displayMode) override;
    eResult GetAdapterDisplayMode(uint32_t adapter, eDisplayMode* displayMode) override;
    eResult CheckDeviceType(uint32_t adapter, eDeviceType type, eFormat displayFormat, eFormat backBufferFormat,
                            bool windowed) override;
    eResult CheckDeviceFormat(uint32_t adapter, eDeviceType type, eFormat adapterFormat, uint32_t usage,
                              eResourceType resourceType, eFormat checkFormat) override;
    eResult CheckDepthStencilMatch(uint32_t adapter, eDeviceType type, eFormat adapterFormat,
                                   eFormat renderTargetFormat, eFormat depthStencilFormat) override;
    eResult CheckDeviceMultiSampleType(uint32_t adapter, eDeviceType type, eFormat format, bool windowed,
                                       eMultisampleType multiSample, uint32_t* qualityLevels) override;
    eResult GetDeviceCaps(uint32_t adapter, eDeviceType type, eCaps* caps) override;
    eResult CreateDevice(uint32_t adapter, eDeviceType type, void* window, uint32_t behaviour,
                         ePresentParameters* parameters, eDevice** device) override;

private:
    const eFakeAdapter* Adapter(uint32_t adapter, eDeviceType type) const;
};

} // namespace Gfx
