// The start-up table installs the texture manager's alias lookup: the
// shipped aliases resolve '#' names to the shipped pictures until the
// release takes the lookup away again.
#include "app/velmorand/eStartupTable.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "io/eStorage.h"
#include "render/images/eBitmapManager.h"

#include <gtest/gtest.h>

TEST(TextureStart, TheStartUpTableResolvesTheShippedAliases)
{
    Velmorand::RunStartupRegistrations();
    IO::Repository::Reset();
    IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
    BitmapManager::LoadTextureAliases();
    EXPECT_EQ(IO::ResolveFileName("#/effects/light/glow"), std::optional<std::string>("/texture/particles/glow.tga"));
    EXPECT_EQ(IO::ResolveFileName("#/EFFECTS/fire/flame"), std::optional<std::string>("/texture/particles/flame.ebm"));
    EXPECT_EQ(IO::ResolveFileName("#/demo/ground/grass"), std::optional<std::string>("/map/demo/grass.tga"));
    Velmorand::RunStartupReleases();
    EXPECT_EQ(IO::ResolveFileName("#/effects/light/glow"), std::nullopt);
    IO::Repository::Reset();
}
