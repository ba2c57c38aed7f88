/*
 * Keeps one looping video in step with the environment's overlay settings and paints it over the
 * view. Refresh compares the wanted file with m_file and goes through Stop and Start on a change;
 * Draw then decodes what the player's clock asks for and stretches the sprite. The player and the
 * sprite live and die together, and m_frames counts the pictures decoded since the last Stop.
 */
#include "game_ui/control/eSceneOverlayVideo.h"

#include "core/eEventMessage.h"
#include "device/eDeviceVideo.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/environment/eEnvironmentThunder.h"
#include "render/eLayer.h"
#include "render/sprites/eSprite.h"
#include "render/eSurface.h"

namespace {
constexpr int kScaleX = 8, kScaleY = 9;
constexpr uint32_t kPictureKind = eSurface::KindDynamic | eSurface::KindForce32 | eSurface::KindUncompressed;
constexpr uint32_t kPictureFlags = eSprite::FlagAlphaSurface | eSprite::BlendLight;
// The player adds ".avi"; the preset may name the file with or without it.
std::string WithoutExtension(std::string name)
{
    // "rain.avi" becomes "rain". The match is case-sensitive, and a name that is nothing but
    // ".avi" stays as it is.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".avi") == 0)
        name.resize(name.size() - 4);
    return name;
}
} // namespace

eSceneOverlayVideo::eSceneOverlayVideo()
{
    Subscribe(Scene::Environment::kEventEnvironmentApplied);
    Refresh();
}

eSceneOverlayVideo::~eSceneOverlayVideo()
{
    Stop();
}

void eSceneOverlayVideo::OnEvent(eEventMessage& message)
{
    if (message.id == Scene::Environment::kEventEnvironmentApplied)
        Refresh();
    eEventable::OnEvent(message);
}

void eSceneOverlayVideo::Refresh()
{
    // The colour is taken before the comparison, so a new tint reaches a video that goes on
    // playing.
    m_color = Scene::Environment::GetOverlayColor();
    const std::string& file = Scene::Environment::GetOverlayVideo();
    if (file == m_file)
        return;
    Stop();
    // Stored before the opening is tried: a file that fails to open is not tried again at the next
    // apply, until the name changes.
    m_file = file;
    if (!m_file.empty())
        Start();
}

bool eSceneOverlayVideo::IsPlaying() const
{
    return m_player && m_player->IsOpen();
}

void eSceneOverlayVideo::Stop()
{
    m_player.reset();
    if (m_sprite)
        m_sprite->Release();
    m_sprite = nullptr;
    m_frames = 0;
}

void eSceneOverlayVideo::Start()
{
    m_player = std::make_unique<Device::Video::ePlayer>();
    m_player->Open(WithoutExtension(m_file));
    if (!m_player->IsOpen()) {
        m_player.reset();
        return;
    }
    m_sprite = new eSprite();
    m_sprite->CreateSurface(m_player->FrameSize(), kPictureKind, kPictureFlags);
}

bool eSceneOverlayVideo::NextPicture()
{
    eSurface* surface = m_sprite ? m_sprite->GetSurface() : nullptr;
    if (!surface)
        return false;
    if (m_player->DecodeFrame(*surface))
        return true;
    // The end of the video: it loops from the start.
    m_player->Close();
    m_player->Open(WithoutExtension(m_file));
    // When the reopening fails the player is closed, so IsPlaying turns false and later calls of
    // Draw return at once.
    return m_player->IsOpen() && m_player->DecodeFrame(*surface);
}

void eSceneOverlayVideo::Draw(Render::ePipeline* pipeline, int width, int height)
{
    if (!IsPlaying() || !m_sprite)
        return;
    m_player->UpdateAudio();
    // A picture decoded in an earlier frame remains in the surface and is drawn again when no new
    // one is due. With m_frames at 0 the first picture is decoded without asking the clock.
    bool shown = m_frames > 0;
    // Catch up to the clock, but never decode more than a few pictures a frame.
    for (int i = 0; i < 4 && (m_frames == 0 || m_player->NextFrameTime() < m_player->CurrentTime()); ++i) {
        if (!NextPicture())
            break;
        ++m_frames;
        shown = true;
    }
    if (!shown || !pipeline)
        return;
    m_sprite->RebuildVertices();
    const Point2i size = m_player->FrameSize();
    if (size.x > 0 && size.y > 0) {
        // A 640 pixel wide picture in a 1920 pixel wide view is scaled by 3. Width and height
        // scale apart, so the proportions may change.
        m_sprite->SetBlockParam(kScaleX, float(width) / float(size.x));
        m_sprite->SetBlockParam(kScaleY, float(height) / float(size.y));
    }
    m_sprite->SetColor(m_color);
    m_sprite->DrawAt(pipeline, Render::LayerInfo, {0, 0});
}
