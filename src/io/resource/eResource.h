// The base of every loadable, shareable engine object (bitmaps, meshes,
// sounds, animations, definitions, mods...).
//
// A resource is counted (eReferenced) and has a fixed set of virtual
// operations: read from a byte stream, load from and save to the structured
// text format block by block, and make a private copy. The repository creates
// one object per name through Create, keeps one reference and marks it held;
// only the repository may end the life of a held resource. In text form a
// description is a run of blocks; the base knows one block, "Extension", that
// loads the blocks of another file into the same object (nested at most
// MaxExtensionDepth deep). Main thread only.
#pragma once

#include "core/eReferenced.h"
#include "data/eSDLKeyword.h"

#include <string>

class eSDLReader;
class eSDLWriter;
namespace IO {
class eStream;
}

class eResource : public eReferenced
{
public:
    // LoadBlock phases besides 0 (one block).
    static constexpr int PhaseStart = -1;
    static constexpr int PhaseEnd = -2;
    // Acquire flag asking for a private copy.
    static constexpr int AcquireCopy = 2;
    static constexpr int KeywordExtension = 67;
    static constexpr int MaxExtensionDepth = 16;

    eResource() = default;
    ~eResource() override;

    virtual void Read(IO::eStream& stream);
    // Phase -1, then one phase-0 call per '{' block, then phase -2; stops at
    // the first token that is not '{' without reading it.
    virtual void Load(eSDLReader& reader);
    virtual void Save(eSDLWriter& writer, int mode);
    virtual void OnAttach(void* argument);
    // Handles one block (phase 0) or the start or end of loading. Derived
    // classes handle their own keywords and pass the rest to their base.
    virtual void LoadBlock(int phase, eSDLReader& reader);
    virtual bool NeedsCopy(int flags) const;
    // A new empty object of the same class (count 1), or null.
    virtual eResource* CreateEmpty() const;
    // Classes that replace it call their base's version first.
    virtual eResource* CopyFrom(const eResource& source, int flags);

    // The phase-0 loop of Load without the bracketing phases.
    void LoadBlocks(eSDLReader& reader);
    // A private copy when NeedsCopy(flags), else this with one more reference.
    eResource* Acquire(int flags);
    // A signed description: '{', the signature word, Save (mode 0), '}'.
    // False when the text did not reach the file (the writer reports why).
    bool SaveToFile(const std::string& path, const char* signature);

    void SetHeldByRepository(bool held) { SetRefFlag(FlagHeldByRepository, held); }
    bool IsHeldByRepository() const { return (GetRefFlags() & FlagHeldByRepository) != 0; }

    // Kind by the name's extension: 1 bitmap, 2 sound, 3 poly view, 4 ".sbr"
    // (not creatable), 5 binary animation, 0 anything else.
    static int KindOf(const std::string& name);
    // A new object for the name with one reference; every failure is fatal.
    static eResource* Create(const std::string& name);

    static eSDLKeywordList Keywords();
};

// The resource keyword list ("Extension"); part of the io registration.
void RegisterResourceKeywords();
void ReleaseResourceKeywords();
// The keyword list plus eResource::Create as the repository's resource factory.
void RegisterResourceKinds();
void ReleaseResourceKinds();
