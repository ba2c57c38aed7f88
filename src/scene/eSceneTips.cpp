#include "scene/eSceneTips.h"

#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eText.h"

#include <algorithm>

namespace Scene {

void eTipList::Load(const std::string& path)
{
    if (!eSDLReader::FileExists(path)) {
        Core::LogWarning("eSceneTips", __LINE__, Core::format("No load tips: %1% not found") % path);
        return;
    }
    eSDLReader reader(path);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (reader.ReadIdentifier(true) != "tips")
            reader.RaiseError("eSceneTips", __LINE__, "unexpected token");
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            eTip tip;
            tip.tags.Parse(reader.ReadString(), ' ');
            tip.text = reader.ReadString();
            if (reader.Peek(SDL::kNumber))
                tip.weight = reader.ReadInteger();
            reader.ReadBlockEnd();
            m_tips.push_back(std::move(tip));
        }
        reader.ReadBlockEnd();
    }
}

std::string eTipList::Pick(const eTags& context)
{
    // Each fitting tip stands for its weight's worth of entries: one draw
    // over their sum picks the same entry as a list of weight copies would.
    uint64_t entries = 0;
    for (const eTip& tip : m_tips)
        if ((context.IsEmpty() || tip.tags.ContainsAny(context)) && tip.text != m_last)
            entries += uint64_t(std::max(0, tip.weight));
    std::string chosen;
    if (entries != 0) {
        // The local generator draws and moves on, so the next load draws
        // afresh; the synchronised one is never touched.
        XRnd* previous = XRnd::SetCurrent(&XRnd::local);
        uint64_t entry = XRnd::Draw("rnd:tips") % entries;
        XRnd::SetCurrent(previous);
        for (const eTip& tip : m_tips) {
            if (!(context.IsEmpty() || tip.tags.ContainsAny(context)) || tip.text == m_last)
                continue;
            const uint64_t weight = uint64_t(std::max(0, tip.weight));
            if (entry < weight) {
                chosen = tip.text;
                break;
            }
            entry -= weight;
        }
    }
    m_last = chosen;
    return m_last.empty() ? std::string() : std::string(Lang::GetText(m_last.c_str()));
}

void eTipList::Clear()
{
    m_tips.clear();
    m_last.clear();
}

eTipList& TipList()
{
    static eTipList list;
    return list;
}

std::string PickTip(const eTags& context)
{
    return TipList().Pick(context);
}

} // namespace Scene
