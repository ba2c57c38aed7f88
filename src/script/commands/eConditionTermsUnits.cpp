// The condition terms about units: "near", "linked", "see_enemy",
// "see_actors" and "crew".
#include "script/commands/eConditionTermKinds.h"

#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAServer.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "scene/eSceneIds.h"
#include "script/commands/eEditorText.h"
#include "script/mission/eHelperSearch.h"
#include "units/actor/eActor.h"
#include "units/sensing/eActorSensor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace Helper {

namespace {

// Metres typed in properties to world units.
constexpr float kLengthScale = 20.0f;

// Sets the Saved flag of a property; callers pass false for values that need not be written.
DDA::eAttributes SavedWhen(bool saved)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, saved);
}

// Ending the word after each piece is what makes the builder put a blank before the next one.
// Empty words are skipped, so they leave no double blanks.
void AddWord(EditorText& text, const std::string& word)
{
    if (word.empty())
        return;
    text.Append(word);
    text.EndWord();
}

// The selector writes into a builder of its own, and the result is added as one word. A selector
// with nothing to say therefore adds no blank to the outer text.
void AddSelector(EditorText& text, const eSelector& selector)
{
    EditorText own;
    selector.AppendSummary(own);
    AddWord(text, own.Text());
}

// Joins the finished text to what the caller already has, with a blank only when both sides have
// content.
void Finish(std::string& out, const EditorText& text)
{
    if (text.Text().empty())
        return;
    if (!out.empty())
        out += ' ';
    out += text.Text();
}

// The %g form drops trailing zeros, so 25.0 becomes "25" and 0.5 stays "0.5".
std::string FormatG(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", double(value));
    return buffer;
}

// Compares addresses, not contents, and walks the whole list when there is no match, so the cost
// of a call grows with the list.
bool Holds(const eEntityList& list, const eGameEntity* entity)
{
    return std::find(list.begin(), list.end(), entity) != list.end();
}

} // namespace

// ---- near ---------------------------------------------------------------------

eTerm_near::eTerm_near()
{
    // The two sides differ in kind: the units are actors, while the things they may be near can be
    // any entities. Evaluate asks each selector with the matching call.
    units.Init(eSelector::KindActors, SourceStandart);
    nearTo.Init(eSelector::KindEntities, SourceStandart);
}

void eTerm_near::Describe()
{
    eTerm::Describe();
    DDA::PropertyServerAttr("units", units, DDA::eAttributes());
    DDA::PropertyServerAttr("near_to", nearTo, DDA::eAttributes());
    // A distance of practically zero is not written.
    DDA::PropertyFloatAttr("distance", distance, SavedWhen(std::fabs(distance) >= 0.00001f));
    DDA::PropertyBool("high_precision", highPrecision);
}

void eTerm_near::VisitReferences(eSearch& search)
{
    eTerm::VisitReferences(search);
    units.VisitReferences(search);
    nearTo.VisitReferences(search);
}

void eTerm_near::AppendSummary(std::string& out) const
{
    EditorText text;
    AddSelector(text, units);
    AddSelector(text, nearTo);
    if (distance != 0.0f)
        AddWord(text, FormatG(distance));
    Finish(out, text);
}

