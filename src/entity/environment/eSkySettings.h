// The sky and clouds-on-water parameters of an environment preset and the
// two objects they feed. The sky gives reflective materials their shared
// environment texture ("globalEnvironment", else the default texture; the
// default also whenever no sky object exists, outside the game data's
// lifetime) and says whether the dome is drawn. The clouds keep a scrolling
// sprite whose offset runs on every quant across presets. Both objects live
// from the game-data load to its unload. Main thread.
#pragma once

#include "core/eEventable.h"
#include "core/eVector.h"
#include "entity/environment/eEnvironmentPresets.h"

#include <string>

class eSprite;
class ePolyView;
class eMultiMesh;
struct Matrix34;
namespace Render {
class ePipeline;
}

namespace Scene {
namespace Environment {

class eSkyCommonParameters : public eNamedParameters
{
public:
    void Describe() override;

    bool enable = false;
    std::string texture;
    Vector2 size{0.0f, 0.0f};
    Vector2 scrollSpeed{0.0f, 0.0f};
};

class eSkyParameters : public eSkyCommonParameters
{
public:
    const char* GetClassName() const override { return "eSkyParameters"; }
    void Describe() override;
    void Apply() override;

    Vector2 axis{0.0f, 0.0f};
    Vector2 location{0.0f, 0.0f};
    std::string globalEnvironment;
};

class eCloudsOnWaterParameters : public eSkyCommonParameters
{
public:
    const char* GetClassName() const override { return "eCloudsOnWaterParameters"; }
    void Describe() override;
    void Apply() override;

    Vector2 windSpeed{0.0f, 0.0f};
};

constexpr const char kDefaultEnvironmentTexture[] = "/texture/common/environment/default";

constexpr const char kSkyMesh[] = "/interface/scene/sky/sky.ply";

class eSky
{
public:
    // Reads the dome; without the file the sky has no dome (a warning).
    eSky();
    ~eSky();
    // The environment texture (a missing file warns and falls back to the
    // default) and the enabled flag.
    void ApplyParameters(const eSkyParameters& parameters);
    bool IsEnabled() const { return m_enabled; }
    const std::string& EnvironmentTexture() const { return m_environment; }
    // What the dome's texture 0 becomes; empty keeps the mesh's own.
    const std::string& DomeTexture() const { return m_dome; }
    bool HasDome() const { return m_view != nullptr; }
    const eMultiMesh* Mesh() const;
    // The dome around the camera at water level, turned so that its bright
    // side faces where the sun shines from, scaled to 2700 units half-height
    // and mirrored (its second row negated).
    void Draw(Render::ePipeline* pipeline);
    bool DomeMatrix(Matrix34& out) const;

private:
    ePolyView* m_view = nullptr;
    bool m_enabled = false;
    std::string m_environment = kDefaultEnvironmentTexture;
    std::string m_dome;
};

class eCloudsOnWater : public eEventable
{
public:
    eCloudsOnWater();
    ~eCloudsOnWater() override;
    void OnEvent(eEventMessage& message) override;
    void ApplyParameters(const eCloudsOnWaterParameters& parameters);
    // The offset moves by the speed, each component kept in 0..1.
    void Quant();

    eSprite* Sprite() const { return m_sprite; }
    Vector2 offsetSpeed{0.0f, 0.0f};
    Vector2 size{1.0f, 1.0f};
    Vector2 scrollSpeed{0.0f, 0.0f};
    Vector2 offset{0.0f, 0.0f};

private:
    void ReleaseSprite();
    eSprite* m_sprite = nullptr;
};

void CreateSkyObjects();
// The dome when the sky is enabled.
void DrawSky(Render::ePipeline* pipeline);
void DestroySkyObjects();
eSky* GetSky();
eCloudsOnWater* GetCloudsOnWater();
// The sky's environment texture; the default one while no sky exists.
const std::string& GetEnvironmentTexture();

} // namespace Environment
} // namespace Scene
