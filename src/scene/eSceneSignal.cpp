#include "scene/eSceneSignal.h"

#include "core/eAnsiCase.h"
#include "data/eSDLReader.h"
#include "scene/eSceneState.h"

#include <iterator>

namespace Scene {

namespace {

constexpr float kUnitsPerMetre = 20.0f;

const char* const kNames[] = {"movement", "shot", "hit", "injure", "explosion", "mandie", "sound", "ally_info"};

SignalReceiver g_receiver = nullptr;

} // namespace

int SignalByName(const std::string& name)
{
    for (int i = 0; i < int(std::size(kNames)); ++i)
        if (Core::AnsiEqualNoCase(kNames[i], name.c_str()))
            return i + 1;
    return 0;
}

const char* SignalName(int kind)
{
    return kind >= 1 && kind <= int(std::size(kNames)) ? kNames[kind - 1] : "";
}

void eSignal::Read(eSDLReader& reader)
{
    const int found = SignalByName(reader.ReadIdentifier(true));
    if (found == 0)
        reader.RaiseError("eSceneSignal", 0, "Unknown signal");
    kind = found;
    strength = reader.ReadFloat() * kUnitsPerMetre;
}

void eSignal::Emit(SoftLinkable* source, const Vector3& position, SoftLinkable* origin) const
{
    if (!IsStarted() || !g_receiver)
        return;
    eSignalRecord record;
    record.kind = kind;
    record.strength = strength;
    record.position = position;
    record.source = source;
    record.origin = origin;
    g_receiver(record);
}

void SetSignalReceiver(SignalReceiver receiver)
{
    g_receiver = receiver;
}

} // namespace Scene
