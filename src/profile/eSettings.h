// The interface settings: the "settings" file of a profile.
//
// The player's display name ("name", which keeps the capitals of a profile's
// name), the command panel's layout, the large map's placement, two HUD bar
// switches, the highlight switch and a block of multiplayer data ("mp/...").
// The HUD, the game control and the large map read and write these by path
// and have the file saved when they change one. "panel_control_front_default"
// is filled from the default profile's file only and never written; the
// command panel copies it into "panel_control_front" when that is empty.
// Network play is inactive: the multiplayer block is kept and written, but
// the stored online accounts keep their names only. A password met in an old
// file is read and dropped, and none is ever written, so no secret is kept
// on disk. Main thread only.
#pragma once

#include "core/eTag.h"
#include "data/eDDAIdList.h"
#include "data/eDDAVector.h"
#include "profile/ePanelItemsOptions.h"
#include "core/tPoint2.h"
#include "profile/eOptionsServer.h"

#include <string>
#include <vector>

namespace Multiplayer {

// One stored online account: its name (the item name in the list).
class eGSUser : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "Multiplayer::eGSUser"; }
    void Describe() override;

    std::string name;
};

// Names unique and compared exactly.
class eGSUsers : public DDA::eTextNamedVector<eGSUser>
{
public:
    eGSUsers() { options = DescribeItems | NamedItems; }
    ~eGSUsers() override { Clear(); }
    const char* GetClassName() const override { return "Multiplayer::eGSUsers"; }
    eGSUser* Item(size_t index) const { return static_cast<eGSUser*>(At(index)); }
};

} // namespace Multiplayer

namespace User {

// The order the chat list of the lobby is sorted in.
enum eChatSort : int { SortName = 0, SortRank = 1, SortGamesPlayed = 2 };

class eSettings : public eOptionsServer
{
public:
    static constexpr const char* kFileName = "settings";

    const char* GetClassName() const override { return "User::eSettings"; }
    void Describe() override;
    void Validate() override {}

    std::string name;

    struct eMultiplayerData
    {
        std::string game;
        std::string map;
        eTag team;
        eTag army;
        eTag tunes;
        std::vector<std::string> rates;
        Multiplayer::eGSUsers users;
        std::string currentUser;
        int chatSort = SortName;
        std::vector<std::string> addresses;
        eIdInString<int> friends;
        eIdInString<int> ignore;
        bool onlinePlayersOnly = false;
    } mp;

    GameControl::PanelControl::eItemsOptions panelControlFront;
    GameControl::PanelControl::eItemsOptions panelControlFrontDefault;

    struct eBigMap
    {
        tPoint2<int> position;
        float scale = 0.6f;
        float opacity = 1.0f;
        bool active = false;
        bool clickable = false;
    } bigMap;

    bool barSquads = true;
    bool barReinforcements = true;
    bool highlightSilhouettes = false;
};

// The live settings (defaults, not live, until the first load).
eSettings& LiveSettings();

} // namespace User
