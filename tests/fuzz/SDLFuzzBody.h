// What the structured text fuzz target does with one input; the regular tests
// replay the inputs a run found through the same function. Every fatal data
// error must arrive as the handler's exception, never as a crash or a hang.
#pragma once

#include "core/eRegistry.h"
#include "core/eFloatSpread.h"
#include "data/eSDLReader.h"
#include "geometry/eSDLTypes.h"
#include "geometry/eMatrix.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace SDLFuzz {

inline eSDLKeyword* Keywords()
{
    static eSDLKeyword* list = nullptr;
    static eSDLKeyword pos(list, "pos", 10);
    static eSDLKeyword name(list, "name", 11);
    static eSDLKeyword args(list, "args", 12);
    return list;
}

// Reads every token a loader would see, skipping the blocks it does not know.
inline void Walk(eSDLReader& reader)
{
    for (int steps = 0; steps < 100000; ++steps) {
        // The token lives in the top lexer, which the next read may pop.
        const int32_t kind = reader.ReadToken(0).Kind();
        if (kind == SDL::kEnd || kind == SDL::kInvalid)
            return;
        if (kind == SDL::kBlockStart && (steps & 1)) {
            reader.SkipBlock(false);
        } else if (kind == SDL::kString) {
            reader.UngetToken();
            reader.ReadString();
        }
    }
}

// As Walk, noting each token's kind: what a loader of the file would see.
inline std::vector<int32_t> Kinds(eSDLReader& reader)
{
    std::vector<int32_t> kinds;
    for (int steps = 0; steps < 100000; ++steps) {
        const int32_t kind = reader.ReadToken(0).Kind();
        kinds.push_back(kind);
        if (kind == SDL::kEnd || kind == SDL::kInvalid)
            break;
        if (kind == SDL::kBlockStart && (steps & 1))
            reader.SkipBlock(false);
    }
    return kinds;
}

template <class F> void Guarded(F body)
{
    try {
        body();
    } catch (const std::exception&) {
    }
}

inline void Run(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    eSDLReader::SetFileSource([&text](const std::string& path, std::string& out) {
        if (path == "/fuzz/main.set")
            out = text;
        else if (path == "/fuzz/other.set")
            out = "{other 1 (include \"main.set\") 2}";
        else if (path == "/fuzz/plain.set")
            out = "{set 1 \"two\" {three 0x4}}";
        else
            return false;
        return true;
    });
    eSDLReader::LoadingModes().assign(1, "dl_a");

    Guarded([&] {
        eSDLReader reader{eSDLSource{text}};
        reader.PushKeywords(Keywords());
        Walk(reader);
    });
    // Read in place: the scan must stop at the string's own terminator.
    Guarded([&] {
        eSDLReader reader{std::make_shared<const std::string>(text)};
        reader.PushKeywords(Keywords());
        Walk(reader);
    });
    Guarded([&] {
        eSDLReader reader("/fuzz/main.set", "set");
        Walk(reader);
    });
    Guarded([&] {
        eSDLReader reader("/fuzz/other.set");
        Walk(reader);
    });
    // One reader for a run of files: the file read second sees what a
    // reader of its own sees, whatever the first left (a caught fatal
    // error ends the run, so only whole reads are compared).
    for (const char* first : {"/fuzz/main.set", "/fuzz/plain.set"}) {
        std::vector<int32_t> alone;
        Guarded([&] {
            eSDLReader reader("/fuzz/main.set", "set");
            alone = Kinds(reader);
        });
        Guarded([&] {
            eSDLReader reader(eSDLRun{"set"});
            bool firstWhole = false;
            Guarded([&] {
                reader.Next(first);
                Walk(reader);
                reader.EndFile();
                firstWhole = true;
            });
            if (!firstWhole)
                return;
            reader.Next("/fuzz/main.set");
            const std::vector<int32_t> inRun = Kinds(reader);
            reader.EndFile();
            if (inRun != alone)
                __builtin_trap();
        });
    }
    Guarded([&] {
        eRegistry::Reset();
        eSDLReader reader{eSDLSource{text}};
        eRegistryKey(true).Read(reader);
    });
    Guarded([&] {
        eSDLReader reader{eSDLSource{text}};
        Matrix34 m;
        SDL::ReadTransform(reader, m);
        eFloatSpread spread;
        spread.Read(reader);
        int32_t colour;
        SDL::ReadIntegerOrText(reader, colour);
    });
    eRegistry::Reset();
    eSDLReader::ResetFileSource();
    eSDLReader::ResetThreadState();
}

} // namespace SDLFuzz
