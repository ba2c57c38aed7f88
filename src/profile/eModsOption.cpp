/*
 * Gives the mods module access to the "mods" list through one static object. Each read or write
 * first makes sure that the cached parameter belongs to the current options record.
 */
#include "profile/eModsOption.h"

#include "data/eDDAParameter.h"
#include "io/resource/eMod.h"
#include "profile/eOptionSections.h"
#include "profile/eOptions.h"
#include "profile/eProfiles.h"

#include <memory>

namespace User {

namespace {

class eProfileModsOption final : public Mod::eModsOption
{
public:
    std::vector<std::string> Get() const override { return Parameter().Get(); }
    void Set(const std::vector<std::string>& entries) override { Parameter().Set(entries); }
    void Save() override
    {
        // Without a current profile nothing is saved.
        if (eProfile* profile = GetCurrentProfile())
            profile->SaveOptions(MaskOptions);
    }

private:
    using eList = DDA::eParameter<std::vector<std::string>>;

    eList& Parameter() const
    {
        // Must come before the generation is read: this call may create the record and so raise
        // the number.
        eOptions& options = LiveOptions();
        // The number rises when any live record is replaced, so a new keys record also causes a
        // harmless rebinding.
        if (!m_parameter || m_generation != LiveRecordsGeneration()) {
            m_parameter = std::make_unique<eList>(options, "mods");
            m_generation = LiveRecordsGeneration();
        }
        return *m_parameter;
    }

    mutable std::unique_ptr<eList> m_parameter;
    mutable unsigned m_generation = 0;
};

eProfileModsOption g_option;

} // namespace

void InstallModsOption()
{
    Mod::SetModsOption(&g_option);
}

void RemoveModsOption()
{
    Mod::SetModsOption(nullptr);
}

} // namespace User
