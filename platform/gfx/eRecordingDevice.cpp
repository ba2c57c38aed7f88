/*
 * A graphics device and system that perform no drawing and instead write calls as lines of text,
 * such as "SetFVF 0x112", for later inspection. Objects get labels like tex3 when they are
 * created, and later lines name them by label. State setters record first and then pass to
 * eDeviceBase; texture and buffer creators call the base first so that the new object has its
 * label in the line. Fields such as resetResults and cooperativeLevels script the answers. The
 * image and buffer backends hold references to the device's call list, so they must not use it
 * after the device is gone.
 */
#include "platform/gfx/eRecordingDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace Gfx {

namespace {
// %g keeps six significant digits and drops trailing zeros, so 1.0f reads as 1 and 0.5f as 0.5.
// Values that differ only beyond the sixth digit look equal in a line.
std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

// Joined by commas without spaces, so that a list stays one word of the line: 1, 0 and 0.5 give
// "1,0,0.5". A count of 0 gives an empty string.
std::string Floats(const float* values, uint32_t count)
{
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
        if (i)
            text += ',';
        text += Number(values[i]);
    }
    return text;
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string Rect(const eRect* rect)
{
    if (!rect)
        return "null";
    return std::to_string(rect->left) + "," + std::to_string(rect->top) + "," + std::to_string(rect->right) + "," +
           std::to_string(rect->bottom);
}

// Appends a space and then the part, for each part in order, so the name LightEnable with "0" and
// "1" gives "LightEnable 0 1". Numbers must be turned into text first, by N, I, Hex or Number: +=
// with an integer would append a single character.
template <class... T> std::string Line(const char* name, const T&... parts)
{
    std::string line = name;
    ((line += ' ', line += parts), ...);
    return line;
}

std::string N(uint32_t v) { return std::to_string(v); }
std::string I(int32_t v) { return std::to_string(v); }

class eRecordingQuery final : public eQuery
{
public:
    explicit eRecordingQuery(eQueryType type) : m_type(type) {}
    eQueryType GetType() const override { return m_type; }
    uint32_t GetDataSize() const override { return m_type == QUERYTYPE_TIMESTAMP ? 8 : 4; }
    eResult Issue(uint32_t flags) override
    {
        // Other flags are accepted without effect, so GetData keeps refusing until an ISSUE_END
        // has been seen. Once set, m_issued stays set.
        if (flags & ISSUE_END)
            m_issued = true;
        return RESULT_OK;
    }
    // Answers at once: nothing is drawn, so an occlusion query counts no samples.
    eResult GetData(void* data, uint32_t size, uint32_t) override
    {
        if (!m_issued)
            return ERR_INVALIDCALL;
        // The caller's size decides how many bytes are written, not GetDataSize, so it must not
        // exceed the buffer. With a null data the call just polls for completion. An event reads
        // as nonzero, the other types as zero.
        if (data)
            std::fill_n(static_cast<uint8_t*>(data), size, uint8_t(m_type == QUERYTYPE_EVENT ? 1 : 0));
        return RESULT_OK;
    }

private:
    eQueryType m_type;
    bool m_issued = false;
};

// Resources of the recording device say when they are preloaded; their bytes stay in the CPU copy.
class eRecordingImage final : public eImageBackend
{
public:
    eRecordingImage(std::vector<std::string>& calls, const eImageStore& store) : m_calls(calls), m_store(store) {}
    void Upload(uint32_t, const eImage&, const eRect&) override {}
    void Download(uint32_t, eImage&, const eRect&) override {}
    void PreLoad() override { m_calls.push_back(Line("PreLoad", "texture", N(m_store.width) + "x" + N(m_store.height))); }

private:
    // A reference to the device's vector, not a copy: lines from PreLoad land among the device's
    // own, in call order. TakeCalls and ClearRecords therefore empty that vector in place.
    std::vector<std::string>& m_calls;
    const eImageStore& m_store;
};

class eRecordingBuffer final : public eBufferBackend
{
public:
    eRecordingBuffer(std::vector<std::string>& calls, uint32_t size) : m_calls(calls), m_size(size) {}
    void Upload(uint32_t, uint32_t, const uint8_t*) override {}
    void PreLoad() override { m_calls.push_back(Line("PreLoad", "buffer", N(m_size))); }

private:
    std::vector<std::string>& m_calls;
    uint32_t m_size;
};

// The code of a recorded shader is a tag and its source, so a test can tell
// which source a shader made from code came from.
constexpr char kCodeTag[] = "REC:";

// Works in two steps: with a null data it answers the size needed, and with a buffer it copies and
// answers the size written. A source of 10 characters needs 14 bytes, 4 for the tag and 10 for the
// text; no terminating zero is stored, which is why sizeof kCodeTag is reduced by 1.
eResult SourceCode(const std::string& source, void* data, uint32_t* size)
{
    if (!size)
        return ERR_INVALIDCALL;
    const uint32_t total = uint32_t(sizeof kCodeTag - 1 + source.size());
    if (data) {
        // On entry *size is the buffer's capacity. When it is too small, nothing is written and
        // *size keeps its value.
        if (*size < total)
            return ERR_INVALIDCALL;
        std::memcpy(data, kCodeTag, sizeof kCodeTag - 1);
        std::memcpy(static_cast<char*>(data) + sizeof kCodeTag - 1, source.data(), source.size());
    }
    *size = total;
    return RESULT_OK;
}

bool SourceOfCode(const void* code, uint32_t size, std::string& source)
{
    // The size is tested before the comparison so that memcmp stays within the code. Exactly 4
    // bytes of bare tag pass and give an empty source.
    if (!code || size < sizeof kCodeTag - 1 || std::memcmp(code, kCodeTag, sizeof kCodeTag - 1) != 0)
        return false;
    source.assign(static_cast<const char*>(code) + sizeof kCodeTag - 1, size - (sizeof kCodeTag - 1));
    return true;
}

class eRecordingShader final : public eVertexShader
{
public:
    explicit eRecordingShader(std::string text) : source(std::move(text)) {}
    eResult GetFunction(void* data, uint32_t* size) override { return SourceCode(source, data, size); }
    std::string source;
};
class eRecordingPixelShader final : public ePixelShader
{
public:
    explicit eRecordingPixelShader(std::string text) : source(std::move(text)) {}
    eResult GetFunction(void* data, uint32_t* size) override { return SourceCode(source, data, size); }
    std::string source;
};
} // namespace

