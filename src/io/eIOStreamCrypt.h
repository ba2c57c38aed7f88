// IO::eFileCryptStream: a read-only file stream over an enciphered pack.
//
// An enciphered pack is a zip archive cut into 16-byte blocks from the start
// of the file, each enciphered on its own with AES-128 (no chaining, no
// padding); a final partial block stays as stored. Every window starts on a
// block boundary and is deciphered once, in place, when it is read, so the
// zip reader above sees the plain archive. The key is a setting, never built
// in: SetCryptKey takes a pass phrase (its MD5 digest is the key); without a
// key, LoadCryptKeyFromSettings reads the configuration key "pack_key" or the
// environment variable VELMORAND_PACK_KEY; the packs mounted at start-up come
// before the configuration is read, so only the variable serves them. The
// phrase is never logged. The key is process-wide and set before packs are
// mounted (main thread).
#pragma once

#include "io/eIOStreamFile.h"

#include <string>
#include <vector>

namespace IO {

class eFileCryptStream : public eFileStream
{
public:
    eFileCryptStream(const std::string& path, uint16_t mode, uint32_t window = WINDOW);
    ~eFileCryptStream() override;

    void Refill() override;
    // Whole blocks from the one that holds the first byte, deciphered apart
    // from the window; a block the file no longer holds whole gives nothing.
    int64_t ReadDirect(uint64_t position, void* destination, size_t n) override;

private:
    // Whole bytes the data may hold of a block that starts at start and
    // ends with the data: only the file's own last block is stored plain.
    int64_t WholeBlocks(int64_t start, int64_t n) const;

    std::vector<uint8_t> m_blocks;
    int64_t m_fileLength = -1; // as opened (-1 while opening): where the plain partial block ends
};

void SetCryptKey(const std::string& passPhrase);
bool HasCryptKey();
void ClearCryptKey();
// True when a key is set now. Without one, takes the pass phrase from the
// configuration key "pack_key", else from the environment variable.
bool LoadCryptKeyFromSettings();
const char* CryptKeyVariable(); // "VELMORAND_PACK_KEY"
const char* CryptKeySetting();  // "pack_key"

// Enciphers or deciphers every whole 16-byte block of data with the pack key.
void EncipherBlocks(uint8_t* data, size_t n);
void DecipherBlocks(uint8_t* data, size_t n);

} // namespace IO
