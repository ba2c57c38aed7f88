// State machines read from small descriptions in a scratch resource tree,
// with a handler ("script") that writes down its calls and makes the
// machine wait where a test asks, and an actor that keeps the request
// values the machine sends it.
#pragma once

#include "TestSupport.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "units/actor/eFsm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace FsmTest {

class eScriptHandler : public Actor::Fsm::eHandler
{
public:
    eScriptHandler() { Last() = this; }
    static eScriptHandler*& Last()
    {
        static eScriptHandler* last = nullptr;
        return last;
    }
    bool OnState(int32_t part, const eTag& tag, bool entering) override
    {
        std::string call = entering ? "+" : "-";
        if (part >= 0)
            call += std::to_string(part) + ":";
        calls.push_back(call + tag.Str());
        switched.push_back(GetMachine()->IsSwitched());
        if (part == -1 && entering)
            for (const std::string& wait : waitOn[tag.Str()])
                GetMachine()->AddWait(eTag(wait));
        if (react)
            react(part, tag, entering);
        return true;
    }
    void OnAttach() override { ++attaches; }
    void OnMessage(const eEntity::eMessage& message) override
    {
        if (message.type == 5 && message.b)
            GetMachine()->RemoveWait(*reinterpret_cast<const eTag*>(message.b));
    }

    std::vector<std::string> calls;
    std::vector<bool> switched;
    // Waits added when entering the state of that name.
    std::map<std::string, std::vector<std::string>> waitOn;
    std::function<void(int32_t, const eTag&, bool)> react;
    int attaches = 0;
};

// The entity the machine belongs to: it keeps the values of message 5.
class eTestActor : public eGameEntity
{
public:
    void OnMessage(const eMessage& message) override
    {
        if (message.type == 5)
            values.push_back(int32_t(message.a));
        eGameEntity::OnMessage(message);
    }
    std::vector<int32_t> values;
};

class eFsmFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IO::Repository::Reset();
        RegisterResourceKeywords();
        Actor::RegisterFsmModule();
        Actor::Fsm::RegisterHandler(m_script, "script", []() -> Actor::Fsm::eHandler* { return new eScriptHandler(); });
        folder = TestSupport::ScratchFolder("fsm");
    }
    void TearDown() override
    {
        Actor::ReleaseFsmModule();
        ReleaseResourceKeywords();
        IO::Repository::Reset();
        eScriptHandler::Last() = nullptr;
    }

    // A file of the resource tree.
    void Put(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = folder / std::to_string(++count);
        std::ofstream(path, std::ios::binary) << text;
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
    }
    // A machine read from a description (the content of an "Fsm" block),
    // written as the file "/fsm/<n>.fsm".
    eRefPtr<Actor::eFsm> Load(const std::string& text)
    {
        const std::string name = "/fsm/" + std::to_string(++machines) + ".fsm";
        Put(name, text);
        eRefPtr<Actor::eFsm> machine = eRefPtr<Actor::eFsm>::Adopt(new Actor::eFsm());
        eSDLReader reader(name);
        machine->Load(reader);
        return machine;
    }
    // Loaded and attached to the test actor, stepped once: inside the start state.
    eRefPtr<Actor::eFsm> Start(const std::string& text)
    {
        eRefPtr<Actor::eFsm> machine = Load(text);
        machine->AttachActor(&actor);
        machine->Update();
        return machine;
    }
    static eScriptHandler& Script(const Actor::eFsm& machine)
    {
        return static_cast<eScriptHandler&>(machine.GetHandler());
    }
    static std::string Current(const Actor::eFsm& machine)
    {
        return machine.GetCurrentState() ? machine.GetCurrentState()->name.Str() : std::string("(none)");
    }
    static bool Act(Actor::eFsm& machine, const char* name, int32_t kind = Actor::Fsm::KindAction,
                    int32_t position = Actor::Fsm::ChainStart, const char* chain = Actor::Fsm::kNoChain)
    {
        return machine.Request(kind, eTag(name), position, chain);
    }

    std::filesystem::path folder;
    int count = 0;
    int machines = 0;
    eTestActor actor;
    Actor::Fsm::eHandlerRegistration m_script;
};

} // namespace FsmTest
