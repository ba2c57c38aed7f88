// The environment's video overlay as the scene view plays it: on every
// environment apply (event 1064) the view compares the preset's overlay file
// with the one it plays; a change stops the old video and, for a file that
// is not empty, opens the new one. The video loops, its pictures decoded as
// their time comes into a surface of the overlay sprite, which is stretched
// over the view and drawn in light blend (mode 4) tinted with the overlay
// colour. A file that will not open leaves the overlay off (the player
// warns). Main thread.
#pragma once

#include "core/eEventable.h"

#include <memory>
#include <string>

class eSprite;
namespace Device::Video {
class ePlayer;
}
namespace Render {
class ePipeline;
}

class eSceneOverlayVideo : public eEventable
{
public:
    eSceneOverlayVideo();
    ~eSceneOverlayVideo() override;
    void OnEvent(eEventMessage& message) override;

    // Follows the environment's overlay file and colour now.
    void Refresh();
    void Draw(Render::ePipeline* pipeline, int width, int height);
    const std::string& File() const { return m_file; }
    bool IsPlaying() const;
    int FramesShown() const { return m_frames; }

private:
    void Stop();
    void Start();
    bool NextPicture();

    std::string m_file;
    uint32_t m_color = 0xFFFFFFFFu;
    std::unique_ptr<Device::Video::ePlayer> m_player;
    eSprite* m_sprite = nullptr;
    int m_frames = 0;
};
