// Reading one content file with checks that name the file and the field of
// the first problem ("items.json: items[3].rare: must be from 0 to 4").
// Used by the content loaders of scene/.
#pragma once

#include <string>
#include <utility>

#include "platform/json_fields.h"
#include "scene/content.h"

namespace sky {

// One content file of the game: the checked fields of any data file, and
// the pictures it names.
class ContentFile : public JsonFields {
public:
    ContentFile(GameContent& c, std::string fileName) : JsonFields(std::move(fileName)), content(c) {}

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

    GameContent& content;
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
    ok = ok && LoadListFrom(f, root, arrayName, minimum, [&](const Json& entry, const std::string& path, size_t i) {
             return readEntry(f, entry, path, i);
         });
    if (!ok) error = f.error;
    return ok;
}

}  // namespace sky
