// A keyword list pushed on a reader for one scope and popped when it ends,
// also when a fatal data error unwinds through it.
#pragma once

#include "data/eSDLReader.h"

class eSDLKeywordScope
{
public:
    eSDLKeywordScope(eSDLReader& reader, eSDLKeywordList list) : m_reader(reader) { m_reader.PushKeywords(list); }
    ~eSDLKeywordScope() { m_reader.PopKeywords(); }
    eSDLKeywordScope(const eSDLKeywordScope&) = delete;
    eSDLKeywordScope& operator=(const eSDLKeywordScope&) = delete;

private:
    eSDLReader& m_reader;
};