// Returns true at the first pair whose gap is below the limit, in world units. The gap runs from
// edge to edge: centres 100 apart with sizes 10 and 20 leave 70, which passes a limit of 80. Null
// entries on either side are skipped, and an empty list gives false.
bool eTerm_near::AnyPairNear(const eEntityList& near, const eEntityList& targets, float limit, bool highPrecision)
{
    // Each unit's position and size read once, not once per target (the
    // size is a virtual call of the entity), laid out apart so that the pair
    // loop streams through plain floats.
    static std::vector<float> xs, ys, zs, sizes;
    // The arrays are static so that they keep their memory between calls, and are emptied at each
    // start. The function must therefore not run on two threads at once or be entered again from
    // within. Index i means the same unit in all five arrays.
    static std::vector<eGameEntity*> entities;
    xs.clear();
    ys.clear();
    zs.clear();
    sizes.clear();
    entities.clear();
    float largest = 0.0f;
    for (eGameEntity* unit : near)
        if (unit) {
            const Vector3 at = unit->GetPosition();
            xs.push_back(at.x);
            ys.push_back(at.y);
            zs.push_back(at.z);
            sizes.push_back(unit->GetSize());
            entities.push_back(unit);
            // The largest size lets one bound serve all units for a given target. Taking the
            // absolute value keeps the bound wide enough even for a negative size.
            largest = std::max(largest, std::fabs(sizes.back()));
        }
    const size_t count = entities.size();
    for (eGameEntity* target : targets) {
        if (!target)
            continue;
        const Vector3 at = target->GetPosition();
        const float reach = target->GetSize();
        // The exact measure of one pair decides; a root per pair is what
        // costs.
        const auto exact = [&](size_t i) {
            const float dx = xs[i] - at.x, dy = ys[i] - at.y, dz = zs[i] - at.z;
            const float gap = std::sqrt(dx * dx + dy * dy + dz * dz) - (sizes[i] + reach);
            // Written as a negated "less than" so that a gap that is not a number is turned away
            // too.
            if (!(gap < limit))
                return false;
            // The obstacle distance is asked only for pairs that already passed the plain gap, so
            // high precision can reject a pair but never admit one.
            return !highPrecision || eGameEntity::ObstacleDistance(entities[i]->GetZones(), *target) < limit;
        };
        // Most pairs are far apart: squares against one bound a little wider
        // than any pair's exact test turn eight at a time away without a
        // root. The slack covers the rounding of the exact form; a bound
        // that is not a plain positive number leaves every pair to it.
        const float span = std::fabs(limit) + largest + std::fabs(reach);
        // With limit 100, largest size 10 and reach 20 the span is 130 and the bound 130.014. No
        // pair that passes the exact test may fall outside it, so a change to the gap formula must
        // be carried over here.
        const float bound = limit + largest + std::fabs(reach) + span * 0.0001f + 0.001f;
        size_t i = 0;
        // The upper end keeps the square, at most about 1e36, within the range of a float. A
        // negative, huge or undefined bound fails this test, i stays 0, and the last loop checks
        // each unit exactly.
        if (bound > 0.0f && bound < 1e18f) {
            const float squaredBound = bound * bound;
            for (; i + 8 <= count; i += 8) {
                // The eight results are gathered without leaving the loop early, which keeps it
                // free of branches and easy to run in parallel lanes.
                int any = 0;
                for (size_t j = i; j < i + 8; ++j) {
                    const float dx = xs[j] - at.x, dy = ys[j] - at.y, dz = zs[j] - at.z;
                    any |= int(dx * dx + dy * dy + dz * dz <= squaredBound);
                }
                // One hit in the block proves nothing yet, since the bound assumes the largest
                // size. The eight are measured one by one, and if none passes the search goes on
                // with the next block.
                if (any)
                    for (size_t j = i; j < i + 8; ++j)
                        if (exact(j))
                            return true;
            }
        }
        // Takes what the blocks left over: of 19 units, 16 go in two blocks and 3 come here.
        for (; i < count; ++i)
            if (exact(i))
                return true;
    }
    return false;
}

bool eTerm_near::Evaluate(eScriptContext& context)
{
    // The results are shared buffers: the first is copied before the second is asked.
    const eEntityList near = units.SelectActors(&context);
    // The distance is typed in metres, so 5 becomes 100 world units. As the comparison is strict,
    // a distance of 0 holds only when the two overlap.
    return AnyPairNear(near, nearTo.SelectEntities(&context), distance * kLengthScale, highPrecision);
}

// ---- linked -------------------------------------------------------------------

eTerm_linked::eTerm_linked()
{
    source.Init(eSelector::KindEntities, SourceStandart);
    destination.Init(eSelector::KindEntities, SourceStandart);
}

