/*
 * Plays a video inside a picture dialog, with subtitles from a matching text file. Painting drives
 * it: OnPaint calls Step, which shows the frame decoded last time and decodes the next into the
 * other of two sprites. Open prepares the player, sprites and subtitles, and Stop undoes all of it
 * and may be called at any time. The end of a pass and a failed Open are both reported through
 * TimerFinished, which Stop cancels, so the timer has to be set after Stop.
 */
#include "game_ui/frontend/eVideoDialog.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eEventMessage.h"
#include "device/eDeviceVideo.h"
#include "game_ui/frontend/eFrontEndStyles.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "gui/eMenuSkinScope.h"
#include "gui/eStaticText.h"
#include "io/eIOStream.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "render/eSurface.h"
#include "render/sprites/eSprite.h"
#include "render/text/eTextWrap.h"

#include <cstdio>

namespace {

constexpr int KeyTextStyle = 2;
// DecodeOpaque steps through pixels of four bytes, hence the forced 32 bits.
constexpr uint32_t kFrameKind = eSurface::KindDynamic | eSurface::KindForce32 | eSurface::KindUncompressed;

// A file that cannot be opened gives an empty text, which ParseSubtitles turns into an empty list.
std::string ReadWholeText(const std::string& path)
{
    std::string text;
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open(path, IO::STREAM_READ);
    if (!stream)
        return text;
    while (!stream->IsEnd())
        text.push_back(char(stream->ReadU8()));
    return text;
}

// The decoder leaves alpha at 0; the dialog draws frames blended, so they
// are made opaque in the same lock.
bool DecodeOpaque(Device::Video::ePlayer& player, eSurface& surface)
{
    // In these two formats the fourth byte of a pixel is alpha or unused, so writing 0xff there
    // cannot damage a colour.
    const Gfx::eFormat format = surface.GetFormat();
    if (format != Gfx::FMT_A8R8G8B8 && format != Gfx::FMT_X8R8G8B8)
        return player.DecodeFrame(surface); // warns and refuses
    if (!surface.Lock())
        return false;
    const bool decoded = player.DecodeFrame(surface.GetData(), surface.GetPitch(), surface.GetWidth(), surface.GetHeight());
    if (decoded) {
        const Point2i size = player.FrameSize();
        for (int y = 0; y < size.y; ++y) {
            // Rows are found by the pitch, which may be larger than width * 4.
            uint8_t* row = surface.GetData() + size_t(y) * size_t(surface.GetPitch());
            // Pixel x starts at byte x * 4, so for x = 2 the byte written is 11.
            for (int x = 0; x < size.x; ++x)
                row[x * 4 + 3] = 0xff;
        }
    }
    // Reached after a failed decode too, so the surface is not left locked.
    surface.Unlock();
    return decoded;
}

} // namespace

eVideoDialog::eVideoDialog()
    : m_player(std::make_unique<Device::Video::ePlayer>())
{
}

eVideoDialog::~eVideoDialog()
{
    // Detach normally stopped it; a dialog destroyed unattached closes here.
    if (m_player)
        m_player->Close();
}

eVideoDialog* eVideoDialog::Make(eDialog* page, const Point2i& position, const Point2i& size)
{
    GUI::eMenuSkinScope skin(true);
    auto* dialog = new eVideoDialog();
    dialog->SetParent(page);
    dialog->OnCreate();
    // Only {0, 0} together with a page means "fill the page"; {0, 100} is taken literally.
    const Point2i wanted = (size.x == 0 && size.y == 0 && page) ? page->Size() : size;
    dialog->SetSize(wanted.x, wanted.y);
    dialog->SetPosition(position);
    return dialog;
}

void eVideoDialog::OnCreate()
{
    ePictureDialog::OnCreate();
    SetViewerFlag(ViewerStretch, true);
    SetInputFlag(InputHitTest, false);
    m_label = GUI::NewMenuText(this, "", GUI::Placement());
    m_label->SetSkinner(this);
    m_label->Show(false);
    Subscribe(EventExitBegins);
}

void eVideoDialog::OnEvent(eEventMessage& message)
{
    ePictureDialog::OnEvent(message);
    // Stop also drops a pending notification, so leaving this way reports no finished video.
    if (message.id == EventExitBegins)
        Stop();
}

