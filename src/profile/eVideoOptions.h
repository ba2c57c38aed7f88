// The video section of the player's options ("video/...").
//
// Its properties, their change notifications and the render options they
// feed come with the video options; until then the section is empty, so an
// options file holds no "video" block and nothing reads one. Main thread.
#pragma once

#include "profile/eOptionsServer.h"

namespace User {

class eVideo : public eOptionsServer
{
public:
    const char* GetClassName() const override { return "User::eVideo"; }
    void Validate() override {}
};

} // namespace User
