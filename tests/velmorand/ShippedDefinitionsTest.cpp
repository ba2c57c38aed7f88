// Every entity definition the game ships parses, through the start-up
// table's registrations and the data load the engine runs: one prototype
// per ".def" file of the tree, read without a warning, with a skeleton that
// carries views; the demo prop has its level-of-detail class and its
// texture variants.
#include "app/velmorand/eStartupTable.h"
#include "ai/paths/ePP_Types.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "entity/eEntity.h"
#include "entity/eEntityRaw.h"
#include "entity/eLODControl.h"
#include "entity/eSkeleton.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "units/sensing/eActorVision.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

int ViewCount(eBone& bone)
{
    int count = int(bone.GetViews().size());
    for (eBone* child : bone.GetChildren())
        count += ViewCount(*child);
    return count;
}

} // namespace

TEST(ShippedDefinitions, EveryDefinitionParsesIntoAPrototypeWithViews)
{
    Velmorand::RunStartupRegistrations();
    IO::Repository::Reset();
    const std::filesystem::path root = std::filesystem::path(TARRINE_SOURCE_DIR) / "data/resource";
    IO::MountFolder(root.string(), "resource/");

    // The definition names the tree holds, by file name.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "entity"))
        if (entry.is_regular_file() && entry.path().extension() == ".def")
            names.insert(entry.path().stem().string());
    ASSERT_FALSE(names.empty());

    // The actors name their pather types, which a scene loads.
    Scene::LoadBuiltInTerrainTypes();
    Pather::LoadProfiles();
    TestSupport::LogCapture log;
    // The game's data sets come first: the soldiers' visors name vision profiles.
    Actor::Vision::Load();
    Entity::LoadEntityData();
    EXPECT_EQ(Entity::DefinitionCount(), names.size());
    for (const std::string& name : names) {
        eEntity* prototype = Entity::FindRawEntity(name);
        ASSERT_NE(prototype, nullptr) << name;
        EXPECT_TRUE(prototype->IsRaw()) << name;
        EXPECT_EQ(prototype->GetDefinitionName(), name);
        eSkeleton* skeleton = prototype->GetSkeleton();
        ASSERT_NE(skeleton, nullptr) << name;
        EXPECT_FALSE(skeleton->GetChildren().empty()) << name;
        EXPECT_GT(ViewCount(*skeleton), 0) << name;
        // A clone is a live entity with its own copy of the tree.
        eRefPtr<eEntity> clone = eRefPtr<eEntity>::Adopt(prototype->CreateInstance());
        clone->CopyFrom(*prototype, eResource::AcquireCopy);
        EXPECT_FALSE(clone->IsRaw()) << name;
        EXPECT_EQ(ViewCount(*clone->GetSkeleton()), ViewCount(*skeleton)) << name;
    }
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        EXPECT_NE(line.channel, 2) << line.text;

    // The demo prop: its class, and the winter, desert and charred looks of its planks.
    const eEntity* prop = Entity::FindRawEntity("crate_prop");
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->GetSkeleton()->GetLODClass(), eLODControl::Find("prop"));
    ASSERT_NE(eLODControl::Find("prop"), nullptr);
    EXPECT_TRUE(eLODControl::Find("prop")->levels.back().IsOff());
    EXPECT_EQ(prop->GetSkeleton()->GetTexModAlternatives().size(), 2u);
    const TextureVariants* planks = nullptr;
    for (const TextureVariants* record : prop->GetSkeleton()->GetTextureList())
        if (IO::SplitPath(record->base, IO::SPLIT_BASE_NAME) == "crate_wood")
            planks = record;
    ASSERT_NE(planks, nullptr);
    ASSERT_EQ(planks->alternatives.size(), 3u);
    for (const TextureVariants::eAlternative& variant : planks->alternatives)
        EXPECT_EQ(variant.dollar, variant.tag == eTag("desert") ? 1 : 0) << variant.tag.Str();

    Entity::ReleaseEntityData();
    EXPECT_EQ(Entity::DefinitionCount(), 0u);
    Velmorand::RunStartupReleases();
    IO::Repository::Reset();
    Actor::Vision::Release();
}
