// Talk subtitles ("talks"): what a unit says, shown near the bottom of the
// screen as a line with the speaker's portrait, his name in his side's
// colour and the text; a line stays 3 s plus 0.3 s a word, then fades out
// over 3 s, and a newer line pushes the older ones up. The mouse over a line
// holds it. LayoutTalkLine lays out one such line; the message history and
// the scene's load tip lay out their entries with it too. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "gui/eFXDialog.h"

#include <cstdint>
#include <list>
#include <string>

class eEntity;

namespace GameControl {

struct eTalkMessage
{
    std::string text;
    std::string name; // marked up already
    std::string portrait;
};

// The line's plate, portrait and text rows; the line's height follows its
// contents. The skin dialog lends its text style (key 2).
void LayoutTalkLine(ePictureDialog& line, eDialog& skin, const std::string& text, const std::string& name,
                    const std::string& portrait);

class eTalkDialog : public ePictureDialog
{
public:
    static constexpr int kFadeStart = 60;

    void OnCreate() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;
    // One step of the fade; true when the line is to go.
    bool FadeStep(bool keep);
    void SetHighlight(bool on);

    int32_t deadline = 0; // game milliseconds
    bool highlighted = false;
    int fade = kFadeStart;
};

class eTalksDialog : public eDialog
{
public:
    static constexpr int kStepTimer = 1;
    static constexpr int kStepMs = 100;

    ~eTalksDialog() override;
    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;
    void OnVisibleChanged() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;

    void Add(const eTalkMessage& message);
    void Step();
    const std::list<eTalkMessage>& History() const { return m_history; }

    // 3 s and 0.3 s for every word, in milliseconds.
    static int32_t Duration(const std::string& text);

private:
    void Flush();
    void MakeLine(const eTalkMessage& message);

    int m_kept = 1; // lines shown at once: a newer line sends the older ones at the next step
    std::list<eTalkMessage> m_pending;
    std::list<eTalkMessage> m_history;
    SoftLink<eDialog> m_hovered;
};

// The subtitle of the speaker's line: a human gets his portrait and his
// name in his side's colour, anyone else neither.
void ShowTalkSubtitle(const eEntity* speaker, const std::string& text);

void RegisterTalkDialogs();
void ReleaseTalkDialogs();

} // namespace GameControl
