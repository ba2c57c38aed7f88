// The soldiers' breeds: a reflected list kept one file a breed under
// "/set/breed/" (block word "breed"), loaded at engine start-up by
// LoadGameData and emptied by ReleaseGameData. A breed's own entries are
// declared by the human code that fills eBreed; the list owns its items.
// Main thread only.
#pragma once

#include "core/eTag.h"
#include "data/eDDAVector.h"
#include "data/eDDAVectorFolder.h"

#include <string>

namespace Human {

class eBreed : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "eBreed"; }
    // The skin's entity name, "skeleton" without one.
    std::string GetSkinName() const { return skin.empty() ? "skeleton" : skin; }

    eTag name;
    std::string skin;
};

class eBreeds : public DDA::eNamedVector<eBreed>
{
public:
    eBreeds();
    ~eBreeds() override;
    const char* GetClassName() const override { return "eBreeds"; }

    DDA::eVectorFolderSerializer serializer;
};

// The process-wide breed list.
eBreeds& Breeds();
// The breed of that name, or null.
const eBreed* FindBreed(const std::string& name);
void LoadGameData();
// Also the reset for tests.
void ReleaseGameData();

} // namespace Human