ePresentParameters DefaultPresentParameters(uint32_t width, uint32_t height)
{
    ePresentParameters p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = FMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = SWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = FMT_D24S8;
    p.PresentationInterval = PRESENT_INTERVAL_IMMEDIATE;
    return p;
}

eRecordingDevice::eRecordingDevice(const ePresentParameters& parameters) : eDeviceBase(parameters)
{
    // From this body virtual calls reach the overrides of this class, MakeImageBackend among them;
    // during the base constructor they would not.
    DefaultCaps(caps);
    MakeFrameBuffers();
    RestoreDefaultStates();
    // The frame buffers do not come through the creating methods, so they are named here and again
    // after a Reset.
    Name(m_backBuffer, "backbuffer");
    if (m_autoDepth)
        Name(m_autoDepth, "depth");
}

eRecordingDevice::~eRecordingDevice()
{
    // Bindings are dropped and the frame buffers released while calls and m_labels still exist;
    // members are destroyed only after this body ends.
    UnbindAll();
    ReleaseFrameBuffers();
    // The backends record into this device's list.
    DetachChildren();
}

// One counter serves all prefixes, so a number is not shared between kinds: a back buffer, a depth
// surface and a texture made in that order become backbuffer1, depth2 and tex3. The key is the
// address, so a new object at the address of a destroyed one replaces its label.
void eRecordingDevice::Name(const void* object, const char* prefix)
{
    if (object)
        m_labels[object] = prefix + std::to_string(++m_lastLabel);
}

std::string eRecordingDevice::Label(const void* object) const
{
    if (!object)
        return "null";
    // An address without a label, for instance after ClearRecords, is written as other. The lookup
    // compares addresses and never reads the object.
    auto found = m_labels.find(object);
    return found != m_labels.end() ? found->second : "other";
}

std::vector<std::string> eRecordingDevice::TakeCalls()
{
    // Swapping hands over the lines without copying them and leaves calls empty, so two calls in a
    // row never return the same line twice.
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
}

void eRecordingDevice::ClearRecords()
{
    // Also asks for the memory back. Objects that live on lose their labels, while m_lastLabel is
    // not reset here, so a label made later does not repeat an earlier number.
    calls.clear();
    calls.shrink_to_fit();
    m_labels.clear();
}

std::unique_ptr<eImageBackend> eRecordingDevice::MakeImageBackend(eImageStore& store)
{
    return std::make_unique<eRecordingImage>(calls, store);
}

