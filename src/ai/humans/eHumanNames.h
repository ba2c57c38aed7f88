// Soldier names: first and last names of a nationality, handed out so that
// no two unique soldiers of one nationality share a pair.
//
// One module-wide generator, filled from the language texts "names/<nation>/
// first" and "/last" (one name a line) when a scene starts and emptied when
// it goes. It draws from a sequence of its own seed (0x12345678 at every
// load) through the local generator and gives every generator back its seed
// and count, so names never move the synchronised sequence nor depend on it.
// Main thread only.
#pragma once

#include "core/eTag.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Human {

struct eName
{
    int first = -1;
    int last = -1;
    uint8_t unique = 1;
    bool IsValid() const { return first != -1 && last != -1; }
};

class eNameGenerator
{
public:
    enum eRegisterResult : int { Registered = 0, NoLists = 1, OutOfRange = 2, AlreadyUsed = 3 };

    virtual ~eNameGenerator() = default;

    void Load();
    void Clear();
    int Register(const eName& name, const eTag& nationality);
    eName Allocate(const eTag& nationality);
    void Release(const eName& name, const eTag& nationality);
    // Both texts; empty ones for a name out of the lists.
    std::pair<std::string, std::string> GetNames(const eName& name, const eTag& nationality) const;
    std::vector<std::string> ListNationalities() const;

    bool IsLoaded() const { return m_loaded; }
    uint32_t Seed() const { return m_seed; }
    const std::vector<std::string>* FirstNames(const eTag& nationality) const;
    const std::vector<std::string>* LastNames(const eTag& nationality) const;

    static eNameGenerator& Instance();

private:
    struct eLists
    {
        std::vector<std::string> first;
        std::vector<std::string> last;
        // One bit per (first, last) pair, a row of whole words per first
        // name, so a row's free pairs are found a word at a time; and the
        // used pairs of each row, so a full row is passed at once.
        std::vector<uint64_t> used;
        std::vector<uint32_t> rowUsed;
        size_t stride = 0;
        // The lists' lengths as multipliers, for draws reduced by a multiply.
        uint64_t firstFactor = 0, lastFactor = 0;
    };
    eLists* Find(const eTag& nationality);
    const eLists* Find(const eTag& nationality) const;
    static void PrepareUsed(eLists& lists);

    // The last nationality looked up (soldiers come in runs of one nation);
    // a copy starts without it, as it points into its own generator's map.
    struct eLastLookup
    {
        eLastLookup() = default;
        eLastLookup(const eLastLookup&) {}
        eLastLookup& operator=(const eLastLookup&)
        {
            key = nullptr;
            lists = nullptr;
            return *this;
        }
        const void* key = nullptr;
        eLists* lists = nullptr;
    };

    std::map<eTag, eLists> m_lists;
    mutable eLastLookup m_last;
    bool m_loaded = false;
    uint32_t m_seed = 0;
};

} // namespace Human
