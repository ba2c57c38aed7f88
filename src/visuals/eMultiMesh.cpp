#include "visuals/eMultiMesh.h"

void eMultiMesh::ReleaseVideo()
{
    if (m_holdsVideo) {
        ReleaseVideoData();
        m_holdsVideo = false;
    }
    m_pendingItems = 0;
}
