#include "io/eIOStreamCrypt.h"

#include "core/eRegistry.h"
#include "io/eAES128.h"
#include "io/eMD5.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace IO {

namespace {
struct PackKey
{
    eAES128 cipher;
    bool set = false;
};

PackKey& Key()
{
    static PackKey key;
    return key;
}
} // namespace

const char* CryptKeyVariable()
{
    return "VELMORAND_PACK_KEY";
}

void SetCryptKey(const std::string& passPhrase)
{
    const std::array<uint8_t, 16> digest = eMD5::Digest(passPhrase);
    Key().cipher.SetKey(digest.data());
    Key().set = true;
}

bool HasCryptKey()
{
    return Key().set;
}

void ClearCryptKey()
{
    Key() = PackKey();
}

const char* CryptKeySetting()
{
    return "pack_key";
}

bool LoadCryptKeyFromSettings()
{
    if (Key().set)
        return true;
    if (const eRegistryNode* node = eRegistryNode::Root().FindImmediateChild(CryptKeySetting());
        node && !node->Value().empty()) {
        SetCryptKey(node->Value());
        return true;
    }
    const char* value = std::getenv(CryptKeyVariable());
    if (!value || !*value)
        return false;
    SetCryptKey(value);
    return true;
}

void EncipherBlocks(uint8_t* data, size_t n)
{
    for (size_t at = 0; at + 16 <= n; at += 16)
        Key().cipher.EncryptBlock(data + at);
}

void DecipherBlocks(uint8_t* data, size_t n)
{
    for (size_t at = 0; at + 16 <= n; at += 16)
        Key().cipher.DecryptBlock(data + at);
}

eFileCryptStream::eFileCryptStream(const std::string& path, uint16_t mode, uint32_t window)
    : eFileStream(std::string(), STREAM_READ)
{
    SetWindowSize(window);
    // Refill is this class's from here on, so Open's first window is deciphered.
    Open(path, uint16_t(mode & ~(STREAM_WRITE | STREAM_TRUNCATE)));
    m_fileLength = int64_t(Size());
}

eFileCryptStream::~eFileCryptStream() = default;

void eFileCryptStream::Refill()
{
    const int64_t into = (m_offset + m_position) % 16;
    m_position -= into;
    eFileStream::Refill();
    // A cut through a block leaves a part of it the file never held plain.
    if (m_endOfData > 0 && m_endOfData <= int64_t(m_capacity)) {
        const int64_t whole = WholeBlocks(m_offset, m_endOfData);
        if (whole < m_endOfData) {
            std::memset(m_buffer + whole, 0, size_t(m_endOfData - whole));
            m_endOfData = whole;
        }
    }
    const int64_t plain = std::min<int64_t>(m_capacity, m_endOfData);
    if (m_buffer && plain > 0)
        DecipherBlocks(m_buffer, size_t(plain));
    m_position += into;
}

int64_t eFileCryptStream::ReadDirect(uint64_t position, void* destination, size_t n)
{
    const uint64_t start = position / 16 * 16;
    const size_t lead = size_t(position - start);
    const size_t blocks = (lead + n + 15) / 16 * 16;
    m_blocks.resize(blocks);
    const int64_t got = eFileStream::ReadDirect(start, m_blocks.data(), blocks);
    if (got < 0)
        return -1;
    const size_t usable = size_t(WholeBlocks(int64_t(start), got));
    DecipherBlocks(m_blocks.data(), usable);
    const size_t out = usable > lead ? std::min(n, usable - lead) : 0;
    if (out > 0)
        std::memcpy(destination, m_blocks.data() + lead, out);
    return int64_t(out);
}

int64_t eFileCryptStream::WholeBlocks(int64_t start, int64_t n) const
{
    // The length as opened, not as now: a stream's length drops to a cut
    // once a read has met it, and the part block a cut leaves is no more
    // the file's own last block then.
    if (m_fileLength < 0 || n % 16 == 0 || start + n == m_fileLength)
        return n;
    return n - n % 16;
}

} // namespace IO
