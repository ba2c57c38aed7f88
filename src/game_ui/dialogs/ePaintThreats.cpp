/*
 * Marks hostile units that are off the screen with an icon on the border of the view. ReadRules
 * fills m_rules when the dialog is made. At each paint OnPaint walks the scene's entities, picks a
 * rule by the unit's tags, projects the unit to the screen and lets EdgePoint turn that into a
 * place and an angle. The distance from the camera's eye then sets scale and opacity. A rule holds
 * one sprite for all its units, so alpha is set again before each draw.
 */
#include "game_ui/dialogs/ePaintThreats.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eMainLoop.h"
#include "core/eRectPacker.h"
#include "core/eTags.h"
#include "core/eVector.h"
#include "core/eWorldScale.h"
#include "data/eSDLReader.h"
#include "geometry/eMatrix.h"
#include "gui/eDialogFactory.h"
#include "gui/ePaintContext.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "profile/eOptions.h"
#include "render/eCamera.h"
#include "render/sprites/eSprite.h"
#include "scene/battle/eScene.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <cmath>

namespace GameControl {

namespace {

constexpr const char* kSource = "ui_paint_threats";
constexpr const char* kFolder = "/interface/scene/threats/";
constexpr float kDistanceFactor = 20.0f;
constexpr uint8_t kIconKind = 145;
constexpr uint32_t kIconFlags = 0x80;
constexpr uint32_t kStateShown = 0x20;
constexpr uint32_t kStateSeen = 0x200000;
using Core::kPi;

eDialog* MakeDialog()
{
    auto* dialog = new ePaintThreats();
    dialog->SetName("paint_threats");
    return dialog;
}
GUI::eDialogRecord g_record{"paint_threats", &MakeDialog};

// With near 100, far 300 and values 1 to 0.5, a distance of 200 gives 0.75. The two early returns
// also keep near == far from dividing by zero: a rule without a range block (0 to 0) takes the far
// value at any positive distance.
float Map(float d, float near, float far, float atNear, float atFar)
{
    if (d <= near)
        return atNear;
    if (d >= far)
        return atFar;
    return atNear + (atFar - atNear) * (d - near) / (far - near);
}

// A picture under the folder by its name, with any of the picture endings.
bool PictureExists(const std::string& path)
{
    // The empty ending tries the path as written first. Only existence is reported: the caller
    // loads the path without the ending that matched.
    for (const char* ending : {"", ".tga", ".dds", ".png", ".bmp", ".jpg"})
        if (IO::Repository::Exists(path + ending))
            return true;
    return false;
}

void Pair(eSDLReader& reader, float& a, float& b)
{
    a = reader.ReadFloat();
    b = reader.ReadFloat();
}

} // namespace

float ePaintThreats::eThreatIcon::ScaleAt(float distance) const
{
    return Map(distance, rangeNear, rangeFar, scaleNear, scaleFar);
}

float ePaintThreats::eThreatIcon::OpacityAt(float distance) const
{
    return Map(distance, rangeNear, rangeFar, opacityNear, opacityFar);
}

ePaintThreats::~ePaintThreats() = default;

void ePaintThreats::OnCreate()
{
    eDialog::OnCreate();
    SetInputFlag(InputHitTest, false);
    // Without the file the rule list stays empty, and OnPaint then returns at once.
    if (!IO::Repository::Exists(kFile))
        return;
    eSDLReader reader(kFile, "threats");
    ReadRules(reader);
}

void ePaintThreats::ReadRules(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        eThreatIcon rule;
        rule.tag = eTag(reader.ReadIdentifier(true));
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            const std::string word = reader.ReadIdentifier(true);
            if (word == "icon") {
                std::string path = kFolder + reader.ReadString();
                IO::NormalizePath(path);
                // A later icon word replaces an earlier one even when its picture is missing; the
                // rule is then dropped below.
                rule.icon = nullptr;
                if (PictureExists(path)) {
                    rule.icon = eRefPtr<eSprite>::Adopt(new eSprite());
                    rule.icon->Load(path, kIconKind, kIconFlags);
                }
            } else if (word == "range") {
                Pair(reader, rule.rangeNear, rule.rangeFar);
                rule.rangeNear *= kDistanceFactor;
                rule.rangeFar *= kDistanceFactor;
                // Checked after scaling by kDistanceFactor, so 5 and 10 in the file are kept as
                // 100 and 200. The negated test also refuses NaN, and near must be above zero and
                // below far.
                if (!(rule.rangeNear > 0.0f && rule.rangeFar > rule.rangeNear))
                    reader.RaiseError(kSource, __LINE__, "Invalid distance range");
            } else if (word == "scale") {
                Pair(reader, rule.scaleNear, rule.scaleFar);
                if (!(rule.scaleNear > 0.0f && rule.scaleFar > 0.0f))
                    reader.RaiseError(kSource, __LINE__, "Invalid scale range");
            } else if (word == "opacity") {
                Pair(reader, rule.opacityNear, rule.opacityFar);
                if (!(rule.opacityNear >= 0.0f && rule.opacityFar >= 0.0f))
                    reader.RaiseError(kSource, __LINE__, "Invalid scale range");
            } else if (word == "rotate") {
                rule.rotate = true;
            } else {
                Core::LogWarning(kSource, __LINE__, "unexpected token");
                reader.SkipBlock(false);
                // Passes over the ReadBlockEnd below, which relies on SkipBlock having taken the
                // end of the block as well.
                continue;
            }
            reader.ReadBlockEnd();
        }
        // Read before the icon test, so the reader stands at the next rule even when this one is
        // dropped.
        reader.ReadBlockEnd();
        if (!rule.icon) {
            Core::LogWarning(kSource, __LINE__,
                             Core::format("threats.set: no icon for \"%1%\" threat. Skipping.") % rule.tag.Str());
            continue;
        }
        // A turning icon pivots on the middle of its left side, which sits on the border while the
        // picture reaches inward; any other icon pivots on its centre.
        if (rule.rotate)
            rule.icon->SetPivot({0, rule.icon->GetSourceRect().Height() / 2});
        else
            rule.icon->CenterPivot();
        rule.icon->RebuildVertices();
        m_rules.push_back(std::move(rule));
    }
}

