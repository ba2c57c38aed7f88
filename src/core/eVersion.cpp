/*
 * Keeps the build number, build text and product-name lookup in one static record and builds the
 * version texts from it. The setters change the record and then refresh the crash version lines.
 * ReadBuildDate derives the build text from the program file's modification time and a checksum of
 * its content, and stores it through SetBuildText.
 */
#include "core/eVersion.h"

#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eLogStream.h"
#include "platform/system/eFileSystem.h"
#include "platform/system/eProgramFile.h"

#include <cstdio>
#include <cstring>

namespace Core {

namespace {

const char* const VersionBase = "1.75";
const char* const Edition = "standard";
const char* const ProductKey = "product_name";
const char* const BuiltInProductName = "Velmorand";

struct VersionRecord
{
    int buildNumber = 0;
    char buildText[128] = "unknown";
    char versionText[256] = "";
    TextLookup productLookup = nullptr;
};

VersionRecord& Record()
{
    // Constructed on first use, so code running during static initialisation can already reach it.
    static VersionRecord record;
    return record;
}

// Civil date of a day count since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(int64_t days, int& year, int& month, int& day)
{
    // Moves the origin to 1 March of year 0, which puts the leap day at the end of each counted
    // year. Day 0 becomes 719468: era 4, year 369 of the era, day 306, hence 1 January 1970.
    days += 719468;
    // Rounds down for negative counts too, so the day within the era stays in 0..146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    // Month 0 is March here; January and February come out as 10 and 11 and belong to the next
    // civil year.
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

} // namespace

void SetBuildNumber(int number)
{
    Record().buildNumber = number;
    RefreshCrashVersionLines();
}

int GetBuildNumber()
{
    return Record().buildNumber;
}

void SetBuildText(const char* text)
{
    char* target = Record().buildText;
    // strncpy writes no terminator when the text fills the limit, hence the explicit one. Longer
    // texts are cut to 127 bytes and null becomes empty.
    std::strncpy(target, text ? text : "", 127);
    target[127] = '\0';
    RefreshCrashVersionLines();
}

const char* GetBuildText()
{
    return Record().buildText;
}

const char* GetEdition()
{
    return Edition;
}

const char* GetProductName()
{
    // With no lookup set, or when it returns null, the key itself is returned, not the built-in
    // name.
    if (TextLookup lookup = Record().productLookup)
        if (const char* text = lookup(ProductKey))
            return text;
    return ProductKey;
}

const char* GetBuiltInProductName()
{
    return BuiltInProductName;
}

const char* GetVersionText()
{
    VersionRecord& r = Record();
    // Every call rewrites the shared buffer, so a pointer returned earlier shows the new text.
    // Build 7 gives "1.75.7".
    std::snprintf(r.versionText, sizeof(r.versionText), "%s.%d%s", VersionBase, r.buildNumber, "");
    return r.versionText;
}

std::vector<std::string> GetVersionLines()
{
    return {std::string("Product: ") + GetProductName(), std::string("Version: ") + GetVersionText(),
            std::string("Edition: ") + GetEdition(), std::string("Built  : ") + GetBuildText()};
}

void LogVersion()
{
    for (const std::string& line : GetVersionLines())
    {
        eLogStream log(0);
        log << line;
        log.EndLine();
    }
}

std::string FormatBuildText(int64_t utcSeconds, uint32_t checksum)
{
    int64_t days = utcSeconds / 86400;
    int64_t rest = utcSeconds % 86400;
    // Division truncates towards zero, so times before 1970 need a borrow: -1 becomes day -1 with
    // 86399 seconds, printed as 1969.12.31 23:59.
    if (rest < 0)
    {
        rest += 86400;
        --days;
    }
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    char text[128];
    std::snprintf(text, sizeof(text), "%04d.%02d.%02d %02d:%02d - 0x%08X", year, month, day,
                  int(rest / 3600), int(rest / 60 % 60), unsigned(checksum));
    return text;
}

bool ReadBuildDate()
{
    return ReadBuildDate(Platform::GetProgramPath());
}

// Returns false without touching the build text if the path is empty or the time, opening or
// reading fails.
bool ReadBuildDate(const std::string& programPath)
{
    int64_t modified = 0;
    if (programPath.empty() || !Platform::GetFileModifiedTime(programPath, modified))
        return false;
    Platform::FileHandle file = Platform::OpenFile(programPath, Platform::FILE_OPEN_READ);
    if (file == Platform::INVALID_FILE)
        return false;
    uint32_t crc = CRC32::Start;
    std::vector<unsigned char> buffer(1 << 16);
    bool ok = true;
    for (;;)
    {
        const int64_t n = Platform::ReadFile(file, buffer.data(), buffer.size());
        if (n < 0)
        {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        crc = CRC32::Update(buffer.data(), size_t(n), crc);
    }
    // Closed before the result is tested, so a failed read releases the handle as well.
    Platform::CloseFile(file);
    if (!ok)
        return false;
    SetBuildText(FormatBuildText(modified, ~crc).c_str());
    return true;
}

void SetProductTextLookup(TextLookup lookup)
{
    Record().productLookup = lookup;
    RefreshCrashVersionLines();
}

void ResetVersionRecord()
{
    VersionRecord& r = Record();
    r.buildNumber = 0;
    SetBuildText("unknown");
    r.versionText[0] = '\0';
    r.productLookup = nullptr;
    // SetBuildText already refreshed, but with the old lookup still in place; this call follows
    // its removal.
    RefreshCrashVersionLines();
}

} // namespace Core