std::unique_ptr<eBufferBackend> eRecordingDevice::MakeBufferBackend(eResourceType, uint32_t size, uint32_t, ePool)
{
    return std::make_unique<eRecordingBuffer>(calls, size);
}

eResult eRecordingDevice::TestCooperativeLevel()
{
    // Plays back cooperativeLevels one entry per call and answers RESULT_OK once it is empty: with
    // two failures queued, the third call succeeds. The call itself is not recorded.
    if (cooperativeLevels.empty())
        return RESULT_OK;
    const eResult result = cooperativeLevels.front();
    cooperativeLevels.pop_front();
    return result;
}

eResult eRecordingDevice::Reset(ePresentParameters* parameters)
{
    Record(Line("Reset", parameters ? N(parameters->BackBufferWidth) + "x" + N(parameters->BackBufferHeight)
                                    : std::string("null")));
    // A queued failure ends the call before the base is reached, so the device keeps its frame
    // buffers and states. A queued success is used up and the real result comes from the base.
    if (!resetResults.empty()) {
        const eResult result = resetResults.front();
        resetResults.pop_front();
        if (Failed(result))
            return result;
    }
    const eResult result = eDeviceBase::Reset(parameters);
    Name(m_backBuffer, "backbuffer");
    if (m_autoDepth)
        Name(m_autoDepth, "depth");
    return result;
}

eResult eRecordingDevice::Present(const eRect* source, const eRect* destination, void*)
{
    Record(Line("Present", Rect(source), Rect(destination)));
    return RESULT_OK;
}

eResult eRecordingDevice::EvictManagedResources()
{
    Record("EvictManagedResources");
    return RESULT_OK;
}

eResult eRecordingDevice::SetSoftwareVertexProcessing(bool software)
{
    Record(Line("SetSoftwareVertexProcessing", N(software)));
    return eDeviceBase::SetSoftwareVertexProcessing(software);
}

eResult eRecordingDevice::BeginScene()
{
    Record("BeginScene");
    return eDeviceBase::BeginScene();
}

eResult eRecordingDevice::EndScene()
{
    Record("EndScene");
    return eDeviceBase::EndScene();
}

eResult eRecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                        eFormat format, ePool pool, eTexture** texture, void* sharedHandle)
{
    // The base creates the texture first, because the line ends with its label and Name needs the
    // finished object. A refused call is recorded as well, but gets no new label. The other
    // creators that go through the base follow the same order.
    const eResult result = eDeviceBase::CreateTexture(width, height, levels, usage, format, pool, texture, sharedHandle);
    if (Succeeded(result))
        Name(*texture, "tex");
    Record(Line("CreateTexture", N(width), N(height), N(levels), Hex(usage), N(format), N(pool),
                texture ? Label(*texture) : std::string("null")));
    return result;
}

eResult eRecordingDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, eFormat format,
                                            ePool pool, eCubeTexture** texture, void* sharedHandle)
{
    const eResult result = eDeviceBase::CreateCubeTexture(edge, levels, usage, format, pool, texture, sharedHandle);
    if (Succeeded(result))
        Name(*texture, "cube");
    Record(Line("CreateCubeTexture", N(edge), N(levels), Hex(usage), N(format), N(pool),
                texture ? Label(*texture) : std::string("null")));
    return result;
}

eResult eRecordingDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, ePool pool,
                                             eVertexBuffer** buffer, void* sharedHandle)
{
    const eResult result = eDeviceBase::CreateVertexBuffer(length, usage, fvf, pool, buffer, sharedHandle);
    if (Succeeded(result))
        Name(*buffer, "vb");
    Record(Line("CreateVertexBuffer", N(length), Hex(usage), Hex(fvf), N(pool),
                buffer ? Label(*buffer) : std::string("null")));
    return result;
}

eResult eRecordingDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, eFormat format, ePool pool,
                                            eIndexBuffer** buffer, void* sharedHandle)
{
    const eResult result = eDeviceBase::CreateIndexBuffer(length, usage, format, pool, buffer, sharedHandle);
    if (Succeeded(result))
        Name(*buffer, "ib");
    Record(Line("CreateIndexBuffer", N(length), Hex(usage), N(format), N(pool),
                buffer ? Label(*buffer) : std::string("null")));
    return result;
}