// The pointer leads into m_rules, so it holds only until ReadRules adds a rule or Detach clears
// them.
const ePaintThreats::eThreatIcon* ePaintThreats::RuleFor(const eTags& tags) const
{
    for (const eThreatIcon& rule : m_rules)
        if (tags.Contains(rule.tag))
            return &rule;
    return nullptr;
}

bool ePaintThreats::Enabled()
{
    return Core::IsMultiplayerGame() && User::LiveOptions().game.threatMarkers;
}

Vector2 ePaintThreats::EdgePoint(const eIntRect& area, const Vector2& toward, const Vector2& half, float* angle)
{
    const Vector2 centre((area.left + area.right) * 0.5f, (area.top + area.bottom) * 0.5f);
    // An icon larger than the area gives zero here, which keeps the marker on the centre line of
    // that axis.
    const float hx = std::max(0.0f, (area.right - area.left) * 0.5f - half.x);
    const float hy = std::max(0.0f, (area.bottom - area.top) * 0.5f - half.y);
    const float dx = toward.x - centre.x, dy = toward.y - centre.y;
    if (angle) {
        // Zero means a target straight to the left, matching the left-side pivot of turning icons.
        // A target straight up gives -pi/2 - pi, which wraps to pi/2.
        float a = std::atan2(dy, dx) - kPi;
        if (a < -kPi)
            a += 2.0f * kPi;
        *angle = a;
    }
    if (dx == 0.0f && dy == 0.0f)
        return centre;
    // The smaller of the two steps to a side keeps the point on the border.
    const float tx = dx != 0.0f ? hx / std::fabs(dx) : 1e30f;
    const float ty = dy != 0.0f ? hy / std::fabs(dy) : 1e30f;
    const float t = std::min(tx, ty);
    // For a 1000 by 600 area, no half size and a target at (1500, 800), the steps are 0.5 and 0.6,
    // giving (1000, 550). The step may exceed 1, so a target inside the area is pushed out to the
    // border too.
    return Vector2(centre.x + dx * t, centre.y + dy * t);
}

