// Reading one content file with checks that name the file and the field of
// the first problem ("items.json: items[3].rare: must be from 0 to 4").
// Used by the content loaders of scene/.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/json.h"
#include "platform/resources.h"
#include "scene/content.h"

namespace sky {

// Reads one content file and reports the first problem as
// "<file>: <field path>: <what is wrong>".
class ContentFile {
public:
    ContentFile(GameContent& c, std::string fileName) : content(c), file(std::move(fileName)) {}

    bool Open(Json& root) {
        auto path = Resources::Resolve(file);
        auto text = path ? ReadWholeFile(*path) : std::nullopt;
        if (!text) return Fail("", "file is missing");
        root = Json::parse(*text, nullptr, false);
        if (root.is_discarded()) return Fail("", "not valid JSON");
        if (!root.is_object()) return Fail("", "expected an object");
        return true;
    }

    bool Fail(const std::string& field, const std::string& what) {
        if (error.empty()) error = file + ": " + (field.empty() ? std::string() : field + ": ") + what;
        return false;
    }

    const Json* Member(const Json& object, const std::string& path, const char* name) {
        auto it = object.find(name);
        if (it == object.end()) {
            Fail(Join(path, name), "missing");
            return nullptr;
        }
        return &*it;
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
        if (!value->is_number_integer()) return Fail(Join(path, name), "expected an integer");
        long long v = value->get<long long>();
        if (v < low || v > high)
            return Fail(Join(path, name), "must be from " + std::to_string(low) + " to " + std::to_string(high));
        out = static_cast<int>(v);
        return true;
    }

    bool Float(const Json& object, const std::string& path, const char* name, float& out, float low, float high) {
        const Json* value = Member(object, path, name);
        if (!value) return false;
        if (!value->is_number()) return Fail(Join(path, name), "expected a number");
        double v = value->get<double>();
        if (!(v >= low && v <= high))
            return Fail(Join(path, name), "must be from " + Trim(low) + " to " + Trim(high));
        out = static_cast<float>(v);
        return true;
    }

    bool String(const Json& object, const std::string& path, const char* name, std::string& out, bool allowEmpty) {
        const Json* value = Member(object, path, name);
        if (!value) return false;
        if (!value->is_string()) return Fail(Join(path, name), "expected a string");
        out = value->get<std::string>();
        if (!allowEmpty && out.empty()) return Fail(Join(path, name), "must not be empty");
        return true;
    }

    // A picture path; "" means none.
    bool OptionalPicture(const Json& object, const std::string& path, const char* name, const Picture*& out) {
        std::string relative;
        if (!String(object, path, name, relative, true)) return false;
        out = nullptr;
        if (relative.empty()) return true;
        return PicturePath(relative, Join(path, name), out);
    }

    bool PicturePath(const std::string& relative, const std::string& field, const Picture*& out) {
        std::string why;
        out = content.pictures.Load(relative, why);
        if (!out) return Fail(field, why + " (" + relative + ")");
        return true;
    }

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

    static std::string Join(const std::string& path, const char* name) {
        return path.empty() ? std::string(name) : path + "." + name;
    }
    static std::string Element(const char* array, size_t index) {
        return std::string(array) + "[" + std::to_string(index) + "]";
    }
    static std::string Trim(float value) {
        std::string text = std::to_string(value);
        while (text.size() > 1 && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
        return text;
    }

    // A vector of 2, 3 or 4 numbers.
    template <int N>
    bool Vec(const Json& object, const std::string& path, const char* name, glm::vec<N, float>& out) {
        const Json* value = Member(object, path, name);
        if (!value) return false;
        if (!value->is_array() || value->size() != static_cast<size_t>(N))
            return Fail(Join(path, name), "expected " + std::to_string(N) + " numbers");
        for (int i = 0; i < N; ++i) {
            if (!(*value)[static_cast<size_t>(i)].is_number()) return Fail(Join(path, name), "expected " + std::to_string(N) + " numbers");
            out[i] = (*value)[static_cast<size_t>(i)].get<float>();
        }
        return true;
    }
    template <int N>
    bool OptionalVec(const Json& object, const std::string& path, const char* name, glm::vec<N, float>& out) {
        return object.find(name) == object.end() || Vec<N>(object, path, name, out);
    }
    bool OptionalString(const Json& object, const std::string& path, const char* name, std::string& out) {
        return object.find(name) == object.end() || String(object, path, name, out, true);
    }
    bool Bool(const Json& object, const std::string& path, const char* name, bool& out) {
        const Json* value = Member(object, path, name);
        if (!value) return false;
        if (!value->is_boolean()) return Fail(Join(path, name), "expected true or false");
        out = value->get<bool>();
        return true;
    }

    GameContent& content;
    std::string file;
    std::string error;
};


// Reads the array `arrayName` of content file `fileName`, one object an
// entry, through readEntry(file, entry, path, index); it needs at least
// `minimum` entries (exactly `minimum` when `exact`).
template <class ReadEntry>
inline bool LoadList(GameContent& content, const char* fileName, const char* arrayName, size_t minimum, bool exact,
                     std::string& error, ReadEntry readEntry);

// Reads array `name` of an already opened file's `root`, one object an
// entry, through readEntry(entry, path, index); needs at least `minimum`.
template <class ReadEntry>
inline bool LoadListFrom(ContentFile& f, const Json& root, const char* name, size_t minimum, ReadEntry readEntry) {
    const Json* list = nullptr;
    if (!f.Array(root, "", name, list)) return false;
    if (list->size() < minimum) return f.Fail(name, "needs at least " + std::to_string(minimum) + " entries");
    for (size_t i = 0; i < list->size(); ++i) {
        const std::string path = ContentFile::Element(name, i);
        const Json& entry = (*list)[i];
        if (!entry.is_object()) return f.Fail(path, "expected an object");
        if (!readEntry(entry, path, i)) return false;
    }
    return true;
}

template <class ReadEntry>
inline bool LoadList(GameContent& content, const char* fileName, const char* arrayName, size_t minimum, bool exact,
                     std::string& error, ReadEntry readEntry) {
    ContentFile f(content, fileName);
    Json root;
    const Json* list = nullptr;
    bool ok = f.Open(root) && f.Array(root, "", arrayName, list);
    if (ok && exact && list->size() != minimum)
        ok = f.Fail(arrayName, "must hold exactly " + std::to_string(minimum) + " entries");
    ok = ok && LoadListFrom(f, root, arrayName, minimum,
                            [&](const Json& entry, const std::string& path, size_t i) { return readEntry(f, entry, path, i); });
    if (!ok) error = f.error;
    return ok;
}

}  // namespace sky
