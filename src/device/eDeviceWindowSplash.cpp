/*
 * Paints a picture and a row of dots on a second thread while the main thread starts the engine.
 * Start, SetStatus, Flush and Close run on the caller's side and mostly just post messages;
 * Create, PumpMessage and Destroy run in that order on the splash thread, where OnMessage leads to
 * Paint. The dots are counted by the length of m_status, the last frame is kept in m_canvas, and
 * each has its own lock. The picture pixels need none, since the splash thread alone touches them.
 * Start must come first, and Close before another Start.
 */
#include "device/eDeviceWindowSplash.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "io/eIOStreamFile.h"
#include "platform/system/eClock.h"
#include "platform/window/eSplashWindow.h"
#include "platform/window/eWindow.h"
#include "render/images/eImage.h"

#include <algorithm>
#include <memory>

namespace Device {

namespace {
const char kSource[] = "eDeviceWindowSplash";
// The start waits for the window at most this long, looking every 3 ms.
const int64_t kStartLimitNs = 10 * 1000000000LL;
// A message of the splash's own: the flush marker of Flush.
constexpr uint32_t kFlushMarker = 0x7FF0;
// Larger pictures are refused before anything is allocated for them.
constexpr int kMaxBitmapSide = 8192;

// One '.' of the status font: a 2 x 2 dot near the baseline of a 4 x 16 cell.
void DrawDots(std::vector<uint32_t>& canvas, int width, int height, int x, int y, size_t dots, uint32_t color)
{
    for (size_t i = 0; i < dots; ++i) {
        const int left = x + int(i) * 4 + 1;
        for (int dy = 12; dy < 14; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const int px = left + dx, py = y + dy;
                // Clips each pixel: without the width test a long row of dots would run on at the
                // left edge of the next canvas row.
                if (px >= 0 && py >= 0 && px < width && py < height)
                    canvas[size_t(py) * size_t(width) + size_t(px)] = color;
            }
    }
}

// Scoped hold on the status text, so the early return in Paint unlocks too. The reference from
// Text is valid to use only while the guard lives.
class eStatusLock
{
public:
    explicit eStatusLock(Core::eCriticalResource<std::string>& status) : m_status(status) { m_status.Lock(); }
    ~eStatusLock() { m_status.Unlock(); }
    std::string& Text() { return *m_status.Access(); }

private:
    Core::eCriticalResource<std::string>& m_status;
};
} // namespace

eWindowSplash& SplashWindow()
{
    static eWindowSplash window;
    return window;
}

uint32_t eWindowSplash::Start()
{
    Platform::InitWindowSystem();
    // Left over from an earlier run, a true flag would end the wait below at once, and old
    // messages would reach the new window's pump.
    m_active = false;
    ClearPosted();
    {
        std::lock_guard<std::mutex> guard(m_canvasLock);
        m_canvas.clear();
    }
    // An earlier thread must have been joined by Close: assigning to a joinable std::thread
    // terminates the process.
    m_thread = std::thread([this] {
        Create();
        PumpMessage();
        Destroy();
    });
    // The main thread carries out the window's platform requests meanwhile.
    const int64_t deadline = Platform::MonotonicNanoseconds() + kStartLimitNs;
    while (!IsActive()) {
        Platform::PumpSplashWindow();
        if (Platform::MonotonicNanoseconds() > deadline) {
            LOG_WARNING("The splash window did not come up in time; start-up goes on without waiting for it");
            break;
        }
        Platform::SleepNanoseconds(3 * 1000000LL);
    }
    Platform::PumpSplashWindow();
    return Handle();
}

void eWindowSplash::SetStatus(const char* text)
{
    {
        eStatusLock lock(m_status);
        if (text)
            lock.Text() += '.';
        else
            lock.Text().clear();
        // Each repaint draws the whole text, so a late one loses no dots. The queue lock nests
        // inside the status lock here; TakePosted has released it before Paint takes the status
        // lock, so the two orders cannot cross.
        PostMessage({kRepaintStatus, 0, 0});
    }
    // Outside the scope above, so Paint can take the status lock while this thread pumps.
    Platform::PumpSplashWindow();
}

void eWindowSplash::Close()
{
    if (!m_thread.joinable())
        return;
    // Leads through DestroyWindow to a posted kQuit, which ends PumpMessage; messages queued
    // before that are still handled. The pump after the join lets this thread carry out the
    // destroy request made meanwhile.
    PostMessage({kDestroySelf, 0, 0});
    m_thread.join();
    Platform::PumpSplashWindow();
}

std::vector<uint32_t> eWindowSplash::CanvasSnapshot()
{
    std::lock_guard<std::mutex> guard(m_canvasLock);
    return m_canvas;
}

void eWindowSplash::Flush()
{
    if (!m_thread.joinable())
        return;
    std::unique_lock<std::mutex> guard(m_flushLock);
    // Numbering and posting under one lock keeps the markers rising in the queue, so >= is enough:
    // once 3 is done, a caller waiting for 2 may go too. The wait releases the lock, which
    // PumpMessage needs to record the marker.
    const uint64_t marker = ++m_flushesPosted;
    PostMessage({kFlushMarker, intptr_t(marker), 0});
    m_flushed.wait(guard, [&] { return m_flushesDone >= marker; });
}

void eWindowSplash::Create()
{
    LoadBitmap();
    // The platform has no window classes to register: nothing can fail there.
    if (!CreatePlatformWindow())
        Core::RaiseFatalError(kSource, __LINE__, "Cannot create splash window");
    // Queues kPaint, then kActivateApp. Only the second sets m_active, so by the time Start sees
    // the window active, the first paint has been handled.
    Activate();
}

void eWindowSplash::Destroy()
{
    m_bitmap.clear();
    m_bitmapWidth = m_bitmapHeight = 0;
    m_hasBitmap = false;
}

int eWindowSplash::PumpMessage()
{
    eMessage message;
    // A negative timeout waits without limit, so the loop ends only on kQuit.
    while (TakePosted(message, true, -1)) {
        if (message.id == kQuit)
            break;
        if (message.id == kFlushMarker) {
            std::lock_guard<std::mutex> guard(m_flushLock);
            m_flushesDone = uint64_t(message.wParam);
            m_flushed.notify_all();
            continue;
        }
        SendMessage(message);
    }
    return 0;
}

uint32_t eWindowSplash::PlatformCreate()
{
    return Platform::RequestSplashWindow(kTitle);
}

void eWindowSplash::PlatformShow()
{
    PostMessage({kPaint, 0, 0});
}

// Bringing the window forward activates its application, as the window system would tell it.
void eWindowSplash::PlatformRaise()
{
    PostMessage({kActivateApp, 1, 0});
}

void eWindowSplash::PlatformDestroy()
{
    Platform::RequestSplashDestroy();
}

void eWindowSplash::PlatformClientSize(int& width, int& height)
{
    // Reporting the desktop's own size means FitToDesktop finds no difference, which goes with the
    // empty PlatformPlace.
    Platform::DesktopSize(width, height);
}

void eWindowSplash::LoadBitmap()
{
    m_bitmap.clear();
    auto stream = std::make_unique<IO::eFileStream>(kBitmapPath, uint16_t(IO::STREAM_READ));
    if (!stream->IsOpen())
        return;
    // The picture is drawn when it loads: a damaged one leaves the splash
    // without it, and the start goes on.
    std::vector<uint32_t> pixels;
    Point2i size{};
    std::string refused;
    try {
        Core::eFatalErrorTrap trap;
        std::unique_ptr<Bitmap::eImage> image = Bitmap::OpenImageStream(std::move(stream), kBitmapPath);
        size = image->GetSize();
        if (size.x < 1 || size.y < 1 || size.x > kMaxBitmapSide || size.y > kMaxBitmapSide) {
            refused = (Core::format("its size %1% x %2% is not 1 to %3% pixels a side") % size.x % size.y %
                       kMaxBitmapSide).str();
        } else {
            // Sized only after the check above: 8192 x 8192 pixels of 4 bytes, 256 MiB, is the
            // most it can take. A 640 x 480 picture gives 307200 pixels and a pitch of 2560 bytes.
            pixels.assign(size_t(size.x) * size_t(size.y), 0);
            ePixelBuffer target;
            target.data = reinterpret_cast<uint8_t*>(pixels.data());
            target.pitch = size.x * 4;
            target.width = size.x;
            target.height = size.y;
            image->LoadToSurface(target, eIntRect{0, 0, size.x, size.y});
        }
    } catch (const Core::eTrappedError& error) {
        refused = error.what();
    }
    if (!refused.empty()) {
        Core::LogWarning(kSource, __LINE__,
                         Core::format("Splash picture \"%1%\" is not shown: %2%") % kBitmapPath % refused);
        return;
    }
    // Members are filled only once loading has succeeded, so a failure halfway leaves no partial
    // picture for Paint.
    m_bitmap = std::move(pixels);
    m_bitmapWidth = size.x;
    m_bitmapHeight = size.y;
    m_hasBitmap = true;
}

bool eWindowSplash::OnMessage(const eMessage& message)
{
    if (eWindow::OnMessage(message))
        return true;
    switch (message.id) {
    case kPaint: Paint(); return true;
    case kSetCursor: return true; // the platform window hides the cursor
    case kRepaintStatus:
        if (!Platform::IsSplashWindowMinimized())
            Paint();
        return true;
    default: return false;
    }
}

void eWindowSplash::Paint()
{
    eStatusLock lock(m_status);
    const std::string& text = lock.Text();
    if (text.empty() && m_bitmap.empty()) {
        // Nothing to draw, but dots shown before go: the invalidated strip is erased to the black background.
        std::lock_guard<std::mutex> guard(m_canvasLock);
        if (m_canvas.empty())
            return;
    }
    int width = 0, height = 0;
    PlatformClientSize(width, height);
    std::vector<uint32_t> canvas(size_t(width) * size_t(height), 0xFF000000u);
    if (!m_bitmap.empty()) {
        // In a 1920 x 1080 window an 800 x 600 picture starts at (560, 240). A picture as wide or
        // as high as the window gives 0 and takes the stretching branch, so the centred copy stays
        // inside the canvas.
        const int x = (width - m_bitmapWidth) / 2, y = (height - m_bitmapHeight) / 2;
        if (x > 0 && y > 0) {
            for (int row = 0; row < m_bitmapHeight; ++row)
                for (int column = 0; column < m_bitmapWidth; ++column)
                    canvas[size_t(y + row) * size_t(width) + size_t(x + column)] =
                        m_bitmap[size_t(row) * size_t(m_bitmapWidth) + size_t(column)] | 0xFF000000u;
        } else {
            for (int row = 0; row < height; ++row) {
                // Nearest-pixel sampling, rounded down: with 768 picture rows on 1080, row 1079
                // reads 1079 * 768 / 1080 = 767, the last one.
                const int sy = int(int64_t(row) * m_bitmapHeight / height);
                for (int column = 0; column < width; ++column) {
                    const int sx = int(int64_t(column) * m_bitmapWidth / width);
                    canvas[size_t(row) * size_t(width) + size_t(column)] =
                        m_bitmap[size_t(sy) * size_t(m_bitmapWidth) + size_t(sx)] | 0xFF000000u;
                }
            }
        }
    }
    if (!text.empty()) {
        const int bottom = height;
        for (int row = std::max(0, bottom - 20); row < bottom; ++row)
            std::fill_n(&canvas[size_t(row) * size_t(width)], width, 0xFF000000u);
        // A one-pixel shadow: black one pixel right and down, then grey.
        DrawDots(canvas, width, height, 6, bottom - 19, text.size(), 0xFF000000u);
        // Drawn after the shadow because they overlap by a pixel. At height 1080 the first grey
        // dot covers columns 6-7 and rows 1072-1073, its shadow columns 7-8 and rows 1073-1074.
        DrawDots(canvas, width, height, 5, bottom - 20, text.size(), 0xFF808080u);
    }
    Platform::PresentSplashPixels(canvas, width, height);
    // Stored after presenting, since the move gives the pixels away.
    std::lock_guard<std::mutex> guard(m_canvasLock);
    m_canvas = std::move(canvas);
}

} // namespace Device
