/*
 * Turns the render description's JSON text into checked tables and answers the drawing code's
 * lookups by name. Load finds and reads the file and hands its text to Parse, which fills a
 * separate RenderContent through the Read helpers and moves it into this object only after the
 * last check has passed. Lookups return references into those tables, so a reference taken before
 * a successful Parse must not be used after it. Names that miss are remembered in per-kind sets,
 * which even the const lookups write to and a successful Parse empties.
 */
#include "platform/sdl/render_content.h"

#include <cmath>
#include <utility>
#include <vector>

#include "platform/json.h"
#include "platform/json_fields.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace sky {
namespace {

// Reads the fields in one && chain, so the first bad field ends the reading and is the one the
// error names.
bool ReadSky(JsonFields& c, const Json& j, const std::string& path, SkyDefinition& sky) {
    if (!j.is_object()) return c.Fail(path, "expected an object");
    bool ok = c.Vec<3>(j, path, "zenith", sky.zenith, 0.0f, 1.0f) &&
              c.Vec<3>(j, path, "horizon", sky.horizon, 0.0f, 1.0f) &&
              c.Vec<3>(j, path, "ground", sky.ground, 0.0f, 1.0f) &&
              c.Vec<3>(j, path, "sunDirection", sky.sunDirection, -1.0f, 1.0f) &&
              c.Vec<3>(j, path, "sunColor", sky.sunColor, 0.0f, 2.0f) &&
              c.Float(j, path, "sunSizeDeg", sky.sunSizeDeg, 0.1f, 30.0f) &&
              c.Float(j, path, "ambientScale", sky.ambientScale, 0.0f, 2.0f) &&
              c.Vec<3>(j, path, "fog", sky.fog, 0.0f, 1.0f) &&
              c.Float(j, path, "fogStartUnits", sky.fogStartUnits, 0.0f, 100000.0f) &&
              c.Float(j, path, "fogEndUnits", sky.fogEndUnits, 0.0f, 100000.0f) &&
              c.Float(j, path, "cirrus", sky.cirrus, 0.0f, 1.0f) && c.Float(j, path, "stars", sky.stars, 0.0f, 1.0f);
    // The checks below compare fields with each other, so they run only once all of them have been
    // read.
    if (!ok) return false;
    // A zero direction would light nothing and put the sun nowhere.
    if (glm::length(sky.sunDirection) < 1e-3f)
        return c.Fail(JsonFields::Join(path, "sunDirection"), "must not be zero");
    // The range above holds for each component, not for the length: (0, 1, 1) passes with length
    // 1.41 and becomes about (0, 0.71, 0.71). Normalizing divides by the length, so the zero check
    // has to come first.
    sky.sunDirection = glm::normalize(sky.sunDirection);
    // Equal distances fail too: a start and end of 300 would leave no span to fade over.
    if (sky.fogEndUnits <= sky.fogStartUnits)
        return c.Fail(JsonFields::Join(path, "fogEndUnits"), "must be beyond fogStartUnits");
    return true;
}

bool ReadCloud(JsonFields& c, const Json& j, const std::string& path, CloudDefinition& cloud) {
    if (!j.is_object()) return c.Fail(path, "expected an object");
    return c.String(j, path, "texture", cloud.texture, false) && c.Vec<4>(j, path, "color", cloud.color, 0.0f, 1.0f);
}

bool ReadEffect(JsonFields& c, const Json& j, const std::string& path, EffectDefinition& effect) {
    if (!j.is_object()) return c.Fail(path, "expected an object");
    // The only spellings the file may use for a kind; a new Kind needs an entry here before
    // content can name it.
    const std::vector<std::pair<const char*, EffectDefinition::Kind>> kinds = {
        {"flash", EffectDefinition::Kind::Flash},
        {"sparks", EffectDefinition::Kind::Sparks},
        {"smoke", EffectDefinition::Kind::Smoke},
        {"fire", EffectDefinition::Kind::Fire}};
    if (!c.Enum(j, path, "kind", effect.kind, kinds)) return false;
    // The count bounds what one effect can cost a frame.
    return c.Vec<4>(j, path, "color", effect.color, 0.0f, 1.0f) &&
           c.Float(j, path, "sizeUnits", effect.sizeUnits, 0.01f, 100.0f) &&
           c.Int(j, path, "count", effect.count, 1, 256) &&
           c.Float(j, path, "speedUnitsPerSec", effect.speedUnitsPerSec, 0.0f, 1000.0f) &&
           c.Float(j, path, "lifeSec", effect.lifeSec, 0.01f, 60.0f);
}

// Reads every member of object `name` through read(entry, path, out).
template <class T, class Read>
bool ReadTable(JsonFields& c, const Json& root, const char* name, std::map<std::string, T>& out, Read read) {
    const Json* table = nullptr;
    if (!c.Object(root, "", name, table)) return false;
    // An empty table could never satisfy the defaults, which must each name an entry.
    if (table->empty()) return c.Fail(name, "needs at least one entry");
    for (auto it = table->begin(); it != table->end(); ++it) {
        // A fresh value for each entry, so nothing read for one carries over into the next.
        T value;
        // The path grows with the nesting: an entry "dusk" of "skies" is read as "skies.dusk", and
        // its fields are reported below that.
        if (!read(c, it.value(), std::string(name) + "." + it.key(), value)) return false;
        out[it.key()] = value;
    }
    return true;
}

// Checks the default's name against a table that must already be filled. Lookup relies on this:
// after a successful Parse its fallback is found.
template <class T>
bool ReadDefault(JsonFields& c, const Json& defaults, const char* name, const std::map<std::string, T>& table,
                 std::string& out) {
    if (!c.String(defaults, "defaults", name, out, false)) return false;
    if (!table.count(out)) return c.Fail(std::string("defaults.") + name, "names no entry (" + out + ")");
    return true;
}

}  // namespace

