// Load tips: one gameplay hint shown while a mission or a saved game loads.
//
// The tips are read once at engine start from "/set/tips.set" (blocks
// {tips {"tags" "text key" [weight]} ...}); each has context tags and a
// weight (1 when none is given). A pick draws, by weight, one tip that
// shares a tag with the context (any tip for an empty context) and is not
// the one picked last; it draws on the local generator inside a scope, so
// the synchronised sequence is untouched, and answers the localised text
// ("" when nothing fits). Main thread.
#pragma once

#include "core/eTags.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Scene {

struct eTip
{
    eTags tags;
    int32_t weight = 1;
    std::string text;
};

class eTipList
{
public:
    // Appends the file's tips; a missing file leaves the list as it is,
    // with a warning naming it.
    void Load(const std::string& path = "/set/tips.set");
    std::string Pick(const eTags& context);
    // The text key of the tip picked last, empty when none.
    const std::string& Last() const { return m_last; }
    const std::vector<eTip>& Tips() const { return m_tips; }
    void Clear();

private:
    std::vector<eTip> m_tips;
    std::string m_last;
};

eTipList& TipList();
std::string PickTip(const eTags& context);

} // namespace Scene
