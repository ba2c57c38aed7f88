// The one-line hints over the battlefield: paused, game speed changed, the
// simulation running slow, out of sync, a timed notification, and waiting
// for other players. Each is registered by name ("pause_hint",
// "slowdown_hint", "slow_hint", "outofsync_hint", "notification_hint",
// "waiting_hint"), is driven only by engine events, takes no mouse input
// and starts hidden.
//
// A blinking hint draws its text 300 ms on, 300 ms off while shown. The
// timed hints count game time, so a paused game keeps them up. Events that
// carry a text carry it as a C string in parameter C (valid during the
// send); none there means no text. The waiting hint shows the text of its
// lowest waiting reason (1 to 3); reason 3 also slows the drawing to every
// tenth frame while its event's parameter B is not 0. Main thread.
#pragma once

#include "gui/eStaticText.h"

#include <cstdint>
#include <map>
#include <string>

namespace GameControl {

class eHintText : public eStaticText
{
public:
    void OnCreate() override;

protected:
    // The class's own steps after the common ones.
    virtual void CreateHint() {}
};

class eBlinkText : public eHintText
{
public:
    static constexpr int kBlinkMs = 300;
    void OnEnabledChanged() override;
    void OnTimer(int id) override;
    void OnPaint(GUI::ePaintContext& context) override;
    bool IsLit() const { return m_lit != 0; }

protected:
    virtual void OnBlink() {}

private:
    uint8_t m_lit = 0;
};

class ePauseDialog : public eBlinkText
{
public:
    void OnEvent(eEventMessage& message) override;

protected:
    void CreateHint() override;
};

class eSlowDownDialog : public eBlinkText
{
public:
    void OnEvent(eEventMessage& message) override;
    // The text for the speed factor on top of the quant control's requests.
    void UpdateText();

protected:
    void CreateHint() override;
    void OnBlink() override { UpdateText(); }
};

class eSlowDialog : public eBlinkText
{
public:
    void OnEvent(eEventMessage& message) override;

protected:
    void CreateHint() override;
};

// Hides itself once game time reaches its deadline.
class eTimedHint : public eHintText
{
public:
    void OnTimer(int id) override;
    int32_t Deadline() const { return m_deadline; }

protected:
    void Arm(float seconds, int recheckMs);

private:
    int32_t m_deadline = 0;
    int m_recheckMs = 100;
};

class eOutOfSyncDialog : public eTimedHint
{
public:
    void OnEvent(eEventMessage& message) override;

protected:
    void CreateHint() override;
};

class eNotificationDialog : public eTimedHint
{
public:
    static constexpr float kShowSeconds = 10.0f;
    void OnEvent(eEventMessage& message) override;

protected:
    void CreateHint() override;
};

class eWaitingDialog : public eHintText
{
public:
    static constexpr int kWaitingDivisor = 10;
    void OnEvent(eEventMessage& message) override;
    const std::map<int, std::string>& Reasons() const { return m_reasons; }

protected:
    void CreateHint() override;

private:
    std::map<int, std::string> m_reasons;
};

void RegisterHintDialogs();
void ReleaseHintDialogs();

} // namespace GameControl
