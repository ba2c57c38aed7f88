// Poly view resources (".ply"), as the resource layer makes them.
//
// The resource layer reads the file's four-byte tag and makes an ePolyView
// for "EPLY" or an eBigPolyView (which knows its resource name) for "BPLY";
// Read then takes the rest of the view file, from just after the tag, into
// memory, where the mesh module builds the view from it. Both are views of
// type 5 that cast and receive shadows and count for their bone's box.
// Main thread.
#pragma once

#include "animation/eView.h"

#include <cstdint>
#include <string>
#include <vector>

class ePolyView : public eView
{
public:
    ePolyView();

    void Read(IO::eStream& stream) override;
    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int flags) override;
    int GetType() const override { return TypePoly; }
    // A big map mesh's view.
    virtual bool IsBigView() const { return false; }

    const std::vector<uint8_t>& GetData() const { return m_data; }

private:
    std::vector<uint8_t> m_data;
};

class eBigPolyView : public ePolyView
{
public:
    explicit eBigPolyView(const std::string& name) : m_resourceName(name) {}

    eResource* CreateEmpty() const override;
    bool IsBigView() const override { return true; }

    const std::string& GetResourceName() const { return m_resourceName; }

private:
    std::string m_resourceName;
};

namespace Visuals {

// Installs the makers of both poly view kinds; the release drops them.
void RegisterPolyViewResources();
void ReleasePolyViewResources();

} // namespace Visuals
