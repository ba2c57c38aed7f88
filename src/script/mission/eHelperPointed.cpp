/*
 * Keeps a helper's position on the terrain, carries its editor view along, and passes positions
 * and actor-id lists through text and the reflection layer. Property edits go through SetPosition
 * to OnMoved, which sets z and places the view, while LoadBlock stores coordinates as read.
 * ePointed owns one reference to its view and gives it back on replacement or destruction. Save
 * and LoadBlock work with the list that RegisterPointedKeywords fills, so registration has to come
 * first.
 */
#include "script/mission/eHelperPointed.h"

#include "animation/eBone.h"
#include "animation/eView.h"
#include "core/eErrors.h"
#include "core/eRegistry.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDAServer.h"
#include "data/eDDATypeRegistry.h"
#include "data/eDDAValue.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityRaw.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBox.h"
#include "geometry/eMatrix.h"
#include "io/eResourceName.h"
#include "scene/eSceneIds.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperViewKeys.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Helper {

namespace {

eSDLKeyword* g_pointedKeywords = nullptr;
eSDLKeyword g_position;
// The bones' pass flag of the scene's main pass.
constexpr uint32_t kMainPass = 0x4;

} // namespace

eSDLKeywordList ePointed::Keywords()
{
    return g_pointedKeywords;
}

ePointed::~ePointed()
{
    if (m_view)
        m_view->Release();
}

void ePointed::Describe()
{
    // Edited as a copy, so a new value reaches m_position only through SetPosition and its ground
    // snap.
    Vector3 point = m_position;
    if (DDA::PropertyVec3("position", point))
        SetPosition(point);
}

void ePointed::OnMoved()
{
    // Height comes first because the view is placed with the finished position. Whatever z the
    // caller set is replaced.
    m_position.z = Scene::GetTerrainHeight(m_position);
    if (m_view) {
        Matrix34 placement = Matrix34::Identity;
        placement.T = m_position;
        m_view->SetLocalMatrix(placement);
    }
}

void ePointed::SetPosition(const Vector3& point)
{
    // The comparison is exact and runs against the snapped position, so a point that differs only
    // in z still goes on to OnMoved. With the ground at 5, setting (10, 20, 9) on a helper at (10,
    // 20, 5) ends at z 5 again.
    if (point.x == m_position.x && point.y == m_position.y && point.z == m_position.z)
        return;
    m_position = point;
    OnMoved();
}

void ePointed::SetView(eSkeleton* view)
{
    if (m_view)
        m_view->Release();
    m_view = view;
    // Zero marks the radius as unsettled, so the next Draw measures the new view.
    m_viewRadius = 0.0f;
}

void ePointed::Draw(Render::ePipeline* context)
{
    // Runs before the view test so that a helper without a view gets a radius too. Half sizes of
    // 3, 4 and 12 give 13. A missing view, a failed box query or an empty box gives kNoViewRadius,
    // and being nonzero it also keeps later draws from measuring again.
    if (m_viewRadius == 0.0f) {
        Box3 box;
        if (m_view && m_view->GetBoundingBox(box, false))
            m_viewRadius = box.HalfSize().Length();
        if (!(m_viewRadius > 0.0f))
            m_viewRadius = kNoViewRadius;
    }
    if (!m_view)
        return;
    // Drawn as in the main pass (sprites draw only there), the flags and
    // the pass going back however the draw ends.
    struct eFlagsScope
    {
        // This initializer runs before the constructor body, so it holds the caller's pass flags
        // before they are overwritten.
        uint32_t pass = Bone::DrawState().passFlags;
        eFlagsScope()
        {
            Views::SetDrawFlags(Views::DrawHelperView);
            Bone::DrawState().passFlags = kMainPass;
        }
        ~eFlagsScope()
        {
            Bone::DrawState().passFlags = pass;
            Views::SetDrawFlags(0);
        }
    } flags;
    m_view->Draw(context);
}

void ePointed::Save(eSDLWriter& writer, int)
{
    writer.PushKeywords(Keywords());
    writer.OpenBlock(KeywordPosition);
    writer.WriteFloatExact(m_position.x);
    writer.WriteFloatExact(m_position.y);
    writer.WriteFloatExact(m_position.z);
    writer.Apply(eSDLWriter::BlockEnd);
    writer.PopKeywords();
}

void ePointed::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == 0) {
        bool mine = false;
        {
            // The keyword is only peeked at until it proves to be "position", so a foreign block
            // is still unread for the base class. The scope closes first, so the base does not
            // read under these keywords.
            const eSDLKeywordScope scope(reader, Keywords());
            mine = reader.Peek(SDL::kKeyword, KeywordPosition);
            if (mine) {
                reader.ReadKeyword();
                // Stored directly, without OnMoved: neither the ground height nor the view is
                // updated here.
                m_position.x = reader.ReadFloat();
                m_position.y = reader.ReadFloat();
                m_position.z = reader.ReadFloat();
            }
        }
        if (mine)
            return;
    }
    eResource::LoadBlock(phase, reader);
}