void ePaintThreats::OnPaint(GUI::ePaintContext& context)
{
    Scene::eScene* scene = Scene::GetScene();
    eCamera* camera = Render::CurrentCamera;
    Render::ePipeline* pipeline = context.GetRenderContext();
    if (!scene || !camera || !pipeline || m_rules.empty() || !Enabled())
        return;
    const eDialog* view = Parent() ? Parent() : this;
    // The strip of kBottomMargin at the bottom is outside the area: markers stay above it, and a
    // unit seen there counts as off the screen.
    const eIntRect area{0, 0, view->Width(), view->Height() - kBottomMargin};
    const int player = Scene::GetCurrentPlayer();
    for (const eRefPtr<eEntity>& held : scene->GetEntities()) {
        eActor* unit = eActor::Cast(held.Get());
        if (!unit || unit->IsLinked() || Scene::GetPlayerRelation(player, unit->GetPlayer()) != 1 ||
            !unit->eEntity::HasFlag(kStateShown) || !unit->eEntity::HasFlag(kStateSeen))
            continue;
        const eThreatIcon* rule = RuleFor(unit->GetTags());
        if (!rule)
            continue;
        const Vector3 ndc = Matrix44::TransformCoord(unit->GetPosition(), camera->GetViewProjection());
        const Vector2 at((ndc.x + 1.0f) * 0.5f * camera->GetViewportWidth(),
                         (1.0f - ndc.y) * 0.5f * camera->GetViewportHeight());
        // A depth outside 0 to 1 counts as off the screen even when x and y fall inside the area.
        const bool behind = ndc.z < 0.0f || ndc.z > 1.0f;
        if (!behind && at.x >= area.left && at.x < area.right && at.y >= area.top && at.y < area.bottom)
            continue;
        const float d = (unit->GetPosition() - camera->GetEye()).Length();
        const float scale = rule->ScaleAt(d);
        const Point2i size{rule->icon->GetSourceRect().Width(), rule->icon->GetSourceRect().Height()};
        // Insets the border so that a centred icon stays whole: 64 wide at scale 0.5 keeps 16 from
        // the side. A turning icon needs no inset, as its pivot lies on the border.
        const Vector2 half = rule->rotate ? Vector2(0.0f, 0.0f) : Vector2(size.x * scale * 0.5f, size.y * scale * 0.5f);
        float angle = 0.0f;
        const Vector2 place = EdgePoint(area, at, half, &angle);
        Matrix34 world;
        Matrix34::Scaling(world, Vector3(scale, scale, 1.0f));
        if (rule->rotate) {
            Matrix34 turn;
            Matrix34::SetRotationZ(turn, angle);
            Matrix34 both;
            Matrix34::Multiply(both, world, turn);
            world = both;
        }
        // Set last, so that the place is neither scaled nor turned and survives the replacement of
        // world above.
        world.T = Vector3(place.x, place.y, 0.0f);
        // Rules may hold an opacity above 1, and a float beyond the range of uint8_t has no
        // defined conversion, so the clamp comes first.
        rule->icon->SetAlpha(uint8_t(std::clamp(rule->OpacityAt(d), 0.0f, 1.0f) * 255.0f));
        rule->icon->Render(pipeline, kLayer, world, nullptr);
    }
}

void ePaintThreats::Detach()
{
    m_rules.clear();
    eDialog::Detach();
}

void RegisterPaintThreats()
{
    GUI::RegisterDialog(g_record);
}

void ReleasePaintThreats()
{
    GUI::UnregisterDialog(g_record);
}

} // namespace GameControl
