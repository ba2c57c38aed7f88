// The source of an input line's completion candidates.
//
// Complete fills the list with the candidates for a text, best first, in a
// mode (0 refresh, 1 accept); what it answers beyond the candidates is the
// completer's own. The line owns its completer. Main thread.
#pragma once

#include <string>
#include <vector>

namespace GUI {

class eInputCompletter
{
public:
    virtual ~eInputCompletter() = default;
    virtual int Complete(int mode, const std::string& text, std::vector<std::string>& candidates) = 0;
};

} // namespace GUI
