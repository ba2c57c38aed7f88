// What the view tests read bone files with: the resource, bone and view
// keywords with the view factory, and bones holding one view described in
// a view file of the in-memory tree.
#pragma once

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "visuals/eTexMod.h"
#include "visuals/eViewFactory.h"
#include "visuals/eViewServices.h"
#include "tests/data/SDLTestFiles.h"

#include <string>
#include <vector>

namespace ViewTest {

inline void RegisterViews()
{
    RegisterResourceKeywords();
    Bone::RegisterBoneKeywords();
    Visuals::RegisterViewFactory();
}

// Also the view services, the bones' state and the console variables back at their start.
inline void ReleaseViews()
{
    Visuals::ViewServices() = Visuals::eViewServices();
    Visuals::ReleaseViewFactory();
    Bone::ResetBoneState();
    Core::eConsoleVar::ResetValues();
    Bone::ReleaseBoneKeywords();
    ReleaseResourceKeywords();
}

// A bone under the matrix holding the view of "<name>.view", whose block is the text ("LightView {Radius 5}").
inline eRefPtr<eBone> BoneWithView(SDLTestFiles& files, const std::string& name, const std::string& view,
                                   const Matrix34& at)
{
    files.files[name + ".view"] = "{view {" + view + "}}";
    files.files[name + ".bone"] = "{bone {View \"" + name + ".view\"}}";
    eRefPtr<eBone> bone = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile(name + ".bone"));
    bone->SetLocalMatrix(at);
    return bone;
}

// Texture modifier passes over one view as a skeleton runs them: a
// collecting pass, then a request for the tag; the textures changed.
struct eTexModRun
{
    int Apply(eView& view, const char* tag)
    {
        TexMod collect(&choices, &candidates, nullptr, TexMod::FlagCollect);
        view.ApplyTexMod(collect);
        TexModChoice request{0, eTag(tag), nullptr};
        TexMod pass(&choices, &candidates, &request, 0);
        view.ApplyTexMod(pass);
        return pass.changed;
    }

    std::vector<TexModChoice> choices;
    std::vector<TextureVariants*> candidates;
};

} // namespace ViewTest