void eVideoDialog::OnTimer(int id)
{
    // The listener is called from the timer and not from Step or Open, so it can open another
    // video without doing so in the middle of a paint.
    if (id == TimerFinished)
        Notify(NotifyFinished);
    else
        ePictureDialog::OnTimer(id);
}

void eVideoDialog::Detach()
{
    Stop();
    ePictureDialog::Detach();
}

GUI::eStaticSkinner* eVideoDialog::GetStaticSkinner() { return FrontEnd::VideoDialogStaticSkinner(); }

Point2i eVideoDialog::GetPictureSize() { return m_player ? m_player->FrameSize() : Point2i{0, 0}; }

bool eVideoDialog::IsOpen() const { return m_player && m_player->IsOpen(); }

// Looks the video up without its extension. m_name has to be set before LoadSubtitles, which
// builds its path from it. The dialog shows nothing until Step has a decoded frame.
void eVideoDialog::Open(const std::string& name)
{
    m_name = name;
    m_player->Open(IO::SplitPath(name, IO::SPLIT_WITHOUT_EXTENSION));
    if (m_player->IsOpen()) {
        CreateBuffers();
        SetAnimation(-1);
        LoadSubtitles();
        return;
    }
    Stop();
    // A failed open is reported like a finished video, so a listener waiting for the end is not
    // left hanging. Set after Stop, which would kill it.
    SetTimer(TimerFinished, 0);
}

void eVideoDialog::CreateBuffers()
{
    const Point2i size = m_player->FrameSize();
    // The ids 0 and 1 double as the values of m_buffer and the indexes of m_filled.
    for (int id = 0; id < 2; ++id) {
        auto* sprite = new eSprite();
        sprite->CreateSurface(size, kFrameKind, eSprite::FlagAlphaSurface);
        sprite->Refresh();
        AddAnimation(id, sprite);
        // Gives up the reference from new; the animation keeps the sprite, and Step reaches it
        // through there.
        sprite->Release();
    }
}

void eVideoDialog::Stop()
{
    m_player->Close();
    RemoveAnimation(0);
    RemoveAnimation(1);
    SetAnimation(-1);
    m_filled[0] = m_filled[1] = 0;
    m_buffer = 0;
    KillTimer(TimerFinished);
    m_name.clear();
    // The label is made in OnCreate, so it can still be null here.
    if (m_label) {
        m_label->SetText("");
        m_label->Show(false);
    }
    // Points into m_subtitles, so it is nulled before the list is cleared.
    m_currentSubtitle = nullptr;
    m_subtitles.clear();
}

void eVideoDialog::OnPaint(GUI::ePaintContext& context)
{
    // Before the base paints, so a newly selected frame is drawn in this same pass. A dialog that
    // is not painted does not advance.
    Step();
    ePictureDialog::OnPaint(context);
}

void eVideoDialog::Step()
{
    if (!m_player->IsOpen())
        return;
    // Done on every paint, even when no new frame is due.
    m_player->UpdateAudio();
    const float t = float(m_player->CurrentTime());
    // With the next frame at 0.080, a paint at 0.075 leaves here and one at 0.085 goes on.
    if (!(m_player->NextFrameTime() < double(t)))
        return;
    UpdateSubtitle(t);
    // m_buffer is the sprite filled last. In the first step neither is filled, so -1 is set and
    // sprite 1 is decoded; the second step shows 1 and decodes into 0. The sprite on display is
    // therefore not the one being written.
    SetAnimation(m_filled[m_buffer] ? m_buffer : -1);
    const int other = 1 - m_buffer;
    eAnimation* target = FindAnimation(other);
    eSurface* surface = (target && target->sprite) ? target->sprite->GetSurface() : nullptr;
    // A missing surface and a failed decode both count as the end of the video.
    if (surface && DecodeOpaque(*m_player, *surface)) {
        m_buffer = other;
        m_filled[other] = 1;
        return;
    }
    // The end of the video: every pass ends with the notification.
    if (m_loop) {
        // Only the player is reopened; sprites and subtitles are kept for the next pass. If
        // reopening fails, Stop clears everything and the loop ends.
        const std::string name = m_name;
        m_player->Close();
        m_player->Open(IO::SplitPath(name, IO::SPLIT_WITHOUT_EXTENSION));
        if (!m_player->IsOpen())
            Stop();
    } else {
        Stop();
    }
    SetTimer(TimerFinished, 0);
}

