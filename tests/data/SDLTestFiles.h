// A small in-memory file tree for the structured text tests.
#pragma once

#include "data/eSDLReader.h"

#include <map>
#include <string>

// Makes eSDLReader take its files from the map in this object: the callback captures this and
// searches the map at each request, so tests may add files after construction, and the destructor
// resets the source before the map goes.
class SDLTestFiles
{
public:
    SDLTestFiles()
    {
        eSDLReader::ResetThreadState();
        eSDLReader::SetFileSource([this](const std::string& path, std::string& text) {
            auto it = files.find(path);
            if (it == files.end())
                return false;
            text = it->second;
            return true;
        });
    }
    ~SDLTestFiles()
    {
        eSDLReader::ResetFileSource();
        eSDLReader::ResetThreadState();
    }

    std::map<std::string, std::string> files;
};
