/*
 * Looks a font pattern up through fontconfig and turns down the unrelated substitute it may offer.
 * FindFont notes the family and weight asked for, lets fontconfig complete the pattern and choose,
 * then holds the choice against those notes. InitFontFiles has to succeed before the first lookup.
 */
#include "platform/sdl/font_files.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <string_view>

namespace sky {
namespace {

std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool InitFontFiles(std::string& error) {
    if (FcInit()) return true;
    error = "fontconfig could not be initialised";
    return false;
}

// The font fontconfig picks for `pattern`, only when it is the family asked
// for (fontconfig always answers with some font, often an unrelated one).
std::optional<FoundFont> FindFont(const std::string& pattern) {
    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!wanted) return std::nullopt;
    std::string family;
    FcChar8* askedFamily = nullptr;
    // Family and weight are read before the substitutions below, which add fallback families and
    // defaults to the same pattern.
    if (FcPatternGetString(wanted, FC_FAMILY, 0, &askedFamily) == FcResultMatch)
        family = Lowered(reinterpret_cast<char*>(askedFamily));
    int askedWeight = -1;
    FcPatternGetInteger(wanted, FC_WEIGHT, 0, &askedWeight);
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, wanted, &result);
    FcPatternDestroy(wanted);
    if (!match) return std::nullopt;
    bool familyMatches = family.empty();
    FcChar8* value = nullptr;
    // A font can list several family names, so one match among them is enough.
    for (int i = 0; !familyMatches && FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        familyMatches = Lowered(reinterpret_cast<char*>(value)) == family;
    int weight = 0;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    // Weight matters only when bold or heavier was asked for: without one, askedWeight stays -1
    // and passes. For ":bold" a demibold face will do.
    const bool weightMatches = askedWeight < FC_WEIGHT_BOLD || weight >= FC_WEIGHT_DEMIBOLD;
    std::optional<FoundFont> found;
    FcChar8* file = nullptr;
    if (familyMatches && weightMatches && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FoundFont font;
        font.file = reinterpret_cast<char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &font.index);
        found = font;
    }
    // The file string belongs to match, so it was copied into font before this.
    FcPatternDestroy(match);
    return found;
}

}  // namespace sky
