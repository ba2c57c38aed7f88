// The front end's frame-rate dialog: it holds the task periods while open.
//
// Opening sets the fixed-rate flag (the quant period is then no longer
// adapted to the graphics processor), remembers the quant and render tasks'
// periods and applies the dialog's rate; a rate of f frames per second sets
// both periods to 1000 / f ms, truncated. Closing clears the flag and puts
// both remembered periods back. A period changes only through the task's
// SetPeriod, so the quant period of game time follows. A rate of 0 or less
// leaves the periods as they are. Needs the engine tasks; main thread.
#pragma once

namespace GUI {

class eFPSChangerDialog
{
public:
    eFPSChangerDialog() = default;
    // Closes the dialog when it is still open.
    ~eFPSChangerDialog();
    eFPSChangerDialog(const eFPSChangerDialog&) = delete;
    eFPSChangerDialog& operator=(const eFPSChangerDialog&) = delete;

    void Open(int framesPerSecond);
    void SetRate(int framesPerSecond);
    void Close();

    bool IsOpen() const { return m_open; }

private:
    bool m_open = false;
    int m_quantPeriod = 0;
    int m_renderPeriod = 0;
};

} // namespace GUI
