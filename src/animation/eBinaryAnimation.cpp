/*
 * Turns the bytes of a chunked animation file into flat tables of frame records, keys, actions and
 * mesh bytes. Read passes a stream's bytes to Parse, which runs a temporary parser over the
 * header, the bone map and then frame chunks until the bytes run out. The first frame chunk
 * settles which bones own key slots; each later one starts as a copy of the running pose and
 * overwrites what its records mention. Arcs and pose slots are derived last, since they need the
 * finished keys and slots. The functions at the end tie the class to the resource layer and to
 * definition files.
 */
#include "animation/eBinaryAnimation.h"

#include "core/eDebugStack.h"
#include "core/eErrors.h"
#include "core/eFourCC.h"
#include "core/eFormat.h"
#include "core/eTextHelpers.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "io/eIOStream.h"
#include "io/eRepository.h"
#include "io/resource/eResourceBinary.h"
#include "io/resource/eResourceMakers.h"

#include <cmath>
#include <cstring>

namespace {

// The object comes back without frames: it holds only its name until Read or Parse fills it.
eResource* MakeBinaryAnimation(const std::string& name, int)
{
    return new eBinaryAnimation(name);
}

using Core::FourCC;

constexpr uint32_t kTagEANM = FourCC("EANM");
constexpr uint32_t kTagFRMS = FourCC("FRMS");
constexpr uint32_t kTagBMAP = FourCC("BMAP");
constexpr uint32_t kTagFRMN = FourCC("FRMN");
constexpr uint32_t kTagFRM2 = FourCC("FRM2");
constexpr uint32_t kTagBONE = FourCC("BONE");
constexpr uint32_t kTagMATR = FourCC("MATR");
constexpr uint32_t kTagVISI = FourCC("VISI");
constexpr uint32_t kTagMESH = FourCC("MESH");

// Bits of a FRM2 record's flag word. They also tell which payloads follow, so a wrong bit shifts
// every later read.
constexpr uint16_t kFlagPosition = 0x0001;
constexpr uint16_t kFlagRotation = 0x0002;
constexpr uint16_t kFlagMirrored = 0x0004;
constexpr uint16_t kFlagShow = 0x0008;
constexpr uint16_t kFlagHide = 0x0010;
constexpr uint16_t kFlagMesh = 0x0020;

constexpr float kAxisTolerance = 0.001f;

// Lowest byte first, the order in which ReadU32 assembles a tag, so the text reads as the bytes
// stand in the file.
std::string TagText(uint32_t tag)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[size_t(i)] = char(tag >> (8 * i));
    return text;
}

// Compares each component by itself: 1.0005 matches 1, 1.002 does not.
bool Near(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) <= kAxisTolerance && std::fabs(a.y - b.y) <= kAxisTolerance &&
           std::fabs(a.z - b.z) <= kAxisTolerance;
}

} // namespace

// One parse of one file: a cursor over the bytes, the running pose and the
// per-entry levels; writes straight into the animation. While it lives,
// reports and warnings name the file and the byte reached.
class eBinaryAnimation::eParser : public Core::eDebugReadFrame
{
public:
    eParser(eBinaryAnimation& target, const uint8_t* data, size_t size)
        : eDebugReadFrame(target.m_fileName), m_a(target), m_data(data), m_size(size)
    {
    }

