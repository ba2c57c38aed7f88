#include "entity/eEntityExtenders.h"

#include "core/eConsoleVar.h"
#include "entity/eBoneRotatorExtender.h"
#include "entity/eEnumeratorExtender.h"
#include "entity/eLightExtender.h"
#include "entity/eLookExtenders.h"
#include "entity/eMineExtender.h"
#include "entity/ePointExtenders.h"
#include "entity/eSpeakerExtender.h"
#include "entity/eShieldExtender.h"
#include "entity/eSlicer.h"
#include "entity/eStructureExtenders.h"

namespace Entity {

namespace {

eExtenderRegistration g_light, g_boneRotator, g_detail, g_window, g_enumerator;
eExtenderAutoRule g_detailRule, g_windowRule;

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
