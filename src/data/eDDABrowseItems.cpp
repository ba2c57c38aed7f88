#include "data/eDDABrowseItems.h"

#include "data/eSDLText.h"

#include <algorithm>
#include <cstring>

namespace DDA {

namespace {
std::vector<eChoiceProvider>& Providers()
{
    static std::vector<eChoiceProvider> providers;
    return providers;
}
} // namespace

int eBrowseItems::Find(const char* text) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (std::strcmp(m_items[i].c_str(), text) == 0)
            return int(i);
    }
    return -1;
}

void eBrowseItems::Sort()
{
    std::stable_sort(m_items.begin(), m_items.end());
}

eBrowseItems& GetBrowseItems(const eAttributes& attributes, int argument)
{
    thread_local eBrowseItems items;
    items.Clear();
    switch (attributes.GetChoiceKind()) {
    case eAttributes::ChoiceCallback:
        if (attributes.ChoiceFunction())
            attributes.ChoiceFunction()(items, attributes.ChoiceContext(), argument);
        break;
    case eAttributes::ChoiceNameList:
        if (auto names = static_cast<const char* const*>(attributes.ChoiceSource())) {
            for (; *names; ++names)
                items.AddString(*names);
        }
        break;
    case eAttributes::ChoiceNamedProvider:
        // An unknown provider name leaves the list empty.
        if (attributes.ChoiceSource()) {
            const eChoiceProvider* provider = FindChoiceProvider(static_cast<const char*>(attributes.ChoiceSource()));
            if (provider && provider->list)
                provider->list(items, attributes.ChoiceContext(), argument);
        }
        break;
    default:
        break;
    }
    return items;
}

void RegisterChoiceProvider(const char* name, void* presentation, BrowseFunction list)
{
    Providers().push_back({name, presentation, list});
}

const eChoiceProvider* FindChoiceProvider(const char* name)
{
    for (const eChoiceProvider& provider : Providers()) {
        if (SDL::EqualsNoCase(provider.name, name))
            return &provider;
    }
    return nullptr;
}

void ResetChoiceProviders()
{
    Providers().clear();
}

} // namespace DDA
