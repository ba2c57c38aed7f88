/*
 * Turns phrase names into speech: a table read from a set file gives the variants, and an extender
 * on the unit shows one as a label and plays its sound. Entity events drive it. The refresh event
 * rolls the voice and starts the scanner, the quant event lets the scanner look for something to
 * say, and the render event draws the label. What the scanner picks comes back through SayPhrase,
 * which checks that the unit can talk, then Say, ChooseTalkVariant and ShowText. The table must be
 * loaded before phrases can be found, and pointers to its variants last until it is cleared.
 */
#include "units/actor/eTalkExtender.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eDDABrowseItems.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "device/eDeviceSoundPlayback.h"
#include "entity/eEntityFunctions.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "render/text/eTextRender.h"
#include "units/actor/eActor.h"
#include "units/extenders/eVitalityExtender.h"

#include <iterator>

namespace Actor {

Core::eConsoleVarOf<int> v_talks("v_talks", 0, "units' labels show the phrases' debug texts");

namespace {

enum eTalkKeyword : int32_t { KW_Phrase = 56, KW_Language, KW_Freq, KW_Text, KW_TextDbg, KW_Sound, KW_Voice };
// Same order as the enum, since TalkKeywords numbers the names by position: "freq" at index 2 gets
// 56 + 2 = 58, which is KW_Freq.
const char* const kTalkKeywordNames[] = {"phrase", "language", "freq", "text", "text_dbg", "sound", "voice"};
eSDLKeyword* g_talkKeywords = nullptr;
eSDLKeyword g_talkNodes[std::size(kTalkKeywordNames)];

} // namespace

const eSDLKeyword* TalkKeywords()
{
    // The list head doubles as the mark that registration is done, so later calls return the same
    // list.
    if (!g_talkKeywords)
        for (size_t i = 0; i < std::size(kTalkKeywordNames); ++i)
            eSDLKeyword::Register(g_talkNodes[i], g_talkKeywords, kTalkKeywordNames[i], KW_Phrase + int32_t(i));
    return g_talkKeywords;
}

namespace {

eTalkTable& Table()
{
    static eTalkTable table;
    return table;
}

Entity::eExtenderRegistration g_talkKind;

constexpr uint32_t kEventMask = (1u << 0) | (1u << 11) | (1u << 12);

// Null when the entity is no actor or carries no talk extender. A non-null result also proves that
// eActor::Cast succeeded, which is why callers dereference that cast without testing it.
eTalkExtender* TalkOf(eEntity* entity)
{
    static const eTag name("talk");
    eActor* actor = eActor::Cast(entity);
    return actor ? dynamic_cast<eTalkExtender*>(actor->FindExtender(name)) : nullptr;
}

// Reads one variant. Its blocks may come in any order and a repeated one overwrites the earlier
// value.
void ReadVariant(eSDLReader& reader, eTalkPhrase& phrase)
{
    eTalkVariant variant;
    eTag language;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword))
            reader.RaiseError("eSDLReader", 0, "Invalid block identifier!");
        switch (reader.ReadKeyword()) {
        case KW_Language:
            language = eTag(reader.ReadString());
            break;
        case KW_Text:
            variant.text = reader.ReadString();
            break;
        case KW_TextDbg:
            variant.textDbg = reader.ReadString();
            break;
        case KW_Sound:
            variant.sound = reader.ReadString();
            break;
        case KW_Voice:
            variant.voice = reader.ReadInteger();
            break;
        default:
            reader.RaiseError("eActorTalkExtender", 143, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    // Filed at the end because the language may be the last block read. Without a language block
    // the variant lands under the default tag. Variants of one language pile up in file order.
    phrase.variants[language].push_back(std::move(variant));
}

void ReadTalk(eSDLReader& reader)
{
    const eTag name(reader.ReadString());
    // A second "talk" block of the same name adds its variants to the first one's, and changes the
    // frequency if it gives one.
    eTalkPhrase& phrase = Table()[name];
    phrase.name = name;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword))
            reader.RaiseError("eSDLReader", 0, "Invalid block identifier!");
        switch (reader.ReadKeyword()) {
        case KW_Freq:
            phrase.freq = reader.ReadFloat();
            break;
        case KW_Phrase:
            ReadVariant(reader, phrase);
            break;
        default:
            reader.RaiseError("eActorTalkExtender", 151, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

} // namespace

const eTalkTable& TalkTable()
{
    return Table();
}

void LoadTalks()
{
    // Without this a reload would append every variant a second time. It also ends the life of
    // pointers that ChooseTalkVariant returned.
    Table().clear();
    eSDLReader reader("/set/talk.set", "talks");
    eSDLKeywordScope scope(reader, TalkKeywords());
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kIdentifier) || reader.ReadIdentifier(true) != "talk")
            reader.RaiseError("eActorTalkExtender", 174, "unexpected token");
        ReadTalk(reader);
        reader.ReadBlockEnd();
    }
}

