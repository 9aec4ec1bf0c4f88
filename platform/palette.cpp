/*
 * Reads named colours from JSON text into a map and resolves a layout's colour text against it.
 * Load checks that the file exists and its size before handing the text to Parse, which builds a
 * separate map and installs it only when every entry is good. Color takes hex text directly and
 * looks up anything else by name.
 */
#include "platform/palette.h"

#include "platform/json_fields.h"

namespace sky {
namespace {

constexpr std::size_t kMaxPaletteBytes = 256 * 1024;
// Parse's error message spells this limit out as 64, so change both together.
constexpr std::size_t kMaxNameLength = 64;

// Returns -1 for a character that is no hex digit; 'b' gives 1 + 10 = 11.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool Palette::ParseHex(std::string_view text, glm::vec4& out) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    // Alpha stays 1 when the text has only six digits.
    glm::vec4 color(1.0f);
    // Each step reads the two digits after position i into channel i / 2. In "#F29E1F", i = 0
    // reads F2, so red is (15 * 16 + 2) / 255, about 0.95.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = HexDigit(text[i + 1]);
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        color[static_cast<int>(i / 2)] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    // Written only after every digit has passed, so a failed parse leaves the caller's colour
    // alone.
    out = color;
    return true;
}

bool Palette::IsName(std::string_view text) {
    if (text.empty() || text.size() > kMaxNameLength) return false;
    for (char c : text)
        if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

const glm::vec4* Palette::Find(std::string_view name) const {
    // The map's std::less<> comparator allows a lookup by string_view without building a string.
    auto it = colors.find(name);
    // The pointer refers into the map, so don't keep it across a successful Load or Parse, which
    // replaces the contents.
    return it == colors.end() ? nullptr : &it->second;
}

bool Palette::Color(std::string_view text, glm::vec4& out, std::string& what) const {
    if (!text.empty() && text[0] == '#') {
        if (ParseHex(text, out)) return true;
        what = "\"" + std::string(text) + "\" is not a colour: \"#RRGGBB\" or \"#RRGGBBAA\"";
        return false;
    }
    if (const glm::vec4* named = Find(text)) {
        out = *named;
        return true;
    }
    what = "no colour \"" + std::string(text) + "\" in the palette";
    return false;
}

bool Palette::Load(const std::string& relativePath, std::string& error) {
    JsonFields fields(relativePath);
    const auto path = Resources::Resolve(relativePath);
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec)) {
        fields.Fail("", "file is missing");
    } else if (std::filesystem::file_size(*path, ec) > kMaxPaletteBytes) {
        fields.Fail("", "larger than " + std::to_string(kMaxPaletteBytes / 1024) + " KiB");
    } else if (auto text = ReadWholeFile(*path)) {
        return Parse(*text, relativePath, error);
    } else {
        fields.Fail("", "cannot be read");
    }
    error = fields.error;
    return false;
}

bool Palette::Parse(std::string_view text, const std::string& file, std::string& error) {
    JsonFields fields(file);
    Json root;
    const Json* table = nullptr;
    if (!fields.Parse(text, root) || !fields.Object(root, "", "colors", table)) {
        error = fields.error;
        return false;
    }
    std::map<std::string, glm::vec4, std::less<>> read;
    for (const auto& [name, value] : table->items()) {
        const std::string field = JsonFields::Join("colors", name.c_str());
        if (!IsName(name)) {
            fields.Fail(field, "a colour's name is letters, digits and underscores, at most 64");
            break;
        }
        glm::vec4 color(1.0f);
        // A string here must be hex; one palette entry cannot name another.
        if (value.is_string()) {
            if (!ParseHex(value.get<std::string>(), color)) {
                fields.Fail(field, "expected \"#RRGGBB\", \"#RRGGBBAA\" or four numbers from 0 to 1");
                break;
            }
        } else if (!fields.Vec<4>(*table, "colors", name.c_str(), color, 0.0f, 1.0f)) {
            break;
        }
        read[name] = color;
    }
    // The loop stops at the first bad entry, and the recorded error is what tells that apart from
    // a normal end.
    if (!fields.error.empty()) {
        error = fields.error;
        return false;
    }
    // Replaces the whole map, so colours added earlier through Set are dropped too.
    colors = std::move(read);
    return true;
}

}  // namespace sky
