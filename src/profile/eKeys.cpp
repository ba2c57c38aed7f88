#include "profile/eKeys.h"

#include "data/eDDAAttributeBuilders.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDABinders.h"
#include "data/eDDACheck.h"
#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "device/eKeyNames.h"

namespace User {

namespace {
void TakeValue(eKeyValue& binding, const std::string& text)
{
    std::string unknown;
    Input::ParseKeyNames(text, &unknown);
    if (unknown.empty()) {
        binding.value = text;
        return;
    }
    Core::LogWarning(__FILE__, __LINE__,
        Core::format("Key binding \"%1%\": unknown key name \"%2%\" in \"%3%\"; the binding stays \"%4%\"") %
            binding.name.CStr() % unknown % text % binding.value);
}
} // namespace

void eKeyValue::Describe()
{
    // Edited through the options' key browser, which captures the combination.
    DDA::eAttributes valueAttributes = DDA::Browser("key_browser");
    valueAttributes.Set(DDA::eAttributes::Saved, true);
    valueAttributes.Set(DDA::eAttributes::ReadOnly, noedit);
    if (DDA::CustomPropertyString("value", value, &valueAttributes))
        TakeValue(*this, DDA::ReadString());
    DDA::PropertyBool("noedit", noedit);
    DDA::PropertyBool("single", single);
}

eKeyValues::eKeyValues()
{
    options = DescribeItems | NamedItems;
}

DDA::eServer* eKeyValues::CreateItem(const char* name)
{
    if (reportNewActions)
        Core::LogWarning(__FILE__, __LINE__, Core::format("Unknown key binding \"%1%\": it is kept") % name);
    return DDA::eNamedVector<eKeyValue>::CreateItem(name);
}

eKeyValue* eKeyValues::Find(const char* action) const
{
    const int index = FindItem(DDA::eInlineString(eTag(action).CStr()));
    return index < 0 ? nullptr : Item(size_t(index));
}

void eKeys::Describe()
{
    eOptionsServer::Describe();
    // The list itself, for pages that walk it; the bindings are the file's own blocks.
    DDA::PropertyServerAttr("server_groups", values, DDA::eAttributes(DDA::eAttributes::Saved, false));
    values.Describe();
}

void eKeys::OnFileLoad(bool begin)
{
    // Only a file laid over bindings already there can name new actions.
    values.reportNewActions = begin && values.Size() != 0;
}

int GetKeyBindingCode(const char* action)
{
    eKeys& keys = LiveKeyBindings();
    // The action is one name even when it holds "/".
    DDA::ePropertyPath path;
    path.Append(eTag(action).CStr());
    path.Append("value");
    path.SetTrailing(false);
    DDA::eValue text;
    if (!DDA::GetProperty(keys, path, text, DDA::TypeOf<std::string>()))
        Core::RaiseFatalError(__FILE__, __LINE__, DDA::FormatNotFound("Property", keys, path.ToText().c_str()).c_str());
    std::string value;
    DDA::Unpack(value, text);
    return ParseFlagNames(value);
}

eKeyValue* FindKeyBindingByCode(int code, const eTag& skip)
{
    const std::string text = Input::KeyComboToString(code, false);
    // A code without a name has no text; unbound actions do not use it.
    if (text.empty())
        return nullptr;
    // A file may name a key by another of its names ("KEY_RETURN" for
    // "KEY_ENTER") or list the pieces in another order: the codes decide.
    const int32_t wanted = ParseFlagNames(text);
    const eKeyValues& values = LiveKeyBindings().values;
    for (size_t i = 0; i < values.Size(); ++i) {
        eKeyValue* binding = values.Item(i);
        if (binding->name == skip)
            continue;
        if (binding->value == text || (!binding->value.empty() && ParseFlagNames(binding->value) == wanted))
            return binding;
    }
    return nullptr;
}

} // namespace User
