/*
 * Reads the projectile item kind from its text blocks and keeps its tracer sprite in step with
 * texture rebuilds. LoadBlock takes the words it knows and leaves the rest to eStuff, while
 * "Trace" and "View" go on to nested readers. Loading and copying both set the tracer through
 * SetTraceSprite, which ties the sprite's reference to the event subscription.
 * RegisterBulletKeywords has to run before a bullet is read, or its words are not recognised.
 */
#include "units/weapons/eStuffBullet.h"

#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "render/images/eBitmapManager.h"
#include "render/sprites/eSprite.h"

#include <iterator>

namespace {

constexpr float kUnitsPerMetre = 20.0f;

// kNames follows this order, since registration gives name i the value 43 + i: "View", at index 3,
// becomes 46. The assertion compares the counts only, so swapped names would still build.
enum eKeyword : int32_t { KW_DetonationThickness = 43, KW_Trace, KW_Length, KW_View, KW_ApplyProjectile, KW_Cumulative };
const char* const kNames[] = {"DetonationThickness", "Trace", "Length", "View", "ApplyProjectile", "Cumulative"};
static_assert(std::size(kNames) == KW_Cumulative - KW_DetonationThickness + 1);

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[std::size(kNames)];

// The bullet words are known to the reader only while the scope lives. 0 means that the next token
// is none of them and is left for the base kind.
int32_t PeekOwnKeyword(eSDLReader& reader)
{
    eSDLKeywordScope scope(reader, g_keywords);
    return reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
}

} // namespace

namespace Stuff {

void eProjectileView::Read(eSDLReader& reader)
{
    viewName = SDL::NormalisePath(reader.ReadString());
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    if (reader.ReadIdentifier(true) != "tail")
        reader.RaiseError("eStuffBullet", __LINE__, "unexpected token");
    trailName = SDL::NormalisePath(reader.ReadString());
    trailLocator = reader.Peek(SDL::kString) ? eTag(reader.ReadString()) : eTag("root");
    reader.ReadBlockEnd();
}

void RegisterBulletKeywords()
{
    for (size_t i = 0; i < std::size(kNames); ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kNames[i], KW_DetonationThickness + int32_t(i));
}

void ReleaseBulletKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Stuff

eStuffBullet::~eStuffBullet()
{
    SetTraceSprite(nullptr);
}

void eStuffBullet::SetTraceSprite(eSprite* sprite)
{
    // The member is a bare pointer, so Assign takes the new reference and drops the old one. The
    // destructor passes null for that reason, which ends the subscription too.
    eRefPtr<eSprite>::Assign(m_traceSprite, sprite);
    // Only a kind with a tracer listens for texture rebuilds.
    if (m_traceSprite)
        Subscribe(BitmapManager::kEventCommonTextures);
    else if (GetEventFlags() & Subscribed)
        Subscribe(BitmapManager::kEventCommonTextures, false);
}

void eStuffBullet::OnEvent(eEventMessage& message)
{
    if (message.id == BitmapManager::kEventCommonTextures && m_traceSprite)
        m_traceSprite->SetVideoState(message.b != 0 ? 1 : 0);
}

void eStuffBullet::LoadTrace(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        switch (PeekOwnKeyword(reader)) {
        case KW_Length:
            traceLength = reader.ReadFloat() * kUnitsPerMetre;
            break;
        case KW_View: {
            // The local handle owns the reference ReadSprite returned and drops it when the case
            // ends, after SetTraceSprite has taken one for the kind.
            const eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(ReadSprite(reader, 0));
            SetTraceSprite(sprite.Get());
            break;
        }
        default:
            reader.RaiseError("eStuffBullet", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void eStuffBullet::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase != 0) {
        eStuff::LoadBlock(phase, reader);
        return;
    }
    switch (PeekOwnKeyword(reader)) {
    case 0:
        eStuff::LoadBlock(phase, reader);
        break;
    case KW_DetonationThickness:
        detonationThickness = Damage::eEnergy(Damage::eEnergy::UnitProjective, reader.ReadFloat());
        break;
    case KW_Trace:
        LoadTrace(reader);
        break;
    case KW_View:
        view.Read(reader);
        break;
    case KW_ApplyProjectile:
        applyProjectile = reader.ReadOptionalBool();
        break;
    case KW_Cumulative:
        // Written in metres: 0.5 becomes 10 world units.
        cumulative = reader.ReadFloat() * kUnitsPerMetre;
        break;
    default:
        // "Length" counts only inside "Trace": here it is passed over.
        reader.SkipBlock(true);
        break;
    }
}

eResource* eStuffBullet::CopyFrom(const eResource& source, int flags)
{
    eStuff::CopyFrom(source, flags);
    const auto* from = dynamic_cast<const eStuffBullet*>(&source);
    if (!from || from == this)
        return this;
    view = from->view;
    detonationThickness = from->detonationThickness;
    applyProjectile = from->applyProjectile;
    cumulative = from->cumulative;
    traceLength = from->traceLength;
    // Copying the bare pointer instead would leave this kind without a reference of its own and
    // without the rebuild event.
    SetTraceSprite(from->m_traceSprite);
    return this;
}
