// The interface's material kinds: "gui.progress", "gui.grayscale",
// "gui.sepia" and the large map's "gui.minimap". Each draws as the base kind (diffuse texture, blending,
// material file) and then puts one pixel shader of the effect "gui" in
// place of the base's: a progress mask cut at the material's alpha
// reference (pixel constant register 1 = (0, 0, 0, Alpharef / 255)), a grey
// version of the picture, and a sepia version toned through the picture
// "/interface/scene/minimap/sepia" on stage 1 (filtered, clamped). The three
// shaders are program-wide and live between the kinds' device callbacks
// (each loaded from the effect at its kind's first draw after the callback
// with true; a shader the effect lacks is the renderer's fatal error); while
// they do not exist the kinds draw with no pixel shader. Drawing thread only.
#pragma once

#include "render/eMaterial.h"

namespace Render {

class eMaterialProgress : public eMaterial
{
public:
    eResource* CreateEmpty() const override;
    void Apply(int pass, ePrimitive& primitive) override;
    void AfterPass(int pass, ePrimitive& primitive) override;

    static void DeviceCallback(bool ready);
};

class eMaterialGrayscale : public eMaterial
{
public:
    eResource* CreateEmpty() const override;
    void Apply(int pass, ePrimitive& primitive) override;
    void AfterPass(int pass, ePrimitive& primitive) override;

    static void DeviceCallback(bool ready);
};

class eMaterialSepia : public eMaterial
{
public:
    // The toning picture every sepia material shows through.
    static constexpr const char* kTonePicture = "/interface/scene/minimap/sepia";

    // The registry's creator: a sepia material holding the toning picture.
    static eMaterial* Create();

    ~eMaterialSepia() override;
    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int flags) override;
    eBitmap* GetBitmap(int layer) const override;
    eSurface* GetSurface(int layer) const override;
    void LoadTextures() override;
    void ReleaseTextures() override;
    void Apply(int pass, ePrimitive& primitive) override;
    void AfterPass(int pass, ePrimitive& primitive) override;

    eMaterialTexture& Tone() { return m_tone; }

    static void DeviceCallback(bool ready);

private:
    eMaterialTexture m_tone;
};

// The large map's picture: the base kind with the pixel shader "MinimapPS".
// The interface registers the kind "gui.minimap" when it registers its maps.
class eMaterialMinimap : public eMaterial
{
public:
    eResource* CreateEmpty() const override;
    void Apply(int pass, ePrimitive& primitive) override;
    void AfterPass(int pass, ePrimitive& primitive) override;

    static void DeviceCallback(bool ready);
};
void RegisterMinimapMaterial();
void ReleaseMinimapMaterial();

// The shaders as they stand (progress, grey, sepia, minimap), for tests.
Gfx::ePixelShader* GuiPixelShader(int index);

} // namespace Render