    void Run()
    {
        Expect(kTagEANM);
        const int32_t version = ReadI32();
        // Compared as signed numbers, so a version with its top bit set counts as negative and is
        // refused too.
        if (version < int32_t(kMinVersion))
            RAISE_FATAL("Unsupported animation version");
        Expect(kTagFRMS);
        const int32_t frames = ReadI32();
        if (frames < 1)
            RAISE_FATAL("At least one frame required");
        // Ten frames give a last frame of 9, the highest number StartFrame accepts. The count does
        // not say how many frame chunks follow.
        m_a.m_lastFrame = frames - 1;
        Expect(kTagBMAP);
        ReadBoneMap();
        while (!AtEnd()) {
            const uint32_t tag = ReadU32();
            if (tag == kTagFRMN)
                ReadFrameN();
            else if (tag == kTagFRM2)
                ReadFrame2();
            else
                RAISE_FATAL("unknown chunk in animation");
        }
        // Done after the frames because the entry is copied: taken earlier, the copy would keep
        // key slot -1. The first entry of that name wins; without one m_placement stays at its
        // defaults.
        for (const eBoneEntry& entry : m_a.m_boneMap)
            if (entry.name == eTag("placement")) {
                m_a.m_placement = entry;
                break;
            }
        if (m_a.m_frames.empty())
            RAISE_FATAL("Empty animation frames");
    }

protected:
    uint64_t GetReadPosition() const override { return m_pos; }
    uint64_t GetReadSize() const override { return m_size; }

private:
    bool AtEnd() const { return m_pos >= m_size; }
    size_t Left() const { return m_size - m_pos; }

