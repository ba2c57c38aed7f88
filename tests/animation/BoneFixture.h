// Bone trees read from in-memory "bone" files, with probe views standing in
// for the view kinds: the probe's type follows the keyword that made it, and
// its draws are logged by name.
#pragma once

#include "animation/eBone.h"
#include "animation/eBoneViewCommands.h"
#include "animation/eView.h"
#include "core/eConsoleVar.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "geometry/eBox.h"
#include "io/resource/eResource.h"
#include "tests/data/SDLTestFiles.h"
#include "ConsoleLines.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <vector>

class ProbeView : public eView
{
public:
    static std::vector<std::string>& Draws()
    {
        static std::vector<std::string> draws;
        return draws;
    }

    int GetType() const override { return type; }
    eResource* CreateEmpty() const override { return new ProbeView(); }
    eResource* CopyFrom(const eResource& source, int flags) override
    {
        eView::CopyFrom(source, flags);
        const ProbeView& probe = static_cast<const ProbeView&>(source);
        type = probe.type;
        boxAnswer = probe.boxAnswer;
        box = probe.box;
        return this;
    }
    // The name, with the highlight mode when one is set, and "!" when the
    // published bone is not the owner.
    void Render(Render::ePipeline*, const Matrix34&) override
    {
        const Bone::eDrawState& state = Bone::DrawState();
        std::string entry = m_name.Str();
        if (state.highlightMode != -1 || !state.highlightId.empty())
            entry += ":" + std::to_string(state.highlightMode);
        if (state.currentBone != m_owner)
            entry += "!";
        Draws().push_back(entry);
    }
    int GetBoundingBox(Box3& out, const Matrix34&) const override
    {
        out = box;
        return boxAnswer;
    }
    void UpdateFromOwner() override
    {
        eView::UpdateFromOwner();
        ++rebinds;
    }
    // The names of views whose owner went, in turn.
    static std::vector<std::string>& OwnersGone()
    {
        static std::vector<std::string> gone;
        return gone;
    }
    void OnOwnerChanged() override
    {
        eView::OnOwnerChanged();
        if (!m_owner)
            OwnersGone().push_back(m_name.Str());
    }
    void Refresh() override
    {
        eView::Refresh();
        ++refreshes;
    }

    int type = TypePlain;
    int boxAnswer = BoxNone;
    Box3 box;
    int rebinds = 0;
    int refreshes = 0;
};

inline eView* MakeProbeView(eSDLReader& reader)
{
    std::string keyword = reader.CurrentLexer().Text();
    SDL::LowerAnsi(keyword);
    ProbeView* view = new ProbeView();
    if (keyword == "spriteview" || keyword == "decalview")
        view->type = eView::TypeSprite;
    else if (keyword == "particleview")
        view->type = eView::TypeParticle;
    else if (keyword == "volumeview")
        view->type = eView::TypePoly;
    view->Load(reader);
    return view;
}

// A root that wants to hear of changes, as the entity's skeleton does.
class NotifiedRoot : public eBone
{
public:
    NotifiedRoot() { SetFlag(FlagNotifyRoot, true); }
    void OnTreeChanged() override { ++changes; }
    int changes = 0;
};

class BoneFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterResourceKeywords();
        Bone::RegisterBoneKeywords();
        Bone::Services().createView = &MakeProbeView;
        ProbeView::Draws().clear();
    }
    void TearDown() override
    {
        Bone::ResetBoneState();
        Bone::ResetBoneNameFilter();
        Core::eConsoleVar::ResetValues();
        Bone::ReleaseBoneKeywords();
        ReleaseResourceKeywords();
    }

    // The tree of a bone file given its text.
    eRefPtr<eBone> Load(const std::string& text, const std::string& path = "/test/main.bone")
    {
        files.files[path] = text;
        return eRefPtr<eBone>::Adopt(Bone::LoadBoneFile(path));
    }

    static ProbeView* Probe(eBone* bone, size_t entry)
    {
        return static_cast<ProbeView*>(bone->GetViews().at(entry).view);
    }

    SDLTestFiles files;
};

// Runs the call on a thread of its own with a small stack.
inline void OnSmallStack(void (*call)(void*), void* argument)
{
    struct Job
    {
        void (*call)(void*);
        void* argument;
    } job{call, argument};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* p) -> void* {
                      Job* j = static_cast<Job*>(p);
                      j->call(j->argument);
                      return nullptr;
                  },
                  &job),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}
