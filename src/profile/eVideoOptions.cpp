/*
 * Describes, applies and repairs the video options, and answers which of them the current screen
 * can offer. Describe binds each field to its name and, on the live record, either pushes a set
 * value to the renderer or raises a flag for changes that need a new mode or new textures. The
 * choice functions ask the screen device, the renderer and the bitmap manager at each call;
 * Validate uses several of the same lists, so what is repaired and what is offered agree.
 * GetScreenMode turns the stored texts into a mode index. The screen itself fetches its settings
 * through ReadScreenVideoSettings.
 */
#include "profile/eVideoOptions.h"

#include "core/eFormat.h"
#include "core/eMainLoop.h"
#include "data/eText.h"
#include "core/eTextHelpers.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDAParameter.h"
#include "device/eDeviceScreen.h"
#include "profile/eOptionSections.h"
#include "profile/eOptions.h"
#include "profile/eScreenVideoSettings.h"
#include "render/images/eBitmapManager.h"
#include "render/eRenderOptions.h"

#include <algorithm>
#include <cstdint>

namespace User {

namespace {

const DDA::eAttributes kSaved(DDA::eAttributes::Saved, true);
const DDA::eAttributes kNotSaved(DDA::eAttributes::Saved, false);

const DDA::eEnumName kDepths[] = {{"16", 16}, {"32", 32}, {nullptr, 0}};
// In the table so that a file may hold "force" and pass the repair, but left out by
// AntialiasingChoices.
constexpr int kForceAntialiasing = 2147483647;
const DDA::eEnumName kAntialiasing[] = {
    {"none", 0},  {"nonmaskable", 1}, {"2x", 2},   {"3x", 3},   {"4x", 4},   {"5x", 5},   {"6x", 6},
    {"7x", 7},    {"8x", 8},          {"9x", 9},   {"10x", 10}, {"11x", 11}, {"12x", 12}, {"13x", 13},
    {"14x", 14},  {"15x", 15},        {"16x", 16}, {"force", kForceAntialiasing}, {nullptr, 0}};
const DDA::eEnumName kShadows[] = {{"none", eVideo::ShadowNone},
                                   {"sprite", eVideo::ShadowSprite},
                                   {"ground_shadowmap", eVideo::ShadowGround},
                                   {"cross_shadowmap", eVideo::ShadowCross},
                                   {"cross_filter_shadowmap", eVideo::ShadowCrossFilter},
                                   {nullptr, 0}};
// The scale runs backwards: high is 0 and low is 1.
const DDA::eEnumName kModelQualities[] = {{"low", 1}, {"high", 0}, {nullptr, 0}};
// Divisors, so the smaller value is the richer one: low gives a density of 1/5, medium 1/2 and
// high 1.
const DDA::eEnumName kFxQualities[] = {{"low", 5}, {"medium", 2}, {"high", 1}, {nullptr, 0}};
const DDA::eEnumName kWaterReflections[] = {{"none", 0}, {"fake", 1}, {"real", 2}, {nullptr, 0}};

Device::eScreen& Screen()
{
    return Device::Screen::Instance();
}

// Null while the screen has no device, so callers test it before use.
const Device::eScreen::eDeviceInfo* ScreenDevice()
{
    return Screen().CurrentDevice();
}

bool InTable(const DDA::eEnumName* table, int value)
{
    for (; table->name; ++table)
        if (table->value == value)
            return true;
    return false;
}

// Keeps the order of first appearance. The device lists a size once for each depth and rate, and
// the choice lists want it once.
void AddOnce(std::vector<std::string>& list, const std::string& text)
{
    if (std::find(list.begin(), list.end(), text) == list.end())
        list.push_back(text);
}

bool Contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// "1280x1024": width and height, each decimal or hexadecimal after "0x".
void ParseMode(const std::string& mode, uint32_t& width, uint32_t& height)
{
    // "1280x1024" splits into "1280" and "1024". The callers handle kDesktop first, as that text
    // is not a size.
    std::string head, tail;
    Core::SplitAtChar(mode, head, tail, 'x');
    width = uint32_t(Core::StringToInt(head.c_str()));
    height = uint32_t(Core::StringToInt(tail.c_str()));
}

// The desktop's record, or the current one when the screen knows no desktop mode.
const Device::eScreen::eDisplayMode* DesktopMode()
{
    const Device::eScreen::eDeviceInfo* device = ScreenDevice();
    if (!device)
        return nullptr;
    // A negative index means unknown. Should the current mode be unknown as well, the range check
    // below turns it into null.
    const int index = device->desktopMode >= 0 ? device->desktopMode : device->currentMode;
    if (index < 0 || size_t(index) >= device->modes.size())
        return nullptr;
    return &device->modes[size_t(index)];
}

void AddAll(DDA::eBrowseItems& items, const std::vector<std::string>& list)
{
    for (const std::string& text : list)
        items.AddString(text);
}

const eVideo& Record(void* context)
{
    // The context is the this pointer that Describe hands over, so the lists fit the record being
    // described and not necessarily the live one.
    return *static_cast<const eVideo*>(context);
}

void ListResolutions(DDA::eBrowseItems& items, void* context, int) { AddAll(items, Record(context).ResolutionChoices()); }
void ListRefreshRates(DDA::eBrowseItems& items, void* context, int) { AddAll(items, Record(context).RefreshChoices()); }
void ListQualityLevels(DDA::eBrowseItems& items, void* context, int)
{
    AddAll(items, Record(context).AntialiasingQualityChoices());
}
void ListFilters(DDA::eBrowseItems& items, void*, int) { AddAll(items, eVideo::FilteringChoices()); }
void ListPresets(DDA::eBrowseItems& items, void*, int)
{
    for (int i = 0; i < BitmapManager::GetPresetCount(); ++i)
        items.AddString(BitmapManager::GetPreset(i)->name);
}
// The enumerations keep their whole table as the context (their names are
// read and written through it); the lists leave out what is not offered.
void ListAntialiasing(DDA::eBrowseItems& items, void*, int) { AddAll(items, LiveOptions().video.AntialiasingChoices()); }
// The context here is the enumeration table and not a record, so this list and the one above ask
// the live options.
void ListShadows(DDA::eBrowseItems& items, void*, int) { AddAll(items, LiveOptions().video.ShadowChoices()); }

DDA::eAttributes Listed(DDA::BrowseFunction function, const DDA::eEnumName* table)
{
    DDA::eAttributes attributes;
    // The cast only fits the table to the context parameter; the two list functions used with it
    // never touch their context.
    attributes.SetChoiceFunction(function, const_cast<DDA::eEnumName*>(table));
    return attributes;
}

DDA::eAttributes ReadOnlyWhen(DDA::eAttributes attributes, bool readOnly)
{
    // Works on its own copy of the attributes and returns it, so it can wrap another builder's
    // result inside a call.
    attributes.Set(DDA::eAttributes::ReadOnly, readOnly);
    return attributes;
}

std::string Text(float value)
{
    return Core::FloatToTextRounded(value, 4);
}

std::string Quoted(const std::string& text)
{
    return '"' + text + '"';
}

// Written so that a value that is not a number is repaired too.
void RepairRange(const eVideo& record, const char* path, float& value, const eVideo::eRange& range, float repaired)
{
    // For a range of 0 to 1, a value of 1.5 fails the second comparison and is replaced, while
    // both end points are kept.
    if (value >= range.low && value <= range.high)
        return;
    ReportRepair(record, path, Text(value), Text(repaired));
    value = repaired;
}

void RepairEnum(const eVideo& record, const char* path, int& value, const DDA::eEnumName* table, int repaired)
{
    if (InTable(table, value))
        return;
    ReportRepair(record, path, Core::IntToText(value), Core::IntToText(repaired));
    value = repaired;
}

std::string CurrentModeText()
{
    // Without a device or a known current mode the text stays empty, and GetMode is not asked.
    if (!ScreenDevice() || ScreenDevice()->currentMode < 0)
        return std::string();
    const Device::eScreen::eDisplayMode& mode = Screen().GetMode(-1);
    // A rate of 0 is left out of the text; otherwise it follows in brackets with the translated
    // unit, as in "1280 x 1024 x 32 (60 ...)".
    if (mode.refresh == 0)
        return Core::format("%1% x %2% x %3%") % mode.width % mode.height % mode.bits;
    return Core::format("%1% x %2% x %3% (%4% %5%)") % mode.width % mode.height % mode.bits % mode.refresh %
           Lang::GetText("options/video/display_hz");
}

std::string AdapterText()
{
    // The count is tested first because the chosen adapter is looked up below.
    if (Screen().UsableAdapterCount() == 0 || !ScreenDevice())
        return std::string();
    return Core::format("%s [%s]") % Screen().Adapter(Screen().ChosenAdapter()).identifier.Description %
           ScreenDevice()->name;
}

} // namespace

eVideo::eVideo() : adapter(AdapterText()) {}

void eVideo::Describe()
{
    // The order of the calls matters: the mode decides whether refresh and depth are described,
    // and the antialiasing type whether its quality is. A value that decides must be bound before
    // those that hang on it.
    eOptionsServer::Describe();
    // A record made before the screen learns its adapter once it is known.
    if (adapter.empty())
        adapter = AdapterText();
    currentMode = CurrentModeText();
    DDA::PropertyStringReadOnly("adapter", adapter.c_str(), kNotSaved);
    DDA::PropertyStringReadOnly("current_mode", currentMode.c_str(), kNotSaved);

    // During a network game mode, refresh and depth become read-only.
    const bool network = Core::IsNetworkGame();
    if (DDA::eSectionScope section{"resolution"}) {
        const std::string oldMode = mode;
        if (DDA::PropertyStringAttr("mode", mode, ReadOnlyWhen(DDA::BrowseAttr(&ListResolutions, this), network)) &&
            mode != oldMode)
            OnResolutionChanged();
        // The desktop choice takes depth and rate from the desktop's own mode, so the two
        // properties do not exist while it is selected.
        if (mode != kDesktop) {
            const std::string oldRefresh = refresh;
            if (DDA::PropertyStringAttr("refresh", refresh,
                                        ReadOnlyWhen(DDA::BrowseAttr(&ListRefreshRates, this), network)) &&
                refresh != oldRefresh)
                OnRefreshChanged();
            const int oldDepth = depth;
            const DDA::eAttributes depthAttributes = ReadOnlyWhen(DDA::eAttributes(), network);
            if (DDA::PropertyEnumTable("depth", depth, kDepths, &depthAttributes) && depth != oldDepth)
                OnDepthChanged();
        }
    }

    const DDA::eAttributes antialiasingAttributes = Listed(&ListAntialiasing, kAntialiasing);
    DDA::PropertyEnumTable("antialiasing", antialiasing, kAntialiasing, &antialiasingAttributes);
    // Type 1 is the only one with quality levels to choose, so for other types the path
    // "video/antialiasing_quality" is absent; ReadScreenVideoSettings makes the same test before
    // reading it.
    if (antialiasing == 1)
        DDA::PropertyIntAttr("antialiasing_quality", antialiasingQuality, DDA::BrowseAttrText(&ListQualityLevels, this));
    const bool oldFullScreen = fullScreen;
    if (DDA::PropertyBoolAttr("full_screen", fullScreen, kSaved) && fullScreen != oldFullScreen)
        OnFullScreenChanged();
    // Nothing is pushed for this one: the screen reads it through ReadScreenVideoSettings when it
    // sets a mode.
    DDA::PropertyBoolAttr("vertical_sync", verticalSync, kSaved);
    const std::string oldDetail = detail;
    if (DDA::PropertyStringAttr("detail", detail, DDA::BrowseAttr(&ListPresets, nullptr)) && detail != oldDetail)
        OnDetailChanged();

    const DDA::eAttributes shadowAttributes = Listed(&ListShadows, kShadows);
    if (DDA::PropertyEnumTable("shadow", shadow, kShadows, &shadowAttributes) && live) {
        // Clamped before the push, so the renderer never gets from here a mode that ShadowChoices
        // would not offer.
        ClampShadow();
        Render::SetShadowMode(shadow);
    }
    // The renderer counts from 1: stored 0, bilinear, is sent as 1 and trilinear as 2.
    if (DDA::PropertyIntAttr("filtering", filtering, DDA::BrowseAttrText(&ListFilters, nullptr)) && live)
        Render::SetFiltering(filtering + 1);
    if (DDA::PropertyEnumTable("model_quality", modelQuality, kModelQualities) && live)
        Render::SetModelQuality(modelQuality);
    if (DDA::PropertyEnumTable("fx_quality", fxQuality, kFxQualities) && live)
        Render::SetFxQuality(float(fxQuality));
    // The four switches go to the renderer in one call, so it is made once after all are bound.
    // Each property call stands left of the ||, as on the right it would be skipped once
    // materialSet is true and its switch would never be described.
    bool materialSet = bool(DDA::PropertyBoolAttr("bump", bump, kSaved));
    materialSet = bool(DDA::PropertyBoolAttr("specular", specular, kSaved)) || materialSet;
    materialSet = bool(DDA::PropertyBoolAttr("environment", environment, kSaved)) || materialSet;
    materialSet = bool(DDA::PropertyBoolAttr("waterBump", waterBump, kSaved)) || materialSet;
    if (materialSet && live)
        Render::SetMaterialOptions(bump, specular, environment, waterBump);
    if (DDA::PropertyEnumTable("water_reflection", waterReflection, kWaterReflections) && live)
        Render::SetWaterReflection(waterReflection);
    if (DDA::PropertyBoolAttr("grass", grass, kSaved) && live)
        Render::SetGrass(grass);
    if (DDA::PropertyFloat("bloom", bloom) && live)
        Render::SetBloom(bloom);
    if (DDA::PropertyFloat("clip_distance", clipDistance) && live)
        Render::SetClipDistance(clipDistance);
    // Gamma, brightness and contrast form one ramp and are collected in the same way, for a single
    // push.
    bool rampSet = bool(DDA::PropertyFloat("gamma", gamma));
    rampSet = bool(DDA::PropertyFloat("brightness", brightness)) || rampSet;
    rampSet = bool(DDA::PropertyFloat("contrast", contrast)) || rampSet;
    if (rampSet && live)
        Render::SetGammaRamp(gamma, brightness, contrast);
}

// The common end of the size, depth, rate and full-screen handlers. Records that are not live
// change neither the flag nor the rate.
void eVideo::ModeChanged(bool sizeOrDepth)
{
    if (!live)
        return;
    VideoModeChanged = true;
    // Another size or depth may not offer the stored rate.
    if (sizeOrDepth)
        RepairRefresh();
}

void eVideo::OnResolutionChanged()
{
    ModeChanged(true);
}

void eVideo::OnRefreshChanged()
{
    // The player has just picked this rate, so it is not replaced here; Validate still checks it.
    ModeChanged(false);
}

void eVideo::OnDepthChanged()
{
    ModeChanged(true);
}

void eVideo::OnFullScreenChanged()
{
    ModeChanged(false);
}

void eVideo::OnDetailChanged()
{
    // Only flagged, as other code must load the textures again.
    if (live)
        TextureDetailChanged = true;
}

void eVideo::RepairRefresh()
{
    // Takes the last rate the device lists for the chosen size: with "60" and "85" offered, a
    // stored "75" becomes "85". With no rates at all the fixed fallback is used.
    const std::vector<std::string> rates = RefreshChoices();
    if (!Contains(rates, refresh))
        refresh = rates.empty() ? kFallbackRefresh : rates.back();
}

void eVideo::ClampShadow()
{
    // Must agree with ShadowChoices, which drops ShadowCross under the same condition; otherwise
    // the record could hold a value missing from its own list.
    if (Render::HasHardwareShadowMaps() && shadow == ShadowCross)
        shadow = ShadowCrossFilter;
}

// 4 when the screen cannot tell, for the repair and the list alike: a kept
// value always has a text to be saved by.
int eVideo::QualityLevels(int type) const
{
    // The count depends on the mode and full-screen switch of this record. Valid qualities run
    // from 0 to one below it: with 4 levels, 0 to 3.
    uint32_t levels = 0;
    if (!Screen().CheckMultiSample(GetScreenMode(), fullScreen, Gfx::eMultisampleType(type), &levels))
        return 4;
    return int(levels);
}

void eVideo::Validate()
{
    // Without a screen device there are no modes to hold the choice against.
    if (ScreenDevice()) {
        // The mode is settled before the refresh rate, because the rates on offer are those of the
        // mode.
        if (!Contains(ResolutionChoices(), mode)) {
            ReportRepair(*this, "video/resolution/mode", Quoted(mode), Quoted(kDesktop));
            mode = kDesktop;
        }
        // RepairRefresh works silently, so the old text is kept to tell whether there is anything
        // to report.
        const std::string oldRefresh = refresh;
        RepairRefresh();
        if (refresh != oldRefresh)
            ReportRepair(*this, "video/resolution/refresh", Quoted(oldRefresh), Quoted(refresh));
    }
    // Raises no report, since the value is only exchanged for its filtered form.
    ClampShadow();
    RepairEnum(*this, "video/resolution/depth", depth, kDepths, 16);
    // While no presets are loaded there is nothing to compare with, and the stored name is kept.
    if (BitmapManager::GetPresetCount() > 0) {
        bool known = false;
        // Compared exactly, so a preset name with other capitals counts as unknown.
        for (int i = 0; i < BitmapManager::GetPresetCount() && !known; ++i)
            known = BitmapManager::GetPreset(i)->name == detail;
        if (!known) {
            ReportRepair(*this, "video/detail", Quoted(detail), Quoted(kDefaultDetail));
            detail = kDefaultDetail;
        }
    }
    RepairEnum(*this, "video/shadow", shadow, kShadows, ShadowNone);
    // Only an offered filter has a name to be saved by.
    if (filtering < 0 || filtering >= int(FilteringChoices().size())) {
        ReportRepair(*this, "video/filtering", Core::IntToText(filtering), "0");
        filtering = 0;
    }
    RepairEnum(*this, "video/model_quality", modelQuality, kModelQualities, 1);
    RepairEnum(*this, "video/antialiasing", antialiasing, kAntialiasing, 0);
    // Asks for type 1 whatever type is set, as quality is used with that one alone. It comes after
    // the mode repair because the level count is looked up for the chosen mode.
    if (antialiasingQuality < 0 || antialiasingQuality >= QualityLevels(1)) {
        ReportRepair(*this, "video/antialiasing_quality", Core::IntToText(antialiasingQuality), "0");
        antialiasingQuality = 0;
    }
    // The effects density is 1 / fx_quality: only the offered values may stay.
    RepairEnum(*this, "video/fx_quality", fxQuality, kFxQualities, 1);
    RepairEnum(*this, "video/water_reflection", waterReflection, kWaterReflections, 1);
    // The replacement differs by option: clip distance goes to its highest value, contrast to the
    // middle of its range and the other three to their lowest.
    RepairRange(*this, "video/bloom", bloom, BloomRange, BloomRange.low);
    RepairRange(*this, "video/clip_distance", clipDistance, ClipDistanceRange, ClipDistanceRange.high);
    RepairRange(*this, "video/gamma", gamma, GammaRange, GammaRange.low);
    RepairRange(*this, "video/brightness", brightness, BrightnessRange, BrightnessRange.low);
    RepairRange(*this, "video/contrast", contrast, ContrastRange, (ContrastRange.low + ContrastRange.high) * 0.5f);
}

int eVideo::GetScreenMode() const
{
    // The answer is -1 without a device, and callers hand it on to the screen as it is.
    if (!ScreenDevice())
        return -1;
    Device::eScreen::eModeRequest request{};
    if (mode == kDesktop) {
        const Device::eScreen::eDisplayMode* desktop = DesktopMode();
        if (!desktop)
            return ScreenDevice()->currentMode;
        // Raises a small desktop to the least size that ResolutionChoices offers: 800 by 600 asks
        // for 1024 by 720. The desktop's depth and rate are used, not the stored ones.
        request = {std::max(desktop->width, 1024u), std::max(desktop->height, 720u), desktop->bits, desktop->refresh};
    } else {
        ParseMode(mode, request.width, request.height);
        request.bits = uint32_t(depth);
        request.refresh = uint32_t(Core::StringToInt(refresh.c_str()));
    }
    // The request holds wanted values; which mode answers it is left to the screen's search.
    return Screen().FindMode(request);
}

std::vector<std::string> eVideo::ResolutionChoices() const
{
    // The desktop entry comes first and is there even without a device, so the list is never
    // empty.
    std::vector<std::string> list{kDesktop};
    const Device::eScreen::eDeviceInfo* device = ScreenDevice();
    if (!device)
        return list;
    for (const Device::eScreen::eDisplayMode& m : device->modes) {
        // On a device with low video memory sizes wider than 1024 are dropped too: 1024x768 stays,
        // 1280x1024 goes.
        if (m.width < 1024 || m.height < 720 || (device->lowVideoMemory && m.width > 1024))
            continue;
        AddOnce(list, Core::format("%1%x%2%") % m.width % m.height);
    }
    return list;
}

std::vector<std::string> eVideo::RefreshChoices() const
{
    std::vector<std::string> list;
    const Device::eScreen::eDeviceInfo* device = ScreenDevice();
    if (!device)
        return list;
    uint32_t width = 0, height = 0, bits = 0;
    // The desktop's own size is matched here, without the minimum that GetScreenMode applies to
    // its request.
    if (mode == kDesktop) {
        const Device::eScreen::eDisplayMode* desktop = DesktopMode();
        if (!desktop)
            return list;
        width = desktop->width;
        height = desktop->height;
        bits = desktop->bits;
    } else {
        ParseMode(mode, width, height);
        // Anything but 16 counts as 32, so a depth not yet repaired still finds rates.
        bits = depth == 16 ? 16 : 32;
    }
    for (const Device::eScreen::eDisplayMode& m : device->modes)
        if (m.width == width && m.height == height && m.bits == bits)
            AddOnce(list, Core::IntToText(int(m.refresh)));
    return list;
}

std::vector<std::string> eVideo::AntialiasingChoices() const
{
    std::vector<std::string> list;
    // The mode and full-screen switch come from the live options, even when this is called on
    // another record.
    const int screenMode = GetLiveScreenMode();
    const bool full = IsLiveFullScreen();
    for (const DDA::eEnumName* entry = kAntialiasing; entry->name; ++entry)
        if (entry->value != kForceAntialiasing &&
            Screen().CheckMultiSample(screenMode, full, Gfx::eMultisampleType(entry->value), nullptr))
            list.push_back(entry->name);
    return list;
}

std::vector<std::string> eVideo::AntialiasingQualityChoices() const
{
    std::vector<std::string> list;
    // The entries are the level numbers with an "x": three levels give "0x", "1x" and "2x".
    for (int i = 0, levels = QualityLevels(antialiasing); i < levels; ++i)
        list.push_back(Core::IntToText(i) + std::string("x"));
    return list;
}

std::vector<std::string> eVideo::FilteringChoices()
{
    std::vector<std::string> list{"bilinear", "trilinear"};
    // Before a device has been asked, a stored choice is not held against it.
    const uint32_t maximum = Render::GetDeviceMaxAnisotropy() ? Render::GetDeviceMaxAnisotropy() : 16u;
    // The factors rise, so a smaller maximum only shortens the list from its end and a stored
    // index keeps its meaning: 2 is the 2x filter on every device that offers it.
    for (uint32_t factor : {2u, 4u, 8u, 16u})
        if (factor <= maximum)
            list.push_back((Core::format("anisotropic%1%x") % factor).str());
    return list;
}

std::vector<std::string> eVideo::ShadowChoices() const
{
    std::vector<std::string> list;
    // Walks the whole table and skips one entry at most, so the choices keep the table's order.
    for (const DDA::eEnumName* entry = kShadows; entry->name; ++entry)
        if (!(entry->value == ShadowCross && Render::HasHardwareShadowMaps()))
            list.push_back(entry->name);
    return list;
}

int GetLiveScreenMode()
{
    // Worked out anew at each call from the stored options, so it names the wanted mode, which may
    // differ from the one now shown.
    return LiveOptions().video.GetScreenMode();
}

bool IsLiveFullScreen()
{
    return LiveOptions().video.fullScreen;
}

bool ReadScreenVideoSettings(Device::eScreen::eVideoSettings& settings)
{
    eOptions& options = LiveOptions();
    settings.verticalSync = DDA::eParameter<bool>(options, "video/vertical_sync").Get();
    settings.fullScreen = DDA::eParameter<bool>(options, "video/full_screen").Get();
    // The type is read first, because the quality path is described for type 1 alone; other types
    // get quality 0 without that path being asked for.
    const int type = DDA::eParameter<int>(options, "video/antialiasing").Get();
    settings.antialiasing = Gfx::eMultisampleType(type);
    settings.antialiasingQuality =
        type == 1 ? uint32_t(DDA::eParameter<int>(options, "video/antialiasing_quality").Get()) : 0u;
    // Always true: the live options can be read at any time, if need be with their default values.
    return true;
}

} // namespace User