    // The one bounds check behind every read. It compares n with what is left instead of adding it
    // to the position, so a huge length cannot wrap round.
    const uint8_t* Take(size_t n)
    {
        if (n > Left())
            RAISE_FATAL("Unexpected end of animation data");
        const uint8_t* at = m_data + m_pos;
        m_pos += n;
        return at;
    }
    uint32_t ReadU32()
    {
        const uint8_t* p = Take(4);
        // Built byte by byte, so neither the host's byte order nor the alignment matters. Bytes 00
        // 00 03 00 give 0x30000, the lowest version accepted.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    int32_t ReadI32() { return int32_t(ReadU32()); }
    uint16_t ReadU16()
    {
        const uint8_t* p = Take(2);
        return uint16_t(p[0] | p[1] << 8);
    }
    uint8_t ReadU8() { return *Take(1); }
    float ReadFloat()
    {
        const uint32_t bits = ReadU32();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    Vector3 ReadVector()
    {
        // Declarators in one statement run left to right, which keeps the file's x, y, z order;
        // arguments of an ordinary call have no such order.
        const float x = ReadFloat(), y = ReadFloat(), z = ReadFloat();
        return {x, y, z};
    }
    // The next tag without consuming it; false when fewer than four bytes remain.
    bool PeekTag(uint32_t& tag) const
    {
        // One to three stray bytes at the end make this false and end a FRMN's loops; Run then
        // fails on them when it tries to read a whole tag.
        if (Left() < 4)
            return false;
        const uint8_t* p = m_data + m_pos;
        tag = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return true;
    }
    // The length is tested first, so a file cut short here reports the missing header and not
    // Take's end-of-data error.
    void Expect(uint32_t tag)
    {
        // The chunk readers' own message, reported as theirs.
        if (Left() < 4 || ReadU32() != tag)
            Core::RaiseFatalErrorFormat("eChunked", __LINE__, Core::format("Expected chunk header - %1%") % TagText(tag));
    }

    void ReadBoneMap()
    {
        const int32_t count = ReadI32();
        if (count > kMaxBones)
            RAISE_FATAL("Animated bones count is limited to 255!");
        if (count < 0)
            RAISE_FATAL("Invalid animated bones count");
        // Adds one level per map entry, so m_levels and m_boneMap share their index.
        for (int32_t i = 0; i < count; ++i) {
            const int32_t length = ReadI32();
            if (length < 0)
                RAISE_FATAL("Invalid bone name length");
            const uint8_t* text = Take(size_t(length));
            std::string name(reinterpret_cast<const char*>(text), size_t(length));
            uint8_t level = 0;
            // The last "_lod" splits the name: "arm_lod2" becomes bone "arm" with level 2. A name
            // without it has level 0.
            const size_t suffix = name.rfind("_lod");
            if (suffix != std::string::npos) {
                level = uint8_t(Core::ParseInt(name.c_str() + suffix + 4));
                name.erase(suffix);
            }
            eBoneEntry entry;
            entry.name = eTag(name);
            m_a.m_boneMap.push_back(entry);
            m_levels.push_back(level);
        }
    }

    void StartFrame(int32_t n)
    {
        if (n < 0 || n > m_a.m_lastFrame)
            RAISE_FATAL("Invalid frame #");
        // Checked before the copy is made. With 255 slots the limit of 1048576 keys allows 4112
        // frame records.
        if (m_a.m_keys.size() + m_pose.size() > kMaxKeys)
            RAISE_FATAL("Too many animation keys");
        // The bases are taken before anything is added, so they point at this frame's first key
        // and action. Copying the running pose then lets a bone the frame leaves out keep its last
        // key.
        m_a.m_frames.push_back({n, int32_t(m_a.m_keys.size()), int32_t(m_a.m_actions.size()), 0});
        m_a.m_keys.insert(m_a.m_keys.end(), m_pose.begin(), m_pose.end());
    }

    int32_t ReadBoneIndex(int32_t index)
    {
        if (index < 0 || index >= int32_t(m_a.m_boneMap.size()))
            RAISE_FATAL("Invalid bone index");
        return index;
    }

    // The key of bone b in the current frame; a new slot while the first frame is read.
    eKey& KeyFor(int32_t b, bool mirrored)
    {
        eBoneEntry& entry = m_a.m_boneMap[size_t(b)];
        if (m_a.m_frames.size() == 1) {
            if (m_a.m_keys.size() >= kMaxKeys)
                RAISE_FATAL("Too many animation keys");
            // Slots follow the order of keys in the first frame, not the map: keying bone 4 and
            // then bone 1 gives them slots 0 and 1. The pose and the keys grow together, so the
            // new slot is the last of both. The mirrored mark is settled here; later frames' marks
            // are not looked at.
            entry.keySlot = m_a.m_slotCount++;
            entry.mirrored = mirrored ? 1 : 0;
            m_pose.push_back(eKey());
            m_a.m_keys.push_back(eKey());
        } else if (entry.keySlot < 0) {
            // Such a bone has no place in the frame's keys.
            RAISE_FATAL(Core::format("Animated bone \"%1%\" has no key in the first frame") % entry.name.Str());
        }
        // With three slots the third frame record has key base 6, so slot 1 is key 7.
        return m_a.m_keys[size_t(m_a.m_frames.back().keyBase + entry.keySlot)];
    }

    void WriteKey(int32_t b, bool mirrored, const Quaternion* rotation, const Vector3* position)
    {
        // Must come before the slot is read below, as the first frame assigns it in this call. A
        // null rotation or position leaves the carried value in place.
        eKey& key = KeyFor(b, mirrored);
        if (rotation)
            key.rotation = *rotation;
        if (position)
            key.position = *position;
        // Keeps the running pose in step, so the next StartFrame copies this key.
        m_pose[size_t(m_a.m_boneMap[size_t(b)].keySlot)] = key;
    }

    // The bone record's one action, made on its first visibility or mesh item.
    eAction& ActionFor(int32_t b, int32_t& action)
    {
        // The caller's index starts at -1 for each bone record, so its visibility and mesh items
        // share one action. Only the newest frame gains actions, which keeps each frame's actions
        // in one run from firstAction.
        if (action < 0) {
            action = int32_t(m_a.m_actions.size());
            m_a.m_actions.push_back({uint8_t(b), 2, m_levels[size_t(b)], -1, 0});
            ++m_a.m_frames.back().actionCount;
        }
        return m_a.m_actions[size_t(action)];
    }

    void ReadMesh(eAction& action)
    {
        const int32_t size = ReadI32();
        if (size < 0)
            RAISE_FATAL("Invalid mesh data size");
        const uint8_t* bytes = Take(size_t(size));
        // Kept as an offset because the store may move as it grows. A size of 0 still counts as
        // mesh data; only -1 means none.
        action.meshOffset = uint32_t(m_a.m_meshBytes.size());
        action.meshSize = size;
        m_a.m_meshBytes.insert(m_a.m_meshBytes.end(), bytes, bytes + size);
        m_a.m_hasMeshData = true;
    }

    void ReadMatrix(int32_t b)
    {
        Matrix3 axes;
        axes.X = ReadVector();
        axes.Y = ReadVector();
        axes.Z = ReadVector();
        const Vector3 position = ReadVector();
        const Vector3 cross = Vector3::Cross(axes.X, axes.Y);
        bool mirrored = false;
        // A quaternion cannot hold a reflection, so a left-handed matrix is stored as a turn plus
        // a mark. With X (1,0,0) and Y (0,1,0) the cross product is (0,0,1); a Z of (0,0,-1) sets
        // the mark and is flipped before the conversion. Axes that fit neither way are converted
        // as they are, with one warning per parse.
        if (!Near(axes.Z, cross)) {
            if (Near(axes.Z, -cross)) {
                mirrored = true;
                axes.Z = -axes.Z;
            } else if (!m_warned) {
                m_warned = true;
                LOG_WARNING("non-orthogonal matrix in animation");
            }
        }
        const Quaternion rotation = Quaternion::FromRotation(axes).Normalised();
        WriteKey(b, mirrored, &rotation, &position);
    }

    void ReadFrameN()
    {
        StartFrame(ReadI32());
        uint32_t tag = 0;
        // A FRMN carries no record count: it lasts while the next tag is BONE. An unknown tag is
        // left unread for Run, which takes it as a new chunk or refuses it.
        while (PeekTag(tag) && tag == kTagBONE) {
            m_pos += 4;
            const int32_t b = ReadBoneIndex(ReadI32());
            int32_t action = -1;
            while (PeekTag(tag)) {
                if (tag == kTagMATR) {
                    m_pos += 4;
                    ReadMatrix(b);
                } else if (tag == kTagVISI) {
                    m_pos += 4;
                    const int32_t value = ReadI32();
                    ActionFor(b, action).visibility = value != 0 ? 1 : 0;
                } else if (tag == kTagMESH) {
                    m_pos += 4;
                    ReadMesh(ActionFor(b, action));
                } else {
                    break;
                }
            }
        }
    }

    // The compact form: a 16-bit frame number, an 8-bit record count, then records of a bone
    // index, flags and the flagged payloads in the order position, rotation, mesh. A record with
    // position and rotation takes 3 + 12 + 12 = 27 bytes.
    void ReadFrame2()
    {
        StartFrame(ReadU16());
        const int records = ReadU8();
        for (int r = 0; r < records; ++r) {
            const uint8_t index = ReadU8();
            if (index >= m_a.m_boneMap.size())
                RAISE_FATAL("Invalid bone index");
            const int32_t b = index;
            const uint16_t flags = ReadU16();
            int32_t action = -1;
            // Show wins when both bits are set.
            if (flags & (kFlagShow | kFlagHide))
                ActionFor(b, action).visibility = (flags & kFlagShow) ? 1 : 0;
            Vector3 position;
            Quaternion rotation;
            if (flags & kFlagPosition)
                position = ReadVector();
            if (flags & kFlagRotation) {
                const float x = ReadFloat(), y = ReadFloat(), z = ReadFloat();
                // Only x, y and z are stored; w follows from unit length and is taken as positive:
                // 0.6, 0, 0 gives 0.8. The absolute value keeps a sum rounded just above 1 from
                // giving a NaN.
                rotation = Quaternion(std::sqrt(std::fabs(1.0f - x * x - y * y - z * z)), x, y, z);
            }
            if (flags & kFlagMesh)
                ReadMesh(ActionFor(b, action));
            // A record with only visibility or mesh data makes no key, so it is accepted in later
            // frames even for a bone without a slot.
            if (flags & (kFlagPosition | kFlagRotation))
                WriteKey(b, (flags & kFlagMirrored) != 0, (flags & kFlagRotation) ? &rotation : nullptr,
                         (flags & kFlagPosition) ? &position : nullptr);
        }
    }

    eBinaryAnimation& m_a;
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    std::vector<eKey> m_pose;
    std::vector<uint8_t> m_levels;
    bool m_warned = false;
};

eBinaryAnimation::eBinaryAnimation(const std::string& fileName) : m_fileName(fileName)
{
}

void eBinaryAnimation::Read(IO::eStream& stream)
{
    // Tested before the stream is touched; Parse tests again because it can be called by itself.
    if (HasFrames())
        Core::RaiseFatalError("eBinaryAnimation", __LINE__, "Animation already loaded");
    // Only the parsed animation is kept; the file's block goes with the temporary.
    eResourceBinary file;
    file.Read(stream);
    Parse(file.GetData(), file.GetSize());
}

void eBinaryAnimation::Parse(const uint8_t* data, size_t size)
{
    if (HasFrames())
        Core::RaiseFatalError("eBinaryAnimation", __LINE__, "Animation already loaded");
    // The parser is a temporary, so its report frame ends with this statement.
    eParser(*this, data, size).Run();
    WorkOutArcs();
    for (const eBoneEntry& entry : m_boneMap)
        if (entry.keySlot >= 0)
            m_poseSlots.push_back({entry.keySlot, entry.mirrored});
}

void eBinaryAnimation::WorkOutArcs()
{
    const size_t slots = size_t(m_slotCount);
    // One arc per slot for each neighbouring pair: 5 records of 3 slots give 12, and slot 1
    // between records 2 and 3 is at 2 * 3 + 1 = 7, the layout GetArcs reads. The test for no
    // frames keeps the subtraction from wrapping.
    m_arcs.assign(m_frames.empty() ? 0 : (m_frames.size() - 1) * slots, Bone::eArc{});
    for (size_t k = 0; k + 1 < m_frames.size(); ++k)
        for (size_t slot = 0; slot < slots; ++slot)
            m_arcs[k * slots + slot] = Bone::ArcBetween(m_keys[size_t(m_frames[k].keyBase) + slot].rotation,
                                                        m_keys[size_t(m_frames[k + 1].keyBase) + slot].rotation);
}

// Changes the stored keys themselves, so repeated calls add up and everyone sharing the animation
// sees the turn. Only the first map entry of that name is looked at.
void eBinaryAnimation::RotateBone(const eTag& name, const Vector3& axis, float angle)
{
    // By key slot: the bone-map position only equals it when the first frame
    // keys every bone once, in map order.
    for (const eBoneEntry& entry : m_boneMap) {
        if (entry.name != name)
            continue;
        if (entry.keySlot < 0)
            return;
        const Quaternion turn = Quaternion::FromAxisAngle(angle, axis, true);
        for (const eFrame& frame : m_frames) {
            eKey& key = m_keys[size_t(frame.keyBase + entry.keySlot)];
            key.rotation = Quaternion::Multiply(turn, key.rotation);
        }
        // The arcs were worked out from the old rotations and would no longer match the keys.
        WorkOutArcs();
        return;
    }
}

namespace Animation {

eBinaryAnimation* LoadAnimationFile(eSDLReader& reader, const std::string& fileName, const char* source)
{
    const std::string name = SDL::NormalisePath(fileName);
    if (name.empty())
        reader.RaiseError(source, __LINE__, "Invalid animation file");
    eReferenced* resource = IO::Repository::GetResource(name);
    eBinaryAnimation* animation = dynamic_cast<eBinaryAnimation*>(resource);
    if (!animation) {
        // The reference GetResource gave must be returned before the error is raised, as the
        // caller never receives the object.
        resource->Release();
        reader.RaiseError(source, __LINE__, "Invalid animation file");
    }
    return animation;
}

void RegisterAnimationResources()
{
    IO::SetResourceMaker(IO::eResourceObject::BinaryAnimation, &MakeBinaryAnimation);
}

// Clears only the maker; animations already made are not touched here.
void ReleaseAnimationResources()
{
    IO::SetResourceMaker(IO::eResourceObject::BinaryAnimation, nullptr);
}

} // namespace Animation
