#include "units/inventory/eStuffObject.h"

#include "animation/eBone.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eTags.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStream.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr int32_t kMaxBinaryAmount = 65535;

void WritePair(eSDLWriter& writer, const eStuff& stuff, int32_t amount)
{
    for (const eTag& word : stuff.nameTags)
        writer.WriteString(word.Str());
    if (amount != 1)
        writer.WriteInteger(amount);
}

void ReadPair(eSDLReader& reader, eStuff*& stuff, int32_t& amount)
{
    eTags words;
    words.Read(reader, true);
    stuff = Stuff::FindStuff(words);
    amount = reader.Peek(SDL::kNumber) ? reader.ReadInteger() : 1;
}

void WriteBinaryPair(IO::eStream& stream, const eStuff* stuff, int32_t amount)
{
    if (stuff && (amount < 0 || amount > kMaxBinaryAmount))
        // Sixteen bits hold no more: the nearest amount they hold, not its low bits.
        Core::LogWarning("eStuffObject", __LINE__,
                         Core::format("amount %1% of \"%2%\" clamped to %3%") % amount % stuff->GetName() %
                             (amount < 0 ? 0 : kMaxBinaryAmount));
    // Nothing, or none of it (a negative amount clamps to none), is the empty
    // pair; so is a kind without name words, which an empty name would not
    // find again (and whose amount would be read as the next pair).
    const std::string name = stuff ? stuff->GetName() : std::string();
    if (!stuff || amount <= 0 || name.empty()) {
        stream.WriteString("");
        return;
    }
    stream.WriteString(name);
    stream.WriteU16(uint16_t(std::min(amount, kMaxBinaryAmount)));
}

[[noreturn]] void ShortStream(const char* streamName)
{
    Core::RaiseFatalErrorFormat("eStuffObject", __LINE__,
                                Core::format("%1%: stuff amount runs past the end of the data") % streamName);
}

void ReadBinaryPair(IO::eStream& stream, const char* streamName, eStuff*& stuff, int32_t& amount)
{
    // The stream's length prefix: one byte, or 255 and three more.
    if (stream.Remaining() < 1)
        ShortStream(streamName);
    uint32_t length = stream.ReadU8();
    if (length == 255) {
        if (stream.Remaining() < 3)
            ShortStream(streamName);
        length = stream.ReadU24();
    }
    if (length > stream.Remaining())
        ShortStream(streamName);
    std::string name(length, '\0');
    stream.Read(name.data(), length);
    if (name.empty())
        return;
    // Streams write strings up to their first NUL: such a name could not be
    // written back as it was read.
    if (name.find('\0') != std::string::npos)
        Core::RaiseFatalErrorFormat("eStuffObject", __LINE__,
                                    Core::format("%1%: stuff name holds a NUL byte") % streamName);
    if (stream.Remaining() < 2)
        ShortStream(streamName);
    eTags words;
    words.Parse(name, ' ');
    stuff = Stuff::FindStuff(words);
    amount = int32_t(stream.ReadU16());
}

} // namespace

void eStuffObject::Write(eSDLWriter& writer) const
{
    if (!stuff)
        return;
    WritePair(writer, *stuff, amount);
    // An emptied item keeps its filling's kind (a gun's rounds, all shot):
    // what it held is what it takes again, so the kind is written with none.
    if (fillingStuff && fillingAmount == 0) {
        writer.WriteWord("filling");
        WritePair(writer, *fillingStuff, 0);
        return;
    }
    if (!HasFilling())
        return;
    const bool filled = fillingAmount == stuff->fillingAmount &&
                        fillingStuff == Stuff::FindStuffMatching(stuff->filling, false);
    if (filled) {
        writer.WriteWord("filled");
        return;
    }
    writer.WriteWord("filling");
    WritePair(writer, *fillingStuff, fillingAmount);
}

void eStuffObject::Read(eSDLReader& reader)
{
    ReadPair(reader, stuff, amount);
    fillingStuff = nullptr;
    fillingAmount = 0;
    if (!reader.Peek(SDL::kIdentifier))
        return;
    const std::string word = reader.ReadIdentifier(true);
    if (word == "filling") {
        ReadPair(reader, fillingStuff, fillingAmount);
    } else if (word == "filled") {
        if (stuff) {
            fillingStuff = Stuff::FindStuff(stuff->filling);
            fillingAmount = stuff->fillingAmount;
        }
    } else {
        reader.RaiseError("eStuffObject", __LINE__, "unexpected token");
    }
}