eResult eRecordingDevice::CreateRenderTarget(uint32_t width, uint32_t height, eFormat format,
                                             eMultisampleType multiSample, uint32_t quality, bool lockable,
                                             eSurface** surface, void* sharedHandle)
{
    const eResult result =
        eDeviceBase::CreateRenderTarget(width, height, format, multiSample, quality, lockable, surface, sharedHandle);
    if (Succeeded(result))
        Name(*surface, "rt");
    Record(Line("CreateRenderTarget", N(width), N(height), N(format), N(multiSample), N(quality), N(lockable),
                surface ? Label(*surface) : std::string("null")));
    return result;
}

eResult eRecordingDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, eFormat format,
                                                    eMultisampleType multiSample, uint32_t quality, bool discard,
                                                    eSurface** surface, void* sharedHandle)
{
    const eResult result = eDeviceBase::CreateDepthStencilSurface(width, height, format, multiSample, quality,
                                                                  discard, surface, sharedHandle);
    if (Succeeded(result))
        Name(*surface, "ds");
    Record(Line("CreateDepthStencilSurface", N(width), N(height), N(format), N(multiSample), N(quality), N(discard),
                surface ? Label(*surface) : std::string("null")));
    return result;
}

eResult eRecordingDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, eFormat format, ePool pool,
                                                      eSurface** surface, void* sharedHandle)
{
    const eResult result = eDeviceBase::CreateOffscreenPlainSurface(width, height, format, pool, surface, sharedHandle);
    if (Succeeded(result))
        Name(*surface, "plain");
    Record(Line("CreateOffscreenPlainSurface", N(width), N(height), N(format), N(pool),
                surface ? Label(*surface) : std::string("null")));
    return result;
}

eResult eRecordingDevice::CreateVertexDeclaration(const eVertexElement* elements, eVertexDeclaration** declaration)
{
    const eResult result = eDeviceBase::CreateVertexDeclaration(elements, declaration);
    if (Succeeded(result))
        Name(*declaration, "decl");
    Record(Line("CreateVertexDeclaration", declaration ? Label(*declaration) : std::string("null")));
    return result;
}

eResult eRecordingDevice::CreateVertexShader(const char* source, eVertexShader** shader)
{
    if (!source || !shader)
        return ERR_INVALIDCALL;
    // failingShaderText makes chosen shaders fail: a source containing it is refused as if it had
    // not compiled. Refused calls leave no line and no label, and *shader is not changed.
    if (failingShaderText && std::strstr(source, failingShaderText))
        return ERR_INVALIDCALL;
    *shader = new eRecordingShader(source);
    Name(*shader, "vs");
    Record(Line("CreateVertexShader", Label(*shader)));
    return RESULT_OK;
}

eResult eRecordingDevice::CreatePixelShader(const char* source, ePixelShader** shader)
{
    if (!source || !shader)
        return ERR_INVALIDCALL;
    if (failingShaderText && std::strstr(source, failingShaderText))
        return ERR_INVALIDCALL;
    *shader = new eRecordingPixelShader(source);
    Name(*shader, "ps");
    Record(Line("CreatePixelShader", Label(*shader)));
    return RESULT_OK;
}

// Made is the recording class and Interface the type the caller sees. The new shader holds the
// source recovered from the code, so its GetFunction gives back the same bytes.
template <class Made, class Interface>
eResult eRecordingDevice::ShaderFromCode(const void* function, uint32_t size, Interface** shader, const char* what)
{
    if (!shader)
        return ERR_INVALIDCALL;
    *shader = nullptr;
    std::string source;
    // With binaryFormats at 0 the device acts like a driver without compiled-code support and
    // refuses even well-formed code.
    if (binaryFormats == 0 || !SourceOfCode(function, size, source))
        return ERR_INVALIDCALL;
    *shader = new Made(source);
    Name(*shader, std::is_same_v<Made, eRecordingShader> ? "vs" : "ps");
    Record(Line(what, Label(*shader)));
    return RESULT_OK;
}

eResult eRecordingDevice::CreateVertexShaderFromFunction(const void* function, uint32_t size, eVertexShader** shader)
{
    return ShaderFromCode<eRecordingShader>(function, size, shader, "CreateVertexShaderFromFunction");
}

eResult eRecordingDevice::CreatePixelShaderFromFunction(const void* function, uint32_t size, ePixelShader** shader)
{
    return ShaderFromCode<eRecordingPixelShader>(function, size, shader, "CreatePixelShaderFromFunction");
}

