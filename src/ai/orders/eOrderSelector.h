// What an order needs of the mission selector it holds.
//
// Orders sit below the mission scripts, yet the order that attacks targets
// chosen by a mission selector keeps one: it holds it through this interface,
// which the scripts' selector implements. The selected list stays valid until
// the next selection of actors by anyone, so a caller that keeps it copies
// it. Main thread.
#pragma once

#include <vector>

class eGameEntity;
class eSDLReader;
class eSDLWriter;

namespace Order {

class eSelectorLink
{
public:
    virtual ~eSelectorLink() = default;
    // A new selector of the same kind, default source and properties.
    virtual eSelectorLink* CloneLink() const = 0;
    // The actors chosen now, without a script context.
    virtual const std::vector<eGameEntity*>& SelectActorsNow() = 0;
    // The selector's properties in the block the reader or writer is in.
    virtual void ReadLink(eSDLReader& reader) = 0;
    virtual void WriteLink(eSDLWriter& writer) = 0;
    // The two codes a saved order writes before the properties: the
    // selector's source and its kind (entities or actors).
    virtual int LinkSource() const { return 0; }
    virtual int LinkKind() const { return 0; }
};

// Makes a blank selector of the codes a saved order names; the scripts
// install it (null until then: such an order loads without a selector).
using eSelectorMaker = eSelectorLink* (*)(int source, int kind);
eSelectorMaker& SelectorMaker();

} // namespace Order
