/*
 * Binds the game and multiplayer options to their property names and repairs values that a file or
 * an editor may have left out of range. Describe decides on each pass which properties exist and
 * which are read-only, from the state of the network game and the battle at that moment. Validate
 * works on the plain fields afterwards: game values fall back to a fixed choice, player names are
 * cleaned, replaced if unusable and then shortened.
 */
#include "profile/eGameOptions.h"

#include "core/eAnsiCase.h"
#include "core/eMainLoop.h"
#include "core/eTextHelpers.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "profile/eProfiles.h"
#include "scene/eSceneOptionNames.h"
#include "scene/eSceneState.h"

#include <cstring>

namespace User {

namespace {

const DDA::eAttributes kSaved(DDA::eAttributes::Saved, true);

void ListDifficulties(DDA::eBrowseItems& list, void*, int)
{
    for (const char* name : Scene::kDifficultyNames)
        list.AddString(name);
}

void ListFogTypes(DDA::eBrowseItems& list, void*, int)
{
    // This table ends with a null pointer, unlike the difficulty names, whose array length is
    // known to the loop above.
    for (const char* const* name = Scene::kFogTypeNames; *name; ++name)
        list.AddString(*name);
}

DDA::eAttributes ReadOnlyWhen(DDA::eAttributes attributes, bool readOnly)
{
    // The attributes came in by value, so the shared kSaved keeps its own flags.
    attributes.Set(DDA::eAttributes::ReadOnly, readOnly);
    return attributes;
}

// The backquote, the double quote, the at sign and 25 more.
constexpr const char* kNamePunctuation = "`\"@!#$%^&*()[]{}_+|~\\':;?.=-";

bool IsKept(unsigned char c)
{
    // strchr also finds the terminating zero of its string; without the test for 0 a zero byte
    // would pass as punctuation instead of being treated as a blank.
    return Core::IsAnsiAlphaNumeric(c) || (c != 0 && std::strchr(kNamePunctuation, c) != nullptr);
}

// Counts a UTF-8 sequence as one character and never cuts one apart.
void CutToCharacters(std::string& text, size_t characters)
{
    size_t i = 0;
    for (size_t count = 0; i < text.size() && count < characters; ++count) {
        const size_t sequence = Core::Utf8SequenceLength(text.data() + i, text.size() - i);
        // A length of 0 means no sequence starts here; stepping over one byte keeps the loop
        // moving and counts that byte as a character.
        i += sequence ? sequence : 1;
    }
    text.resize(i);
}

bool IsDifficulty(const eTag& tag)
{
    for (const char* name : Scene::kDifficultyNames)
        if (tag == eTag(name))
            return true;
    return false;
}

} // namespace

bool CleanName(std::string& name)
{
    std::string cleaned;
    bool afterKept = false;
    bool hasAlphaNumeric = false;
    size_t characters = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const unsigned char u = (unsigned char)c;
        // A letter beyond ASCII is kept whole: its bytes alone are no text.
        if (const size_t sequence = Core::Utf8SequenceLength(name.data() + i, name.size() - i)) {
            cleaned.append(name, i, sequence);
            ++characters;
            // The loop's own ++i adds the last byte of the sequence.
            i += sequence - 1;
            afterKept = true;
            hasAlphaNumeric = true;
        } else if (IsKept(u)) {
            cleaned += c;
            ++characters;
            afterKept = true;
            hasAlphaNumeric = hasAlphaNumeric || Core::IsAnsiAlphaNumeric(u);
        } else if (u <= 32 && afterKept) {
            // Clearing afterKept makes the rest of a blank run vanish, and leading blanks never
            // get here. Dropped characters leave the flag alone: "A/B  c" loses the slash and one
            // blank and becomes "AB c". A blank at the end stays as one space.
            cleaned += ' ';
            ++characters;
            afterKept = false;
        }
    }
    if (cleaned != name)
        name = cleaned;
    // The count is in characters, not bytes, so a single two-byte letter is still too short.
    return characters > 1 && hasAlphaNumeric;
}

