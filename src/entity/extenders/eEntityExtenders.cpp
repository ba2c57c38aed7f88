/*
 * Hands the extender registry a factory for each kind and ties two of the kinds to rules that add
 * them automatically. Five kinds are registered here directly, the others through functions of
 * their own. At exit it releases the enumerator groups and what the mine and speaker kinds hold.
 * Registering does not fill the enumerator groups; LoadEnumeratorGroups does that separately.
 */
#include "entity/extenders/eEntityExtenders.h"

#include "core/eConsoleVar.h"
#include "entity/extenders/eBoneRotatorExtender.h"
#include "entity/extenders/eEnumeratorExtender.h"
#include "entity/extenders/eLightExtender.h"
#include "entity/extenders/eLookExtenders.h"
#include "entity/extenders/eMineExtender.h"
#include "entity/extenders/ePointExtenders.h"
#include "entity/extenders/eSpeakerExtender.h"
#include "entity/extenders/eShieldExtender.h"
#include "entity/extenders/eSlicer.h"
#include "entity/extenders/eStructureExtenders.h"

namespace Entity {

namespace {

eExtenderRegistration g_light, g_boneRotator, g_detail, g_window, g_enumerator;
eExtenderAutoRule g_detailRule, g_windowRule;

// Gives each type a plain function whose address can be registered; the caller receives the new
// object as a base pointer.
template <class T> eExtender* Create()
{
    return new T();
}

} // namespace

void RegisterEntityExtenders()
{
    RegisterExtender(g_light, "light", &Create<eLightExtender>);
    RegisterExtender(g_boneRotator, "bone_rotator", &Create<eBoneRotatorExtender>);
    RegisterExtender(g_detail, "detail", &Create<eDetailExtender>);
    RegisterExtender(g_window, "window", &Create<eWindowExtender>);
    RegisterExtender(g_enumerator, "enumerator", &Create<eEnumeratorExtender>);
    RegisterStructureExtenders();
    RegisterShieldExtender();
    RegisterMineExtender();
    RegisterPointExtenders();
    RegisterSpeakerExtender();
    RegisterSlicer();
    // The rule refers to its extender by the name registered above, so the two strings must stay
    // equal.
    RegisterAutoExtender(g_detailRule, "detail", &DetailAutoRule);
    RegisterAutoExtender(g_windowRule, "window", &WindowAutoRule);
    v_watcher.Register();
}

void ReleaseEntityExtenders()
{
    ReleaseEnumeratorGroups();
    ReleaseMineExtender();
    ReleaseSpeakerExtender();
}

} // namespace Entity
