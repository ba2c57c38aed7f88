/*
 * Checks how a texture modifier pass swaps a texture name such as "/tank/hull" for a tagged
 * alternative such as "/tank/hull#winter". A collecting pass first fills the candidates with the
 * alternatives found in the repository, and later passes carry a request and resolve names against
 * those candidates. Changes that are in force are kept in the choices, which the passes of one
 * test share. A name ending in a dollar sign also changes the material's blend mode, and the old
 * mode is remembered until the dollar texture goes.
 */
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "visuals/eTexMod.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The blend-mode memory of a material, as the modifiers use it.
struct Material
{
    // Differs from mode 2, which dollar textures use, so a restored mode can be told from an
    // applied one.
    int mode = 5;
    // -1 stands for nothing remembered, so a blend mode of -1 could not be stored here.
    int remembered = -1;
    bool HasRememberedBlendMode() const { return remembered != -1; }
    void RememberBlendMode() { remembered = mode; }
    void SetBlendMode(int m) { mode = m; }
    void RestoreBlendMode()
    {
        mode = remembered;
        // Clearing the memory lets the next dollar texture remember the mode afresh.
        remembered = -1;
    }
};

class TextureModifiers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = TestSupport::ScratchFolder("texmod_test");
        IO::Repository::Reset();
        Visuals::ResetTextureVariants();
        // The winter name comes with two extensions but must count as one alternative. "hullplate"
        // begins with "hull" yet is a base of its own, so its tag x must not turn up among the
        // hull's.
        for (const char* name : {"/tank/hull.dds", "/tank/hull#winter.dds", "/tank/hull#winter.ebm",
                                 "/tank/hull#burnt$.dds", "/tank/track.dds", "/tank/hullplate#x.dds"})
            AddFile(name);
    }
    void TearDown() override
    {
        Visuals::ResetTextureVariants();
        IO::Repository::Reset();
    }

    void AddFile(const std::string& name)
    {
        // The file on disk is named by a running number, and the texture name exists only as its
        // key in the repository.
        const std::string disk = (m_folder / std::to_string(++m_count)).string();
        std::ofstream(disk, std::ios::binary) << "DDS ";
        IO::Repository::RegisterFile(disk, IO::RepositoryKey(name));
    }

    void Collect(const std::vector<const char*>& textures)
    {
        // The pass has no request, so Resolve only looks names up and returns false for each
        // texture.
        TexMod pass(&choices, &candidates, nullptr, TexMod::FlagCollect);
        std::string out;
        for (const char* texture : textures)
            EXPECT_FALSE(pass.Resolve(texture, out)) << texture;
        // Keeps the pass's counters for the test after the pass itself is gone.
        collected = pass;
    }

    std::vector<TexModChoice> choices;
    std::vector<TextureVariants*> candidates;
    TexMod collected{nullptr, nullptr, nullptr, 0};
    std::filesystem::path m_folder;
    int m_count = 0;
};

} // namespace

TEST_F(TextureModifiers, CollectingFindsTheAlternativesOnce)
{
    // The null name isn't counted, which leaves three lookups. The track has no alternatives, and
    // "/Tank/Hull#winter" comes down to the same base as the first name, so one candidate remains.
    Collect({"/tank/hull", "/tank/track", "/Tank/Hull#winter", nullptr});
    EXPECT_EQ(collected.lookedUp, 3);
    EXPECT_EQ(collected.withoutAlternatives, 1);
    ASSERT_EQ(candidates.size(), 1u);
    const TextureVariants& hull = *candidates[0];
    EXPECT_EQ(hull.base, "/tank/hull");
    ASSERT_EQ(hull.alternatives.size(), 2u);
    // The tags come out as burnt, winter although a winter file was registered first.
    EXPECT_EQ(hull.alternatives[0].tag.Str(), "burnt");
    EXPECT_EQ(hull.alternatives[0].dollar, 1);
    EXPECT_EQ(hull.alternatives[1].tag.Str(), "winter");
    EXPECT_EQ(hull.alternatives[1].dollar, 0);

    // Later passes reuse the cache without searching the tree again.
    IO::Repository::Reset();
    // Only the test's list is emptied. The variants stay in the cache, which is why the hull is
    // still found in the empty repository.
    candidates.clear();
    Collect({"/tank/hull"});
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0]->alternatives.size(), 2u);
    EXPECT_EQ(Visuals::FindTextureVariants("/tank/hull"), candidates[0]);
    // Without the collect flag nothing is looked up.
    TexMod idle(&choices, &candidates, nullptr, 0);
    std::string out;
    EXPECT_FALSE(idle.Resolve("/tank/track", out));
    EXPECT_EQ(idle.lookedUp, 0);
}