void ReleaseTalks()
{
    Table().clear();
    eSDLKeyword::Release(g_talkKeywords);
}

eTalkServices& TalkServices()
{
    static eTalkServices services;
    return services;
}

// An empty tag means the unit has no language, and Say then stays silent. A human is answered by
// the hook; another actor must be operatable and borrows the language of its first occupant.
eTag GetTalkLanguage(const eEntity* entity)
{
    const eActor* actor = eActor::Cast(const_cast<eEntity*>(entity));
    if (!actor)
        return eTag();
    if (actor->GetKind() & eEntity::KindHuman)
        return TalkServices().humanLanguage ? TalkServices().humanLanguage(*actor) : eTag();
    if (!actor->HasActorFlag(eActor::FlagOperatable))
        return eTag();
    const Entity::ePlacer& placer = actor->GetPlacer();
    const std::vector<uint16_t>& occupied = placer.GetHumanPlaces();
    // The list of human places holds indices into the placer's places, so the first one is checked
    // against their number before use.
    if (occupied.empty() || occupied.front() >= placer.GetPlaces().size())
        return eTag();
    eGameEntity* occupant = placer.GetPlaces()[occupied.front()].occupant.Get();
    // The recursion applies the same rules to the occupant: a human ends it at the hook, another
    // actor looks at its own first occupant.
    return eActor::Cast(occupant) ? GetTalkLanguage(occupant) : eTag();
}

bool CanTalk(const eActor& actor)
{
    if (!actor.HasFlag(AbleTalk))
        return false;
    const auto* vitality = static_cast<const eVitalityExtender*>(Entity::GetVitality(&actor));
    // One of the three lowest state bits is enough to silence the unit. A unit without vitality is
    // not held back.
    return !vitality || (vitality->GetState() & 0x7u) == 0;
}

// Narrows down in steps: the phrase, a roll against its frequency, the language, the voice, then a
// random pick among what is left. The result points into the table.
const eTalkVariant* ChooseTalkVariant(const eTag& name, const eTag& language, int voice)
{
    const auto phrase = Table().find(name);
    if (phrase == Table().end())
        return nullptr;
    const uint32_t r = XRnd::Current().Step();
    // With a frequency of 0.25 the phrase is dropped once r exceeds 4194304, a quarter of
    // 16777216. The roll comes before the language lookup, so a number is used up even when the
    // language has no variants.
    if (float(r) / 16777216.0f > phrase->second.freq)
        return nullptr;
    // Step takes no tag, unlike Draw, so the draw from a synchronised generator is recorded by
    // hand.
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record("rnd:txt.tlk.phr");
    const auto list = phrase->second.variants.find(language);
    if (list == phrase->second.variants.end() || list->second.empty())
        return nullptr;
    int32_t most = 0;
    for (const eTalkVariant& variant : list->second)
        most = std::max(most, variant.voice);
    // Voices count from 1, and a missing one is -1. This return also keeps the modulo below from
    // dividing by zero.
    if (most <= 0)
        return nullptr;
    // Folds the unit's voice onto the voices present: voice 13 with a highest number of 4 gives 13
    // % 4 + 1 = 2. If the numbering has gaps, the wanted voice may have no variant and the phrase
    // is not said.
    const int32_t wanted = voice % most + 1;
    uint32_t candidates = 0;
    for (const eTalkVariant& variant : list->second)
        candidates += variant.voice == wanted ? 1u : 0u;
    if (candidates == 0)
        return nullptr;
    // k counts down on matching variants alone, thanks to the short circuit. With 3 candidates and
    // a draw of 7, k is 1 and the second match is returned.
    uint32_t k = XRnd::Draw("rnd:txt.tlk.phr.v") % candidates;
    for (const eTalkVariant& variant : list->second)
        if (variant.voice == wanted && k-- == 0)
            return &variant;
    return nullptr;
}

