/*
 * Fills the HUD settings object at start-up and hands its values on to the code that draws with
 * them. LoadInterfaceSettings resets the single eSettings, reads the file through Describe when it
 * exists, copies the selection values to the actors' control services, then loads the player
 * actions and cover icons and subscribes a scene listener. Describe binds key paths to fields,
 * except that aim spots go through SetAimSpot, which builds a sprite from the path. The listener
 * restarts the looping pictures when a scene is created. ReleaseInterfaceSettings undoes the load
 * and leaves the settings at their defaults.
 */
#include "game_ui/hud/eInterfaceSettings.h"

#include "ai/paths/eCoverMarkers.h"
#include "core/eEventMessage.h"
#include "core/eEventable.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "game_ui/control/ePlayerActions.h"
#include "gui/eGUICursor.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "render/sprites/eSprite.h"
#include "units/actor/eGameControlServices.h"
#include "units/inventory/eStuff.h"

#include <memory>

namespace GameControl {

namespace {

constexpr const char* kFile = "/set/interface.set";
constexpr uint32_t kAimSpotFlags = 0x91;
constexpr int32_t kEventSceneCreated = 1008;

// Every new scene starts the HUD's looping pictures from their first frame.
class eSceneListener : public eEventable
{
public:
    void OnEvent(eEventMessage& message) override
    {
        if (message.id == kEventSceneCreated)
            RestartInterfaceAnimations();
    }
};
std::unique_ptr<eSceneListener> g_listener;

DDA::eAttributes Colour()
{
    return DDA::Browser("color_browser");
}

// Describe binds its colours through here, so they all carry the same browser attribute.
void ColourProperty(const char* name, uint32_t& argb)
{
    DDA::PropertyColorAttr(name, argb, Colour());
}

// Takes the base eRange, so the piercing indicator passes through here as well and binds its two
// extra colours afterwards.
void RangeProperties(eManualTargeting::eRange& range)
{
    DDA::PropertyBool("show", range.show);
    DDA::PropertyPoint("offset", range.offset);
    DDA::PropertyPoint("size", range.size);
    ColourProperty("invalid", range.invalid);
    ColourProperty("satisfy", range.satisfy);
    ColourProperty("optimal", range.optimal);
    DDA::PropertyBool("background", range.background);
    ColourProperty("bkg_invalid", range.bkgInvalid);
    ColourProperty("bkg_satisfy", range.bkgSatisfy);
    ColourProperty("bkg_optimal", range.bkgOptimal);
}

} // namespace

eSettings& eSettings::Instance()
{
    // Built on the first call and destroyed at process exit, when the destructor releases any
    // sprites still held.
    static eSettings settings;
    return settings;
}

eSettings::~eSettings()
{
    // This also runs for the temporary made in Reset, whose slots are null, so nothing is released
    // twice.
    for (eSprite*& sprite : aimSpot)
        if (sprite) {
            sprite->Release();
            sprite = nullptr;
        }
}

void eSettings::Reset()
{
    // The sprites must go before the assignment below: it overwrites the slots with null, and the
    // references would be lost.
    for (eSprite*& sprite : aimSpot)
        if (sprite) {
            sprite->Release();
            sprite = nullptr;
        }
    // A default object has m_loaded false, so the flag is carried across the assignment; a caller
    // that wants it cleared does so itself.
    const bool loaded = m_loaded;
    *this = eSettings();
    m_loaded = loaded;
}

void eSettings::SetAimSpot(int slot, const std::string& path)
{
    // A slot outside 0 to 3 is ignored before anything is released or loaded.
    if (slot < 0 || slot >= kAimSpots)
        return;
    if (aimSpot[slot])
        aimSpot[slot]->Release();
    // NormalizePath changes its argument in place, so it works on a copy of the caller's path.
    std::string name = path;
    IO::NormalizePath(name);
    eSprite* sprite = new eSprite();
    sprite->Load(name, uint8_t(kAimSpotFlags), 0);
    sprite->CenterPivot();
    aimSpot[slot] = sprite;
}

void eSettings::Describe()
{
    // Each scope lives as long as its if body, so the keys inside are read relative to that
    // section, and the body is skipped when the scope tests false.
    if (DDA::eSectionScope section{"aim_spot"}) {
        // The order must follow eAimSpot, since the index is used as the slot: "busy" is 0 and
        // "target" is 3.
        static const char* const kSlots[kAimSpots] = {"busy", "ground", "normal", "target"};
        for (int slot = 0; slot < kAimSpots; ++slot) {
            // Only the sprites are kept: reading or saving gives an empty path.
            static const std::string kNone;
            if (DDA::CustomPropertyString(kSlots[slot], kNone))
                SetAimSpot(slot, DDA::ReadString());
        }
    }
    if (DDA::eSectionScope selection{"selection"}) {
        if (DDA::eSectionScope scale{"scale"}) {
            DDA::PropertyFloat("normal", scaleNormal);
            DDA::PropertyFloat("squad_member", scaleSquadMember);
        }
        if (DDA::eSectionScope colours{"colors"}) {
            ColourProperty("examining", colorExamining);
            ColourProperty("manual", colorManual);
            ColourProperty("active", colorActive);
            ColourProperty("selected", colorSelected);
            ColourProperty("selectable", colorSelectable);
            ColourProperty("senseless", colorSenseless);
        }
    }
    if (DDA::eSectionScope inventory{"inventory"})
        DDA::PropertyPoint("cell_size", cellSize);
    if (DDA::eSectionScope structure{"structure"}) {
        if (DDA::eSectionScope colours{"colors"}) {
            ColourProperty("work", structureWork);
            ColourProperty("repairing", structureRepairing);
            ColourProperty("broken", structureBroken);
            ColourProperty("destroyed", structureDestroyed);
        }
    }
    // Section and key strings, this spelling included, must match those in the settings file.
    if (DDA::eSectionScope targeting{"manual_targetting"}) {
        if (DDA::eSectionScope range{"range"})
            RangeProperties(manual.range);
        if (DDA::eSectionScope piercing{"piercing"}) {
            RangeProperties(manual.piercing);
            ColourProperty("bkg_disabled", manual.piercing.bkgDisabled);
            ColourProperty("disabled", manual.piercing.disabled);
        }
        if (DDA::eSectionScope zeroing{"zeroing"}) {
            DDA::PropertyBool("show", manual.zeroing.show);
            DDA::PropertyVec3("offset", manual.zeroing.offset);
            DDA::PropertyVec3("opacity", manual.zeroing.opacity);
            DDA::PropertyVec3("size", manual.zeroing.size);
        }
        if (DDA::eSectionScope circle{"radius_color_by_pierce"}) {
            ColourProperty("invalid", manual.radiusColorByPierce.invalid);
            ColourProperty("satisfy", manual.radiusColorByPierce.satisfy);
            ColourProperty("optimal", manual.radiusColorByPierce.optimal);
        }
    }
}

Point2i InventoryCellSize()
{
    return eSettings::Instance().cellSize;
}

void LoadInterfaceSettings()
{
    eSettings& settings = eSettings::Instance();
    // Starting from the defaults keeps values of an earlier load from surviving when the file is
    // missing.
    settings.Reset();
    std::string path = kFile;
    IO::NormalizePath(path);
    // Without the file the defaults stay, quietly.
    if (IO::Repository::Exists(path)) {
        eSDLReader reader(path, "interface");
        DDA::Load(settings, reader);
    }
    // Set whether or not the file existed, so IsLoaded tells that this step ran, not that a file
    // was read.
    settings.m_loaded = true;
    // The actors colour and scale their selection markers from these.
    GameControl::eSelectionSettings& markers = Actor::ControlServices().selection;
    // These are copies: a settings field changed later does not reach the markers until this
    // function runs again.
    markers.normalScale = settings.scaleNormal;
    markers.squadMemberScale = settings.scaleSquadMember;
    markers.examining = settings.colorExamining;
    markers.manual = settings.colorManual;
    markers.active = settings.colorActive;
    markers.selected = settings.colorSelected;
    markers.selectable = settings.colorSelectable;
    markers.senseless = settings.colorSenseless;
    Interface::Action::LoadActions();
    Cover::LoadIcons();
    // On a repeated load the assignment destroys the previous listener, so one is held at a time.
    g_listener = std::make_unique<eSceneListener>();
    g_listener->Subscribe(kEventSceneCreated);
}

void ReleaseInterfaceSettings()
{
    eSettings& settings = eSettings::Instance();
    g_listener.reset();
    Interface::Action::ReleaseActions();
    Cover::ReleaseIcons();
    // The markers hold their own copies, so they are put back to defaults separately from the
    // settings.
    Actor::ControlServices().selection = GameControl::eSelectionSettings();
    settings.Reset();
    // Reset preserves the flag, so it has to be cleared here.
    settings.m_loaded = false;
}

void RestartInterfaceAnimations()
{
    // Slots the settings file did not fill are null and are skipped.
    for (eSprite* sprite : eSettings::Instance().aimSpot)
        if (sprite)
            sprite->ResetAnimation(0x40);
    GUI::ResetCursorAnimations();
    Stuff::ResetCursorAnimations();
    Cover::ResetIconAnimations();
}

} // namespace GameControl
