// The haze: the engine's distance fog.
//
// One process-wide instance. The environment preset switches it on and sets
// its colour and base distances, and unloading a scene switches it off;
// Update scales them by the render options' clip factor and
// pushes them outward by how far the camera is zoomed out past the player's
// minimum distance. The 3-D layers apply it per primitive as linear vertex
// fog with a vertex-shader constant (c4); layers that must not be fogged
// switch fog off. The scene's neighbours (the map clippers) are reached
// through the hooks below. Drawing thread only.
#pragma once

#include <cstdint>

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Render {

class ePrimitive;

class eHaze
{
public:
    virtual ~eHaze() = default;

    // Keeps base near below base far, then near = base near.
    virtual void OnNearChanged();
    // Keeps base near below base far, then far = camera far = base far.
    virtual void OnFarChanged();

    void Update();
    // Fog on or off for the primitive; when on, constant c4, the fog colour
    // (black for adding materials) and linear range fog.
    void Apply(const ePrimitive& primitive);
    // Enabled, far beyond near and near not negative.
    bool IsOn() const { return m_enabled && m_far > m_near && m_near >= 0.0f; }

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    uint32_t GetColour() const { return m_colour; }
    void SetColour(uint32_t colour) { m_colour = colour; }
    void SetBaseNear(float distance);
    void SetBaseFar(float distance);
    float GetNear() const { return m_near; }
    float GetFar() const { return m_far; }
    float GetBaseNear() const { return m_baseNear; }
    float GetBaseFar() const { return m_baseFar; }
    float GetCameraFar() const { return m_cameraFar; }

    // Every field back to its start value (tests).
    void Reset();

private:
    float m_near = 2000.0f;
    float m_far = 4200.0f;
    float m_baseNear = 0.0f;
    float m_baseFar = 0.0f;
    float m_cameraFar = 0.0f;
    bool m_enabled = false;
    uint32_t m_colour = 0xFFB4BED2;
};

eHaze& Haze();

// FOGENABLE off.
void DisableFog();

// The scene's neighbours: the current player's minimum camera distance and
// the map limit rectangle (x0, y0, x1, y1) of the current clipper; false
// while no scene answers.
struct eHazeServices
{
    bool (*minimumCameraDistance)(float& distance) = nullptr;
    bool (*mapLimits)(float (&rect)[4]) = nullptr;
};
eHazeServices& HazeServices();

extern Core::eConsoleVarOf<int> r_hazeBoundaryDistance;
extern Core::eConsoleVarOf<bool> r_hazeForScreenshots;

} // namespace Render
