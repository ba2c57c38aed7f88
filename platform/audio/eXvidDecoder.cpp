/*
 * Wraps xvidcore's handle-based calls. Create sets up the library and opens a decoder, Decode
 * passes it one piece of bitstream, and Destroy closes it. The version given to Create is kept,
 * because the structs of each Decode call must carry it too.
 */
#include "platform/audio/eXvidDecoder.h"

#include <xvid.h>

namespace Platform::Video {

bool eXvidDecoder::Create(int version)
{
    // A second Create replaces the decoder; if it fails, no handle is left and Decode returns
    // XVID_ERR_FAIL.
    Destroy();
    xvid_gbl_init_t init = {};
    init.version = version;
    if (xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr) < 0)
        return false;
    xvid_dec_create_t create = {};
    create.version = version;
    create.width = 0;
    create.height = 0;
    if (xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr) < 0 || !create.handle)
        return false;
    m_handle = create.handle;
    m_version = version;
    return true;
}

void eXvidDecoder::Destroy()
{
    if (m_handle)
        xvid_decore(m_handle, XVID_DEC_DESTROY, nullptr, nullptr);
    // Cleared so that a repeated Destroy, such as the destructor's, does nothing.
    m_handle = nullptr;
}

int eXvidDecoder::Decode(const void* bitstream, int length, uint8_t* plane, int stride, eDecodeStats& stats)
{
    stats = eDecodeStats();
    if (!m_handle)
        return XVID_ERR_FAIL;
    xvid_dec_stats_t out = {};
    out.version = m_version;
    xvid_dec_frame_t frame = {};
    frame.version = m_version;
    frame.general = 0;
    frame.bitstream = const_cast<void*>(bitstream);
    frame.length = length;
    // Without pixels to write into, the decoder must not write any.
    frame.output.csp = plane ? XVID_CSP_BGRA : XVID_CSP_NULL;
    frame.output.plane[0] = plane;
    frame.output.stride[0] = stride;
    const int used = xvid_decore(m_handle, XVID_DEC_DECODE, &frame, &out);
    stats.type = out.type;
    // out.data is a union: its vol part holds only for a header, so width and height stay 0
    // otherwise.
    if (out.type == XVID_TYPE_VOL) {
        stats.width = out.data.vol.width;
        stats.height = out.data.vol.height;
    }
    return used;
}

} // namespace Platform::Video