void ListTalkPhrases(DDA::eBrowseItems& items)
{
    for (const auto& [name, phrase] : Table())
        items.AddString(name.Str());
}

// The check for being able to talk sits here and in RaiseTalkEvent; Say itself does not make it.
void SayPhrase(eEntity* entity, const std::string& phrase)
{
    eTalkExtender* talk = TalkOf(entity);
    if (talk && CanTalk(*eActor::Cast(entity)))
        talk->Say(phrase);
}

void RaiseTalkEvent(eEntity* entity, int id, int parameter)
{
    eTalkExtender* talk = TalkOf(entity);
    if (talk && CanTalk(*eActor::Cast(entity)))
        talk->OnTalkEvent(id, parameter);
}

void ClearTalkText(eEntity* entity)
{
    // CanTalk is not asked, so a unit that can no longer speak still loses its label.
    if (eTalkExtender* talk = TalkOf(entity))
        talk->HideText();
}

// ---- the extender

eTalkExtender::eTalkExtender()
{
    // The plain constructor does not add this mask, so the registry must create through this one.
    m_flags |= kEventMask;
}

eTalkExtender::eTalkExtender(ePlain plain) : eExtender(plain) {}

eTalkExtender::~eTalkExtender()
{
    // Draw selects its text under this pointer as the key, so the entry has to go when the object
    // does.
    TextRender::Forget(this);
}

eActor* eTalkExtender::OwnerActor() const
{
    return eActor::Cast(m_owner);
}

void eTalkExtender::OnAttach()
{
    if (!OwnerActor())
        Core::RaiseFatalError("eActorTalkExtender", 282, "Talk extender can be used only with Actor");
}

void eTalkExtender::LoadBlock(int phase, eSDLReader& reader)
{
    // A negative phase returns before the reader is touched. Otherwise the block must be "talker"
    // with a name, which reaches the scanner at the next OnSpawn.
    if (phase < 0)
        return;
    if (!reader.Peek(SDL::kIdentifier) || reader.ReadIdentifier(true) != "talker")
        reader.RaiseError("eActorTalkExtender", 441, "unexpected token");
    m_talker = eTag(reader.ReadString());
}

eResource* eTalkExtender::CreateEmpty() const
{
    return new eTalkExtender(ePlain{});
}

eResource* eTalkExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    // Voice, label and this class's timers are not copied; OnSpawn rolls the voice and sets the
    // chatter deadline.
    if (const auto* other = dynamic_cast<const eTalkExtender*>(&source)) {
        m_scanner.CopyFrom(other->m_scanner);
        m_talker = other->m_talker;
    }
    return this;
}

void eTalkExtender::OnEvent(const Entity::eEntityEvent& event)
{
    switch (event.event) {
    case eGameEntity::EventRefresh:
        OnSpawn();
        break;
    case eGameEntity::EventQuant:
        OnQuant();
        break;
    case eGameEntity::EventRender:
        // For the render event the integer parameter carries the pointer to the render context.
        Draw(reinterpret_cast<void*>(event.parameter));
        break;
    default:
        break;
    }
}

void eTalkExtender::OnSpawn()
{
    eActor* owner = OwnerActor();
    if (!owner)
        return;
    // From whichever generator is current: the spawn's four draws.
    m_voice = int32_t(XRnd::Draw("rnd:txt.tlk.on_sp") & 15u);
    // Init draws twice, for the kill countdown and for the quiet time. Voice, Init and chatter
    // must keep this order, or each would get a different number from the shared sequence.
    m_scanner.Init(*owner, m_talker);
    m_chatter.SetDeadline(GameTimeAfter(XRnd::Spread(30.0f, 15.0f, "rnd:txt.tlk.chat")));
    if (m_chatter.GetDeadline() == 0)
        m_chatter.SetDeadline(1);
}