eResult eRecordingDevice::GetDriverInfo(eDriverInfo* info)
{
    if (!info)
        return ERR_INVALIDCALL;
    *info = eDriverInfo{};
    std::snprintf(info->Vendor, sizeof info->Vendor, "%s", "Tarrine");
    std::snprintf(info->Renderer, sizeof info->Renderer, "%s", "recording device");
    // snprintf cuts a text that is too long and still ends it with a zero. Version and
    // BinaryFormats come from fields, so a changed driver can be imitated.
    std::snprintf(info->Version, sizeof info->Version, "%s", driverVersion.c_str());
    info->BinaryFormats = binaryFormats;
    return RESULT_OK;
}

std::string eRecordingDevice::ShaderSource(const void* shader)
{
    // The void pointer must have started as an eVertexShader*, since static_cast restores exactly
    // that type. dynamic_cast then answers null for a null pointer or a vertex shader of another
    // class, and the result is an empty string.
    if (const auto* vertex = dynamic_cast<const eRecordingShader*>(static_cast<const eVertexShader*>(shader)))
        return vertex->source;
    return std::string();
}

std::string eRecordingDevice::PixelShaderSource(const void* shader)
{
    if (const auto* pixel = dynamic_cast<const eRecordingPixelShader*>(static_cast<const ePixelShader*>(shader)))
        return pixel->source;
    return std::string();
}

eResult eRecordingDevice::CreateQuery(eQueryType type, eQuery** query)
{
    // The type is tested before the pointer, so a null query asks whether a type is supported: it
    // gets ERR_NOTAVAILABLE or RESULT_OK, and nothing is made or recorded.
    if (type != QUERYTYPE_OCCLUSION && type != QUERYTYPE_OCCLUSION_ANY && type != QUERYTYPE_EVENT &&
        type != QUERYTYPE_TIMESTAMP)
        return ERR_NOTAVAILABLE;
    if (!query)
        return RESULT_OK;
    *query = new eRecordingQuery(type);
    Name(*query, "query");
    Record(Line("CreateQuery", N(type), Label(*query)));
    return RESULT_OK;
}

eResult eRecordingDevice::SetRenderState(uint32_t state, uint32_t value)
{
    // Recorded before the base runs, so the list also holds calls that the base refuses or that
    // repeat the current value.
    Record(Line("SetRenderState", N(state), N(value)));
    return eDeviceBase::SetRenderState(state, value);
}

eResult eRecordingDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    Record(Line("SetTextureStageState", N(stage), N(type), N(value)));
    return eDeviceBase::SetTextureStageState(stage, type, value);
}

eResult eRecordingDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    Record(Line("SetSamplerState", N(sampler), N(type), N(value)));
    return eDeviceBase::SetSamplerState(sampler, type, value);
}

eResult eRecordingDevice::SetTexture(uint32_t stage, eBaseTexture* texture)
{
    Record(Line("SetTexture", N(stage), Label(texture)));
    return eDeviceBase::SetTexture(stage, texture);
}

eResult eRecordingDevice::SetTransform(uint32_t state, const eMatrix* matrix)
{
    // The 16 values follow row by row, which works because eMatrix holds nothing but its 4 x 4
    // floats.
    Record(Line("SetTransform", N(state), matrix ? Floats(&matrix->m[0][0], 16) : std::string("null")));
    return eDeviceBase::SetTransform(state, matrix);
}

eResult eRecordingDevice::SetMaterial(const eMaterial* material)
{
    // Only the diffuse colour is written, as r, g, b, a. Materials that differ in other fields
    // give the same line.
    Record(Line("SetMaterial", material ? Floats(&material->Diffuse.r, 4) : std::string("null")));
    return eDeviceBase::SetMaterial(material);
}

eResult eRecordingDevice::SetLight(uint32_t index, const eLight* light)
{
    // The type and the diffuse colour form one word, such as "1:1,1,1,1". Position, range and the
    // rest reach the base but not the line.
    Record(Line("SetLight", N(index), light ? N(light->Type) + ":" + Floats(&light->Diffuse.r, 4) : "null"));
    return eDeviceBase::SetLight(index, light);
}

eResult eRecordingDevice::LightEnable(uint32_t index, int32_t enable)
{
    Record(Line("LightEnable", N(index), I(enable)));
    return eDeviceBase::LightEnable(index, enable);
}

eResult eRecordingDevice::SetViewport(const eViewport* viewport)
{
    Record(Line("SetViewport", viewport ? N(viewport->X) + "," + N(viewport->Y) + "," + N(viewport->Width) + "," +
                                              N(viewport->Height)
                                        : std::string("null")));
    return eDeviceBase::SetViewport(viewport);
}

