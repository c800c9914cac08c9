// Reads a Windows binary's version resource through the calls Explorer's properties and hosts
// use (GetFileVersionInfo, VerQueryValue), so the install checks see what a person would.
// Usage: plomtrill-version-info FILE — prints "FixedFileVersion a.b.c.d",
// "FixedProductVersion a.b.c.d" and one "Name value" line per string of the first language.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Converts a null-terminated wide string to UTF-8 in two calls: the first, with no buffer, answers
// the byte count including the terminator, so the string is sized one less. A count of 0 (failure)
// or 1 (empty input) gives an empty result and skips the second call.
std::string narrow(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

// Each 32-bit word holds two parts, high half first: for example, high 0x00020001 and low
// 0x00030004 print 2.1.3.4.
void printVersion(const char* name, DWORD high, DWORD low) {
    std::printf("%s %lu.%lu.%lu.%lu\n", name, static_cast<unsigned long>(HIWORD(high)),
                static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
                static_cast<unsigned long>(LOWORD(low)));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plomtrill-version-info FILE\n");
        return 2;
    }
    // GetFileVersionInfoSizeW needs this out parameter, but its value is not used.
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    // Zero means either no version resource or a failed call, and GetLastError tells which.
    if (size == 0) {
        std::fprintf(stderr, "no version resource (error %lu)\n", GetLastError());
        return 1;
    }
    // Every pointer VerQueryValueW answers below points into this block, so it must outlive them
    // all.
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(argv[1], 0, size, block.data())) {
        std::fprintf(stderr, "the version resource cannot be read (error %lu)\n", GetLastError());
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root path "\\" answers the fixed part. The length and signature checks keep the fields
    // read below inside a whole VS_FIXEDFILEINFO.
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD) {
        std::fprintf(stderr, "no fixed version information\n");
        return 1;
    }
    printVersion("FixedFileVersion", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    printVersion("FixedProductVersion", fixed->dwProductVersionMS, fixed->dwProductVersionLS);

    // Each translation entry is a language word followed by a code page word. Only the first entry
    // is used.
    struct Translation {
        WORD language;
        WORD codePage;
    }* translations = nullptr;
    // This query reuses length. A table shorter than one entry is refused so that translations[0]
    // can be read.
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(Translation)) {
        std::fprintf(stderr, "no translation table\n");
        return 1;
    }
    static const wchar_t* const kNames[] = {L"ProductName", L"CompanyName",    L"FileDescription",
                                            L"FileVersion", L"ProductVersion", L"LegalCopyright"};
    for (const wchar_t* name : kNames) {
        wchar_t path[128];
        // The path puts the first translation as eight hex digits: language 0x0409 and code page
        // 0x04b0 give \StringFileInfo\040904b0\ProductName.
        swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language,
                 translations[0].codePage, name);
        wchar_t* value = nullptr;
        // Names missing from the resource, or present with zero length, print nothing, so the
        // output can hold fewer than six string lines.
        if (VerQueryValueW(block.data(), path, reinterpret_cast<void**>(&value), &length) &&
            length > 0)
            std::printf("%s %s\n", narrow(name).c_str(), narrow(value).c_str());
    }
    return 0;
}