eSkeleton* eViewTemplate::Instance()
{
    // Set before the lookup, so a missing key or definition is read and warned about once, not for
    // every helper. Forget clears the mark.
    if (!m_looked) {
        m_looked = true;
        m_name = ReadViewSetting(m_key, std::string());
        IO::NormalizePath(m_name);
        if (!m_name.empty() && !Entity::GetDefinitionData(m_name))
            Core::LogWarning("eHelperPointed", __LINE__,
                             Core::format("Helper view \"%1%\" (%2%) not found") % m_name % m_key);
    }
    if (m_name.empty())
        return nullptr;
    // Looked up anew on each call, because the cached name outlives a reload of the definitions
    // while a cached pointer might not.
    eSkeleton* view = Entity::GetDefinitionData(m_name);
    return view ? static_cast<eSkeleton*>(view->Acquire(eResource::AcquireCopy)) : nullptr;
}

void WriteActorIds(eSDLWriter& writer, const eMids& ids)
{
    for (uint16_t id : ids)
        writer.WriteInteger(int32_t(id));
}

void ReadActorIds(eSDLReader& reader, eMids& ids)
{
    ids.clear();
    // Stops at the first token that is not a number and leaves it for the caller. Remapping comes
    // before the push, so the list holds ids of the loaded scene, never those of the file.
    while (reader.Peek(SDL::kNumber)) {
        reader.ReadInteger();
        uint16_t id = uint16_t(reader.CheckedInteger(0, UINT16_MAX));
        Scene::RemapActorId(id);
        ids.push_back(id);
    }
}

void DescribeActorIds(const char* name, eMids& ids)
{
    // Only text loading and saving touch the list; in other contexts it stays as it is.
    switch (DDA::Custom(name, !ids.empty())) {
    case DDA::eContext::KindTextLoad:
        ReadActorIds(*DDA::CurrentContext()->Reader(), ids);
        break;
    case DDA::eContext::KindTextSave:
        WriteActorIds(*DDA::CurrentContext()->Writer(), ids);
        break;
    default:
        break;
    }
}

namespace {

// Ids are held as their text.
template <class Id> void IdFromText(DDA::eValue& value, const char* text)
{
    value.SetText(text, DDA::TypeOf<Id>());
}

template <class Id> const char* IdToText(const DDA::eValue& value)
{
    return value.GetText(DDA::TypeOf<Id>());
}

// The ids as their integers, one space apart; a word that is no id in
// 0..65535 ends the list, as it ends a "mids" list in a file.
void MidsFromText(DDA::eValue& value, const char* text)
{
    eMids ids;
    const char* at = text ? text : "";
    for (;;) {
        while (*at == ' ' || *at == '\t')
            ++at;
        char* end = nullptr;
        const long id = std::strtol(at, &end, 10);
        // A word counts only if a blank or the end follows it: "12 7 x 9" gives 12 and 7, while
        // "5,6" gives an empty list because the comma follows the 5 directly. A number too large
        // for long is clamped by strtol and fails the upper bound.
        if (end == at || id < 0 || id > UINT16_MAX || (*end && *end != ' ' && *end != '\t'))
            break;
        ids.push_back(uint16_t(id));
        at = end;
    }
    // An empty list is stored with length 0, and this gives SetRaw a valid address even then.
    const uint16_t none = 0;
    value.SetRaw(ids.empty() ? &none : ids.data(), DDA::TypeOf<eMids>(), uint32_t(ids.size() * sizeof(uint16_t)));
}

const char* MidsToText(const DDA::eValue& value)
{
    // The returned pointer refers to this per-thread buffer, so it holds only until the next call
    // on the same thread.
    thread_local std::string text;
    text.clear();
    if (!DDA::SameType(value.Type(), DDA::TypeOf<eMids>()))
        return text.c_str();
    const size_t count = value.Length() / sizeof(uint16_t);
    for (size_t i = 0; i < count; ++i) {
        uint16_t id = 0;
        // Copied bytewise, so the value's data need not be aligned for uint16_t.
        std::memcpy(&id, value.Data() + i * sizeof id, sizeof id);
        if (i)
            text += ' ';
        text += std::to_string(id);
    }
    return text.c_str();
}

void RegisterValueType(DDA::TypeDescriptor type, const char* name, DDA::FromTextFunction fromText,
                       DDA::ToTextFunction toText)
{
    // The helpers register again after a reset of theirs (tests); the
    // reflection layer's registry outlives that.
    if (!DDA::FindTypeRegistration(type))
        DDA::RegisterType(type, fromText, toText);
    // A null name leaves the type's name alone, and a name already in place is not registered
    // twice.
    if (name && std::strcmp(DDA::TypeName(type), name) != 0)
        DDA::RegisterTypeName(name, type);
}

} // namespace

void RegisterHelperValueTypes()
{
    RegisterValueType(DDA::TypeOf<eRemapableId>(), nullptr, &IdFromText<eRemapableId>, &IdToText<eRemapableId>);
    RegisterValueType(DDA::TypeOf<eEventId>(), "eEventId", &IdFromText<eEventId>, &IdToText<eEventId>);
    RegisterValueType(DDA::TypeOf<eMids>(), "eMids", &MidsFromText, &MidsToText);
}

void RegisterPointedKeywords()
{
    eSDLKeyword::Register(g_position, g_pointedKeywords, "position", ePointed::KeywordPosition);
}

void ReleasePointedKeywords()
{
    eSDLKeyword::Release(g_pointedKeywords);
}

} // namespace Helper
