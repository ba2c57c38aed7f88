// What the texture and sprite tests on the recording device share: the
// image codecs, an empty repository with the resource and bitmap kinds, the
// render device over a recording device, and files of a scratch folder known
// by the resource names they are given ("/t/a.tga").
#pragma once

#include "ImageTestSupport.h"
#include "MaterialFixtures.h"

#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/images/eBitmap.h"
#include "render/eRenderDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace RenderTest {

class eTextureTest : public ImageTest::Codecs
{
protected:
    explicit eTextureTest(const std::string& folder) : files(folder, "/") {}

    void SetUp() override
    {
        Codecs::SetUp();
        IO::Repository::Reset();
        RegisterResourceKinds();
        Bitmap::RegisterBitmapResources();
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
    }
    void TearDown() override
    {
        IO::Repository::Reset();
        Bitmap::ReleaseBitmapResources();
        ReleaseResourceKinds();
        SetRenderDevice(nullptr);
        wrapper.reset();
        Codecs::TearDown();
    }

    void Put(const std::string& name, const std::vector<uint8_t>& bytes) { files.Write(name.substr(1), bytes); }
    void PutText(const std::string& name, const std::string& text) { files.Write(name.substr(1), text); }

    eFixtureFolder files;
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
};

} // namespace RenderTest
