// The controller's block of a saved game: the silhouettes switch, the
// followed bone, the manual lock, the selection (or the unit under direct
// control, its aim and the camera to the bit) and the nine groups.
#include "game_ui/control/eGameControl.h"

#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "core/eQuantControl.h"
#include "game_ui/control/eDirectControl.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eUnitSelection.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "render/eCamera.h"
#include "units/actor/eActor.h"
#include "units/weapons/eWeaponry.h"

#include <cmath>
#include <iterator>

namespace GameControl {

namespace {

constexpr const char* kSource = "eGC_ActiveEntity";

enum eControlKeyword : int32_t {
    KwGroup = 606,
    KwActors,
    KwSilhouettes,
    KwSelection,
    KwFollowBone,
    KwManualLocked,
    // Beyond the written ids: a player's open examination, so that a load
    // can still end it and let go of the brains it holds.
    KwExamination = 616,
    // The aim state of direct control: the unit, then its numbers.
    KwManualAim = 617,
    // The controller's aim point under direct control: x, y, z, the aim
    // kind, the aimed entity, the automatic target and whether it waits to
    // be sent.
    KwAimPoint = 618,
    // The camera to the bit under direct control (the scene's camera block
    // rounds it): target x, y, altitude, distance, pitch, yaw, field of view.
    // The aim point follows the mouse through it.
    KwCameraExact = 619,
    // The scene view's frame state: the followed entity (-1 for none), then
    // its numbers (see eSceneView::ExportFrameState).
    KwSceneView = 620,
};

struct eWord
{
    const char* name;
    int32_t id;
};
const eWord kWords[] = {{"Group", KwGroup},           {"Actors", KwActors},
                        {"Silhouettes", KwSilhouettes}, {"Selection", KwSelection},
                        {"FollowBone", KwFollowBone},   {"ManualLocked", KwManualLocked},
                        {"Examination", KwExamination}, {"ManualAim", KwManualAim},
                        {"AimPoint", KwAimPoint},       {"CameraExact", KwCameraExact},
                        {"SceneView", KwSceneView}};
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[std::size(kWords)];

void ReadHook(eSDLReader& reader)
{
    if (eGameControl* control = eGameControl::Instance())
        control->Read(reader);
    else
        reader.SkipBlock(true);
}

void WriteHook(eSDLWriter& writer)
{
    if (eGameControl* control = eGameControl::Instance())
        control->Write(writer);
}

} // namespace

const eSDLKeyword* ControlKeywords()
{
    if (!g_keywords)
        for (size_t i = 0; i < std::size(kWords); ++i)
            eSDLKeyword::Register(g_nodes[i], g_keywords, kWords[i].name, kWords[i].id);
    return g_keywords;
}

void ConnectControlSection()
{
    ControlKeywords();
    Scene::ControlSection().read = &ReadHook;
    Scene::ControlSection().write = &WriteHook;
}

void DisconnectControlSection()
{
    Scene::ControlSection() = Scene::eControlSection();
    eSDLKeyword::Release(g_keywords);
}

eActor* eGameControl::GetManualUnit() const
{
    return m_manualUnit.Get();
}

void eGameControl::SetFollowedBone(eEntity* owner, const std::string& bone)
{
    m_followBone.owner = owner;
    m_followBone.bone = bone;
}

void eGameControl::Write(eSDLWriter& writer) const
{
    writer.PushKeywords(ControlKeywords());
    if (m_silhouettes) {
        writer.OpenBlock(KwSilhouettes);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (const eEntity* owner = m_followBone.owner.Get(); owner && !m_followBone.bone.empty()) {
        writer.OpenBlock(KwFollowBone);
        writer.WriteInteger(int32_t(uint16_t(owner->GetSlotId())));
        writer.WriteString(m_followBone.bone);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (m_manualLocked) {
        writer.OpenBlock(KwManualLocked);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    eEntity* manual = GetManualUnit();
    if (m_selection->GetCount() > 0 || manual) {
        writer.OpenBlock(KwSelection);
        m_selection->Write(writer, manual);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (manual)
        if (const eManualControl* control = DirectControls().Current(); control && control->GetUnit() == manual) {
            std::vector<float> values;
            control->ExportAim(eQuantControl::Instance().GetGameTime(), values);
            writer.OpenBlock(KwManualAim);
            writer.WriteInteger(int32_t(uint16_t(manual->GetSlotId())));
            for (float value : values)
                writer.WriteFloatExact(value);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    // The camera to the bit whenever a view steers it: its next frames go
    // on from where it stands.
    const eSceneView* view = eSceneView::Current();
    if ((manual || view) && Render::CurrentCamera) {
        eCameraState camera;
        camera.Capture();
        writer.OpenBlock(KwCameraExact);
        for (float value : {camera.position.x, camera.position.y, camera.altitude, camera.distance, camera.viewAngle,
                            camera.yawAngle, camera.fov})
            writer.WriteFloatExact(value);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (manual) {
        writer.OpenBlock(KwAimPoint);
        writer.WriteInteger(int32_t(uint16_t(manual->GetSlotId())));
        writer.WriteFloatExact(m_aimPoint.x);
        writer.WriteFloatExact(m_aimPoint.y);
        writer.WriteFloatExact(m_aimPoint.z);
        writer.WriteInteger(m_aimKind);
        writer.WriteInteger(m_aimEntityId < 0 ? -1 : int32_t(uint16_t(m_aimEntityId)));
        const eEntity* target = m_aimTarget.Get();
        writer.WriteInteger(target ? int32_t(uint16_t(target->GetSlotId())) : -1);
        writer.WriteInteger(m_aimChanged ? 1 : 0);
        // Weapons rebuilt since the last aim sent: the next one goes forced.
        writer.WriteInteger(GetManualUnit()->GetWeaponry().rebuildCounter != m_weaponryRevision ? 1 : 0);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (view) {
        std::vector<float> values;
        view->ExportFrameState(values);
        writer.OpenBlock(KwSceneView);
        const eEntity* followed = view->GetFollowed();
        writer.WriteInteger(followed ? int32_t(uint16_t(followed->GetSlotId())) : -1);
        for (float value : values)
            writer.WriteFloatExact(value);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    for (int i = 0; i < kGroups; ++i) {
        const std::vector<uint16_t>& group = m_groups[size_t(i)];
        if (group.empty())
            continue;
        writer.OpenBlock(KwGroup);
        writer.WriteInteger(i);
        writer.WriteIntegers(group.data(), group.size());
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    WriteExaminations(writer);
    writer.PopKeywords();
}

// Each open examination: the player, both sides and the units whose brains
// it holds, by entity id. The brains' counts are their own, saved with them.
void eGameControl::WriteExaminations(eSDLWriter& writer) const
{
    for (size_t player = 0; player < m_examinations.size(); ++player) {
        const eActor* examiner = m_examinations[player].first.Get();
        const eGameEntity* examined = m_examinations[player].second.Get();
        if (!examiner || !examined)
            continue;
        writer.OpenBlock(KwExamination);
        writer.WriteInteger(int32_t(player));
        writer.WriteInteger(int32_t(uint16_t(examiner->GetSlotId())));
        writer.WriteInteger(int32_t(uint16_t(examined->GetSlotId())));
        if (player < m_examinationHolds.size())
            for (const SoftLink<eActor>& held : m_examinationHolds[player])
                if (const eActor* actor = held.Get())
                    writer.WriteInteger(int32_t(uint16_t(actor->GetSlotId())));
        writer.Apply(eSDLWriter::BlockEndLine);
    }
}

void eGameControl::ReadExamination(eSDLReader& reader)
{
    const int32_t player = reader.ReadInteger();
    std::vector<uint16_t> ids;
    Scene::ReadStoredEntityIds(reader, "examination's unit", ids);
    // A player outside the pairs, or a side that is gone, opens nothing.
    if (player < 0 || player >= kPlayers || ids.size() < 2)
        return;
    eActor* examiner = eActor::Cast(Scene::FindEntityById(ids[0]));
    eGameEntity* examined = Scene::FindEntityById(ids[1]);
    if (!examiner || !examined)
        return;
    if (m_examinations.size() < size_t(kPlayers))
        m_examinations.resize(size_t(kPlayers));
    if (m_examinationHolds.size() < size_t(kPlayers))
        m_examinationHolds.resize(size_t(kPlayers));
    m_examinations[size_t(player)] = {examiner, examined};
    std::vector<SoftLink<eActor>>& holds = m_examinationHolds[size_t(player)];
    holds.clear();
    for (size_t i = 2; i < ids.size(); ++i)
        if (eActor* actor = eActor::Cast(Scene::FindEntityById(ids[i])))
            holds.emplace_back(actor);
}

namespace {

// An entity id of the aim point's record: -1 for none, else a stored id
// followed through the load's renumbering.
int32_t ReadAimEntity(eSDLReader& reader)
{
    const int32_t value = reader.ReadInteger();
    if (value == -1)
        return -1;
    if (value < 0 || value > 0xFFFF)
        reader.RaiseError(kSource, __LINE__, "malformed aim point of direct control");
    uint16_t id = uint16_t(value);
    Scene::RemapEntityId(id);
    return id;
}

} // namespace

void eGameControl::ReadAimPoint(eSDLReader& reader)
{
    uint16_t unit = Scene::ReadStoredId(reader, 0xFFFF, "directly controlled unit");
    Scene::RemapEntityId(unit);
    eLoadedAimPoint loaded;
    loaded.unit = unit;
    float* axes[] = {&loaded.point.x, &loaded.point.y, &loaded.point.z};
    for (float* axis : axes) {
        *axis = reader.ReadFloat();
        // The far end of a mouse ray lies within the camera's reach.
        if (!std::isfinite(*axis) || std::fabs(*axis) > 1.0e7f)
            reader.RaiseError(kSource, __LINE__, "malformed aim point of direct control");
    }
    loaded.kind = reader.ReadInteger();
    if (loaded.kind != 1 && loaded.kind != 3)
        reader.RaiseError(kSource, __LINE__, "malformed aim point of direct control");
    loaded.entity = ReadAimEntity(reader);
    loaded.autoTarget = ReadAimEntity(reader);
    const int32_t changed = reader.ReadInteger();
    if (changed != 0 && changed != 1)
        reader.RaiseError(kSource, __LINE__, "malformed aim point of direct control");
    loaded.changed = changed != 0;
    // Older saves end here: nothing owed.
    if (reader.Peek(SDL::kInteger)) {
        const int32_t rebuilt = reader.ReadInteger();
        if (rebuilt != 0 && rebuilt != 1)
            reader.RaiseError(kSource, __LINE__, "malformed aim point of direct control");
        loaded.rebuilt = rebuilt != 0;
    }
    loaded.valid = true;
    m_loadedAimPoint = loaded;
}

bool eGameControl::TakeLoadedAimPoint(const eActor& unit)
{
    const eLoadedAimPoint loaded = m_loadedAimPoint;
    m_loadedAimPoint = {};
    if (!loaded.valid || loaded.unit != uint16_t(unit.GetSlotId()))
        return false;
    m_aimPoint = loaded.point;
    m_aimKind = loaded.kind;
    m_aimEntityId = loaded.entity;
    m_aimTarget = loaded.autoTarget >= 0 ? Scene::FindEntityById(uint16_t(loaded.autoTarget)) : nullptr;
    m_aimChanged = loaded.changed;
    // The counter starts anew with the loaded weapons: any other value owes
    // the forced send the saved game owed.
    if (loaded.rebuilt)
        m_weaponryRevision = uint16_t(unit.GetWeaponry().rebuildCounter - 1u);
    return true;
}

void eGameControl::Read(eSDLReader& reader)
{
    SetItemHighlight(false);
    SetCorpseHighlight(false);
    ApplySilhouettes(false);
    const eSDLKeywordScope scope(reader, ControlKeywords());
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword))
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        switch (reader.ReadKeyword()) {
        case KwGroup: {
            // Only the nine groups are read: any other index, also a
            // negative one, would name memory past them.
            const int32_t index = reader.ReadInteger();
            if (index < 0 || index >= kGroups) {
                reader.SkipBlock(true);
                break;
            }
            std::vector<uint16_t>& group = m_groups[size_t(index)];
            group.clear();
            Scene::ReadStoredEntityIds(reader, "group member", group);
            break;
        }
        case KwSilhouettes:
            ApplySilhouettes(true);
            break;
        case KwSelection:
            m_selection->Read(reader);
            break;
        case KwFollowBone: {
            uint16_t id = Scene::ReadStoredId(reader, 0xFFFF, "followed bone's owner");
            Scene::RemapEntityId(id);
            m_followBone.owner = id != 0xFFFF ? Scene::FindEntityById(id) : nullptr;
            m_followBone.bone = reader.ReadString();
            break;
        }
        case KwManualLocked:
            m_manualLocked = true;
            break;
        case KwExamination:
            ReadExamination(reader);
            break;
        case KwManualAim: {
            uint16_t id = Scene::ReadStoredId(reader, 0xFFFF, "directly controlled unit");
            Scene::RemapEntityId(id);
            m_loadedAim.unit = id;
            m_loadedAim.time = eQuantControl::Instance().GetGameTime();
            m_loadedAim.values.clear();
            while (!reader.Peek(SDL::kBlockEnd))
                m_loadedAim.values.push_back(reader.ReadFloat());
            // Checked here, where the save is named; taken at the switch-on.
            if (!eManualControl().ImportAim(m_loadedAim.time, m_loadedAim.values))
                reader.RaiseError(kSource, __LINE__, "malformed aim of direct control");
            break;
        }
        case KwAimPoint:
            ReadAimPoint(reader);
            break;
        case KwCameraExact: {
            float values[7];
            for (float& value : values) {
                value = reader.ReadFloat();
                if (!std::isfinite(value) || std::fabs(value) > 1.0e7f)
                    reader.RaiseError(kSource, __LINE__, "malformed camera of direct control");
            }
            if (Render::CurrentCamera) {
                // Captured first, which makes the state one to apply.
                eCameraState camera;
                camera.Capture();
                camera.position = {values[0], values[1]};
                camera.altitude = values[2];
                camera.distance = values[3];
                camera.viewAngle = values[4];
                camera.yawAngle = values[5];
                camera.fov = values[6];
                camera.Apply(false);
            }
            break;
        }
        case KwSceneView:
            ReadSceneView(reader);
            break;
        default:
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void eGameControl::ReadSceneView(eSDLReader& reader)
{
    eLoadedView loaded;
    const int32_t id = reader.ReadInteger();
    if (id != -1) {
        if (id < 0 || id > 0xFFFF)
            reader.RaiseError(kSource, __LINE__, "malformed scene view");
        uint16_t remapped = uint16_t(id);
        Scene::RemapEntityId(remapped);
        loaded.followed = remapped;
    }
    while (!reader.Peek(SDL::kBlockEnd))
        loaded.values.push_back(reader.ReadFloat());
    if (!eSceneView::CheckFrameState(loaded.values))
        reader.RaiseError(kSource, __LINE__, "malformed scene view");
    loaded.valid = true;
    m_loadedView = loaded;
    // The view that loads the game takes it now; the reset that ends the
    // load hands it over again.
    if (eSceneView* view = eSceneView::Current())
        view->ApplyFrameState(loaded.followed >= 0 ? Scene::FindEntityById(uint16_t(loaded.followed)) : nullptr,
                              loaded.values);
}

void eGameControl::TakeLoadedView(eSceneView& view)
{
    if (!m_loadedView.valid)
        return;
    const eLoadedView loaded = m_loadedView;
    m_loadedView = {};
    view.ApplyFrameState(loaded.followed >= 0 ? Scene::FindEntityById(uint16_t(loaded.followed)) : nullptr,
                         loaded.values);
}

} // namespace GameControl
