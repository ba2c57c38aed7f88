// The "preview" extender's text: every property of a camera and a light read
// as written, the defaults (degrees) where the text says nothing, one
// extender shared by every copy of the entity, and the written form read
// back to the same values with the defaults left out.
#include "tests/entity/GameEntityFixture.h"

#include "data/eDDATypeRegistry.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/extenders/ePreviewExtender.h"
#include "io/eIOStreamMemory.h"

#include <cmath>

namespace {

using GameEntityTest::eFixture;

class PreviewExtender : public eFixture
{
protected:
    void SetUp() override
    {
        eFixture::SetUp();
        DDA::ResetTypeRegistry();
        DDA::RegisterDataTypes();
    }
    void TearDown() override
    {
        DDA::ResetTypeRegistry();
        eFixture::TearDown();
    }
    static const Entity::ePreviewExtender* Previews(const eGameEntity& entity)
    {
        return dynamic_cast<const Entity::ePreviewExtender*>(entity.FindExtender(eTag("preview")));
    }
};

const char kText[] = R"({game_entity {Skeleton {Bone "b"}}
  {Extender "preview"
    {"full" {camera {origin 1 2 3} {lookat 4 5 6} {horizon 7} {fov 8}}
      {lights {"spot" {type spot} {ambient 0x11223344} {diffuse 0x55667788} {position 9 10 11}
                      {direction 0 0 1} {range 12} {theta 13} {phi 14} {falloff 15}}
              {"plain"}}}
    {"empty"}
  }})";

// Every value of a preview, in text order.
std::vector<double> Values(const Entity::ePreview& preview)
{
    const Entity::Preview::eCamera& c = preview.camera;
    std::vector<double> out = {c.origin.x, c.origin.y, c.origin.z, c.lookat.x, c.lookat.y, c.lookat.z, c.horizon, c.fov};
    for (size_t i = 0; i < preview.lights.Size(); ++i) {
        const Entity::Preview::eLight& l = *preview.lights.Get(i);
        for (double v : {double(l.type), double(l.ambient), double(l.diffuse), double(l.position.x),
                         double(l.position.y), double(l.position.z), double(l.direction.x), double(l.direction.y),
                         double(l.direction.z), double(l.range), double(l.theta), double(l.phi), double(l.falloff)})
            out.push_back(v);
    }
    return out;
}

TEST_F(PreviewExtender, TheTextIsReadAsWrittenWithDegreeDefaultsAndWrittenBackWithoutThem)
{
    eGameEntity* prototype = Define("previewed", kText);
    ASSERT_NE(prototype, nullptr);
    const Entity::ePreviewExtender* previews = Previews(*prototype);
    ASSERT_NE(previews, nullptr);
    ASSERT_EQ(previews->previews.Size(), 2u);
    const Entity::ePreview* full = previews->previews.Find(eTag("full"));
    const Entity::ePreview* empty = previews->previews.Find(eTag("empty"));
    ASSERT_TRUE(full && empty);
    ASSERT_EQ(full->lights.Size(), 2u);
    EXPECT_EQ(full->lights.Get(0)->name, eTag("spot"));
    EXPECT_EQ(full->lights.Get(1)->name, eTag("plain"));
    struct Case
    {
        const Entity::ePreview* preview;
        std::vector<double> values;
    };
    const Case cases[] = {
        {full,
         {1, 2, 3, 4, 5, 6, 7, 8,
          // the spot as written
          2, double(0x11223344u), double(0x55667788u), 9, 10, 11, 0, 0, 1, 12, 13, 14, 15,
          // a light of defaults: directional, no ambient, white with alpha 0, 45 and 90 degrees
          0, 0, double(0x00FFFFFFu), 0, 0, 0, 1, 0, 0, 10000, 45, 90, 0}},
        // a camera of defaults: at the origin looking along x, 45 degrees wide
        {empty, {0, 0, 0, 1, 0, 0, 0, 45}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Values(*c.preview), c.values) << c.preview->name.CStr();

    // Shared: every copy of the entity has the definition's extender.
    eRefPtr<eGameEntity> copy = Make(*prototype);
    EXPECT_EQ(Previews(*copy), previews);

    // Written and read back: the same values; defaults are not written.
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        const_cast<Entity::ePreviewExtender*>(previews)->Save(writer, nullptr);
        ASSERT_TRUE(writer.Close());
    }
    const std::string written(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    for (const char* absent : {"range 10000", "theta 45", "phi 90", "fov 45", "directional"})
        EXPECT_EQ(written.find(absent), std::string::npos) << absent << " in " << written;
    Put("/t/previews", written);
    eSDLReader reader("/t/previews");
    Entity::ePreviewExtender back;
    back.Load(reader);
    ASSERT_EQ(back.previews.Size(), 2u) << written;
    for (const Case& c : cases) {
        const Entity::ePreview* read = back.previews.Find(c.preview->name);
        ASSERT_NE(read, nullptr) << c.preview->name.CStr();
        EXPECT_EQ(Values(*read), c.values) << written;
    }
    // A copy made by the kind's own copy has them too.
    eRefPtr<eResource> cloned = eRefPtr<eResource>::Adopt(previews->CreateEmpty());
    cloned->CopyFrom(*previews, eResource::AcquireCopy);
    const auto& clone = static_cast<const Entity::ePreviewExtender&>(*cloned);
    ASSERT_EQ(clone.previews.Size(), 2u);
    EXPECT_EQ(Values(*clone.previews.Find(eTag("full"))), cases[0].values);
    EXPECT_EQ(clone.previews.Find(eTag("full"))->lights.Get(0)->name, eTag("spot"));
}

} // namespace
