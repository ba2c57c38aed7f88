// Unit speech: the "talk" extender, the phrase table and the entry points.
//
// Phrases come from "/set/talk.set" (signature "talks"), read anew after
// every load of the language texts. A unit says a phrase in its language and
// personal voice: a green label above it for 2 s plus 0.02 s a character of
// the variant's text, and a 3-D sound when the player has it revealed.
// Speech is cosmetic: it draws from the local generator and gives the
// synchronised one back its seed and count, but for the four draws of the
// spawn step (voice, two of the scanner, first chatter). Nothing of it is
// saved. The unit's language and a vehicle's current targets are answered
// through hooks the modules above install. Main thread only.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eTag.h"
#include "entity/extenders/eExtender.h"
#include "units/actor/eTalkScanner.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class eActor;
class eEntity;
class eSDLKeyword;
namespace DDA {
class eBrowseItems;
}

namespace Actor {

struct eTalkVariant
{
    std::string text;
    std::string textDbg;
    std::string sound;
    int32_t voice = -1;
};

struct eTalkPhrase
{
    eTag name;
    std::map<eTag, std::vector<eTalkVariant>> variants;
    float freq = 1.0f;
};

using eTalkTable = std::map<eTag, eTalkPhrase>;
const eTalkTable& TalkTable();
// Empties the table, then reads "/set/talk.set".
void LoadTalks();
void ReleaseTalks();

// What the modules above answer for speech.
struct eTalkServices
{
    // A human's language (his breed's voice, else nationality).
    eTag (*humanLanguage)(const eActor& human) = nullptr;
    // A vehicle brain's first current target is set.
    bool (*vehicleHasTarget)(const eActor& vehicle) = nullptr;
};
eTalkServices& TalkServices();

eTag GetTalkLanguage(const eEntity* entity);
bool CanTalk(const eActor& actor);
// The variant said for the phrase in the language and voice, or null; draws
// from the current generator.
const eTalkVariant* ChooseTalkVariant(const eTag& phrase, const eTag& language, int voice);
void ListTalkPhrases(DDA::eBrowseItems& items);

void SayPhrase(eEntity* entity, const std::string& phrase);
void RaiseTalkEvent(eEntity* entity, int id, int parameter);
void ClearTalkText(eEntity* entity);

class eTalkExtender : public Entity::eExtender
{
public:
    // The registry's kind: with the spawn, quant and draw events.
    eTalkExtender();
    // The plain form that copies start from.
    explicit eTalkExtender(ePlain plain);
    ~eTalkExtender() override;

    void OnAttach() override;
    using Entity::eExtender::OnAttach;
    void OnEvent(const Entity::eEntityEvent& event) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int mode) override;

    void Say(const std::string& phrase);
    void OnTalkEvent(int id, int parameter);
    void ShowText(const std::string& text, const std::string& debugText, int32_t displayMs);
    void HideText();
    void Draw(void* renderContext);

    bool IsTextShown() const { return m_textShown != 0; }
    int VoiceNumber() const { return m_voice; }
    void SetVoiceNumber(int voice) { m_voice = voice; }
    const std::string& ShownText() const { return m_shownText; }
    const std::string& DebugText() const { return m_debugText; }
    const eQuantTimer& TextExpiry() const { return m_textExpiry; }
    const eTag& Talker() const { return m_talker; }
    void SetTalker(const eTag& talker) { m_talker = talker; }
    eTalkScanner& Scanner() { return m_scanner; }
    const eQuantTimer& ChatterDeadline() const { return m_chatter; }

private:
    eActor* OwnerActor() const;
    void OnSpawn();
    void OnQuant();

    uint8_t m_textShown = 0;
    int32_t m_voice = -1;
    std::string m_shownText;
    std::string m_debugText;
    eQuantTimer m_textExpiry;
    eTalkScanner m_scanner;
    eTag m_talker;
    eQuantTimer m_scanTimer;
    eQuantTimer m_chatter;
};

// The keyword list of "/set/talk.set".
const eSDLKeyword* TalkKeywords();

// The extender kind, the keyword lists and the "v_talks" variable.
void RegisterTalk();
void ReleaseTalk();

} // namespace Actor
