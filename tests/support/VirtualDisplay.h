// A virtual X server (Xvfb) of the test's own, for tests that need a display.
//
// Started on a free display number (Xvfb chooses it and writes it back) with
// one screen of the given size, never reset while its clients come and go,
// and ended with the object (its process group with it). Without Xvfb, or
// when it does not answer within 20 s, Start gives an empty name and the
// test skips what needs a display.
#pragma once

#include "ChildProcess.h"

#include <string>

namespace TestSupport {

class VirtualDisplay
{
public:
    // The display's name (":N"), or empty.
    std::string Start(int width = 1280, int height = 1024);
    const std::string& Name() const { return m_name; }

private:
    ChildProcess m_server;
    std::string m_name;
};

} // namespace TestSupport
