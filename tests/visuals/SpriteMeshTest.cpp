/*
 * Runs a sprite mesh through its cycle of allocating quads, filling their vertices and submitting
 * them, with the renderer replaced by a hook that writes each submitted range to a shared list.
 * Allocating only hands out a pointer to the next free vertices, and submitting is what uses them
 * up. The tests check this order, the index pattern, and what happens when the batch is full or
 * reset.
 */
#include "visuals/ePrimitiveSubmit.h"
#include "visuals/eSpriteMesh.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Queued
{
    Visuals::eQuadRange range;
    bool submit;
};
std::vector<Queued> g_queued;

void RecordQuads(Render::eRenderQueue*, Render::ePrimitive&, eSpriteMesh&, const Visuals::eQuadRange& range,
                 bool submit)
{
    g_queued.push_back({range, submit});
}

class SpriteBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_queued.clear();
        Visuals::PrimitiveSubmitter().submitQuads = &RecordQuads;
    }
    // The submitter is shared by the whole process, so a default one replaces the hook and later
    // tests don't record here.
    void TearDown() override { Visuals::PrimitiveSubmitter() = Visuals::ePrimitiveSubmitter(); }

    // Primitives are only passed through to the renderer's hook.
    Render::ePrimitive& AnyPrimitive() { return *reinterpret_cast<Render::ePrimitive*>(&m_storage); }
    eRefPtr<eSpriteMesh> mesh = eRefPtr<eSpriteMesh>::Adopt(new eSpriteMesh());
    int m_storage = 0;
};

} // namespace

TEST_F(SpriteBatch, TheIndexPatternIsBuiltOnFirstUse)
{
    EXPECT_FALSE(mesh->HasBuffers());
    ASSERT_NE(mesh->AllocQuads(1), nullptr);
    const std::vector<uint16_t>& indices = mesh->GetIndices();
    // 4096 quads with 6 indices and 4 vertices each: 4096 x 6 = 24576 and 4096 x 4 = 16384.
    ASSERT_EQ(indices.size(), 24576u);
    EXPECT_EQ(mesh->GetVertices().size(), 16384u);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 12),
              (std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}));
    // The last quad starts at vertex 4095 x 4 = 16380, so its highest index, 16383, still fits in
    // 16 bits.
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()),
              (std::vector<uint16_t>{16380, 16381, 16382, 16381, 16382, 16383}));
}

TEST_F(SpriteBatch, QuadsAreHandedOutAndCoveredInOrder)
{
    eSpriteVertex* first = mesh->AllocQuads(2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mesh->AllocQuads(2), first); // nothing is used until submitted
    // Vertex 7 is the last corner of the second quad. It is read back at the end to show that the
    // later allocation left it alone.
    first[7].colour = 0xFFFFFFFFu;
    mesh->SubmitQuads(nullptr, AnyPrimitive(), 2, true);
    eSpriteVertex* second = mesh->AllocQuads(3);
    EXPECT_EQ(second, first + 8);
    mesh->SubmitQuads(nullptr, AnyPrimitive(), 3, false);
    ASSERT_EQ(g_queued.size(), 2u);
    EXPECT_EQ(g_queued[0].range.firstTriangle, 0);
    EXPECT_EQ(g_queued[0].range.triangleCount, 4);
    EXPECT_EQ(g_queued[0].range.firstVertex, 0);
    EXPECT_EQ(g_queued[0].range.vertexCount, 8);
    EXPECT_TRUE(g_queued[0].submit);
    EXPECT_EQ(g_queued[1].range.firstTriangle, 4);
    EXPECT_EQ(g_queued[1].range.triangleCount, 6);
    EXPECT_EQ(g_queued[1].range.firstVertex, 8);
    EXPECT_EQ(g_queued[1].range.vertexCount, 12);
    EXPECT_FALSE(g_queued[1].submit);
    EXPECT_EQ(mesh->GetUsedVertices(), 20);
    EXPECT_EQ(mesh->GetVertices()[7].colour, 0xFFFFFFFFu);

    mesh->Reset();
    EXPECT_FALSE(mesh->IsLocked());
    EXPECT_EQ(mesh->GetUsedVertices(), 0);
    EXPECT_EQ(mesh->AllocQuads(1), first);
}

TEST_F(SpriteBatch, HoldsAtMost4095QuadsWithOneWarning)
{
    TestSupport::LogCapture log;
    for (int i = 0; i < 4095; ++i) {
        eSpriteVertex* quad = mesh->AllocQuads(1);
        ASSERT_NE(quad, nullptr) << i;
        for (int k = 0; k < 4; ++k)
            quad[k].u = 1.0f;
        mesh->SubmitQuads(nullptr, AnyPrimitive(), 1, true);
    }
    EXPECT_EQ(mesh->AllocQuads(1), nullptr);
    EXPECT_EQ(mesh->AllocQuads(1), nullptr);
    // Submitting after a refused allocation must queue nothing, so the counts below stay at 4095
    // quads and 4095 x 4 = 16380 vertices.
    mesh->SubmitQuads(nullptr, AnyPrimitive(), 1, true);
    EXPECT_EQ(g_queued.size(), 4095u);
    EXPECT_EQ(mesh->GetUsedVertices(), 16380);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("Sprite batch full", 2));
    // The last four vertices stay empty.
    for (int k = 16380; k < 16384; ++k)
        EXPECT_EQ(mesh->GetVertices()[size_t(k)].u, 0.0f);
    EXPECT_EQ(mesh->GetVertices()[16379].u, 1.0f);
    // A large request on a fresh batch is refused the same way.
    mesh->Reset();
    EXPECT_EQ(mesh->AllocQuads(4096), nullptr);
    // Four vertices for this many quads would overflow a 32-bit int.
    EXPECT_EQ(mesh->AllocQuads(0x7FFFFFFF), nullptr);
    EXPECT_EQ(mesh->AllocQuads(-1), nullptr);
    EXPECT_NE(mesh->AllocQuads(4095), nullptr);
    // Three refusals since the reset add one line to the earlier one, so Reset also allows the
    // warning again.
    EXPECT_EQ(log.Lines().size(), 2u);
}
