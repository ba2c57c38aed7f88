// Interaction events: the thirty kinds an entity type reacts to, their
// written form with qualifiers and their printed names.
//
// Every event read is interned: equal kind and qualifiers give one object,
// so events compare by identity everywhere else (type descriptions, the
// "call" action). The interned list owns them until ClearEvents, part of the
// interaction clear. Keywords match after lower-casing; a quoted string in
// event position is a named effect. Errors are fatal data errors at the
// reader's file and line. Main thread only.
#pragma once

#include "core/eTag.h"

#include <string>

class eSDLReader;

namespace Interaction {

enum eEventKind : int {
    KindEffect = 1,
    KindBulletHit,
    KindBlastHit,
    KindBlast,
    KindBreakArmor,
    KindBreakArmorAgain,
    KindBlow,
    KindContact,
    KindOverlap,
    KindBreak,
    KindRepair,
    KindPierce,
    KindTerrainPP,
    KindTerrainFX,
    KindGroundHit,
    KindGrounded,
    KindAnimationEnd,
    KindOperatable,
    KindSpawn,
    KindIK,
    KindCrew,
    KindBoard,
    KindFire,
    KindMove,
    KindAccelerate,
    KindBrake,
    KindTurn,
    KindEngine,
    KindSwim,
    KindMovementModeChanged,
    KindCount = KindMovementModeChanged
};

class eEvent
{
public:
    eEvent() = default;
    eEvent(const eEvent&) = delete;
    eEvent& operator=(const eEvent&) = delete;
    virtual ~eEvent() = default;
    virtual void Load(eSDLReader& reader) { (void)reader; }
    virtual int Kind() const = 0;
    // The qualifiers equal those of another event of the same kind.
    virtual bool Matches(const eEvent& other) const { (void)other; return true; }
    virtual std::string Name() const { return "unknown"; }

    // The qualifiers the raising code and the descriptions read; neutral for
    // kinds without them.
    virtual bool Flag() const { return true; }
    virtual const eTag& GetName() const { return eTag::Empty(); }
};

// The interned event the text at the reader's position describes.
const eEvent* ReadEvent(eSDLReader& reader);
// Deletes every interned event.
void ClearEvents();
size_t InternedEventCount();
// The keyword of a kind ("bullet_hit"...); "" for the effect kind and outside.
const char* KindKeyword(int kind);

} // namespace Interaction
