// The single-instance guard: a locked file in the user folder.
//
// The first process holds an exclusive lock on the 256-byte file
// "VorliskInstance" and keeps in it the id of its current top window (first 4
// bytes, 0 = none yet) and its process id (next 4 bytes); the rest stays zero.
// A later start finds the lock taken, reads the block and asks the first
// process (SIGUSR1) to bring its window forward; a block naming a process that
// does not run this same program is never signalled. When the file cannot be made,
// the guard has no block: nothing is detected and SetWindow does nothing. A
// lock taken is held even when its block cannot be written (a full disk, a
// lock file that is read-only).
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

class SingleInstanceGuard
{
public:
    // Opens the guard in the user folder.
    SingleInstanceGuard();
    explicit SingleInstanceGuard(const std::string& lockFilePath);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    void Open(const std::string& lockFilePath);
    void Close();

    bool IsAlreadyRunning() const { return m_alreadyRunning; }
    bool HasBlock() const { return m_file >= 0; }

    // Stores the top window's id; only the first instance writes.
    void SetWindow(uint32_t windowId);
    uint32_t ReadWindow() const;

    // Asks the running instance to bring its stored window forward; false
    // when no window was stored yet, its process is gone or runs another program.
    bool ActivateRunning() const;

    static std::string DefaultPath();

private:
    bool ReadBlock(uint32_t& windowId, uint32_t& processId) const;

    bool m_alreadyRunning = false;
    int m_file = -1;
};

} // namespace Platform
