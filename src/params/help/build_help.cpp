// Build-time tool: turns the help sources of the parameters (UTF-8 text with
// a light markup, one file "parCODE.txt" per parameter) into RTF documents in
// Windows-1251, compresses each with zlib and writes a C++ file with one byte
// array per document, named "PAR" + code + language code ("PAR22RU",
// "PAR22EN"). The sources of each language follow its code on the command
// line; the documents of all languages go into one table.
//
// Markup, one line at a time:
//   "# text"   the title, bold and a little larger
//   "## text"  a section heading, bold
//   "- text"   an item of a list, after a bullet
//   ""         an empty line
//   anything else: a line of text
//
// Usage: nm40-build-help OUTPUT.cpp LANG SOURCE... [LANG SOURCE...]
//        nm40-build-help --rtf OUTPUT.rtf SOURCE [LANG]  (one document, uncompressed, to look at)
// LANG is a language code of two capital letters, as the language files
// name their language ("RU", "EN").
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Windows-1251 bytes 0x80..0xBF as Unicode code points (0 = no character);
// 0xC0..0xFF are U+0410..U+044F.
constexpr char32_t Upper1251[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0,      0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// The Windows-1251 byte of a code point; -1 when the code page lacks it.
int To1251(char32_t c)
{
    if (c < 0x80)
        return int(c);
    if (c >= 0x0410 && c <= 0x044F)
        return int(c - 0x0410 + 0xC0);
    for (int i = 0; i < 64; ++i) {
        if (Upper1251[i] == c)
            return 0x80 + i;
    }
    return -1;
}

std::vector<char32_t> DecodeUtf8(const std::string& text, const std::string& where)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            c = lead & 0x07;
        } else {
            throw std::runtime_error(where + ": not UTF-8");
        }
        if (i + std::size_t(extra) >= text.size() && extra > 0)
            throw std::runtime_error(where + ": truncated UTF-8");
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80)
                throw std::runtime_error(where + ": not UTF-8");
            c = (c << 6) | (next & 0x3F);
        }
        out.push_back(c);
        i += std::size_t(extra) + 1;
    }
    return out;
}

// One line of text as RTF: the RTF specials escaped, everything beyond ASCII
// as a 1251 byte in hex, what 1251 lacks as a Unicode escape with "?" for
// readers that do not know it.
std::string RtfText(const std::string& line, const std::string& where)
{
    std::string out;
    char buffer[16];
    for (const char32_t c : DecodeUtf8(line, where)) {
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += char(c);
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c < 0x20 || c == 0x7F) {
            throw std::runtime_error(where + ": control character in the text");
        } else if (c < 0x80) {
            out += char(c);
        } else if (const int byte = To1251(c); byte >= 0) {
            std::snprintf(buffer, sizeof buffer, "\\'%02x", byte);
            out += buffer;
        } else if (c <= 0xFFFF) {
            std::snprintf(buffer, sizeof buffer, "\\u%d?", int(c > 0x7FFF ? int(c) - 0x10000 : int(c)));
            out += buffer;
        } else {
            throw std::runtime_error(where + ": a character outside the basic plane");
        }
    }
    return out;
}

// A language code: two capital letters.
bool IsLanguageCode(const std::string& text)
{
    return text.size() == 2 && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The RTF language number of the document's text: Russian, else English.
int RtfLanguage(const std::string& language)
{
    return language == "RU" ? 1049 : 1033;
}

std::string ToRtf(const std::string& source, const std::string& name, const std::string& language)
{
    // Every document is in Windows-1251 whatever its language, so that one
    // reader takes them all.
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang" + std::to_string(RtfLanguage(language))
                      + "{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\n"
                        "\\viewkind4\\uc1\\pard\\f0\\fs20\n";
    std::istringstream lines(source);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string where = name + ":" + std::to_string(number);
        if (line.rfind("## ", 0) == 0)
            rtf += "{\\b " + RtfText(line.substr(3), where) + "}\\par\n";
        else if (line.rfind("# ", 0) == 0)
            rtf += "{\\b\\fs24 " + RtfText(line.substr(2), where) + "}\\par\n";
        else if (line.rfind("- ", 0) == 0)
            rtf += "\\'95 " + RtfText(line.substr(2), where) + "\\par\n";
        else
            rtf += RtfText(line, where) + "\\par\n";
    }
    rtf += "}\n";
    return rtf;
}

