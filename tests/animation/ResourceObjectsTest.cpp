/*
 * Checks that poly views created by name get their concrete type from the file's content, since
 * both test files share the .ply extension. AddFile writes bytes to disk and registers them under
 * a repository name, which Create then turns into a typed object, so a file must be added before
 * it is created.
 */
#include "core/eReferenced.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "io/resource/eResourceMakers.h"
#include "io/eResourceName.h"
#include "visuals/eBigMesh.h"
#include "visuals/eBigPolyView.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"
#include "tests/visuals/MeshFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>
#include <string>

namespace {
class ResourceObjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = TestSupport::ScratchFolder("resource_objects_test");
        IO::Repository::Reset();
        Visuals::RegisterPolyViewResources();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse; the folder goes last because registered names refer to files
        // inside it.
        Visuals::ReleasePolyViewResources();
        IO::Repository::Reset();
        std::filesystem::remove_all(m_folder);
    }

    void AddFile(const std::string& name, const std::string& bytes)
    {
        // Numbered disk names avoid creating subfolders: "/mesh/big.ply" is stored as "1",
        // "/mesh/small.ply" as "2".
        const std::string disk = (m_folder / std::to_string(++m_count)).string();
        // The temporary stream closes at the end of this statement, so the bytes are written
        // before registration.
        std::ofstream(disk, std::ios::binary) << bytes;
        IO::Repository::RegisterFile(disk, IO::RepositoryKey(name));
    }

    template <class T> eRefPtr<T> Create(const std::string& name)
    {
        eResource* made = eResource::Create(name);
        T* typed = dynamic_cast<T*>(made);
        // This check doesn't stop the test, so callers must assert the returned pointer before
        // using it.
        EXPECT_NE(typed, nullptr) << name;
        return eRefPtr<T>::Adopt(typed);
    }

    std::filesystem::path m_folder;
    int m_count = 0;
};

} // namespace

TEST_F(ResourceObjects, PolyViewsByTagReadTheRestAfterIt)
{
    AddFile("/mesh/big.ply", MeshTest::TinyBigMeshFile());
    AddFile("/mesh/small.ply", MeshTest::TinyMeshFile());
    eRefPtr<ePolyView> big = Create<ePolyView>("/mesh/big.ply");
    ASSERT_TRUE(big);
    const eBigPolyView* named = dynamic_cast<const eBigPolyView*>(big.Get());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->GetResourceName(), "/mesh/big.ply");
    ASSERT_NE(named->GetBigMesh(), nullptr);
    EXPECT_EQ(named->GetBigMesh()->GetTriangleCount(), 1);
    EXPECT_EQ(named->GetBigMesh()->GetSourceName(), "/mesh/big.ply");
    eRefPtr<ePolyView> small = Create<ePolyView>("/mesh/small.ply");
    ASSERT_TRUE(small);
    // A null cast is the expected result here: the small file must not yield the big variant.
    EXPECT_EQ(dynamic_cast<const eBigPolyView*>(small.Get()), nullptr);
    ASSERT_NE(small->GetMesh(), nullptr);
    EXPECT_EQ(small->GetMesh()->GetSubMeshes().size(), 1u);
    EXPECT_EQ(small->GetMesh()->GetSourceName(), "/mesh/small.ply");
}

