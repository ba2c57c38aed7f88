// The damage reports: short messages that float up from a damaged unit and
// fade out ("engine damaged", "wheel broken").
//
// The rules of "/set/damage_report.set" choose a message by what caused the
// damage (source tags), what was hit (the unit's tags) and which component.
// ReportComponent is a component's change; ReportMessage is an interaction
// script's own message, which later component reports leave alone. Repeats
// of one component within a second refresh one entry. The list is the
// module's, whether or not a dialog draws it, and is pruned on every report
// and every paint, so it stays bounded while nothing paints. The dialog
// "damage_report" draws the entries of each unit as cached text labels over
// the unit. Main thread only.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eTags.h"
#include "gui/eDialog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class eActor;
class eGameEntity;
struct Vector3;

namespace Actor {
struct eComponent;
}
namespace Core {
template <class T> class eConsoleVarOf;
}

namespace DamageReport {

extern Core::eConsoleVarOf<float> g_damageReportTime;

inline constexpr const char* kRulesFile = "/set/damage_report.set";

struct eEntry
{
    SoftLink<eGameEntity> unit;
    eTag component;
    std::optional<std::string> text; // none: the entry shows nothing
    int32_t expiry = 0;
    int32_t created = 0;
    bool fixed = false;
    // The label's line: the text formatted with the component's name and a
    // line break, made when the text is set rather than on every paint.
    std::string line;
};

struct eComponentText
{
    eTags names; // empty: the rule's default
    std::string injured;
    std::string broken;
};

struct eRule
{
    eTags source;
    eTags target;
    std::vector<eComponentText> components;
};

// Empties the rules and reads the file again (each new scene).
void ReadRules();
const std::vector<eRule>& Rules();
// The localisation key the rules give, or null when none covers it.
const std::string* ChooseKey(const eTags& source, const eTags& unitTags, const eTag& component, bool broken);

void ReportComponent(const eTags& source, Actor::eComponent& component, bool broken);
// The same for a unit and a component name (what a component report reads).
void ReportUnit(const eTags& source, eGameEntity& unit, const eTag& component, bool broken);
void ReportMessage(eGameEntity& unit, const eTag& component, const std::string& key);

// Drops entries of units gone and those expired at the current game time.
void Prune();
const std::vector<eEntry>& Entries();
void Clear();

// One label of the paint: its text, the world point, alpha and scale.
struct eLabel
{
    const eGameEntity* unit = nullptr;
    std::string text;
    int32_t created = 0;
    int32_t expiry = 0;
};
// The paint's grouping of the entries into labels (after pruning), the
// shown test given (null: every unit counts as shown).
std::vector<eLabel> BuildLabels(bool (*shown)(const eGameEntity&));
// The same into the labels of an earlier paint, their storage reused.
void BuildLabels(bool (*shown)(const eGameEntity&), std::vector<eLabel>& labels);
float LabelAlpha(int32_t expiry, int32_t now);
float LabelScale(float distance);

// The console variable, the actors' hooks and the dialog's name.
void Install();
void Remove();

} // namespace DamageReport

namespace GameControl {

class eDamageReportDialog : public eDialog
{
public:
    static constexpr int32_t kEventSceneGone = 1010;
    static constexpr int kLayerInfo = 19;
    static constexpr int kAlignment = 33;

    ~eDamageReportDialog() override;
    void OnEvent(eEventMessage& message) override;
    void OnPaint(GUI::ePaintContext& context) override;
    void OnCreate() override;

    // What the last paint drew, for tests.
    struct eDrawn
    {
        std::string text;
        float alpha = 0.0f;
        float scale = 0.0f;
        float z = 0.0f;
    };
    const std::vector<eDrawn>& LastDrawn() const { return m_drawn; }

private:
    std::vector<DamageReport::eLabel> m_labels;
    std::vector<eDrawn> m_drawn;
};

} // namespace GameControl