void eTerm_linked::Describe()
{
    eTerm::Describe();
    DDA::PropertyServerAttr("source", source, DDA::eAttributes());
    DDA::PropertyServerAttr("destination", destination, DDA::eAttributes());
}

void eTerm_linked::VisitReferences(eSearch& search)
{
    eTerm::VisitReferences(search);
    source.VisitReferences(search);
    destination.VisitReferences(search);
}

void eTerm_linked::AppendSummary(std::string& out) const
{
    EditorText text;
    AddSelector(text, source);
    AddSelector(text, destination);
    Finish(out, text);
}

bool eTerm_linked::Evaluate(eScriptContext& context)
{
    // Unset, a selector would name every unit of the map.
    if (source.IsDefault() || destination.IsDefault())
        return false;
    // These are copies because three selections follow one another, two of them on the same
    // selector, and a later one may overwrite the shared result of an earlier one.
    const eEntityList carriers = destination.SelectEntities(&context);
    const eEntityList entities = source.SelectEntities(&context);
    const eEntityList actors = source.SelectActors(&context);
    // Only the direct carrier counts: something carried by a unit that is itself carried by the
    // destination is not a match.
    auto linkedTo = [](const eEntityList& list, const eGameEntity* carrier) {
        for (const eGameEntity* entity : list)
            if (entity && entity->IsLinked() && entity->GetCarrier() == carrier)
                return true;
        return false;
    };
    // The source is tried both as entities and as actors, and one linked pair is enough.
    for (const eGameEntity* carrier : carriers)
        if (carrier && (linkedTo(entities, carrier) || linkedTo(actors, carrier)))
            return true;
    return false;
}

// ---- see_enemy ------------------------------------------------------------------

eTerm_see_enemy::eTerm_see_enemy()
{
    selector.Init(eSelector::KindActors, SourceStandart);
}

void eTerm_see_enemy::Describe()
{
    eTerm::Describe();
    DDA::PropertyServerAttr("selector", selector, DDA::eAttributes());
}

void eTerm_see_enemy::VisitReferences(eSearch& search)
{
    eTerm::VisitReferences(search);
    selector.VisitReferences(search);
}

void eTerm_see_enemy::AppendSummary(std::string& out) const
{
    EditorText text;
    AddSelector(text, selector);
    Finish(out, text);
}

bool eTerm_see_enemy::Evaluate(eScriptContext& context)
{
    using Subject = Actor::eSensorSubject;
    // The result is walked without a copy, which holds as long as nothing in the loop makes
    // another selection.
    for (eGameEntity* entity : selector.SelectActors(&context)) {
        auto* observer = dynamic_cast<eActor*>(entity);
        if (!observer)
            continue;
        // A subject counts when it still has a live actor, is classified, is a threat and has been
        // noticed, all at once. The first such subject ends the search for all observers.
        for (const Subject* subject : observer->GetSensor().Subjects(1))
            if (subject && subject->LiveActor() && subject->HasRelation(Subject::RF_CLASSIFIED) &&
                subject->HasRelation(Subject::RF_THREAT) && subject->Has(Subject::SF_NOTICED))
                return true;
    }
    return false;
}

// ---- see_actors -----------------------------------------------------------------

eTerm_see_actors::eTerm_see_actors()
{
    selector.Init(eSelector::KindActors, SourceStandart);
    enemy.Init(eSelector::KindActors, SourceStandart);
}