eResult eRecordingDevice::SetScissorRect(const eRect* rect)
{
    Record(Line("SetScissorRect", Rect(rect)));
    return eDeviceBase::SetScissorRect(rect);
}

eResult eRecordingDevice::SetClipPlane(uint32_t index, const float* plane)
{
    Record(Line("SetClipPlane", N(index), plane ? Floats(plane, 4) : std::string("null")));
    return eDeviceBase::SetClipPlane(index, plane);
}

eResult eRecordingDevice::SetRenderTarget(uint32_t index, eSurface* surface)
{
    Record(Line("SetRenderTarget", N(index), Label(surface)));
    return eDeviceBase::SetRenderTarget(index, surface);
}

eResult eRecordingDevice::SetDepthStencilSurface(eSurface* surface)
{
    Record(Line("SetDepthStencilSurface", Label(surface)));
    return eDeviceBase::SetDepthStencilSurface(surface);
}

eResult eRecordingDevice::SetVertexShader(eVertexShader* shader)
{
    Record(Line("SetVertexShader", Label(shader)));
    return eDeviceBase::SetVertexShader(shader);
}

eResult eRecordingDevice::SetPixelShader(ePixelShader* shader)
{
    Record(Line("SetPixelShader", Label(shader)));
    return eDeviceBase::SetPixelShader(shader);
}

eResult eRecordingDevice::SetVertexShaderConstantF(uint32_t first, const float* data, uint32_t count)
{
    // count is in registers of four floats, so a count of 2 writes 8 numbers and data must hold
    // that many.
    Record(Line("SetVertexShaderConstantF", N(first), N(count), data ? Floats(data, count * 4) : std::string("null")));
    return eDeviceBase::SetVertexShaderConstantF(first, data, count);
}

eResult eRecordingDevice::SetPixelShaderConstantF(uint32_t first, const float* data, uint32_t count)
{
    Record(Line("SetPixelShaderConstantF", N(first), N(count), data ? Floats(data, count * 4) : std::string("null")));
    return eDeviceBase::SetPixelShaderConstantF(first, data, count);
}

eResult eRecordingDevice::SetFVF(uint32_t fvf)
{
    Record(Line("SetFVF", Hex(fvf)));
    return eDeviceBase::SetFVF(fvf);
}

eResult eRecordingDevice::SetVertexDeclaration(eVertexDeclaration* declaration)
{
    Record(Line("SetVertexDeclaration", Label(declaration)));
    return eDeviceBase::SetVertexDeclaration(declaration);
}

eResult eRecordingDevice::SetStreamSource(uint32_t stream, eVertexBuffer* buffer, uint32_t offset, uint32_t stride)
{
    Record(Line("SetStreamSource", N(stream), Label(buffer), N(offset), N(stride)));
    return eDeviceBase::SetStreamSource(stream, buffer, offset, stride);
}

eResult eRecordingDevice::SetIndices(eIndexBuffer* buffer)
{
    Record(Line("SetIndices", Label(buffer)));
    return eDeviceBase::SetIndices(buffer);
}

eResult eRecordingDevice::Clear(uint32_t rectCount, const eRect* rects, uint32_t flags, eColor color, float z,
                                uint32_t stencil)
{
    // At most the first rectangle is written, though the count in front tells how many there were.
    // With a count of 0 the pointer is ignored and null is written. Nothing is cleared: the call
    // ends here without the base.
    Record(Line("Clear", N(rectCount), Rect(rectCount ? rects : nullptr), N(flags), Hex(color), Number(z), N(stencil)));
    return RESULT_OK;
}

eResult eRecordingDevice::DrawPrimitive(ePrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    // Draws end here as well, so the bound buffers are not read; a reader finds them in the
    // earlier SetStreamSource and SetIndices lines.
    Record(Line("DrawPrimitive", N(type), N(startVertex), N(primitiveCount)));
    return RESULT_OK;
}

eResult eRecordingDevice::DrawIndexedPrimitive(ePrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                                               uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount)
{
    Record(Line("DrawIndexedPrimitive", N(type), I(baseVertexIndex), N(minIndex), N(vertexCount), N(startIndex),
                N(primitiveCount)));
    return RESULT_OK;
}

