// "fps_changer": an invisible dialog that holds the engine at a fixed rate
// while it exists, and the shade box maker.
//
// Built (OnCreate), it suspends the adaptive quant period, remembers the
// quant and render tasks' periods and sets both to 1000 / rate ms (30 at
// first, giving 33); its one reflected property "value" reads and sets the
// rate. The rate is clamped to 1..1000, so a script's 0 or a negative value
// never divides by zero. Detached, it clears the suspension and puts both
// remembered periods back exactly. Two changers alive at once restore in the
// order they go. NewShadeBox makes a picture dialog of one untextured quad
// in black at alpha 128 (callers may change the colour). Main thread.
#pragma once

#include "core/tPoint2.h"
#include "gui/eDialog.h"

#include <memory>

class ePictureDialog;

namespace GUI {

class eFPSChangerDialog : public eDialog
{
public:
    static constexpr float kDefaultRate = 30.0f;
    static constexpr float kMinRate = 1.0f, kMaxRate = 1000.0f;

    eFPSChangerDialog();
    ~eFPSChangerDialog() override;

    void OnCreate() override;
    void Detach() override;
    void Describe() override;
    const char* GetClassName() const override { return "fps_changer"; }

    void SetRate(float framesPerSecond);
    float Rate() const;
    bool HasOverride() const { return m_override != nullptr; }

private:
    struct eOverride
    {
        float framesPerSecond = 1.0f;
        int savedQuantPeriod = 1;
        int savedRenderPeriod = 1;
    };
    void Restore();

    std::unique_ptr<eOverride> m_override;
};

// "fps_changer" by name.
void RegisterFPSChanger();
void ReleaseFPSChanger();

ePictureDialog* NewShadeBox(eDialog* parent, const Point2i& position, const Point2i& size);

} // namespace GUI