bool RenderContent::Load(std::string& error) {
    auto path = Resources::Resolve(kFileName);
    auto text = path ? ReadWholeFile(*path) : std::nullopt;
    // A path that does not resolve and a file that cannot be read end in the same message.
    if (!text) {
        error = std::string(kFileName) + ": file is missing";
        return false;
    }
    return Parse(*text, error);
}

bool RenderContent::Parse(std::string_view text, std::string& error, const std::string& fileName) {
    JsonFields c(fileName);
    // Every failure after this leaves through done, which copies the reader's message out; on
    // success the caller's error string is not touched.
    auto done = [&](bool ok) {
        if (!ok) error = c.error;
        return ok;
    };
    Json root;
    if (!c.Parse(text, root)) return done(false);

    // Everything is read into this local first, so returning early at any point below simply drops
    // it.
    RenderContent read;
    bool ok = ReadTable(c, root, "skies", read.skies, ReadSky) &&
              ReadTable(c, root, "clouds", read.clouds, ReadCloud) &&
              ReadTable(c, root, "effects", read.effects, ReadEffect);
    if (!ok) return done(false);

    const Json* trailJson = nullptr;
    if (!c.Object(root, "", "trail", trailJson) ||
        !c.Float(*trailJson, "trail", "widthUnits", read.trail.widthUnits, 0.01f, 10.0f) ||
        !c.Float(*trailJson, "trail", "headAlpha", read.trail.headAlpha, 0.0f, 1.0f))
        return done(false);

    const Json* repeats = nullptr;
    if (!c.Object(root, "", "textureRepeatUnits", repeats)) return done(false);
    // The keys are texture names chosen by the content, so the loop takes whatever it finds, and
    // an empty object is fine. The lower bound of 0.01 keeps 0 free for RepeatUnits to mean "not
    // listed".
    for (auto it = repeats->begin(); it != repeats->end(); ++it) {
        float units = 0.0f;
        if (!c.Float(*repeats, "textureRepeatUnits", it.key().c_str(), units, 0.01f, 100000.0f)) return done(false);
        read.textureRepeatUnits[it.key()] = units;
    }

    // Optional: without the list, sprite tags draw nothing.
    if (auto sprites = root.find("inlineSprites"); sprites != root.end()) {
        if (!sprites->is_array()) return done(c.Fail("inlineSprites", "expected an array"));
        if (sprites->size() > 64) return done(c.Fail("inlineSprites", "at most 64 pictures"));
        for (size_t i = 0; i < sprites->size(); ++i) {
            const Json& path = (*sprites)[i];
            // One bad entry fails the whole parse. Skipping it would shift the index of every
            // later picture, and tags refer to pictures by index.
            if (!path.is_string() || path.get<std::string>().empty())
                return done(c.Fail(JsonFields::Element("inlineSprites", i), "expected a picture path"));
            read.inlineSprites.push_back(path.get<std::string>());
        }
    }

    const Json* defaults = nullptr;
    // Comes after the tables because each default is looked up in the one it belongs to.
    ok = c.Object(root, "", "defaults", defaults) && ReadDefault(c, *defaults, "sky", read.skies, read.defaultSky) &&
         ReadDefault(c, *defaults, "cloud", read.clouds, read.defaultCloud) &&
         ReadDefault(c, *defaults, "effect", read.effects, read.defaultEffect);
    if (!ok) return done(false);

    // Nothing from here on reports a failure. A member added to the class has to be moved here as
    // well, or its parsed value is lost with the local.
    skies = std::move(read.skies);
    clouds = std::move(read.clouds);
    effects = std::move(read.effects);
    trail = read.trail;
    textureRepeatUnits = std::move(read.textureRepeatUnits);
    defaultSky = std::move(read.defaultSky);
    defaultCloud = std::move(read.defaultCloud);
    defaultEffect = std::move(read.defaultEffect);
    inlineSprites = std::move(read.inlineSprites);
    // New content gets a clean slate: a name it still lacks is reported again.
    reportedSkies.clear();
    reportedClouds.clear();
    reportedEffects.clear();
    return true;
}

