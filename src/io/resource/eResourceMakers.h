// The objects that eResource::Create makes by kind, supplied by their modules.
//
// Bitmaps, sound buffers, poly views and binary animations belong to the
// image, device, mesh and animation modules; each module's registration
// function installs the maker of its class here, so the resource layer does
// not link against them. A kind whose maker is not installed makes nothing,
// which Create reports as a fatal "Can't create resource object". Makers
// return a new object with one reference. Main thread only.
#pragma once

#include <string>

class eResource;

namespace IO {

enum class eResourceObject : int
{
    Bitmap,          // ".ebm", ".tex": eBitmap (name, kind)
    SoundBuffer,     // ".wav": Device::Sound::eBuffer
    PolyView,        // ".ply" tagged "EPLY": ePolyView
    BigPolyView,     // ".ply" tagged "BPLY": eBigPolyView (name)
    BinaryAnimation, // ".anm": eBinaryAnimation
    Count,
};

using eResourceMaker = eResource* (*)(const std::string& name, int kind);

void SetResourceMaker(eResourceObject object, eResourceMaker maker);
eResourceMaker GetResourceMaker(eResourceObject object);
// Drops every maker (release table and tests).
void ResetResourceMakers();

} // namespace IO
