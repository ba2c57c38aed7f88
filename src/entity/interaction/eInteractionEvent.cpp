/*
 * Turns the written form of an interaction event into a shared eEvent object. ReadEvent picks a
 * class from the first token, through the kKinds table and MakeEvent, lets the new object's Load
 * consume its qualifiers, then searches the interned list for an equal one. A match is returned
 * and the new object dropped; otherwise the new object joins the list. The classes differ in which
 * qualifiers they read, compare in Matches and print in Name.
 */
#include "entity/interaction/eInteractionEvent.h"

#include "data/eSDLReader.h"

#include <memory>
#include <vector>

namespace Interaction {

namespace {

// Callers count on control not coming back: ReadEvent dereferences its new event right after a
// failed lookup, and ReadWord would otherwise keep the default value.
[[noreturn]] void Unexpected(const eSDLReader& reader)
{
    reader.RaiseError("eInteractionEvent", __LINE__, "unexpected token");
}

std::string Quoted(const eTag& name)
{
    return "\"" + name.Str() + "\"";
}

// A kind without qualifiers.
class eEventPlain : public eEvent
{
public:
    eEventPlain(int kind, const char* name) : m_kind(kind), m_name(name) {}
    int Kind() const override { return m_kind; }
    std::string Name() const override { return m_name; }

private:
    int m_kind;
    // Not a copy: the text must outlive the event, as the literals in kKinds and MakeEvent do.
    const char* m_name;
};

// A kind followed by one required word out of two. For "crew", "in" gives true and "out" gives
// false; the keyword itself is consumed before Load runs.
class eEventWithBool : public eEvent
{
public:
    eEventWithBool(int kind, const char* keyword, const char* on = "on", const char* off = "off")
        : m_kind(kind), m_keyword(keyword), m_on(on), m_off(off)
    {
    }
    int Kind() const override { return m_kind; }
    void Load(eSDLReader& reader) override { ReadWord(reader); }
    bool Matches(const eEvent& other) const override
    {
        // The cast holds only for an event of the same class. ReadEvent compares Kind first, and
        // MakeEvent gives each kind a single class.
        return static_cast<const eEventWithBool&>(other).m_value == m_value;
    }
    std::string Name() const override { return std::string(m_keyword) + " " + Word(); }
    bool Flag() const override { return m_value; }
    const char* OnWord() const { return m_on; }
    const char* OffWord() const { return m_off; }

protected:
    void ReadWord(eSDLReader& reader)
    {
        // The comparison below is exact and the word comes lower-cased, so both words of a pair
        // must be given in lower case.
        const std::string& word = reader.ReadIdentifier(true);
        if (word == m_on)
            m_value = true;
        else if (word == m_off)
            m_value = false;
        else
            Unexpected(reader);
    }
    const char* Word() const { return m_value ? m_on : m_off; }
    const char* Keyword() const { return m_keyword; }

private:
    int m_kind;
    const char* m_keyword;
    const char* m_on;
    const char* m_off;
    bool m_value = true;
};

class eEventWithName : public eEvent
{
public:
    eEventWithName(int kind, const char* keyword) : m_kind(kind), m_keyword(keyword) {}
    int Kind() const override { return m_kind; }
    void Load(eSDLReader& reader) override
    {
        // The name is optional: a bare "fire" keeps the default tag and is interned apart from a
        // "fire" with a name.
        if (reader.Peek(SDL::kString))
            m_name = eTag(reader.ReadString());
    }
    bool Matches(const eEvent& other) const override
    {
        return static_cast<const eEventWithName&>(other).m_name == m_name;
    }
    std::string Name() const override { return std::string(m_keyword) + " " + Quoted(m_name); }
    const eTag& GetName() const override { return m_name; }

private:
    int m_kind;
    const char* m_keyword;
    eTag m_name;
};

// Written as keyword, quoted type, then the word, as in terrain_fx "mud" enter. Load has to take
// the tokens in that order, and two events are equal when both type and word agree.
class eEventTerrain : public eEventWithBool
{
public:
    eEventTerrain(int kind, const char* keyword) : eEventWithBool(kind, keyword, "enter", "leave") {}
    void Load(eSDLReader& reader) override
    {
        m_type = eTag(reader.ReadString());
        ReadWord(reader);
    }
    bool Matches(const eEvent& other) const override
    {
        return eEventWithBool::Matches(other) && static_cast<const eEventTerrain&>(other).m_type == m_type;
    }
    std::string Name() const override { return std::string(Keyword()) + " " + Quoted(m_type) + " " + Word(); }
    const eTag& GetName() const override { return m_type; }

private:
    eTag m_type;
};

// The optional bone follows the word in the data but precedes it in print: ik begin "hand" has the
// name ik "hand" begin.
class eEventIK : public eEventWithBool
{
public:
    eEventIK() : eEventWithBool(KindIK, "ik", "begin", "end") {}
    void Load(eSDLReader& reader) override
    {
        ReadWord(reader);
        if (reader.Peek(SDL::kString))
            m_bone = eTag(reader.ReadString());
    }
    bool Matches(const eEvent& other) const override
    {
        return eEventWithBool::Matches(other) && static_cast<const eEventIK&>(other).m_bone == m_bone;
    }
    std::string Name() const override { return std::string("ik ") + Quoted(m_bone) + " " + Word(); }
    const eTag& GetName() const override { return m_bone; }

private:
    eTag m_bone;
};

class eEventBlow : public eEvent
{
public:
    int Kind() const override { return KindBlow; }
    void Load(eSDLReader& reader) override
    {
        // An identifier right after "blow" is taken as its qualifier, so one other than "opponent"
        // is an error and not the start of the next item.
        if (!reader.Peek(SDL::kIdentifier))
            return;
        if (reader.ReadIdentifier(true) != "opponent")
            Unexpected(reader);
        m_opponent = true;
    }
    bool Matches(const eEvent& other) const override
    {
        return static_cast<const eEventBlow&>(other).m_opponent == m_opponent;
    }
    std::string Name() const override { return m_opponent ? "blow opponent" : "blow"; }
    // True for plain "blow", the first of the pair.
    bool Flag() const override { return !m_opponent; }

private:
    bool m_opponent = false;
};

// ReadEvent makes this on peeking a string and leaves the string unread, so the inherited Load
// takes it as the name. The word "effect" has no row in kKinds and serves for printing only.
class eEventEffect : public eEventWithName
{
public:
    eEventEffect() : eEventWithName(KindEffect, "effect") {}
};

struct eKindRow
{
    const char* keyword;
    int kind;
};

// Used in both directions, by ReadEvent and KindKeyword. A new kind needs a row here and, if it
// takes qualifiers, a case in MakeEvent.
const eKindRow kKinds[] = {
    {"bullet_hit", KindBulletHit}, {"blast_hit", KindBlastHit}, {"blast", KindBlast},
    {"break_armor", KindBreakArmor}, {"break_armor_again", KindBreakArmorAgain}, {"blow", KindBlow},
    {"contact", KindContact}, {"overlap", KindOverlap}, {"break", KindBreak},
    {"repair", KindRepair}, {"pierce", KindPierce}, {"terrain_pp", KindTerrainPP},
    {"terrain_fx", KindTerrainFX}, {"ground_hit", KindGroundHit}, {"grounded", KindGrounded},
    {"animation_end", KindAnimationEnd}, {"operatable", KindOperatable}, {"spawn", KindSpawn},
    {"ik", KindIK}, {"crew", KindCrew}, {"board", KindBoard},
    {"fire", KindFire}, {"move", KindMove}, {"accelerate", KindAccelerate},
    {"brake", KindBrake}, {"turn", KindTurn}, {"engine", KindEngine},
    {"swim", KindSwim}, {"movement_mode_changed", KindMovementModeChanged},
};

std::unique_ptr<eEvent> MakeEvent(int kind, const char* keyword)
{
    switch (kind) {
    case KindBlow:
        return std::make_unique<eEventBlow>();
    case KindOverlap:
        return std::make_unique<eEventWithBool>(kind, keyword, "begin", "end");
    case KindCrew:
    case KindBoard:
        return std::make_unique<eEventWithBool>(kind, keyword, "in", "out");
    case KindGrounded:
    case KindOperatable:
    case KindMove:
    case KindAccelerate:
    case KindBrake:
    case KindTurn:
    case KindEngine:
    case KindSwim:
        return std::make_unique<eEventWithBool>(kind, keyword);
    case KindTerrainPP:
    case KindTerrainFX:
        return std::make_unique<eEventTerrain>(kind, keyword);
    case KindAnimationEnd:
    case KindFire:
        return std::make_unique<eEventWithName>(kind, keyword);
    case KindIK:
        return std::make_unique<eEventIK>();
    case KindMovementModeChanged:
        // Printed shorter than written.
        return std::make_unique<eEventPlain>(kind, "movement_mode");
    // Kinds without qualifiers, such as "spawn" and "pierce", end here: their Load reads nothing
    // and two events of one kind are equal.
    default:
        return std::make_unique<eEventPlain>(kind, keyword);
    }
}

// The vector holds pointers, so when it grows the events themselves stay in place and addresses
// already handed out remain valid.
std::vector<std::unique_ptr<eEvent>>& Interned()
{
    static std::vector<std::unique_ptr<eEvent>> events;
    return events;
}

} // namespace

const char* KindKeyword(int kind)
{
    for (const eKindRow& row : kKinds)
        if (row.kind == kind)
            return row.keyword;
    return "";
}

const eEvent* ReadEvent(eSDLReader& reader)
{
    std::unique_ptr<eEvent> made;
    if (reader.Peek(SDL::kString)) {
        made = std::make_unique<eEventEffect>();
    } else {
        const std::string& word = reader.ReadIdentifier(true);
        for (const eKindRow& row : kKinds)
            if (word == row.keyword) {
                // The row's keyword is passed on, not the word just read, because the event keeps
                // the pointer.
                made = MakeEvent(row.kind, row.keyword);
                break;
            }
        if (!made)
            Unexpected(reader);
    }
    // The qualifiers have to be read before the search, since equality depends on them.
    made->Load(reader);
    // Kind is tested first because Matches casts without checking. Reading "engine on" twice
    // returns one address; "engine off" adds a second entry.
    for (const std::unique_ptr<eEvent>& event : Interned())
        if (event->Kind() == made->Kind() && event->GetName() == made->GetName() && made->Matches(*event))
            return event.get();
    Interned().push_back(std::move(made));
    return Interned().back().get();
}

// Pointers from ReadEvent dangle after this, so whatever stores them must be dropped or reloaded
// along with it.
void ClearEvents()
{
    Interned().clear();
}

size_t InternedEventCount()
{
    return Interned().size();
}

} // namespace Interaction