// Tries the name, then the fallback, then a default-constructed T. With "dusk" missing and "noon"
// as the default, the first call warns and returns noon, and later calls return noon silently.
template <class T>
const T& RenderContent::Lookup(const std::map<std::string, T>& table, const std::string& name,
                               const std::string& fallback, const char* kind, NameSet& reported) const {
    // Static, one for each T, because a reference to it is returned and must outlive the call.
    static const T builtIn{};
    auto it = table.find(name);
    if (it != table.end()) return it->second;
    auto fallbackIt = table.find(fallback);
    const T& chosen = fallbackIt != table.end() ? fallbackIt->second : builtIn;
    // An empty name counts as "use the default" and is not reported, for clouds and effects as
    // well as skies.
    if (name.empty() || reported.find(name) != reported.end()) return chosen;
    reported.insert(name);
    Debug::Diagnostic(LogLevel::Warning, std::string(kFileName) + " has no " + kind + " \"" + name + "\"; drawn as " +
                                             (fallback.empty() ? std::string("a plain one") : fallback));
    return chosen;
}

// Each kind passes its own reported set, so a name missing from both skies and clouds is reported
// once for each.
const SkyDefinition& RenderContent::Sky(const std::string& name) const {
    return Lookup(skies, name, defaultSky, "sky", reportedSkies);
}

const CloudDefinition& RenderContent::Cloud(const std::string& name) const {
    return Lookup(clouds, name, defaultCloud, "cloud", reportedClouds);
}

const EffectDefinition& RenderContent::Effect(const std::string& name) const {
    return Lookup(effects, name, defaultEffect, "effect", reportedEffects);
}

// A texture without an entry is an ordinary case, so unlike the lookups above this reports
// nothing.
float RenderContent::RepeatUnits(const std::string& texture) const {
    auto it = textureRepeatUnits.find(texture);
    return it == textureRepeatUnits.end() ? 0.0f : it->second;
}

}  // namespace sky