void eGame::Describe()
{
    eOptionsServer::Describe();
    const bool network = Core::IsNetworkGame();
    const bool battle = Scene::GetLifeState() == Scene::Loaded;

    DDA::eAttributes difficultyAttributes = DDA::BrowseAttr(&ListDifficulties, nullptr);
    // The browse attributes do not come from kSaved, so the saved flag has to be added here.
    difficultyAttributes.Set(DDA::eAttributes::Saved, true);
    DDA::PropertyTagAttr("difficulty", difficulty, ReadOnlyWhen(difficultyAttributes, network || battle));
    DDA::PropertyEnumAttr("fog_of_war", fogOfWar, &ListFogTypes, ReadOnlyWhen(kSaved, network));
    DDA::PropertyBoolAttr("subtitles", subtitles, kSaved);
    DDA::PropertyBoolAttr("invert_mouse_wheel", invertMouseWheel, kSaved);
    if (DDA::eSectionScope aiming{"aiming"}) {
        DDA::PropertyBoolAttr("auto_aiming", autoAiming, kSaved);
        // While auto_aiming is off this property is not described, so a pass over the properties
        // does not meet it, yet the field keeps its value.
        if (autoAiming)
            DDA::PropertyBoolAttr("auto_aim_vehicle", autoAimVehicle, kSaved);
    }
    DDA::PropertyFloat("camera_scroll_speed", cameraScrollSpeed);
    DDA::PropertyBoolAttr("rts_style_selection", rtsStyleSelection, ReadOnlyWhen(kSaved, network));
    DDA::PropertyBoolAttr("hints", hints, kSaved);
    DDA::PropertyBoolAttr("action_by_left_click", actionByLeftClick, kSaved);
    DDA::PropertyBoolAttr("threat_markers", threatMarkers, kSaved);
}

void eGame::Validate()
{
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // repaired too. The replacement is (0.03 + 0.3) * 0.5 = 0.165, the same as the field's
    // default.
    if (!(cameraScrollSpeed >= MinScrollSpeed && cameraScrollSpeed <= MaxScrollSpeed)) {
        const float middle = (MinScrollSpeed + MaxScrollSpeed) * 0.5f;
        // The report quotes the bad value, so it has to come before the assignment; the two
        // repairs below keep the same order.
        ReportRepair(*this, "game/camera_scroll_speed", Core::FloatToTextRounded(cameraScrollSpeed, 4),
                     Core::FloatToTextRounded(middle, 4));
        cameraScrollSpeed = middle;
    }
    if (!IsDifficulty(difficulty)) {
        ReportRepair(*this, "game/difficulty", '"' + difficulty.Str() + '"', Scene::kDifficultyNames[0]);
        difficulty = Scene::kDifficultyNames[0];
    }
    if (fogOfWar != Scene::FogOff && fogOfWar != Scene::FogRealistic) {
        ReportRepair(*this, "game/fog_of_war", Core::IntToText(fogOfWar), Scene::kFogTypeNames[0]);
        fogOfWar = Scene::FogOff;
    }
}

void eMultiplayer::Describe()
{
    eOptionsServer::Describe();
    DDA::PropertyStringAttr("userName", userName, kSaved);
    DDA::PropertyStringAttr("hostName", hostName, kSaved);
    DDA::eAttributes browsed = DDA::Browser("gameip_browser");
    browsed.Set(DDA::eAttributes::Saved, true);
    DDA::PropertyStringAttr("gameEnum", gameEnum, browsed);
}

void eMultiplayer::Validate()
{
    const std::string& profile = GetCurrentUserName();
    // CleanName changes the name even when it returns false; the fallback then overwrites what is
    // left.
    if (!CleanName(userName))
        userName = profile;
    if (!CleanName(hostName))
        hostName = profile + "Host";
    // Cutting comes last because the fallback can be too long as well: the profile
    // "Commander12345" gives the host name "Commander12345Ho", 16 characters.
    CutToCharacters(userName, MaxNameLength);
    CutToCharacters(hostName, MaxNameLength);
}

} // namespace User