void eTalkExtender::OnQuant()
{
    eActor* owner = OwnerActor();
    if (!owner || !owner->HasActorFlag(eActor::FlagOperatable))
        return;
    // Must come before the scanner and chatter calls, which both draw random numbers.
    const eRandom::LocalScope local;
    if (m_scanTimer.TickPeriodic(1.5f))
        m_scanner.Update();
    // An unarmed timer counts as due. The next deadline is set whether or not something gets said,
    // and event 0 asks the scanner for a ready situation, immediate or not.
    if (!m_chatter.IsArmed() || uint32_t(GetGameTime()) >= uint32_t(m_chatter.GetDeadline())) {
        m_chatter.SetDeadline(GameTimeAfter(XRnd::Spread(30.0f, 15.0f, "rnd:txt.tlk.chat")));
        if (m_chatter.GetDeadline() == 0)
            m_chatter.SetDeadline(1);
        m_scanner.OnEvent(0, 0);
    }
    if (m_textExpiry.IsReached())
        HideText();
}

void eTalkExtender::OnTalkEvent(int id, int parameter)
{
    // This can be reached from RaiseTalkEvent, outside OnQuant, so it opens a scope of its own.
    const eRandom::LocalScope local;
    m_scanner.OnEvent(id, parameter);
}

void eTalkExtender::Say(const std::string& phrase)
{
    eActor* owner = OwnerActor();
    if (!owner)
        return;
    const eTag language = GetTalkLanguage(owner);
    if (language.IsEmpty())
        return;
    static const eTag kTank("tank"), kCannon("cannon");
    std::string name = phrase;
    // On a tank "attack" becomes "tank_attack", with no fallback to the plain name if the table
    // lacks it. A unit with both tags counts as a tank.
    if (Entity::HasKindTag(owner, kTank))
        name = "tank_" + name;
    else if (Entity::HasKindTag(owner, kCannon))
        name = "cannon_" + name;
    const eRandom::LocalScope local;
    const eTalkVariant* variant = ChooseTalkVariant(eTag(name), language, m_voice);
    if (!variant)
        return;
    // 50 bytes of text give 2 + 0.02 * 50 = 3 seconds. The length is that of the variant's text,
    // not of its translation.
    const int32_t displayMs = SecondsToMs(2.0f + 0.02f * float(variant->text.size()));
    // The variant's text is also the key of its translation, and is shown itself when none is
    // found.
    const char* localised = Lang::FindText(("talk/" + variant->text).c_str());
    ShowText(localised ? std::string(localised) : variant->text, variant->textDbg, displayMs);
    if (!variant->sound.empty() && owner->IsRevealedToPlayer())
        Device::Sound::Play3D(variant->sound, owner->GetPosition(), owner);
}

void eTalkExtender::ShowText(const std::string& text, const std::string& debugText, int32_t displayMs)
{
    HideText();
    m_shownText = (Core::format("<e(shadow)c(00ff00)>%1%") % text).str();
    m_debugText = debugText;
    m_textShown = 1;
    m_textExpiry.Start(displayMs);
}

void eTalkExtender::HideText()
{
    // The strings stay, so ShownText and DebugText still return the last phrase after it is
    // hidden.
    m_textShown = 0;
}

void eTalkExtender::Draw(void* renderContext)
{
    if (!m_textShown || !m_owner)
        return;
    // Chosen at each draw, so switching the variable changes labels already on screen. A variant
    // without debug text then shows nothing.
    const std::string& text = v_talks.value != 0 ? m_debugText : m_shownText;
    if (text.empty())
        return;
    TextRender::Select(this, 0);
    TextRender::SetText(text);
    Vector3 point = m_owner->GetPosition();
    point.z += 20.0f;
    TextRender::DrawAt(static_cast<Render::ePipeline*>(renderContext), point, 19,
                       TextRender::AlignCentreX | TextRender::AlignBottom, 1.0f, 1.0f);
}

void RegisterTalk()
{
    v_talks.Register();
    TalkKeywords();
    // The factory uses the default constructor, which is what gives new extenders their events.
    Entity::RegisterExtender(g_talkKind, "talk", []() -> Entity::eExtender* { return new eTalkExtender(); });
}

void ReleaseTalk()
{
    ReleaseTalks();
    ReleaseTalkSituations();
}

} // namespace Actor
