/*
 * Builds presets from a table of parameter kinds, keeps them in one process-wide list and applies
 * them by name. A preset makes one set of each kind when constructed, then reads, writes and
 * applies them in that same order. ApplyPreset pushes the sets into the engine, records the name
 * for the scene file and only then tells listeners. StartEnvironment creates the objects that the
 * sets act on and loads the list; StopEnvironment undoes both.
 */
#include "entity/environment/eEnvironmentPresets.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "data/eDDAServer.h"
#include "data/eSDLWriter.h"
#include "entity/environment/eEnvironmentHaze.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/environment/eEnvironmentThunder.h"
#include "entity/environment/eEnvironmentWeather.h"
#include "entity/environment/eSkySettings.h"
#include "render/eRenderEnvironment.h"
#include "scene/eSceneKeywords.h"
#include "visuals/eViewServices.h"

namespace Scene {
namespace Environment {

namespace {

// Gives each class a creator of the same signature so that all fit one table. The caller owns the
// result; CreateParameters wraps it at once.
template <class T> eNamedParameters* Make()
{
    return new T;
}

struct eKind
{
    const char* name;
    eNamedParameters* (*create)();
};

// The registered kinds; a preset makes its sets in its own order.
const eKind kKinds[] = {
    {"haze", &Make<eHazeParameters>},
    {"light", &Make<eLightParameters>},
    {"shadow", &Make<eShadowParameters>},
    {"sky", &Make<eSkyParameters>},
    {"cloudsonwater", &Make<eCloudsOnWaterParameters>},
    {"thunder", &Make<eThunderParameters>},
    {"video_overlay", &Make<eVideoOverlayParameters>},
    {"weather", &Make<eWeatherParameters>},
    {"wind", &Make<eWindParameters>},
};

// The order in which sections are described and sets applied. A name here that kKinds lacks makes
// the constructor of every preset fatal.
const char* const kPresetOrder[] = {"light", "shadow", "wind", "haze", "sky", "cloudsonwater", "weather", "thunder",
                                    "video_overlay"};

} // namespace

std::unique_ptr<eNamedParameters> CreateParameters(const char* kind)
{
    for (const eKind& entry : kKinds) {
        if (Core::AnsiEqualNoCase(entry.name, kind)) {
            std::unique_ptr<eNamedParameters> set(entry.create());
            // The name takes the table's spelling, not the caller's: asking for "HAZE" gives a set
            // named "haze", which then serves as its section name and as the key for Find.
            set->name = eTag(entry.name);
            return set;
        }
    }
    Core::RaiseFatalErrorFormat("eSceneEnvironment", __LINE__,
                                Core::format("unknown environment parameters \"%1%\"") % (kind ? kind : ""));
    return nullptr;
}

// ---- ePreset

ePreset::ePreset()
{
    for (const char* kind : kPresetOrder)
        parameters.push_back(CreateParameters(kind));
}

ePreset::~ePreset() = default;

void ePreset::Describe()
{
    for (const std::unique_ptr<eNamedParameters>& set : parameters) {
        DDA::eSectionScope section(set->name.CStr());
        // A set whose section does not open is skipped and keeps the values it was constructed
        // with.
        if (section)
            set->Describe();
    }
}

void ePreset::Apply()
{
    for (const std::unique_ptr<eNamedParameters>& set : parameters)
        set->Apply();
}

// The preset keeps ownership of the result. Get casts it without a check, so the kind and the
// requested type must agree.
eNamedParameters* ePreset::Find(const char* kind) const
{
    const eTag tag(kind);
    for (const std::unique_ptr<eNamedParameters>& set : parameters)
        if (set->name == tag)
            return set.get();
    return nullptr;
}

// ---- ePresets

ePresets::ePresets()
{
    options = 0xb7;
    state = 0x02;
    serializer.folder = "/set/environment/";
    serializer.extension = ".set";
    serializer.signature = "environment";
    serializer.Attach(*this);
}

ePresets::~ePresets()
{
    // Emptied here, while the serializer member and the overrides of this class still exist; by
    // the time the base destructor runs both are gone.
    Clear();
}

// With duplicate names the first in the list wins. An empty name finds nothing, even if an unnamed
// preset is in the list.
ePreset* ePresets::FindPreset(const eTag& presetName) const
{
    if (presetName.IsEmpty())
        return nullptr;
    for (size_t i = 0; i < Size(); ++i)
        if (Item(i)->name == presetName)
            return Item(i);
    return nullptr;
}

bool ePresets::ApplyPreset(const eTag& presetName)
{
    // A lit lightning flash puts back the sun colours it saved when it ends;
    // ending it first keeps it from restoring them over the new light.
    EndLightningFlash();
    ePreset* preset = FindPreset(presetName);
    if (preset) {
        preset->Apply();
        current = preset->name;
    } else {
        if (!presetName.IsEmpty())
            Core::LogWarning("eSceneEnvironment", __LINE__,
                             Core::format("Can't apply environment preset \"%1%\", using defaults\n") % presetName);
        // A newly built preset holds the defaults of every set, so applying it replaces what the
        // former preset left instead of keeping it.
        ePreset defaults;
        defaults.Apply();
        current = eTag();
    }
    // Sent last, so a listener that reads current or the applied values sees the new ones.
    eEventMessage(kEventEnvironmentApplied).Send();
    return preset != nullptr;
}

ePresets& Presets()
{
    // Made on the first call and kept until the program exits; StopEnvironment only empties it, so
    // a later StartEnvironment fills the same object.
    static ePresets presets;
    return presets;
}

void WriteEnvironmentBlock(eSDLWriter& writer)
{
    const eTag& name = Presets().current;
    if (name.IsEmpty())
        return;
    writer.OpenBlock(BlockEnvironment);
    // Only the name is saved, not the values, so loading depends on a preset of that name being in
    // the list.
    writer.WriteTag(name);
    writer.Apply(eSDLWriter::BlockEndLine);
}

} // namespace Environment

namespace {
float LightsIntensity()
{
    return Render::EnvironmentGlobals().lightsIntensity;
}
} // namespace

void StartEnvironment()
{
    using namespace Environment;
    // Light views shine at the environment's intensity and blind the screen.
    Visuals::ViewServices().lightIntensity = &LightsIntensity;
    Visuals::ViewServices().feedBlind = &BlindScreen;
    CreateSkyObjects();
    CreateScreenOverlays();
    CreateWeather();
    CreateThunder();
    // Loaded after the objects exist, since a set applied without its object can be lost: the
    // thunder set, for one, does nothing without the thunder.
    Presets().serializer.LoadAll();
}

void DrawEnvironment(Render::ePipeline* context)
{
    Environment::DrawSky(context);
    Environment::DrawScreenOverlays(context);
    Environment::DrawWeather(context);
}

void StopEnvironment()
{
    using namespace Environment;
    DestroySkyObjects();
    DestroyScreenOverlays();
    DestroyWeather();
    DestroyThunder();
    Presets().Clear();
    Presets().serializer.knownNames.clear();
    // The list's Clear does not know this member. Left set, it would make WriteEnvironmentBlock
    // save the name of a preset that is gone.
    Presets().current = eTag();
    Visuals::ViewServices().lightIntensity = nullptr;
    Visuals::ViewServices().feedBlind = nullptr;
}

} // namespace Scene
