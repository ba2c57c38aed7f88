#include "scene/battle/eMessageHistory.h"

#include "ai/humans/eHuman.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eRGBAColor.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDARequest.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"

#include <charconv>
#include <system_error>

namespace Scene {

namespace {

constexpr char kSectionPrefix[] = "message_";

std::string SectionName(size_t index)
{
    return kSectionPrefix + std::to_string(index);
}

// The position a section name gives: "message_" and the number in the
// form SectionName writes it, nothing else ("message_07" names none).
bool SectionIndex(const std::string& name, size_t& index)
{
    constexpr size_t prefix = sizeof kSectionPrefix - 1;
    if (name.size() <= prefix || name.compare(0, prefix, kSectionPrefix) != 0)
        return false;
    const char* first = name.data() + prefix;
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, index);
    return error == std::errc() && end == last && (*first != '0' || last - first == 1);
}

// A request by path reaches at most the one section its target names at the
// history's depth: true with that name's position (found false when the
// name is no message's), false when the request goes to every entry.
bool TargetSection(size_t& index, bool& found)
{
    const DDA::eRequest* request = DDA::CurrentRequest();
    if (!request || !(request->code & DDA::Code::ByPath))
        return false;
    const DDA::ePropertyPath& target = static_cast<const DDA::ePathRequest*>(request)->target;
    const size_t depth = request->path.Size();
    const size_t sections = target.Size() - (target.IsTrailing() ? 0 : 1);
    found = !request->IsHandled() && !target.IsEmpty() && depth < sections &&
            SectionIndex(target.names[depth].text, index);
    return true;
}

void DescribeMessage(eMessageInfo& message)
{
    DDA::PropertyString("author", message.author);
    DDA::PropertyString("portrait", message.portrait);
    DDA::PropertyString("text", message.text);
}

bool IsTextLoad()
{
    const DDA::eRequest* request = DDA::CurrentRequest();
    return request && (request->code & DDA::Code::KindMask) == DDA::Code::TextLoad;
}

} // namespace

void eMessageHistory::Describe()
{
    // A load is one request for each entry it reads: one that names its
    // message declares only that one, so a load stays linear in the count.
    size_t named = 0;
    bool found = false;
    if (TargetSection(named, found)) {
        if (found && named < m_messages.size()) {
            const std::string name = SectionName(named);
            DDA::eSectionScope scope(name.c_str());
            if (scope)
                DescribeMessage(m_messages[named]);
            return;
        }
        if (!found || named != m_messages.size())
            return;
    } else {
        for (size_t i = 0; i < m_messages.size(); ++i) {
            const std::string name = SectionName(i);
            DDA::eSectionScope scope(name.c_str());
            if (scope)
                DescribeMessage(m_messages[i]);
        }
    }
    if (!IsTextLoad())
        return;
    // Only the section that names the next position makes a message, so a
    // block read into an empty history rebuilds it in order.
    const std::string name = SectionName(m_messages.size());
    DDA::eSectionScope scope(name.c_str());
    if (!scope)
        return;
    m_messages.emplace_back();
    DescribeMessage(m_messages.back());
}

void eMessageHistory::AddMessage(const eEntity* author, const std::string& text)
{
    eMessageInfo message;
    message.text = text;
    if (author && (author->GetKind() & eEntity::KindHuman)) {
        const eHuman& human = static_cast<const eHuman&>(*author);
        message.portrait = human.GetPortraitPath();
        const int relation = GetPlayerEntityRelation(GetUserPlayer(), eActor::Cast(author), false);
        const eRGBAColor colour = relation == RelationAlly ? eRGBAColor(0, 255, 0, 255) : eRGBAColor(255, 128, 128, 255);
        // The game control's display text comes with the game control; until
        // then the breed, else its fallback.
        std::string name = human.GetBreedName().Str();
        if (name.empty())
            name = "No breed!!!";
        message.author = (Core::format("<c(%1%)>%2%") % ColorToText(colour) % name).str();
    }
    Append(message);
}

void eMessageHistory::Append(const eMessageInfo& message)
{
    m_messages.push_back(message);
    eEventMessage(kEventMessageHistoryChanged).Send();
}

eMessageHistory& MessageHistory()
{
    static eMessageHistory history;
    return history;
}

} // namespace Scene
