/*
 * Binds the fields of the settings record, and of one stored account, to their property names. The
 * order and nesting of the calls give each value its path: what is described inside a section is
 * reached under that section's name, as in "mp/game". An attribute passed with a property decides
 * whether its value is written out, so a field can be readable without being saved.
 */
#include "profile/eSettings.h"

#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"

namespace Multiplayer {

void eGSUser::Describe()
{
    // Read so an old file loads without complaint; the text is dropped and
    // nothing is saved (the account's password would need a key kept in the
    // program to be stored).
    const DDA::eAttributes notSaved(DDA::eAttributes::Saved, false);
    if (DDA::CustomPropertyString("password", std::string(), &notSaved))
        DDA::ReadString();
}

} // namespace Multiplayer

namespace User {

namespace {

// For the bindings below that state outright whether their value is saved.
const DDA::eAttributes kSaved(DDA::eAttributes::Saved, true);
const DDA::eAttributes kNotSaved(DDA::eAttributes::Saved, false);

// The names stand in the order of eChatSort, so a name's position equals its enumerator:
// "sort_rank" is entry 1 and SortRank is 1. A new sort has to be added at the same place in both.
void ListChatSorts(DDA::eBrowseItems& list, void*, int)
{
    list.AddString("sort_name");
    list.AddString("sort_rank");
    list.AddString("sort_gamesplayed");
}

} // namespace

void eSettings::Describe()
{
    eOptionsServer::Describe();
    DDA::PropertyString("name", name);
    // The section object lives as long as the if block, so the names inside belong to "mp" and
    // those after the brace do not.
    if (DDA::eSectionScope section{"mp"}) {
        DDA::PropertyString("game", mp.game);
        DDA::PropertyString("map", mp.map);
        DDA::PropertyTag("team", mp.team);
        DDA::PropertyTag("army", mp.army);
        DDA::PropertyTag("tunes", mp.tunes);
        DDA::PropertyTextList("rates", mp.rates);
        DDA::PropertyServerAttr("gs_users", mp.users, kSaved);
        DDA::PropertyString("gs_current_user", mp.currentUser);
        DDA::PropertyEnumAttr("chat_sort", mp.chatSort, &ListChatSorts, kSaved);
        DDA::PropertyTextList("ds_addresses", mp.addresses);
        DDA::PropertyIdList("friends", mp.friends, DDA::eAttributes::Default());
        DDA::PropertyIdList("ignore", mp.ignore, DDA::eAttributes::Default());
        DDA::PropertyBool("online_players_only", mp.onlinePlayersOnly);
    }
    DDA::PropertyServerAttr("panel_control_front", panelControlFront, kSaved);
    // kNotSaved is what keeps this list out of the file; with kSaved the default profile's layout
    // would be written into the player's own settings.
    DDA::PropertyServerAttr("panel_control_front_default", panelControlFrontDefault, kNotSaved);
    if (DDA::eSectionScope section{"map_control_big"}) {
        DDA::PropertyPoint("position", bigMap.position);
        DDA::PropertyFloat("scale", bigMap.scale);
        DDA::PropertyFloat("opacity", bigMap.opacity);
        DDA::PropertyBoolAttr("active", bigMap.active, kSaved);
        DDA::PropertyBoolAttr("clickable", bigMap.clickable, kSaved);
    }
    if (DDA::eSectionScope section{"bar"}) {
        DDA::PropertyBoolAttr("squads", barSquads, kSaved);
        DDA::PropertyBoolAttr("reinf", barReinforcements, kSaved);
    }
    DDA::PropertyBool("highlight_silhouettes", highlightSilhouettes);
}

} // namespace User