std::string Compress(const std::string& data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  uLong(data.size()), Z_BEST_COMPRESSION)
        != Z_OK)
        throw std::runtime_error("zlib cannot compress");
    out.resize(size);
    return out;
}

// The code of a source named "parCODE.txt".
int CodeOf(const std::filesystem::path& path)
{
    const std::string stem = path.stem().string();
    if (path.extension() != ".txt" || stem.size() < 4 || stem.size() > 9 || stem.compare(0, 3, "par") != 0
        || !std::all_of(stem.begin() + 3, stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw std::runtime_error(path.string() + ": a help source is named parCODE.txt");
    return std::stoi(stem.substr(3));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp LANG SOURCE... [LANG SOURCE...]\n       %s --rtf OUTPUT.rtf SOURCE [LANG]\n",
                     argv[0], argv[0]);
        return 2;
    }
    try {
        if (std::string(argv[1]) == "--rtf") {
            const std::filesystem::path path = argv[3];
            const std::string language = argc > 4 ? argv[4] : "RU";
            if (argc > 5 || !IsLanguageCode(language))
                throw std::runtime_error("--rtf takes one source and a language code");
            std::ifstream file(path, std::ios::binary);
            if (!file)
                throw std::runtime_error(path.string() + ": cannot read");
            const std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            CodeOf(path);
            std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
            out << ToRtf(source, path.filename().string(), language);
            if (!out.flush())
                throw std::runtime_error(std::string(argv[2]) + ": cannot write");
            return 0;
        }
        const std::filesystem::path output = argv[1];
        if (!IsLanguageCode(argv[2]))
            throw std::runtime_error(std::string(argv[2]) + ": the sources follow a language code such as RU");
        std::string language;
        struct Document { std::string Name; std::string Data; };
        std::vector<Document> documents;
        for (int i = 2; i < argc; ++i) {
            if (IsLanguageCode(argv[i])) {
                language = argv[i];
                continue;
            }
            const std::filesystem::path path = argv[i];
            std::ifstream file(path, std::ios::binary);
            if (!file)
                throw std::runtime_error(path.string() + ": cannot read");
            const std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const std::string name = "PAR" + std::to_string(CodeOf(path)) + language;
            for (const Document& d : documents) {
                if (d.Name == name)
                    throw std::runtime_error(path.string() + ": a second source for " + name);
            }
            documents.push_back({name, Compress(ToRtf(source, path.filename().string(), language))});
        }
        std::sort(documents.begin(), documents.end(),
                  [](const Document& a, const Document& b) { return a.Name < b.Name; });

        std::string text = "// Generated by nm40-build-help from the help sources; do not edit.\n"
                           "#include \"params/param_help_data.h\"\n\nnamespace {\n";
        char buffer[16];
        for (std::size_t i = 0; i < documents.size(); ++i) {
            text += "const unsigned char Doc" + std::to_string(i) + "[] = {";
            for (std::size_t k = 0; k < documents[i].Data.size(); ++k) {
                std::snprintf(buffer, sizeof buffer, "%s%u,", k % 20 == 0 ? "\n    " : "",
                              unsigned(static_cast<unsigned char>(documents[i].Data[k])));
                text += buffer;
            }
            text += "\n};\n";
        }
        text += "const HelpResource Resources[] = {\n";
        for (std::size_t i = 0; i < documents.size(); ++i)
            text += "    {\"" + documents[i].Name + "\", Doc" + std::to_string(i) + ", sizeof Doc" + std::to_string(i) + "},\n";
        text += "};\n} // namespace\n\nstd::span<const HelpResource> BuiltInHelpResources()\n{\n    return Resources;\n}\n";

        // A build stopped half-way leaves no half-written table behind.
        const std::filesystem::path temporary = output.string() + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << text;
            if (!out.flush())
                throw std::runtime_error(temporary.string() + ": cannot write");
        }
        std::filesystem::rename(temporary, output);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "nm40-build-help: %s\n", error.what());
        return 1;
    }
    return 0;
}
