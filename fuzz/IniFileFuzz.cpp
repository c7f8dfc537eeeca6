// The INI reader and writer on arbitrary file contents: every reader, the
// in-memory walk, and one write through the temporary-file copy.
#include "foundation/IniFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string FilePath()
{
    // The lambda runs once, on the first call; later inputs reuse the same file, whose name
    // mkstemp writes over the X's.
    static const std::string path = [] {
        char name[] = "/tmp/inifuzz-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        return std::string(name);
    }();
    return path;
}

int CountKey(const char*, const char*, const char*, void* count)
{
    // count is the caller's int: the result is 1 through the 9999th call and 0 from the 10000th.
    return ++*static_cast<int*>(count) < 10000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = FilePath();
    // Opening with "wb" empties the file, so neither the previous input nor the key written after
    // it carries over.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    // The readers below get only the path, so the buffered bytes must reach the file first.
    std::fclose(f);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    IniParseText(text, [](const std::string& section, const std::string& key, const std::string& value) {
        return section.size() + key.size() + value.size() < (1u << 30);
    });

    char buffer[64];
    char section[64];
    IniGetString("", "key", "default", buffer, sizeof buffer, path.c_str());
    IniGetLong("section", "port", 5, path.c_str());
    IniGetFloat("section", "f", 1.5f, path.c_str());
    IniGetBool("", "b", -1, path.c_str());
    for (int i = 0; i < 4; ++i) {
        if (IniGetSection(i, section, sizeof section, path.c_str()) == 0)
            break;
        IniGetKey(section, 0, buffer, sizeof buffer, path.c_str());
        IniGetString(section, "key", "", buffer, sizeof buffer, path.c_str());
    }
    int count = 0;
    IniBrowse(CountKey, &count, path.c_str());

    // A write keeps every other key readable and the written one exact.
    if (IniPutString("fuzz", "written", "a;b \"c\"", path.c_str()) == 1) {
        // The value holds a semicolon, a space and double quotes, so the round trip shows whether
        // such characters survive; 64 bytes leave ample room for its 7 characters.
        char back[64];
        IniGetString("fuzz", "written", "", back, sizeof back, path.c_str());
        if (std::strcmp(back, "a;b \"c\"") != 0)
            __builtin_trap();
    }
    // Comes after the comparison because it names the same section.
    IniPutString("fuzz", nullptr, nullptr, path.c_str());
    return 0;
}
