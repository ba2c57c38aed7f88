// Interaction data over the game-entity fixture: the module registered, a
// probe action that records what ran, and helpers that write entity.set and
// effects.set into the scratch tree and load them.
#pragma once

#include "GameEntityFixture.h"

#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionEvent.h"
#include "entity/interaction/eInteractionInfo.h"
#include "animation/eIkBone.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "io/eIOStreamMemory.h"

#include <memory>
#include <string>
#include <vector>

namespace InteractionTest {

// The IK bone classes registered for a test's time, for skeletons with
// revolute bones.
struct IkBonesRegistered
{
    IkBonesRegistered() { Bone::RegisterIkBones(); }
    ~IkBonesRegistered() { Bone::ReleaseIkBones(); }
};

// What the probes ran, in order: their text and the info's level.
inline std::vector<std::string>& Ran()
{
    static std::vector<std::string> ran;
    return ran;
}

// {probe "text"}: records the text; "@" in it is replaced by the info's level.
class eProbe : public Interaction::eAction
{
public:
    void Execute(Interaction::eInfo& info) override
    {
        std::string text = m_text;
        const size_t at = text.find('@');
        if (at != std::string::npos)
            text.replace(at, 1, std::to_string(info.level));
        Ran().push_back(text);
    }
    void Load(eSDLReader& reader) override { m_text = reader.ReadString(); }

private:
    std::string m_text;
};

inline Interaction::ActionRegistration g_probe{"probe", &Interaction::MakeAction<eProbe>};

inline const char kNoEffects[] = "{effects}";

class eFixture : public GameEntityTest::eFixture
{
protected:
    void SetUp() override
    {
        GameEntityTest::eFixture::SetUp();
        Interaction::RegisterInteractionModule();
        Interaction::RegisterAction(g_probe);
        Ran().clear();
        eQuantControl::Instance().ResetGameTime();
    }
    void TearDown() override
    {
        Interaction::ClearInteractions();
        Interaction::ReleaseInteractionModule();
        Interaction::ResetInteractionServices();
        Ran().clear();
        GameEntityTest::eFixture::TearDown();
    }
    // Writes both files and loads them.
    void Load(const std::string& entities, const std::string& effects = kNoEffects)
    {
        Put(Interaction::kEntityFile, "{entities\n" + entities + "\n}\n");
        Put(Interaction::kEffectsFile, effects);
        Interaction::LoadInteractions();
    }
    // A game entity of the props (the definition's own name comes last).
    eRefPtr<eGameEntity> Entity(const std::string& name, const std::string& props)
    {
        eGameEntity* prototype = Define(name, "{game_entity {Props " + props + "}}");
        return Make(*prototype);
    }
    static std::string Joined()
    {
        std::string text;
        for (const std::string& item : Ran())
            text += (text.empty() ? "" : ",") + item;
        return text;
    }
    // A handler's saved form.
    static std::string Saved(const Interaction::eEntityHandler& handler)
    {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        handler.Save(writer);
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    // Loads a saved form from a file of the tree, so errors name it.
    void LoadSaved(Interaction::eEntityHandler& handler, const std::string& text)
    {
        Put("/save/game.scn", text);
        eSDLReader reader(std::string("/save/game.scn"));
        handler.Load(reader);
    }
    // An action of the name with its parameters read from the text.
    static std::unique_ptr<Interaction::eAction> LoadedAction(const std::string& name, const std::string& text)
    {
        std::unique_ptr<Interaction::eAction> action = Interaction::CreateAction(name);
        eSDLReader reader(eSDLSource{text});
        action->Load(reader);
        return action;
    }
    // Game time moves on by quanta of 20 ms, the entity stepping each.
    static void Advance(eGameEntity& entity, int milliseconds)
    {
        for (int t = 0; t < milliseconds; t += 20) {
            eQuantControl::Instance().AdvanceTime();
            if (!entity.IsDead())
                entity.Quant();
        }
    }
};

// The game-entity part of the entity's saved game.
inline std::string SavedGamePart(eGameEntity& entity, const eGameEntity* prototype)
{
    IO::eMemoryStream stream;
    eSDLWriter writer(stream);
    writer.PushKeywords(eGameEntity::GameKeywords());
    Scene::SetSaveContentMask(Scene::SaveGameState);
    entity.SaveGameEntityPart(writer, prototype);
    Scene::SetSaveContentMask(0);
    writer.PopKeywords();
    EXPECT_TRUE(writer.Close());
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

} // namespace InteractionTest
