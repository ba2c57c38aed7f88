/*
 * Keeps label texts in one map keyed by owner and index, with a pointer to the text chosen last.
 * Select has to come before SetText and DrawAt, which do nothing without a selection. DrawAt also
 * needs an installed drawer, and Reset drops texts, selection and drawer together.
 */
#include "render/eTextRender.h"

#include "core/eVector.h"

#include <limits>
#include <map>
#include <utility>

namespace TextRender {

namespace {

struct eLabels
{
    // Map elements stay in place while others come and go, so selected stays valid until its own
    // label is erased.
    std::map<std::pair<const void*, int>, std::string> texts;
    std::string* selected = nullptr;
    eDrawer drawer = nullptr;
};

eLabels& Labels()
{
    static eLabels labels;
    return labels;
}

const std::string& Empty()
{
    static const std::string empty;
    return empty;
}

} // namespace

void Select(const void* owner, int index)
{
    Labels().selected = &Labels().texts[{owner, index}];
}

void SetText(const std::string& markup)
{
    if (Labels().selected)
        *Labels().selected = markup;
}

void DrawAt(Render::ePipeline* context, const Vector3& world, int layer, int flags, float alpha, float scale)
{
    const eLabels& labels = Labels();
    if (labels.selected && labels.drawer)
        labels.drawer(context, *labels.selected, world, layer, flags, alpha, scale);
}

const std::string& SelectedText()
{
    return Labels().selected ? *Labels().selected : Empty();
}

void Forget(const void* owner)
{
    eLabels& labels = Labels();
    auto first = labels.texts.lower_bound({owner, std::numeric_limits<int>::min()});
    auto last = labels.texts.upper_bound({owner, std::numeric_limits<int>::max()});
    // The selection is cleared before the erase, or it would point at a destroyed string.
    for (auto at = first; at != last; ++at)
        if (&at->second == labels.selected)
            labels.selected = nullptr;
    labels.texts.erase(first, last);
}

void SetDrawer(eDrawer drawer)
{
    Labels().drawer = drawer;
}

void Reset()
{
    Labels() = eLabels();
}

} // namespace TextRender
