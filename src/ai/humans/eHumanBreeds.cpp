#include "ai/humans/eHumanBreeds.h"

namespace Human {

eBreeds::eBreeds()
{
    options = 0xb7;
    state = 0x02;
    serializer.folder = "/set/breed/";
    serializer.signature = "breed";
    serializer.Attach(*this);
}

eBreeds::~eBreeds()
{
    Clear();
}

eBreeds& Breeds()
{
    static eBreeds breeds;
    return breeds;
}

const eBreed* FindBreed(const std::string& name)
{
    DDA::eInlineString text;
    text.Assign(name.c_str());
    const int found = Breeds().FindItem(text);
    return found >= 0 ? Breeds().Item(size_t(found)) : nullptr;
}

void LoadGameData()
{
    Breeds().serializer.LoadAll();
}

void ReleaseGameData()
{
    Breeds().Clear();
    Breeds().serializer.knownNames.clear();
}

} // namespace Human
