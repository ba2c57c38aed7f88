// The part of a multi-mesh the render task sees: its video data.
//
// A multi-mesh may hold vertex and index data on the graphics device;
// ReleaseVideo lets it go (through the mesh's own release) and forgets the
// items queued since the last frame. The shared sprite meshes are released so
// once per drawn frame. Main thread.
#pragma once

class eMultiMesh
{
public:
    virtual ~eMultiMesh() = default;

    void ReleaseVideo();

    bool HoldsVideo() const { return m_holdsVideo; }
    int PendingItems() const { return m_pendingItems; }

protected:
    // Frees what the device holds for this mesh.
    virtual void ReleaseVideoData() {}
    void MarkVideoHeld() { m_holdsVideo = true; }
    void AddPendingItem() { ++m_pendingItems; }

private:
    bool m_holdsVideo = false;
    int m_pendingItems = 0;
};