eResult eRecordingDevice::DrawPrimitiveUP(ePrimitiveType type, uint32_t primitiveCount, const void*, uint32_t stride)
{
    Record(Line("DrawPrimitiveUP", N(type), N(primitiveCount), N(stride)));
    // As on the real device, stream 0 is unset afterwards.
    Bind<eVertexBuffer>(m_streams[0].buffer, nullptr);
    m_streams[0] = eStreamBinding();
    return RESULT_OK;
}

eResult eRecordingDevice::ValidateDevice(uint32_t* passes)
{
    Record("ValidateDevice");
    // One pass is reported whatever validateResult says, so a scripted failure still fills in
    // passes.
    if (passes)
        *passes = 1;
    return validateResult;
}

eResult eRecordingDevice::ColorFill(eSurface* surface, const eRect* rect, eColor color)
{
    Record(Line("ColorFill", Label(surface), Rect(rect), Hex(color)));
    return eDeviceBase::ColorFill(surface, rect, color);
}

eResult eRecordingDevice::StretchRect(eSurface* source, const eRect* sourceRect, eSurface* destination,
                                      const eRect* destinationRect, eTextureFilter filter)
{
    // Unlike ColorFill and GetRenderTargetData, this stops at the record: no pixels move, and the
    // answer depends only on both surfaces being given.
    Record(Line("StretchRect", Label(source), Rect(sourceRect), Label(destination), Rect(destinationRect), N(filter)));
    return source && destination ? RESULT_OK : ERR_INVALIDCALL;
}

eResult eRecordingDevice::GetRenderTargetData(eSurface* renderTarget, eSurface* destination)
{
    Record(Line("GetRenderTargetData", Label(renderTarget), Label(destination)));
    return eDeviceBase::GetRenderTargetData(renderTarget, destination);
}

eRecordingSystem::eRecordingSystem()
{
    // The system starts with this one adapter, number 0, holding three modes of one format. It is
    // copied into adapters at the end, so it must be filled in before that.
    eFakeAdapter adapter;
    std::snprintf(adapter.identifier.Description, sizeof adapter.identifier.Description, "%s", "Recording adapter");
    eDeviceBase::DefaultCaps(adapter.caps);
    for (const eDisplayMode& mode : {eDisplayMode{1024, 768, 60, FMT_X8R8G8B8}, eDisplayMode{1280, 1024, 60, FMT_X8R8G8B8},
                                     eDisplayMode{1280, 1024, 75, FMT_X8R8G8B8}})
        adapter.modes.push_back(mode);
    adapters.push_back(adapter);
}

const eFakeAdapter* eRecordingSystem::Adapter(uint32_t adapter, eDeviceType type) const
{
    // Null for a number out of range and for a device type the adapter does not list. The pointer
    // leads into the adapters vector, so it is good only until that vector changes.
    if (adapter >= adapters.size())
        return nullptr;
    const eFakeAdapter& a = adapters[adapter];
    if (std::find(a.deviceTypes.begin(), a.deviceTypes.end(), type) == a.deviceTypes.end())
        return nullptr;
    return &a;
}

uint32_t eRecordingSystem::GetAdapterCount()
{
    return uint32_t(adapters.size());
}

eResult eRecordingSystem::GetAdapterIdentifier(uint32_t adapter, uint32_t, eAdapterIdentifier* identifier)
{
    if (adapter >= adapters.size() || !identifier)
        return ERR_INVALIDCALL;
    *identifier = adapters[adapter].identifier;
    return RESULT_OK;
}

uint32_t eRecordingSystem::GetAdapterModeCount(uint32_t adapter, eFormat format)
{
    if (adapter >= adapters.size())
        return 0;
    const auto& modes = adapters[adapter].modes;
    return uint32_t(std::count_if(modes.begin(), modes.end(), [&](const eDisplayMode& m) { return m.Format == format; }));
}

eResult eRecordingSystem::EnumAdapterModes(uint32_t adapter, eFormat format, uint32_t mode, eDisplayMode* displayMode)
{
    if (adapter >= adapters.size() || !displayMode)
        return ERR_INVALIDCALL;
    uint32_t seen = 0;
    for (const eDisplayMode& m : adapters[adapter].modes) {
        if (m.Format != format)
            continue;
        // mode counts matching modes only, not positions in the list. With the constructor's
        // modes, index 2 of FMT_X8R8G8B8 is 1280 x 1024 at 75 Hz and index 3 runs off the end into
        // ERR_INVALIDCALL.
        if (seen++ == mode) {
            *displayMode = m;
            return RESULT_OK;
        }
    }
    return ERR_INVALIDCALL;
}

