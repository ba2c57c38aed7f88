// The configuration tree: file grammar, duplicate and indexed names, keys.
#include "core/eRegistry.h"

#include "TestSupport.h"
#include "tests/data/SDLTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The tree is reached through static calls and outlives any one test, so it is reset both before
// and after each one: nodes left by an earlier test would otherwise change child counts and
// lookups here.
class Registry : public ::testing::Test
{
protected:
    Registry() { eRegistry::Reset(); }
    ~Registry() override { eRegistry::Reset(); }
    // Puts the text in place of /set/registry.reg, the path eRegistry::Load reads when it is given
    // none. The parse runs inside this call, so a grammar error surfaces from Load itself.
    void Load(const std::string& text)
    {
        sources.files["/set/registry.reg"] = text;
        eRegistry::Load();
    }
    SDLTestFiles sources;
};

TEST_F(Registry, FileGrammar)
{
    Load(R"({registry
        {camera {perspective {fov 1.2}} {parallel "wide view"}}
        {obstacles {a 1} {b 2} {a 3}}
        {"editor/view/zone" yes}
        {"units/tank/desc" "heavy"}
        {"units/tank/structure" 0x10}
    })");
    EXPECT_EQ(eRegistryKey("camera/perspective/fov").GetValue(), "1.2");
    // Lookup ignores case in every part of the path.
    EXPECT_EQ(eRegistryKey("CAMERA/Parallel").GetValue(), "wide view");
    EXPECT_EQ(eRegistryKey("editor/view/zone").GetValue(), "yes");
    // Every path block makes fresh nodes: two "units" children.
    eRegistryKey root(true);
    // The five are camera, obstacles, editor, units and units again; reusing the first units node
    // would give four.
    EXPECT_EQ(root.ChildCount(), 5u);
    EXPECT_EQ(eRegistryKey("units/tank/desc").GetValue(), "heavy");
    // A path lookup enters the first "units" only, and that one holds just "tank/desc". The
    // structure node sits under the second.
    EXPECT_FALSE(eRegistryKey("units/tank/structure").Exists());
    EXPECT_EQ(eRegistryKey(root, 4).Path(), "units");
    // Index 4 steps into the second "units", which no path text reaches. The number 0x10 was
    // stored as decimal text, hence "16".
    EXPECT_EQ(eRegistryKey(eRegistryKey(eRegistryKey(root, 4), "tank"), "structure").GetValue(), "16");

    eRegistryKey obstacles("obstacles");
    ASSERT_EQ(obstacles.ChildCount(), 3u);
    // By name the first "a" wins; the second one, with value 3, is reachable by index or by
    // iteration.
    EXPECT_EQ(eRegistryKey(obstacles, "a").GetValue(), "1");
    EXPECT_EQ(eRegistryKey(obstacles, 0).GetValue(), "1");
    EXPECT_EQ(eRegistryKey(obstacles, 2).GetValue(), "3");
    // The path is built from node names, so two siblings can share it: looking up "obstacles/a"
    // again would give child 0, not this one.
    EXPECT_EQ(eRegistryKey(obstacles, 2).Path(), "obstacles/a");
    std::vector<std::string> values;
    for (eRegistryKey child : obstacles)
        values.push_back(child.GetValue());
    EXPECT_EQ(values, (std::vector<std::string>{"1", "2", "3"}));
    // The fallback 7 is used only where the child is missing: "b" exists and gives its own 2.
    EXPECT_EQ(obstacles.GetInt("b", 7), 2);
    EXPECT_EQ(obstacles.GetInt("c", 7), 7);
}

TEST_F(Registry, FileErrors)
{
    // After the name and the value 1 the block has to close, so the 2 is the offending token.
    EXPECT_FATAL(Load("{registry {a 1 2}}"), "Block terminator expected!");
    EXPECT_FATAL(Load("{registry {a + }}"), "unexpected token");
    // A block must open with a name, and 5 is read as a number.
    EXPECT_FATAL(Load("{registry {5 x}}"), "unexpected token");
    EXPECT_FATAL(Load("{set {a 1}}"), "File signature mismatch (read 'set' instead of 'registry')");
    EXPECT_FATAL(eRegistry::Load("/set/none.reg"), "File not found - /set/none.reg");
    std::string deep = "{registry ";
    for (int i = 0; i < 300; ++i)
        deep += "{a ";
    // 300 blocks named "a" plus the registry block itself need 301 closing braces, so the braces
    // balance and depth is the only thing left to complain about.
    deep += std::string(301, '}');
    EXPECT_FATAL(Load(deep), "registry blocks nested deeper than");
}

// A slash path in a block name counts toward the nesting limit, and a path
// of any length made through a key is freed without recursion.
TEST_F(Registry, VeryLongPathsAreBoundedAndFreed)
{
    std::string longPath = "a";
    for (int i = 1; i < 400000; ++i)
        longPath += "/a";
    EXPECT_FATAL(Load("{registry {\"" + longPath + "\" 1}}"), "registry blocks nested deeper than 256 levels");
    eRegistry::Reset();

    // Starting at 1 gives exactly kMaxDepth parts, the deepest path a file may hold. Wrapping the
    // same path in "b" below adds one level and must fail.
    std::string limit = "a";
    for (int i = 1; i < eRegistryNode::kMaxDepth; ++i)
        limit += "/a";
    Load("{registry {\"" + limit + "\" 1}}");
    EXPECT_EQ(eRegistryKey(limit).GetValue(), "1");
    EXPECT_FATAL(Load("{registry {b {\"" + limit + "\" 1}}}"), "registry blocks nested deeper than 256 levels");

    // The depth limit belongs to loading: a write through a key makes all 400000 nodes of the
    // path.
    eRegistryKey(longPath).SetValue("deep");
    EXPECT_EQ(eRegistryKey(longPath).GetValue(), "deep");
    eRegistry::Reset();
    EXPECT_FALSE(eRegistryKey("a").Exists());
}