void eVideoDialog::UpdateSubtitle(float t)
{
    // While the current subtitle still covers t the label is left alone, which saves wrapping the
    // text for each frame. With 1.0 to 3.0 and 2.5 to 4.0 in the list, the first stays up to 3.0
    // and the second follows.
    if (m_currentSubtitle && m_currentSubtitle->start <= t && t <= m_currentSubtitle->end)
        return;
    m_currentSubtitle = nullptr;
    for (const eSubtitle& subtitle : m_subtitles)
        if (subtitle.start <= t && t <= subtitle.end) {
            m_currentSubtitle = &subtitle;
            break;
        }
    if (!m_label)
        return;
    if (!m_currentSubtitle) {
        m_label->SetText("");
        m_label->Show(false);
        return;
    }
    // Two thirds of the dialog, centred: at a width of 900 the text gets 600 and starts at 150.
    // The height is measured after wrapping, as it depends on the number of lines.
    const int width = 2 * Width() / 3;
    const std::string& style = m_label->GetSkinText(KeyTextStyle);
    m_label->SetText(Text::WrapLines(m_currentSubtitle->text, style.c_str(), width, 1, false));
    const Point2i natural = m_label->GetNaturalSize();
    m_label->SetSize(width, natural.y);
    m_label->SetPosition((Width() - width) / 2, Height() * 3 / 4);
    m_label->Show(true);
}

std::string eVideoDialog::SubtitlePath(const std::string& videoName)
{
    std::string root = "/interface/text";
    IO::NormalizePath(root);
    // No separator is inserted between the root and the name.
    return root + IO::SplitPath(videoName, IO::SPLIT_WITHOUT_EXTENSION) + ".srt";
}

void eVideoDialog::LoadSubtitles()
{
    m_subtitles.clear();
    m_currentSubtitle = nullptr;
    const std::string path = SubtitlePath(m_name);
    // Subtitles are optional, so a missing file gives no warning.
    if (!IO::Repository::Exists(path))
        return;
    m_subtitles = ParseSubtitles(ReadWholeText(path), path);
}

// Reads blocks of a number line, a time line and text lines, closed by an empty line. A malformed
// number or time ends the parsing with a warning, and the blocks completed before it are returned.
std::vector<eSubtitle> eVideoDialog::ParseSubtitles(const std::string& text, const std::string& path)
{
    enum { StateNumber, StateTime, StateText } state = StateNumber;
    std::vector<eSubtitle> list;
    eSubtitle record;
    int lineNumber = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a line break is still read; at then passes the size and the loop
        // ends.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Otherwise the empty line of a file with CR LF endings would not count as empty, and its
        // blocks would run together.
        std::erase(line, '\r');
        ++lineNumber;
        bool failed = false;
        switch (state) {
        case StateNumber:
            // Extra empty lines between blocks are skipped.
            if (line.empty())
                break;
            failed = std::sscanf(line.c_str(), "%d", &record.id) != 1;
            state = StateTime;
            break;
        case StateTime: {
            int h0, m0, s0, ms0, h1, m1, s1, ms1;
            // All eight numbers must be read. "00:01:02,500 --> 00:01:04,000" gives 62.5 and 64
            // seconds.
            failed = std::sscanf(line.c_str(), "%d:%d:%d,%d --> %d:%d:%d,%d", &h0, &m0, &s0, &ms0, &h1, &m1, &s1,
                                 &ms1) != 8;
            // In double: large hours would overflow an int sum.
            if (!failed) {
                record.start = float(double(h0) * 3600.0 + double(m0) * 60.0 + double(s0) + double(ms0) * 0.001);
                record.end = float(double(h1) * 3600.0 + double(m1) * 60.0 + double(s1) + double(ms1) * 0.001);
            }
            state = StateText;
            break;
        }
        case StateText:
            if (!line.empty()) {
                if (!record.text.empty())
                    record.text += '\n';
                record.text += line;
            } else {
                list.push_back(record);
                // Starts afresh, since text lines are appended and would otherwise follow the
                // previous block's text.
                record = eSubtitle();
                state = StateNumber;
            }
            break;
        }
        if (failed) {
            Core::LogWarning(__FILE__, __LINE__,
                             Core::format("Error parsing subtitles from \"%1%\", line %2%") % path % lineNumber);
            return list;
        }
    }
    // Keeps the last block when the text ends without an empty line after it.
    if (state == StateText && !record.text.empty())
        list.push_back(record);
    return list;
}