TEST_F(TextureModifiers, RequestsRenameTheTexturesThatHaveTheTag)
{
    Collect({"/tank/hull", "/tank/track"});
    struct Case
    {
        const char* texture;
        const char* tag;
        bool changes;
        const char* out;
        bool dollar;
    };
    const Case cases[] = {
        {"/tank/hull", "winter", true, "/tank/hull#winter", false},
        {"/tank/hull", "BURNT", true, "/tank/hull#burnt$", true},
        // Modifiers switch back and forth against the same base.
        {"/tank/hull#winter", "burnt", true, "/tank/hull#burnt$", true},
        {"/tank/hull#winter", "", true, "/tank/hull", false},
        {"/tank/hull#burnt$", "", true, "/tank/hull", false},
        {"/tank/hull#winter", "winter", false, "/tank/hull#winter", false},
        {"/tank/track", "winter", false, "/tank/track", false},
        {nullptr, "winter", false, "", false},
    };
    for (const Case& c : cases) {
        // The leading 0 marks the request as unresolved and it names no variants, so it may match
        // any candidate that has the tag.
        TexModChoice request{0, eTag(c.tag), nullptr};
        TexMod pass(&choices, &candidates, &request, 0);
        std::string out;
        EXPECT_EQ(pass.Resolve(c.texture, out), c.changes) << c.texture << " " << c.tag;
        EXPECT_EQ(out, c.out) << c.texture << " " << c.tag;
        EXPECT_EQ(pass.changed, c.changes ? 1 : 0);
        if (c.changes) {
            // The flag is checked only after a change, as a pass that renames nothing has no new
            // texture to describe.
            EXPECT_EQ((pass.flags & TexMod::FlagDollar) != 0, c.dollar) << c.texture << " " << c.tag;
        }
        EXPECT_TRUE(pass.firstError.empty());
    }
    // The last change took the hull back to its base: no applied entry is left.
    EXPECT_TRUE(choices.empty());
    TexModChoice winter{0, eTag("winter"), nullptr};
    TexMod again(&choices, &candidates, &winter, 0);
    std::string out;
    EXPECT_TRUE(again.Resolve("/tank/hull", out));
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].variants, candidates[0]);
    EXPECT_EQ(choices[0].resolved, 1);
    EXPECT_EQ(choices[0].tag, eTag("winter"));
}

TEST_F(TextureModifiers, AnInvalidTagIsReportedOncePerPass)
{
    // Must be registered before Collect, because the alternatives of a base are searched for once
    // and then cached.
    AddFile("/tank/turret#winter.dds");
    Collect({"/tank/hull", "/tank/turret"});
    TexModChoice request{0, eTag("Rusty"), nullptr};
    TexMod pass(&choices, &candidates, &request, 0);
    std::string out;
    EXPECT_FALSE(pass.Resolve("/tank/turret", out));
    EXPECT_FALSE(pass.Resolve("/tank/hull#winter", out));
    // The tag is reported in lower case with the first texture that failed. The second failure
    // leaves this text as it is.
    EXPECT_EQ(pass.firstError, "Texmod: invalid \"rusty\" for texture \"/tank/turret\"");
    EXPECT_TRUE(choices.empty());

    // A resolved request applies to its own base only.
    TexModChoice resolved{1, eTag("winter"), candidates[1]};
    // The request holds candidates[1], the turret, as it was collected second. The hull has a
    // winter texture too but must stay unchanged.
    TexMod second(&choices, &candidates, &resolved, 0);
    EXPECT_FALSE(second.Resolve("/tank/hull", out));
    EXPECT_TRUE(second.Resolve("/tank/turret", out));
    EXPECT_EQ(out, "/tank/turret#winter");
}

TEST_F(TextureModifiers, DollarAlternativesBlendInModeTwo)
{
    Collect({"/tank/hull"});
    Material material;
    std::string out;
    auto apply = [&](const char* tag, const char* texture) {
        TexModChoice request{0, eTag(tag), nullptr};
        TexMod pass(&choices, &candidates, &request, 0);
        ASSERT_TRUE(pass.Resolve(texture, out)) << tag;
        pass.ApplyBlend(material);
    };
    apply("burnt", "/tank/hull");
    EXPECT_EQ(material.mode, 2);
    EXPECT_EQ(material.remembered, 5);
    // Winter has no dollar sign, so leaving the burnt texture restores mode 5 and empties the
    // memory.
    apply("winter", "/tank/hull#burnt$");
    EXPECT_EQ(material.mode, 5);
    EXPECT_EQ(material.remembered, -1);
    // Twice in a row remembers the material's own mode, not mode 2.
    apply("burnt", "/tank/hull#winter");
    // The material is already in mode 2 here. Remembering again would store 2 in place of 5, and
    // the last step could no longer get back to 5.
    apply("burnt", "/tank/hull#winter");
    EXPECT_EQ(material.remembered, 5);
    apply("", "/tank/hull#burnt$");
    EXPECT_EQ(material.mode, 5);
}
