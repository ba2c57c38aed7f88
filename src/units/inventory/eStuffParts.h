// What hangs off an item kind besides its own fields: the state record that
// names the actor states the inventory operations request for the item, the
// special description of items prepared before use, and the throw
// description of items that can be thrown.
//
// State records come from the ".fsm" files under "/set/stuff/", all read
// before any kind, and live in one process-wide list of stable nodes (kinds
// point at them) until the process ends or the list is reset by a test. A
// second file of the same name updates the first record. Specials and
// throws belong to their kind and are copied with it (a special shares its
// cursor sprite). Main thread only.
#pragma once

#include "core/eReferenced.h"
#include "core/eTag.h"
#include "io/resource/eResource.h"
#include "units/weapons/eWeaponModifier.h"

#include <cstdint>
#include <string>

class eSprite;

class eSDLKeyword;

namespace Stuff {

struct eFsmState
{
    eTag name;
    eTag pick;
    eTag mount;
    eTag unmount;
    eTag hold;
    eTag throwing;

    bool IsHandOnly() const;
    // The record every kind refers to until its "Fsm" names another.
    static const eFsmState& Empty();
};

// Reads one state file (signature "state"); the record is named by the
// file's name without folder and extension.
void LoadFsmState(const std::string& path);
const eFsmState* FindFsmState(const eTag& name);
// Empties the list (tests; kinds that point into it must be gone).
void ResetFsmStates();
// The game data is released: the next load reads every state file afresh.
// The records stay where they are for whatever still points at them, but no
// lookup finds them again.
void RetireFsmStates();

class eSpecial : public eResource
{
public:
    enum eMode : int32_t { ModeNone = 0, ModeAim = 1, ModeDetonate = 2 };

    eSpecial() = default;
    ~eSpecial() override;

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return new eSpecial(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    // The special block's words; a kind's own list is tried before them.
    static const eSDLKeyword* Keywords();

    eSprite* GetCursor() const { return m_cursor; }
    void SetCursor(eSprite* cursor);

    float prepareTime = 0.0f;
    int32_t mode = ModeNone;

private:
    eSprite* m_cursor = nullptr;
};

class eThrowable : public eResource
{
public:
    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return new eThrowable(); }
    eResource* CopyFrom(const eResource& source, int flags) override;

    float range = 0.0f;
    float constantSpeed = 0.0f;
    float startAngle = 0.7853982f;
    Actor::Weapon::eModifier spread;
};

// Makes the cursor sprite of a "PrepareCursor" path (already under
// "/interface/cursor/"), with the caller's reference. The game installs the
// interface's sprite loader; without one the sprite is made here.
using eCursorLoader = eSprite* (*)(const std::string& path);
void SetCursorLoader(eCursorLoader loader);
// A cursor sprite by the installed loader, with the caller's reference.
eSprite* LoadCursorSprite(const std::string& path);

// The keyword lists of the special and throw descriptions.
void RegisterPartKeywords();
const eSDLKeyword* ThrowableKeywords();
void ReleasePartKeywords();

} // namespace Stuff
