// Poly view resources (".ply"), as the resource layer makes them.
//
// The resource layer reads the file's four-byte tag and makes an ePolyView
// for "EPLY" or an eBigPolyView (which knows its resource name) for "BPLY";
// Read then takes the rest of the view file, from just after the tag, into
// memory, where the mesh module builds the view from it. Main thread.
#pragma once

#include "io/eResource.h"

#include <cstdint>
#include <string>
#include <vector>

class ePolyView : public eResource
{
public:
    ePolyView() = default;

    void Read(IO::eStream& stream) override;

    const std::vector<uint8_t>& GetData() const { return m_data; }

private:
    std::vector<uint8_t> m_data;
};

class eBigPolyView : public ePolyView
{
public:
    explicit eBigPolyView(const std::string& name) : m_name(name) {}

    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};

namespace Visuals {

// Installs the makers of both poly view kinds; the release drops them.
void RegisterPolyViewResources();
void ReleasePolyViewResources();

} // namespace Visuals
