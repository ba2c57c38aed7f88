// Poly view resources (".ply"), as the resource layer makes them.
//
// The resource layer reads the file's four-byte tag and makes an ePolyView
// for "EPLY" or an eBigPolyView for "BPLY"; Read then takes the rest of the
// file, from just after the tag. A poly view reads it into a poly mesh
// (ReadMesh, a fatal data error naming the file when it is malformed); a
// big poly view keeps the bytes for the big-mesh module. Both are views of
// type 5 that cast and receive shadows and count for their bone's box. The
// view holds one reference to its mesh; copies share it unless the copy
// mode asks for a clone. Main thread.
#pragma once

#include "animation/eView.h"

#include <cstdint>
#include <string>
#include <vector>

class eMultiMesh;

class ePolyView : public eView
{
public:
    explicit ePolyView(const std::string& name = std::string());
    ~ePolyView() override;

    void Read(IO::eStream& stream) override;
    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int flags) override;
    int GetType() const override { return TypePoly; }
    // A big map mesh's view.
    virtual bool IsBigView() const { return false; }

    // A fresh poly mesh filled from the chunks of the stream.
    void ReadMesh(IO::eStream& stream);
    eMultiMesh* GetMesh() const { return m_mesh; }
    // Takes over the caller's reference; the old mesh is released.
    void SetMesh(eMultiMesh* mesh);
    // The mesh of the source view, shared or (copy flag 0x2) cloned.
    void ShareMesh(const ePolyView& source, int flags);
    // The bone's change counter as seen now (the pool calls it when it pools the view).
    void SyncChangeCounter();
    int16_t GetCachedChangeCounter() const { return m_cachedChangeCounter; }

    const std::string& GetResourceName() const { return m_resourceName; }
    const std::vector<uint8_t>& GetData() const { return m_data; }

protected:
    std::string m_resourceName;
    std::vector<uint8_t> m_data;

private:
    eMultiMesh* m_mesh = nullptr;
    int16_t m_cachedChangeCounter = 0;
};

class eBigPolyView : public ePolyView
{
public:
    explicit eBigPolyView(const std::string& name) : ePolyView(name) {}

    void Read(IO::eStream& stream) override;
    eResource* CreateEmpty() const override;
    bool IsBigView() const override { return true; }
};

namespace Visuals {

// Installs the makers of both poly view kinds; the release drops them.
void RegisterPolyViewResources();
void ReleasePolyViewResources();

} // namespace Visuals