// Started in the wrong folder, the report says which folder it took for the game folder.
TEST_F(Registry, MissingFileNamesTheGameFolder)
{
    // Taken at run time, so the expected message holds wherever the tests are started.
    const std::string folder = std::filesystem::current_path().string();
    EXPECT_FATAL(eRegistry::Load(), "File not found - /set/registry.reg\nThe game folder is the working folder \"" +
                                        folder + "\": start the game in the folder that holds \"resource\"");
}

// A second value ends the root body; the signature block must still close.
TEST_F(Registry, SecondValueInSignatureBodyIsReported)
{
    EXPECT_FATAL(Load("{registry 1 2 {a 3}}"), "Block terminator expected!\nfile \"/set/registry.reg\", line 1");
    // One value followed by child blocks is legal, so the root can carry a value and children
    // together.
    Load("{registry 1 {a 2}}");
    EXPECT_EQ(eRegistryKey(true).GetNode()->Value(), "1");
}

TEST_F(Registry, KeysAndWrites)
{
    // A key made from text for a node that isn't there is no error; it remembers its path. Reading
    // through it is fatal, while writing creates the node.
    eRegistryKey missing("a/b");
    EXPECT_FALSE(missing.Exists());
    EXPECT_FATAL(missing.GetValue(), "Registry node 'a/b' not found");
    missing.SetValue("v");
    EXPECT_TRUE(eRegistryKey("A/B").Exists());
    // "a" was made only as a step on the way to "b", so it exists with an empty value.
    EXPECT_EQ(eRegistryKey("a").GetValue(), "");

    eRegistryKey root(true);
    eRegistryKey top(root, "top");
    top.SetValue("t"); // a child of the root key is created without a leading '/'
    EXPECT_EQ(eRegistryKey("top").GetValue(), "t");

    // "a" has the single child "b" at index 0, so index 1 finds nothing. Such a key has no name to
    // create a node from, which is why its path is empty and writing is fatal.
    eRegistryKey past(eRegistryKey("a"), 1);
    EXPECT_EQ(past.Path(), "");
    EXPECT_FATAL(past.SetValue("x"), "Can't write to indexed node");
    EXPECT_FATAL(eRegistryKey(false).SetValue("x"), "Can't write to indexed node");
    EXPECT_FATAL(eRegistryKey(""), "registry key is empty");
    EXPECT_FATAL(eRegistryKey("/a"), "looking for registry node with empty name");
    EXPECT_FATAL(eRegistryKey("a/"), "looking for registry node with empty name");
    EXPECT_FATAL(eRegistryKey("a//b"), "looking for registry node with empty name");
    EXPECT_FATAL(eRegistryNode::Root().CreatePath("x//y", false), "creating registry node with empty name");
    // A missing parent fails as soon as the child key is made, unlike a missing path given as one
    // text.
    EXPECT_FATAL(eRegistryKey(eRegistryKey("nothing"), "child"), "Registry node 'nothing' not found");

    eRegistryKey("a").Clear();
    EXPECT_EQ(eRegistryKey("a").ChildCount(), 0u);
}

TEST_F(Registry, AWideNodeKeepsOrderAndTheFirstOfEachName)
{
    eRegistryNode& root = eRegistryNode::Root();
    eRegistryNode* wide = root.AddChild("wide", false);
    std::vector<eRegistryNode*> made;
    // Names come in pairs differing only in case: made[2k] is "item" plus k and made[2k + 1] is
    // "Item" plus k. Passing true makes a fresh node even when the name is taken, so all 5000
    // stay.
    for (int i = 0; i < 5000; ++i)
        made.push_back(wide->AddChild((i % 2 ? "Item" : "item") + std::to_string(i / 2), true));
    ASSERT_EQ(wide->ChildCount(), 5000u);
    for (size_t i = 0; i < made.size(); ++i)
        ASSERT_EQ(wide->Child(i), made[i]) << i; // insertion order
    // The first of two names that differ only in case wins, by lookup and by reuse.
    EXPECT_EQ(wide->FindImmediateChild("ITEM7"), made[14]);
    // With false the call reuses a match, and like the lookup it takes made[14] ("item7"), not
    // made[15] ("Item7"). The count stays the same.
    EXPECT_EQ(wide->AddChild("iTeM7", false), made[14]);
    EXPECT_EQ(wide->ChildCount(), 5000u);
    EXPECT_EQ(wide->FindChild("item2499"), made[4998]);
    // The last pair has i / 2 = 2499, so 2500 is the first number with no node.
    EXPECT_EQ(wide->FindImmediateChild("item2500"), nullptr);
    EXPECT_EQ(eRegistryKey("WIDE/Item3").GetNode(), made[6]);
    // A cleared node forgets its names: nothing found, a fresh child made.
    wide->Clear();
    EXPECT_EQ(wide->FindImmediateChild("item7"), nullptr);
    // With reuse allowed, an entry surviving the clear would be handed back here instead of a new
    // child being added.
    eRegistryNode* again = wide->AddChild("item7", false);
    EXPECT_EQ(wide->ChildCount(), 1u);
    EXPECT_EQ(wide->FindImmediateChild("Item7"), again);
}

} // namespace
