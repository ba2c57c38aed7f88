// The entity handler: the interaction state of one game entity between
// events: its 128 named flags, pending delayed calls and named effect
// delays, linked sounds, watched revolute bones raising "ik" events, the
// extenders bound to event numbers, and (as a data server) the items that
// actions keep per entity.
//
// The game entity makes it on first use and updates it each quant while it
// is active (a call, a delay, a moving bone, or bones to watch on an entity
// that is not a non-operatable actor). Its saved form ("Flags", "Calls",
// "Effects", "Sounds", "Datas", and "Moving" for the watched bones a save
// cut in their move) goes with the saved game; Save and Load are what the
// game writer and reader call. An action index, a binding or a data kind
// that does not fit the loaded interaction data is a fatal error naming the
// save, never a wild pointer. An action that destroys the entity during
// Update ends the update there. Main thread only.
#pragma once

#include "core/eDataStorage.h"
#include "core/eReferenced.h"
#include "core/eTag.h"
#include "entity/eTaggedFlags.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eBone;
class eGameEntity;
class eSDLReader;
class eSDLWriter;

class eSDLKeyword;

namespace Interaction {

class eAction;
class eInfo;

class eEntityHandler : public DataStorage::eServer
{
public:
    struct eLinkedSound
    {
        eTag name;
        int32_t handle = -1;
        std::string file;
        // Looping when the game was saved: the loaded game's next play starts
        // it again without a start signal, its repeats on the saved beat.
        bool resumed = false;
        int32_t signalAt = 0; // game time, 0 for a period after the start
        // Game time the load's first update started it again (nothing played
        // it first), 0 otherwise: a play of the same loop that the load's
        // own events ask for in that quant or the next keeps it sounding; a
        // later one starts it over as in the unsaved game.
        int32_t resumedByLoadAt = 0;
    };
    struct eBoneWatcher
    {
        // Held: a bone cut away between updates stays readable (it no
        // longer moves) until the watchers are rebuilt.
        eRefPtr<eBone> bone;
        uint8_t begin = 255;
        uint8_t end = 255;
        bool moving = false;
    };
    // "waiting": not due in the running Update, so it goes behind the
    // timers set meanwhile; setting it again clears the mark.
    struct eEffectDelay
    {
        int32_t due = 0;
        eTag name;
        bool waiting = false;
    };
    struct eCall
    {
        int32_t due = 0;
        eAction* action = nullptr;
        std::unique_ptr<eInfo> info;
        eTag name;
        bool waiting = false;
    };
    struct eBinding
    {
        uint8_t event;
        uint8_t extender;
    };

    explicit eEntityHandler(eGameEntity& entity);
    ~eEntityHandler() override;

    void AddCall(eAction* action, std::unique_ptr<eInfo> info, float seconds, const eTag& name);
    void SetDelay(const eTag& name, float seconds);
    void KillDelay(const eTag& name);
    // Refuses (fatal) an index past the entity's extenders.
    void BindExtender(uint8_t event, uint8_t extender);
    // Every binding of the extender at that position goes.
    void UnbindExtender(uint8_t extender);
    void OnEvent(uint8_t event, eInfo& info);
    void UpdateSoundPositions();
    void Update();
    bool UpdateActive();
    void Reinitialise();
    void RebuildBoneWatchers();
    void Clear();
    // Drops the calls, the effect delays and the data items (the
    // interaction data they refer to is being cleared).
    void ForgetActions();
    // An inactive entity's handler is not updated; its calls wait.
    void SetInactive(bool inactive) { m_inactive = inactive; }
    bool IsActive() const { return m_active && !m_inactive; }

    void Save(eSDLWriter& writer) const;
    void Load(eSDLReader& reader);

    eInteractionFlags flags;
    std::vector<eLinkedSound>& LinkedSounds() { return m_sounds; }
    const std::vector<eCall>& Calls() const { return m_calls; }
    const std::vector<eEffectDelay>& Delays() const { return m_delays; }
    const std::vector<eBoneWatcher>& Watchers() const { return m_watchers; }
    const std::vector<eBinding>& Bindings() const { return m_bindings; }
    eGameEntity& Entity() const { return m_entity; }

private:
    void ActiveChanged();
    // The same at a due time (a loaded game's, to the millisecond).
    void AddCallAt(eAction* action, std::unique_ptr<eInfo> info, int32_t due, const eTag& name);
    void SetDelayAt(const eTag& name, int32_t due);

    std::vector<eLinkedSound> m_sounds;
    eGameEntity& m_entity;
    bool m_active = false;
    bool m_inactive = false;
    std::vector<eBoneWatcher> m_watchers;
    bool m_boneMoved = false;
    // The bones a loaded save had moving, until the next update takes them up.
    std::vector<eTag> m_resumed;
    std::vector<eEffectDelay> m_delays;
    std::vector<eCall> m_calls;
    std::vector<eBinding> m_bindings;
};

// The handler's keyword list (Flags 313 ... Moving 319).
void RegisterHandlerKeywords();
const eSDLKeyword* HandlerKeywords();
// The list of the data's "Info" entries.
const eSDLKeyword* InfoKeywords();

} // namespace Interaction
