/*
 * Connects console command names to small handlers that drive the mip bias, the render layers, the
 * device and the surface dumps. A handler receives the parser, reads its own arguments from it and
 * either acts, logs an answer or leaves an error in the parser. Registration is split into three
 * functions so that different modules can add their own part. The handlers keep no state of their
 * own.
 */
#include "render/eRenderCommands.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eTextHelpers.h"
#include "render/eLayer.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eTarget.h"
#include "render/text/eTextRender.h"

namespace Render {

namespace {
void LogLine(int channel, const std::string& text)
{
    // Adds no line end: a caller's text has to bring its own "\n".
    Core::eLogStream log(channel);
    log << text;
}

// A real number sets the bias and then wants the end of the line, where the
// bias is printed; an integer (also after a real number) sets it silently.
void MipBiasCommand(ActiveTemplate::eParser& parser)
{
    // With no argument neither branch is taken and the current bias is printed. "0.5" sets and
    // prints 0.5, while "1.5 2" sets 1.5, then 2, and prints nothing.
    parser.NextToken();
    if (parser.Kind() == ActiveTemplate::TokenFloat) {
        SetMipBias(parser.GetFloat());
        parser.NextToken();
    }
    if (parser.Kind() == ActiveTemplate::TokenInt) {
        SetMipBias(float(parser.GetInt()));
        return;
    }
    if (!parser.ExpectEnd())
        return;
    LogLine(1, (Core::format("%g\n") % double(GetMipBias())).str());
}

void ResetCommand(ActiveTemplate::eParser&)
{
    Core::RequestDeviceReset();
}

void MemoryDiscardCommand(ActiveTemplate::eParser&)
{
    // Without a device the command quietly does nothing.
    if (eRenderDevice* device = RenderDevice())
        device->EvictManagedResources();
}

void LayerCommand(ActiveTemplate::eParser& parser)
{
    // The mode word is optional, so a leading identifier is kept and skipped before the name is
    // read: for hide "sky" the mode is "hide" and the name "sky"; for "sky" alone the mode stays
    // empty.
    parser.NextToken();
    std::string mode;
    if (parser.Kind() == ActiveTemplate::TokenIdent) {
        mode = parser.Token();
        parser.NextToken();
    }
    const std::string name = parser.GetString();
    if (parser.Error().empty()) {
        parser.NextToken();
        if (!parser.ExpectEnd())
            return;
    }
    // A name that could not be read is looked up as well: it is not found.
    const int32_t id = LayerId(name);
    // The lookup comes before the mode is judged, so an unknown layer with a bad mode reports the
    // layer only.
    if (id == LayerNone) {
        LogLine(3, "layer not found\n");
        return;
    }
    if (!parser.Error().empty())
        return;
    if (mode.empty())
        LogLine(1, IsLayerVisible(id) ? "1\n" : "0\n");
    else if (mode == "show")
        SetLayerVisible(id, true);
    else if (mode == "hide")
        SetLayerVisible(id, false);
    else
        parser.SetError("invalid layer mode");
}

// Nothing is written before the device has made the atlas.
void StoreRenderTargetCommand(ActiveTemplate::eParser&)
{
    TargetManager().StoreAtlas("rendertargetmanager.bmp");
}
void StoreTextSurfacesCommand(ActiveTemplate::eParser&)
{
    TextRender::StoreSurfaces();
}
} // namespace

void RegisterEngineRenderCommands()
{
    ActiveTemplate::RegisterCommand("r_storeRenderTarget", &StoreRenderTargetCommand, "stores target manager surface");
    ActiveTemplate::RegisterCommand("r_layer", &LayerCommand, "r_layer [show|hide] \"layer_name\"");
}

void RegisterTextSurfaceCommands()
{
    ActiveTemplate::RegisterCommand("r_storeTextRenderSurfaces", &StoreTextSurfacesCommand,
                                    "stores text render surfaces");
}

void RegisterRenderCommands()
{
    ActiveTemplate::RegisterCommand("r_mipbias", &MipBiasCommand, "[float value] - set MIP level bias");
    ActiveTemplate::RegisterCommand("r_memoryDiscard", &MemoryDiscardCommand, "");
    ActiveTemplate::RegisterCommand("r_reset", &ResetCommand, "");
}

} // namespace Render
