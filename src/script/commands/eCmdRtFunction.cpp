#include "script/commands/eCmdRtFunction.h"

#include "data/eDDAAttributeBuilders.h"
#include "data/eDDAContext.h"
#include "data/eDDAFunction.h"
#include "data/eDDARequest.h"
#include "data/eDDAString.h"
#include "data/eDDAValue.h"

namespace Helper {

eCmd_rt_function::~eCmd_rt_function()
{
    delete function;
}

void eCmd_rt_function::Describe()
{
    DDA::eAttributes attributes = DDA::FunctionBrowser();
    attributes.Set(DDA::eAttributes::Saved, function != nullptr);
    const int kind = DDA::Property("call", DDA::TypeOf<DDA::eFunction*>(), attributes);
    if (kind == DDA::eContext::KindNone)
        return;
    DDA::eContext& context = *DDA::CurrentContext();
    DDA::eRequest* request = DDA::CurrentRequest();
    switch (kind) {
    case DDA::eContext::KindGet:
        if (context.value)
            DDA::FunctionObjectToValue(function, *context.value);
        if (request && request->IsWithText() && context.text)
            context.text->Assign(GetCaption().c_str());
        break;
    case DDA::eContext::KindSet:
        if (context.value) {
            // The function's own Describe runs inside: keep it off this request.
            DDA::eNestedFrame frame;
            DDA::FunctionObjectFromValue(function, *context.value);
        }
        if (request && request->IsReadBack() && context.value)
            DDA::FunctionObjectToValue(function, *context.value);
        break;
    case DDA::eContext::KindTextLoad:
        if (eSDLReader* reader = context.Reader()) {
            DDA::eNestedFrame frame;
            DDA::LoadFunctionObject(*reader, function);
        }
        break;
    case DDA::eContext::KindTextSave:
        if (eSDLWriter* writer = context.Writer()) {
            DDA::eNestedFrame frame;
            DDA::SaveFunctionObject(*writer, function);
        }
        break;
    default:
        break;
    }
}

bool eCmd_rt_function::Run(DDA::eServer& entity) const
{
    return function && DDA::InvokeFunctionObject(entity, *function);
}

void eCmd_rt_function::Release()
{
    delete function;
    function = nullptr;
}

std::string eCmd_rt_function::GetCaption() const
{
    std::string text;
    DDA::FunctionSignatureText(function, text);
    return text;
}

} // namespace Helper
