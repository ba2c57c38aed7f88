/*
 * Answers the question which options record is live: the one installed by pointer or, while there
 * is none, a built-in record that describes only the sound section. Switching between them moves
 * no values, so a change made to the built-in record does not show up in an installed one.
 */
#include "profile/eLiveOptions.h"

#include "data/eDDABinders.h"
#include "data/eDDAServer.h"

#include <string>

namespace User {

namespace {

// The sound section alone, as the sound manager reads it.
class eBuiltInOptions final : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "eOptions"; }

    void Describe() override
    {
        if (DDA::eSectionScope sound{"sound"}) {
            DDA::PropertyString("speaker_config", speakerConfig);
            DDA::PropertyInt("rate", rate);
            DDA::PropertyInt("buffers", buffers);
            if (DDA::eSectionScope volume{"volume"}) {
                DDA::PropertyFloat("effects", effects);
                DDA::PropertyFloat("emotions", emotions);
                DDA::PropertyFloat("environment", environment);
                DDA::PropertyFloat("interface", interface);
                DDA::PropertyFloat("game_music", gameMusic);
                DDA::PropertyFloat("narrator", narrator);
            }
        }
    }

    std::string speakerConfig = "use_system_settings";
    int rate = 44100;
    int buffers = 16;
    float effects = 50.0f, emotions = 50.0f, environment = 50.0f;
    float interface = 50.0f, gameMusic = 50.0f, narrator = 50.0f;
};

eBuiltInOptions& BuiltIn()
{
    // Made on first use, so it is ready even for a caller that runs during static initialisation.
    static eBuiltInOptions record;
    return record;
}

// Not owned: whoever installs a record must put null back before destroying it.
DDA::eServer* g_live = nullptr;

} // namespace

DDA::eServer& GetLiveOptions()
{
    return g_live ? *g_live : BuiltIn();
}

void SetLiveOptions(DDA::eServer* record)
{
    g_live = record;
}

void ResetBuiltInOptions()
{
    // Assigned in place, so references handed out by GetLiveOptions stay valid.
    BuiltIn() = eBuiltInOptions();
}

} // namespace User
