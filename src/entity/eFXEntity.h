// The effect entity ("fx" definitions): shows a visual effect through the
// views of its skeleton, each after its own start delay, plays its sound when
// it is refreshed after spawning, binds a "shockwave" sprite to the nearest
// blast wave, and destroys itself once its sprite animations are over and its
// particle views have finished. Effects of the effect editor ("FromFxEditor")
// stay until removed by hand. Main thread.
#pragma once

#include "core/eConsoleVar.h"
#include "core/eSoftLink.h"
#include "entity/eEntity.h"

#include <string>

class eGameEntity;

class eFXEntity : public eEntity
{
public:
    enum eKeyword : int32_t { KW_Sound = 90, KW_Fire, KW_FromFxEditor };

    eFXEntity();
    ~eFXEntity() override;
    static eEntity* Create();

    void LoadBlock(int phase, eSDLReader& reader) override;
    eEntity* CreateInstance() const override { return new eFXEntity(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    const char* GetClassName() const override { return "fx entity"; }
    void LatchFogMark() override;
    void Quant() override;
    void ComputePlacement(Matrix34& out, const Vector3* position, const Vector3* direction) override;
    bool WantsQuant() override { return true; }
    void Refresh() override;
    void UpdatePlacement(int reason, intptr_t argument) override;
    void OnMessage(const eMessage& message) override;

    // One pass over the views' start delays; true while one still waits.
    bool RunStartDelays();
    // Scales the "shockwave" sprite to follow a blast of the radius; false
    // when nothing could be bound (no such view, a sprite of size 0, a
    // damage speed of 0 or less).
    bool BindShockwave(float radius);

    const std::string& GetSound() const { return m_sound; }
    int32_t GetEndTime() const { return m_endTime; }
    // The game time the effect goes at, as far as now tells: its end time,
    // or later while a particle view still emits for a known time; -1 when
    // a view's end is not known (no time to live, an entity generator, not
    // started yet).
    int32_t ExpectedEnd(int32_t now) const;
    bool AreViewsWaiting() const { return m_viewsWaiting != 0; }
    bool IsEditorEffect() const { return m_editorEffect != 0; }
    bool FogFollowsSource() const { return m_fogFollowsSource != 0; }
    eGameEntity* GetSource() const;

private:
    SoftLink<eGameEntity> m_source;
    std::string m_sound;
    int32_t m_endTime = 0;
    uint8_t m_fogFollowsSource = 0;
    uint8_t m_viewsWaiting = 0;
    uint8_t m_editorEffect = 0;
    bool m_fire = false;
};

class eSDLKeyword;

namespace Entity {

// g_damageSpeed: metres per second of a blast wave.
extern Core::eConsoleVarOf<float> g_damageSpeed;

void RegisterFXEntity();
const eSDLKeyword* FXEntityKeywords();
void ReleaseFXEntity();

} // namespace Entity