void eTerm_see_actors::Describe()
{
    eTerm::Describe();
    DDA::PropertyServerAttr("selector", selector, DDA::eAttributes());
    DDA::PropertyServerAttr("enemy", enemy, DDA::eAttributes());
    if (DDA::eSectionScope section{"distance"}) {
        // The mode -1 means that distance is not tested; it is shown as "-" and not saved.
        static const DDA::eEnumName modes[] = {{"-", -1}, {"near_than", NearThan}, {"far_than", FarThan}, {"in_range", InRange}, {nullptr, 0}};
        DDA::eAttributes attributes = SavedWhen(distanceMode != -1);
        DDA::PropertyEnumTable("mode", distanceMode, modes, &attributes);
        // The mode has to be read first, because it decides which fields follow. The same property
        // "meters" fills firstDistance for NearThan but secondDistance for FarThan; InRange uses
        // both, as "min" and "max".
        if (distanceMode == NearThan)
            DDA::PropertyFloat("meters", firstDistance);
        else if (distanceMode == FarThan)
            DDA::PropertyFloat("meters", secondDistance);
        else if (distanceMode == InRange) {
            DDA::PropertyFloat("min", firstDistance);
            DDA::PropertyFloat("max", secondDistance);
        }
    }
    static const char* const detections[] = {"recognized", "visible", "located", nullptr};
    DDA::eAttributes detectionAttributes = DDA::EnumValue(detections);
    // Recognized is the level that is not saved.
    detectionAttributes.Set(DDA::eAttributes::Saved, detection != Recognized);
    DDA::PropertyIntAttr("detection", detection, detectionAttributes);
    if (DDA::eSectionScope section{"tag"}) {
        DDA::PropertyBool("tag pair", tagPair);
        if (tagPair) {
            DDA::PropertyTagAttr("for selector", forSelector, SavedWhen(!forSelector.IsEmpty()));
            DDA::PropertyTagAttr("for enemy", forEnemy, SavedWhen(!forEnemy.IsEmpty()));
        }
    }
}

void eTerm_see_actors::VisitReferences(eSearch& search)
{
    eTerm::VisitReferences(search);
    selector.VisitReferences(search);
    enemy.VisitReferences(search);
    // Both tags are reported even while tagPair is off and Evaluate does not use them.
    search.VisitTag(forSelector);
    search.VisitTag(forEnemy);
}

void eTerm_see_actors::AppendSummary(std::string& out) const
{
    EditorText text;
    AddWord(text, "A");
    // The observed side comes before the observers in the summary, the reverse of the order in
    // Describe.
    AddSelector(text, enemy);
    AddSelector(text, selector);
    Finish(out, text);
}

bool eTerm_see_actors::Evaluate(eScriptContext& context)
{
    using Subject = Actor::eSensorSubject;
    // The observers are copied because the second selection may reuse their buffer. The observed
    // list can stay a reference, as no selection comes after it.
    const eEntityList observers = selector.SelectActors(&context);
    const eEntityList& observed = enemy.SelectActors(&context);
    // Limits are squared once so that no root is needed per subject: 5 metres are 100 world units,
    // hence 10000.
    const float nearSq = (firstDistance * kLengthScale) * (firstDistance * kLengthScale);
    const float farSq = (secondDistance * kLengthScale) * (secondDistance * kLengthScale);
    for (eGameEntity* entity : observers) {
        auto* observer = dynamic_cast<eActor*>(entity);
        if (!observer)
            continue;
        // Every sensor type is searched, so it does not matter through which of them the subject
        // was noticed.
        for (int type = 0; type < Actor::eSensor::kTypes; ++type)
            for (const Subject* subject : observer->GetSensor().Subjects(type)) {
                eActor* seen = subject ? subject->LiveActor() : nullptr;
                if (!seen || !subject->Has(Subject::SF_NOTICED))
                    continue;
                // Any level other than Visible and Located falls to the classified test, so an
                // unexpected value acts like Recognized.
                const bool known = detection == Visible  ? subject->Has(Subject::SF_SEEN)
                                   : detection == Located ? subject->Has(Subject::SF_POSITION)
                                                          : subject->HasRelation(Subject::RF_CLASSIFIED);
                // Membership is a walk through the observed list, so it comes after the cheaper
                // flag tests.
                if (!known || !Holds(observed, seen))
                    continue;
                const float d2 = (observer->GetPosition() - seen->GetPosition()).LengthSq();
                // Both ends are included. For a range of 5 to 10 metres the squares are 10000 and
                // 40000, so a subject at 7 metres, 140 units or 19600, passes. With mode -1 none
                // of the three parts applies.
                if ((distanceMode == NearThan && !(d2 <= nearSq)) || (distanceMode == FarThan && !(d2 >= farSq)) ||
                    (distanceMode == InRange && !(nearSq <= d2 && d2 <= farSq)))
                    continue;
                // Evaluating the term has a side effect here: the pair that made it true is
                // tagged. Since the method returns right after, one call tags one pair at most,
                // the first in list order.
                if (tagPair) {
                    auto mark = [](eGameEntity& target, const eTag& tag) {
                        // With an empty tag, or one the target already has, SetTags is not called.
                        // Otherwise the tags are copied, extended and set as a whole, so the other
                        // tags stay.
                        if (tag.IsEmpty() || target.GetTags().Contains(tag))
                            return;
                        eTags tags = target.GetTags();
                        tags.Insert(tag);
                        target.SetTags(tags);
                    };
                    mark(*observer, forSelector);
                    mark(*seen, forEnemy);
                }
                return true;
            }
    }
    return false;
}

