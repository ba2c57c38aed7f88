// The order a brain's GoTo queues: "move" to a point. Until locomotion and
// the path planner exist it plans the straight line from where the unit
// stood to the point and answers the path query with it (the unit's place
// on the line is its position projected onto it). Its first step sets the
// brain moving toward the point; it runs while the brain is moving and ends
// once the brain stops. Its text form is the line's two ends.
// Main thread.
#pragma once

#include "core/eVector.h"
#include "units/eOrderSingle.h"

class eActor;

namespace Order {

class eMove : public eSingleOrder
{
public:
    eMove() = default;
    eMove(const Vector2& from, const Vector2& to) : start(from), destination(to) {}

    const char* GetName() const override { return "move"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    // The path query (kind 2, value the asker's Order::ePathAnswer).
    bool Query(eOrderQuery& query) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    Vector2 start{0.0f, 0.0f};
    Vector2 destination{0.0f, 0.0f};

private:
    eActor* m_actor = nullptr;
};

// "move" into the order registry.
void RegisterMoveOrder();

} // namespace Order
