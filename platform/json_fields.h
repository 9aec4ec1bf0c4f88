// Reading the fields of one JSON data file with checks that name the file
// and the field of the first problem ("items.json: items[3].rare: must be
// from 0 to 4"). The game's content loaders and the renderer's tables read
// through it, so every data file reports its problems in the same words.
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/json.h"
#include "platform/resources.h"

namespace sky {

// Turns the members of a parsed JSON object into typed C++ values, with getters that return false
// and record a message when a member is missing, of the wrong type or out of range. They all
// report through Fail, which keeps the first message, so a caller can chain them with && and show
// that one text at the end. Open finds and reads the file and hands its text to Parse, which fills
// the root; the getters then take an object, the path of names that led to it and a member's name.
// Nothing here clears the error, so one instance serves one reading of one file.
class JsonFields {
public:
    explicit JsonFields(std::string fileName) : file(std::move(fileName)) {}

    // The file, found among the packaged resources, read as a JSON object.
    bool Open(Json& root) {
        auto path = Resources::Resolve(file);
        auto text = path ? ReadWholeFile(*path) : std::nullopt;
        if (!text) return Fail("", "file is missing");
        return Parse(*text, root);
    }
    // The text as a JSON object.
    bool Parse(std::string_view text, Json& root) {
        root = Json::parse(text.begin(), text.end(), nullptr, false);
        if (root.is_discarded()) return Fail("", "not valid JSON");
        if (!root.is_object()) return Fail("", "expected an object");
        return true;
    }

    // Keeps the first problem; always false.
    bool Fail(const std::string& field, const std::string& what) {
        // With an empty `field` the middle part drops out, as in "items.json: not valid JSON".
        if (error.empty()) error = file + ": " + (field.empty() ? std::string() : field + ": ") + what;
        return false;
    }

    const Json* Member(const Json& object, const std::string& path, const char* name) {
        auto it = object.find(name);
        if (it == object.end()) {
            Fail(Join(path, name), "missing");
            return nullptr;
        }
        // The pointer refers into `object`, so it holds only while that value lives and is not
        // changed.
        return &*it;
    }

    // When the member has the wrong type, `out` is left pointing at it and is not null, so callers
    // must go by the return value.
    bool Object(const Json& object, const std::string& path, const char* name, const Json*& out) {
        out = Member(object, path, name);
        if (!out) return false;
        if (!out->is_object()) return Fail(Join(path, name), "expected an object");
        return true;
    }

    bool Array(const Json& object, const std::string& path, const char* name, const Json*& out) {
        out = Member(object, path, name);
        if (!out) return false;
        if (!out->is_array()) return Fail(Join(path, name), "expected an array");
        return true;
    }

    bool Int(const Json& object, const std::string& path, const char* name, int& out, int low, int high) {
        const Json* value = Member(object, path, name);
        if (!value) return false;
        // Stricter than the record reader in json.h: 3.0 is refused here, as only a number written
        // as an integer passes.
        if (!value->is_number_integer()) return Fail(Join(path, name), "expected an integer");
        const long long v = value->get<long long>();
        if (v < low || v > high)
            return Fail(Join(path, name), "must be from " + std::to_string(low) + " to " + std::to_string(high));
        out = static_cast<int>(v);
        return true;
    }

    bool Float(const Json& object, const std::string& path, const char* name, float& out, float low, float high) {
        const Json* value = Member(object, path, name);
        if (!value) return false;
        if (!value->is_number()) return Fail(Join(path, name), "expected a number");
        const double v = value->get<double>();
        // Written as a negated "inside" so that a NaN, for which both comparisons are false, is
        // refused as well.
        if (!(v >= low && v <= high)) return Fail(Join(path, name), "must be from " + Trim(low) + " to " + Trim(high));
        out = static_cast<float>(v);
        return true;
    }

    bool String(const Json& object, const std::string& path, const char* name, std::string& out, bool allowEmpty) {
        const Json* value = Member(object, path, name);
        if (!value) return false;
        if (!value->is_string()) return Fail(Join(path, name), "expected a string");
        out = value->get<std::string>();
        // By now `out` already holds the empty string, so its former value is lost on this
        // failure.
        if (!allowEmpty && out.empty()) return Fail(Join(path, name), "must not be empty");
        return true;
    }

    bool Bool(const Json& object, const std::string& path, const char* name, bool& out) {
        const Json* value = Member(object, path, name);
        if (!value) return false;
        if (!value->is_boolean()) return Fail(Join(path, name), "expected true or false");
        out = value->get<bool>();
        return true;
    }

    // A non-empty string that is one of `names`.
    template <class E>
    bool Enum(const Json& object, const std::string& path, const char* name, E& out,
              const std::vector<std::pair<const char*, E>>& names) {
        std::string text;
        if (!String(object, path, name, text, false)) return false;
        for (const auto& [label, value] : names)
            if (text == label) {
                out = value;
                return true;
            }
        std::string allowed;
        for (const auto& [label, value] : names) allowed += (allowed.empty() ? "" : ", ") + std::string(label);
        return Fail(Join(path, name), "must be one of " + allowed);
    }

    // A vector of N numbers, each from `low` to `high` when those are given.
    template <int N>
    bool Vec(const Json& object, const std::string& path, const char* name, glm::vec<N, float>& out,
             float low = -std::numeric_limits<float>::infinity(), float high = std::numeric_limits<float>::infinity()) {
        const Json* value = Member(object, path, name);
        if (!value) return false;
        const std::string field = Join(path, name);
        const std::string expected = "expected " + std::to_string(N) + " numbers";
        if (!value->is_array() || value->size() != static_cast<size_t>(N)) return Fail(field, expected);
        // Filled aside, so that a bad third number does not leave `out` half changed.
        glm::vec<N, float> read(0.0f);
        for (int i = 0; i < N; ++i) {
            const Json& element = (*value)[static_cast<size_t>(i)];
            if (!element.is_number()) return Fail(field, expected);
            const double v = element.get<double>();
            if (!(v >= low && v <= high)) return Fail(field, "each must be from " + Trim(low) + " to " + Trim(high));
            read[i] = static_cast<float>(v);
        }
        out = read;
        return true;
    }
    template <int N>
    bool OptionalVec(const Json& object, const std::string& path, const char* name, glm::vec<N, float>& out) {
        // Only absence keeps the value already in `out`; a member that is there but null or of the
        // wrong length still fails.
        return object.find(name) == object.end() || Vec<N>(object, path, name, out);
    }
    bool OptionalString(const Json& object, const std::string& path, const char* name, std::string& out) {
        // An empty text passes here, so a caller that needs content checks for it itself.
        return object.find(name) == object.end() || String(object, path, name, out, true);
    }

    // Join("items[3]", "rare") gives "items[3].rare"; at the root, where the path is empty, the
    // name stands alone.
    static std::string Join(const std::string& path, const char* name) {
        return path.empty() ? std::string(name) : path + "." + name;
    }
    static std::string Element(const char* array, size_t index) {
        return std::string(array) + "[" + std::to_string(index) + "]";
    }
    // A bound as a reader writes it: 0.5, not 0.500000.
    static std::string Trim(float value) {
        // std::to_string writes six decimals, so 100 becomes "100.000000", then "100." and at last
        // "100": the point stops the loop before it reaches zeros of the whole part.
        std::string text = std::to_string(value);
        while (text.size() > 1 && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
        return text;
    }

    std::string file;
    std::string error;
};

}  // namespace sky
