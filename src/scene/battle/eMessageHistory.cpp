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

namespace Scene {

namespace {

std::string SectionName(size_t index)
{
    return (Core::format("message_%1%") % index).str();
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
    for (size_t i = 0; i < m_messages.size(); ++i) {
        const std::string name = SectionName(i);
        DDA::eSectionScope scope(name.c_str());
        if (scope)
            DescribeMessage(m_messages[i]);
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