void eStuffObject::WriteBinary(IO::eStream& stream) const
{
    WriteBinaryPair(stream, stuff, amount);
    WriteBinaryPair(stream, fillingStuff, fillingAmount);
}

void eStuffObject::ReadBinary(IO::eStream& stream, const char* streamName)
{
    ReadBinaryPair(stream, streamName, stuff, amount);
    ReadBinaryPair(stream, streamName, fillingStuff, fillingAmount);
}

float eStuffObject::GetWeight() const
{
    if (!stuff || amount == 0)
        return 0.0f;
    float one = stuff->mass;
    if (HasFilling())
        one += float(fillingAmount) * fillingStuff->mass;
    return one * float(amount);
}

bool eStuffObject::IsEqual(const eStuffObject& other) const
{
    if (stuff != other.stuff || amount != other.amount)
        return false;
    if (!HasFilling())
        return !other.HasFilling();
    return fillingStuff == other.fillingStuff && fillingAmount == other.fillingAmount;
}

std::string eStuffObject::GetName() const
{
    if (!stuff)
        return std::string();
    std::string name = stuff->GetName();
    if (fillingStuff)
        name += (Core::format(" [%1% %2%]") % fillingStuff->GetName() % fillingAmount).str();
    return name;
}

std::string eStuffObject::GetDescription() const
{
    if (!stuff)
        return std::string();
    std::string text = stuff->GetDescription();
    if (HasFilling())
        text += (Core::format("(%1%)") % fillingAmount).str();
    return text;
}

void eStuffObject::SetDefaultFilling()
{
    if (!stuff || !stuff->preloaded)
        return;
    fillingStuff = Stuff::FindStuff(stuff->filling);
    fillingAmount = stuff->fillingAmount;
}

namespace {

// The bones of a tree in the order FindBone meets them.
void CollectBones(eBone& bone, std::vector<eBone*>& out)
{
    out.push_back(&bone);
    for (eBone* child : bone.GetChildren())
        CollectBones(*child, out);
}

} // namespace

void eStuffObject::ShowFilling(eBone& tree, int32_t start) const
{
    if (!stuff || stuff->fillingBones.empty() || stuff->fillingAmount <= 0)
        return;
    const int32_t count = stuff->fillingAmount;
    const std::string& prefix = stuff->fillingBones;
    if (count == 1) {
        if (eBone* bone = tree.FindBone(eTag(prefix)))
            bone->SetVisibilityRecursive(0 < fillingAmount);
        return;
    }
    // Slot i shows bone "<prefix><(start + i) mod count, two digits>", the
    // last slot first. The tree's own bones are matched to their slots, so a
    // kind with a huge filling amount costs the bones there are, not the
    // slots it names.
    std::vector<eBone*> bones;
    CollectBones(tree, bones);
    std::vector<std::pair<int32_t, eBone*>> slots;
    std::vector<int32_t> seen;
    for (eBone* bone : bones) {
        const char* name = bone->GetNameTag().CStr();
        if (strncasecmp(name, prefix.c_str(), prefix.size()) != 0)
            continue;
        const char* digits = name + prefix.size();
        if (!*digits || std::strspn(digits, "0123456789") != std::strlen(digits) || std::strlen(digits) > 10)
            continue;
        const int64_t index = std::strtoll(digits, nullptr, 10);
        if (index >= count)
            continue;
        char written[16];
        std::snprintf(written, sizeof written, "%02d", int32_t(index));
        if (!(eTag(prefix + written) == bone->GetNameTag()))
            continue;
        // FindBone takes the first bone of a name.
        if (std::find(seen.begin(), seen.end(), int32_t(index)) != seen.end())
            continue;
        seen.push_back(int32_t(index));
        const int32_t slot = int32_t(((index - int64_t(start)) % count + count) % count);
        slots.emplace_back(slot, bone);
    }
    std::sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [slot, bone] : slots)
        bone->SetVisibilityRecursive(slot < fillingAmount);
}