// ---- crew -----------------------------------------------------------------------

eTerm_crew::eTerm_crew()
{
    vehicleSelector.Init(eSelector::KindActors, SourceStandart);
    units.Init(eSelector::KindActors, SourceStandart);
}

void eTerm_crew::Describe()
{
    eTerm::Describe();
    DescribeActorIds("vehicle", vehicle);
    DDA::PropertyServerAttr("vehicle_selector", vehicleSelector, DDA::eAttributes());
    DDA::PropertyServerAttr("units", units, DDA::eAttributes());
    DDA::PropertyBool("at_least_one", atLeastOne);
}

void eTerm_crew::VisitReferences(eSearch& search)
{
    eTerm::VisitReferences(search);
    vehicleSelector.VisitReferences(search);
    units.VisitReferences(search);
    search.VisitMids(vehicle);
}

void eTerm_crew::AppendSummary(std::string& out) const
{
    EditorText text;
    // Ids take precedence over the selector, as they do in Evaluate; two ids show as "V[12 15]".
    if (!vehicle.empty()) {
        std::string ids = "V[";
        for (size_t i = 0; i < vehicle.size(); ++i)
            ids += (i ? " " : "") + std::to_string(vehicle[i]);
        AddWord(text, ids + "]");
    } else {
        AddSelector(text, vehicleSelector);
    }
    AddSelector(text, units);
    Finish(out, text);
}

bool eTerm_crew::Evaluate(eScriptContext& context)
{
    eGameEntity* carrier = nullptr;
    if (!vehicle.empty()) {
        // Of a list of ids only the first names the vehicle tested.
        carrier = Scene::FindActorById(vehicle.front());
    } else {
        // The reference is enough because the front entry is taken before the next selection is
        // made.
        const eEntityList& vehicles = vehicleSelector.SelectActors(&context);
        carrier = vehicles.empty() ? nullptr : vehicles.front();
    }
    if (!carrier)
        return false;
    const eEntityList crew = units.SelectActors(&context);
    // Without this return an empty crew would pass the last test, since 0 aboard equals a size of
    // 0.
    if (crew.empty())
        return false;
    const Entity::ePlacer& placer = carrier->GetPlacer();
    const auto& places = placer.GetPlaces();
    size_t aboard = 0;
    // Only human places are counted. The index is checked against the place list before it is
    // used.
    for (uint16_t index : placer.GetHumanPlaces()) {
        if (index >= places.size())
            continue;
        const eGameEntity* occupant = places[index].occupant.Get();
        // An occupant has to be an actor and one of the selected units; strangers aboard neither
        // help nor hinder.
        if (occupant && (occupant->GetKind() & eEntity::KindActor) && Holds(crew, occupant))
            ++aboard;
    }
    // With 3 units selected and 2 aboard the term holds only under atLeastOne; without it all 3
    // must be aboard.
    return (aboard > 0 && atLeastOne) || aboard == crew.size();
}

} // namespace Helper
