// Run by the build: succeeds only where IkMath::Atan2 gives the C library's
// atan2f bits, so that the IK solve may take it in the library's place.
// Ratios near each reduction's edges, common angles and random bits.
#include "animation/eIkAtan2.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

float IkMath::Atan2Library(float y, float x)
{
    return std::atan2(y, x);
}

namespace {

uint64_t g_state = 0x2545F4914F6CDD1Dull;

uint64_t Next()
{
    g_state ^= g_state << 13;
    g_state ^= g_state >> 7;
    g_state ^= g_state << 17;
    return g_state;
}

float FromBits(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

uint32_t BitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

} // namespace

int main()
{
    const float edges[] = {0.4375f, 0.6875f, 1.1875f, 2.4375f, 1.0f, 1.5f, 0.5f};
    long differ = 0;
    for (long i = 0; i < 3000000; ++i) {
        float y, x;
        switch (i % 3) {
        case 0:
            y = FromBits(uint32_t(Next()));
            x = FromBits(uint32_t(Next()));
            break;
        case 1:
            y = float(int(Next() % 200001) - 100000) / 1000.0f;
            x = float(int(Next() % 200001) - 100000) / 1000.0f;
            break;
        default: {
            x = FromBits(BitsOf(0.5f + float(Next() % 4096) / 1024.0f) | uint32_t(Next() & 1) << 31);
            const float ratio = edges[Next() % 7];
            y = FromBits(BitsOf(ratio) + uint32_t(int(Next() % 9) - 4)) * std::fabs(x);
            if (Next() & 1)
                y = -y;
        }
        }
        const float ours = IkMath::Atan2(y, x), theirs = std::atan2(y, x);
        if (BitsOf(ours) != BitsOf(theirs))
            ++differ;
    }
    std::printf("%ld differ\n", differ);
    return differ == 0 ? 0 : 1;
}
