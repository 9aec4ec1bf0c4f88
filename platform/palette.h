// The interface's named colours, read from one content file, so a layout
// says "primary" and a designer changes the colour in one place.
//
// Provides: Palette, colours by name, read from a JSON file of the form
//
//   { "colors": { "panel": "#121D2EEB", "primary": "#F29E1F", "shade": [0, 0, 0, 0.6] } }
//
// A colour is "#RRGGBB" (opaque), "#RRGGBBAA", or four numbers from 0 to 1
// (red, green, blue, alpha). Names are letters, digits and underscores. A
// missing file, a bad colour or a bad name fails with the file and the
// colour's name ("Interface/palette.json: colors.panel: ...").
//
// Color() reads a colour as layouts give it: a palette name or a "#..." text.
//
// Threading: main loop only.
#pragma once

#include <glm/glm.hpp>
#include <map>
#include <string>
#include <string_view>

namespace sky {

class Palette {
public:
    // Reads a content file given relative to the resource root. All or
    // nothing: on failure the palette keeps what it held.
    bool Load(const std::string& relativePath, std::string& error);
    bool Parse(std::string_view text, const std::string& file, std::string& error);

    void Set(const std::string& name, glm::vec4 color) { colors[name] = color; }
    const glm::vec4* Find(std::string_view name) const;
    std::size_t Count() const { return colors.size(); }

    // A palette name or "#RRGGBB" / "#RRGGBBAA"; false with `what` saying why.
    bool Color(std::string_view text, glm::vec4& out, std::string& what) const;

    // "#RRGGBB" or "#RRGGBBAA" alone.
    static bool ParseHex(std::string_view text, glm::vec4& out);
    static bool IsName(std::string_view text);

private:
    std::map<std::string, glm::vec4, std::less<>> colors;
};

}  // namespace sky