eResult eRecordingSystem::GetAdapterDisplayMode(uint32_t adapter, eDisplayMode* displayMode)
{
    if (adapter >= adapters.size() || !displayMode)
        return ERR_INVALIDCALL;
    *displayMode = adapters[adapter].desktop;
    return RESULT_OK;
}

eResult eRecordingSystem::CheckDeviceType(uint32_t adapter, eDeviceType type, eFormat displayFormat, eFormat, bool)
{
    const eFakeAdapter* a = Adapter(adapter, type);
    if (!a)
        return ERR_NOTAVAILABLE;
    const auto& formats = a->displayFormats;
    // The last two arguments are not looked at; the display format alone decides once the adapter
    // and type are known.
    return std::find(formats.begin(), formats.end(), displayFormat) != formats.end() ? RESULT_OK : ERR_NOTAVAILABLE;
}

eResult eRecordingSystem::CheckDeviceFormat(uint32_t adapter, eDeviceType type, eFormat, uint32_t usage,
                                            eResourceType, eFormat checkFormat)
{
    const eFakeAdapter* a = Adapter(adapter, type);
    if (!a)
        return ERR_NOTAVAILABLE;
    // Only depth formats are checked against a list. For any other usage every format is accepted,
    // once the adapter and type are known.
    if (usage & USAGE_DEPTHSTENCIL) {
        const auto& formats = a->depthFormats;
        return std::find(formats.begin(), formats.end(), checkFormat) != formats.end() ? RESULT_OK : ERR_NOTAVAILABLE;
    }
    return RESULT_OK;
}

eResult eRecordingSystem::CheckDepthStencilMatch(uint32_t adapter, eDeviceType type, eFormat, eFormat,
                                                 eFormat depthStencilFormat)
{
    const eFakeAdapter* a = Adapter(adapter, type);
    if (!a)
        return ERR_NOTAVAILABLE;
    const auto& formats = a->depthFormats;
    return std::find(formats.begin(), formats.end(), depthStencilFormat) != formats.end() ? RESULT_OK
                                                                                          : ERR_NOTAVAILABLE;
}

eResult eRecordingSystem::CheckDeviceMultiSampleType(uint32_t adapter, eDeviceType type, eFormat format, bool windowed,
                                                     eMultisampleType multiSample, uint32_t* qualityLevels)
{
    calls.push_back(Line("CheckDeviceMultiSampleType", N(adapter), N(type), N(format), N(windowed), N(multiSample)));
    // Zeroed before the checks so that a refusal leaves 0 and not the caller's old value. The
    // pointer may be null.
    if (qualityLevels)
        *qualityLevels = 0;
    const eFakeAdapter* a = Adapter(adapter, type);
    if (!a || std::find(a->multiSamples.begin(), a->multiSamples.end(), multiSample) == a->multiSamples.end())
        return ERR_NOTAVAILABLE;
    if (qualityLevels)
        *qualityLevels = a->qualityLevels;
    return RESULT_OK;
}

eResult eRecordingSystem::GetDeviceCaps(uint32_t adapter, eDeviceType type, eCaps* caps)
{
    const eFakeAdapter* a = Adapter(adapter, type);
    if (!a || !caps)
        return ERR_NOTAVAILABLE;
    *caps = a->caps;
    // The stored caps are shared by the adapter's device types, so the type and number asked for
    // are put into the copy.
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    return RESULT_OK;
}

eResult eRecordingSystem::CreateDevice(uint32_t adapter, eDeviceType type, void*, uint32_t behaviour,
                                       ePresentParameters* parameters, eDevice** device)
{
    // Recorded before the checks, so failed attempts show up too, with the wanted size of the back
    // buffer.
    calls.push_back(Line("CreateDevice", N(adapter), N(type), Hex(behaviour),
                         parameters ? N(parameters->BackBufferWidth) + "x" + N(parameters->BackBufferHeight)
                                    : std::string("null")));
    if (!device || !parameters)
        return ERR_INVALIDCALL;
    *device = nullptr;
    // Not a queue like resetResults: the failure repeats until createDeviceResult is changed.
    if (Failed(createDeviceResult))
        return createDeviceResult;
    lastDevice = new eRecordingDevice(*parameters);
    // The constructor has already filled in default caps; they stay when the adapter or type is
    // unknown. lastDevice and the caller hold the same pointer.
    if (const eFakeAdapter* made = Adapter(adapter, type))
        lastDevice->caps = made->caps;
    *device = lastDevice;
    return RESULT_OK;
}

} // namespace Gfx
