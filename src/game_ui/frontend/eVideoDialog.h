// A picture dialog that plays an AVI video with ".srt" subtitles.
//
// The AVI player decodes; the dialog shows two frame buffers alternately
// (animations 0 and 1), restarts a looping video at its end, and sends its
// notification 3 through timer 1 after every end of the video, also when it
// failed to open, so pages that wait for a video always go on. Subtitles
// lie under "/interface/text" beside the localised texts, named after the
// video; the one covering the playing time is shown centred at 3/4 of the
// dialog's height. Main thread.
#pragma once

#include "core/tPoint2.h"
#include "gui/eFXDialog.h"

#include <memory>
#include <string>
#include <vector>

class eStaticText;
namespace Device::Video {
class ePlayer;
}

struct eSubtitle
{
    int id = 0;
    float start = 0.0f; // seconds
    float end = 0.0f;
    std::string text;   // lines joined by '\n'
};

class eVideoDialog : public ePictureDialog
{
public:
    static constexpr int EventExitBegins = 3;
    static constexpr int NotifyFinished = 3;
    static constexpr int TimerFinished = 1;

    eVideoDialog();
    ~eVideoDialog() override;

    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;
    void OnCreate() override;
    void OnPaint(GUI::ePaintContext& context) override;
    void Detach() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    Point2i GetPictureSize() override;

    // Made under "main_menu_skin" on the page; a (0, 0) size takes the page's.
    static eVideoDialog* Make(eDialog* page, const Point2i& position, const Point2i& size);

    void Open(const std::string& name);
    void Stop();
    void SetLoop(bool on) { m_loop = on ? 1 : 0; }

    void LoadSubtitles();
    // Reads an ".srt" text; a line that does not read ends it with a warning
    // naming the path and the line, keeping the entries read before.
    static std::vector<eSubtitle> ParseSubtitles(const std::string& text, const std::string& path);
    // "/interface/text" + the video name without its extension + ".srt".
    static std::string SubtitlePath(const std::string& videoName);

    bool IsOpen() const;
    const std::string& VideoName() const { return m_name; }
    const std::vector<eSubtitle>& Subtitles() const { return m_subtitles; }
    const eSubtitle* CurrentSubtitle() const { return m_currentSubtitle; }
    eStaticText* SubtitleLabel() const { return m_label; }
    int CurrentBuffer() const { return m_buffer; }
    // One playback step without drawing (the paint runs it first).
    void Step();

private:
    void UpdateSubtitle(float time);
    void CreateBuffers();

    std::unique_ptr<Device::Video::ePlayer> m_player;
    int m_buffer = 0;
    std::string m_name;
    uint8_t m_loop = 0;
    uint8_t m_filled[2] = {0, 0};
    eStaticText* m_label = nullptr;
    std::vector<eSubtitle> m_subtitles;
    const eSubtitle* m_currentSubtitle = nullptr;
};
