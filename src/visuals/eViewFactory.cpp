/*
 * CreateView turns the keyword the reader stands on into a view and lets it load its block. A view
 * kept in a file of its own goes through ViewFromFile, which opens that file and calls CreateView
 * again on the inner keyword; a per-thread list of open files bounds this recursion. Bones reach
 * the factory through function pointers in Bone::Services, set by RegisterViewFactory and cleared
 * by ReleaseViewFactory.
 */
#include "visuals/eViewFactory.h"

#include "animation/eBone.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "render/particles/eParticleSystem.h"
#include "render/sprites/eSpriteAnimator.h"
#include "visuals/eDecalView.h"
#include "visuals/eLightView.h"
#include "visuals/eMeshDecals.h"
#include "visuals/eParticleView.h"
#include "visuals/ePolyView.h"
#include "visuals/eSpriteView.h"

#include <string>
#include <vector>

namespace {

// The view files being read on this thread, outermost first.
thread_local std::vector<std::string> t_viewFiles;

// Both checks come before the push: if the constructor raises, the destructor does not run, so
// nothing may have been added yet.
struct eViewFileScope
{
    eViewFileScope(eSDLReader& reader, const std::string& path)
    {
        // Sixteen files may be open at once; the seventeenth raises.
        if (int(t_viewFiles.size()) >= Visuals::kMaxViewFileDepth)
            reader.RaiseError("eView", __LINE__,
                              (Core::format("View files nested deeper than %1% files") % Visuals::kMaxViewFileDepth)
                                  .str());
        for (const std::string& open : t_viewFiles)
            if (open == path) {
                // If a names b and b names a again, the text reads "a" -> "b" -> "a".
                std::string chain;
                for (const std::string& file : t_viewFiles)
                    chain += "\"" + file + "\" -> ";
                reader.RaiseError("eView", __LINE__,
                                  (Core::format("View file names itself: %1%\"%2%\"") % chain % path).str());
            }
        t_viewFiles.push_back(path);
    }
    ~eViewFileScope() { t_viewFiles.pop_back(); }
    eViewFileScope(const eViewFileScope&) = delete;
    eViewFileScope& operator=(const eViewFileScope&) = delete;
};

[[noreturn]] void UnknownView(eSDLReader& reader, const std::string& keyword)
{
    reader.RaiseError("eView", __LINE__, (Core::format("Unknown view - %1%") % keyword).str());
}

eView* ViewFromFile(eSDLReader& reader)
{
    const std::string path = SDL::NormalisePath(reader.ReadString());
    // Entered before the file is opened, so a cycle is caught without reading the file again.
    eViewFileScope scope(reader, path);
    // Held outside the file's reader: its closing blocks and end check may
    // still raise, and the view must go with the error.
    eRefPtr<eView> view;
    {
        eSDLReader file(path);
        file.ReadBlockStart();
        file.ReadIdentifier();
        file.ReadBlockStart();
        file.ReadIdentifier();
        // The file's second identifier is the view's keyword, which CreateView takes from the
        // lexer. Adopt takes over the returned reference without adding one.
        view = eRefPtr<eView>::Adopt(CreateView(file));
        // The view's own block, then whatever else the file's outer block holds.
        file.ReadBlockEnd();
        file.SkipBlock(false);
    }
    return view.Detach();
}

// False for views that are not poly views.
bool IsBigView(const eView& view)
{
    const ePolyView* poly = dynamic_cast<const ePolyView*>(&view);
    return poly && poly->IsBigView();
}

} // namespace

eView* CreateView(eSDLReader& reader)
{
    std::string keyword = reader.CurrentLexer().Text();
    // Lowered, so the case of the keyword in the data does not matter.
    SDL::LowerAnsi(keyword);
    eView* view = nullptr;
    if (keyword == "spriteview") {
        view = new eSpriteView();
    } else if (keyword == "lightview") {
        view = new eLightView();
    } else if (keyword == "decalview") {
        view = new eDecalView();
    } else if (keyword == "particleview") {
        view = new eParticleView();
    } else if (keyword == "volumeview") {
        const std::string path = SDL::NormalisePath(reader.ReadString());
        eResource* made = eResource::Create(path);
        // The file may hold a resource that is not a view; its reference is dropped before the
        // error is raised.
        view = dynamic_cast<eView*>(made);
        if (!view) {
            if (made)
                made->Release();
            UnknownView(reader, keyword);
        }
    } else if (keyword == "view") {
        // Returns at once, since the inner CreateView has already loaded the view from its own
        // file.
        return ViewFromFile(reader);
    } else {
        UnknownView(reader, keyword);
    }
    // If Load raises, held releases the half-loaded view. On success AddRef adds a second
    // reference, held drops one on return, and the caller is left with one.
    eRefPtr<eView> held = eRefPtr<eView>::Adopt(view);
    view->Load(reader);
    view->AddRef();
    return view;
}

namespace Visuals {

void RegisterViewFactory()
{
    Bone::eServices& services = Bone::Services();
    services.createView = &CreateView;
    services.isBigView = &IsBigView;
    RegisterPolyViewServices();
    RegisterSpriteViewKeywords();
    RegisterLightViewKeywords();
    RegisterDecalViewKeywords();
    RegisterMeshDecalVariables();
    RegisterParticleViewKeywords();
    ParticleSystem::RegisterParticleKeywords();
    Sprite::RegisterSpriteAnimatorVariables();
}

// The service pointers go first, so bones cannot ask for a view through them once the keyword
// lists are being released.
void ReleaseViewFactory()
{
    Bone::eServices& services = Bone::Services();
    services.createView = nullptr;
    services.isBigView = nullptr;
    ReleasePolyViewServices();
    ParticleSystem::ReleaseParticleKeywords();
    ReleaseParticleViewKeywords();
    ReleaseLightViewKeywords();
    ReleaseDecalViewKeywords();
    ReleaseSpriteViewKeywords();
}

} // namespace Visuals
