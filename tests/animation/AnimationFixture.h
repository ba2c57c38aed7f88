// Animation tests: ".anm" files built byte by byte, bone trees from
// in-memory "bone" files, and a stand-in entity that hears message 5.
//
// The binary files go to this test's scratch folder and into the repository,
// so definitions load them by name as the game does; the quant period is the
// game's default 20 ms.
#pragma once

#include "BoneFixture.h"

#include "animation/eBinaryAnimation.h"
#include "animation/eBoneAnimationSystem.h"
#include "core/eQuantControl.h"
#include "geometry/eQuaternion.h"
#include "io/eRepository.h"
#include "io/resource/eResourceMakers.h"
#include "io/eResourceName.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Little-endian bytes of an ".anm" file, good or broken.
class AnmBuilder
{
public:
    struct Record
    {
        uint8_t bone;
        uint16_t flags;
        Vector3 position{};
        Vector3 rotation{}; // x, y, z of the unit quaternion
        std::string mesh;
    };

    AnmBuilder& Tag(const char* tag) { bytes.append(tag, 4); return *this; }
    AnmBuilder& I32(int32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(char(uint32_t(v) >> (8 * i))); return *this; }
    AnmBuilder& U16(uint16_t v) { bytes.push_back(char(v)); bytes.push_back(char(v >> 8)); return *this; }
    AnmBuilder& U8(uint8_t v) { bytes.push_back(char(v)); return *this; }
    AnmBuilder& F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return I32(int32_t(bits));
    }
    AnmBuilder& Vec(const Vector3& v) { return F32(v.x).F32(v.y).F32(v.z); }
    AnmBuilder& Raw(const std::string& text) { bytes += text; return *this; }

    // "EANM", version, "FRMS" n, "BMAP" and the names.
    AnmBuilder& Header(int32_t frames, const std::vector<std::string>& bones, int32_t version = 0x30000)
    {
        Tag("EANM").I32(version).Tag("FRMS").I32(frames).Tag("BMAP").I32(int32_t(bones.size()));
        for (const std::string& name : bones)
            I32(int32_t(name.size())).Raw(name);
        return *this;
    }
    AnmBuilder& Frame2(uint16_t frame, const std::vector<Record>& records)
    {
        Tag("FRM2").U16(frame).U8(uint8_t(records.size()));
        for (const Record& r : records) {
            U8(r.bone).U16(r.flags);
            if (r.flags & 0x1)
                Vec(r.position);
            if (r.flags & 0x2)
                Vec(r.rotation);
            if (r.flags & 0x20)
                I32(int32_t(r.mesh.size())).Raw(r.mesh);
        }
        return *this;
    }
    AnmBuilder& FrameN(int32_t frame) { return Tag("FRMN").I32(frame); }
    AnmBuilder& Bone(int32_t index) { return Tag("BONE").I32(index); }
    AnmBuilder& Matrix(const Matrix34& m) { return Tag("MATR").Vec(m.X).Vec(m.Y).Vec(m.Z).Vec(m.T); }
    AnmBuilder& Visible(int32_t v) { return Tag("VISI").I32(v); }
    AnmBuilder& Mesh(const std::string& data) { return Tag("MESH").I32(int32_t(data.size())).Raw(data); }

    std::string bytes;
};

// A key of every bone of a frame, rotation about z by angle(bone, frame) and
// a position, as "FRM2" records.
inline std::vector<AnmBuilder::Record> TurnRecords(int bones, float angle, const Vector3& at = Vector3())
{
    std::vector<AnmBuilder::Record> records;
    const Quaternion q = Quaternion::FromAxisAngle(angle, Vector3::UnitZ, false);
    for (int b = 0; b < bones; ++b)
        records.push_back({uint8_t(b), 0x3, at, {q.x, q.y, q.z}, {}});
    return records;
}

// What the stand-in entity heard.
struct HeardMessage
{
    eBone* root;
    uint32_t listener;
    std::string name;
};

class AnimationTest : public BoneFiles
{
protected:
    void SetUp() override
    {
        BoneFiles::SetUp();
        m_folder = TestSupport::ScratchFolder("animation_test");
        IO::Repository::Reset();
        RegisterResourceKinds();
        Animation::RegisterAnimationResources();
        eQuantControl::Instance().Reset();
        eQuantControl::Instance().SetQuantPeriod(20);
        Bone::ResetAnimationState();
        Heard().clear();
        Bone::AnimationServices().sendFinished = [](eBone& root, uint32_t listener, const eTag& name) {
            Heard().push_back({&root, listener, name.Str()});
        };
    }
    void TearDown() override
    {
        Bone::ResetAnimationState();
        Animation::ReleaseAnimationResources();
        ReleaseResourceKinds();
        IO::Repository::Reset();
        eQuantControl::Instance().Reset();
        std::filesystem::remove_all(m_folder);
        BoneFiles::TearDown();
    }

    static std::vector<HeardMessage>& Heard()
    {
        static std::vector<HeardMessage> heard;
        return heard;
    }

    void AddFile(const std::string& name, const std::string& bytes)
    {
        const std::string disk = (m_folder / std::to_string(++m_count)).string();
        std::ofstream(disk, std::ios::binary) << bytes;
        IO::Repository::RegisterFile(disk, IO::RepositoryKey(name));
    }

    eRefPtr<eBinaryAnimation> Parse(const std::string& bytes, const std::string& name = "/anim/test.anm")
    {
        eRefPtr<eBinaryAnimation> animation = eRefPtr<eBinaryAnimation>::Adopt(new eBinaryAnimation(name));
        animation->Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        return animation;
    }

    // A skeleton instance: the tree of a bone file copied as an entity's would be.
    eRefPtr<eBone> Instance(const std::string& text, const std::string& path = "/test/figure.bone")
    {
        m_prototypes.push_back(Load(text, path));
        eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(m_prototypes.back()->CreateEmpty());
        copy->CopyFrom(*m_prototypes.back(), 0);
        return copy;
    }

    static void RunQuants(int count)
    {
        for (int i = 0; i < count; ++i)
            Bone::eAnimationSystem::RunQuantPass();
    }

    std::filesystem::path m_folder;
    int m_count = 0;
    std::vector<eRefPtr<eBone>> m_prototypes;
};
