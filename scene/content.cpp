#include "scene/content.h"

#include <map>
#include <set>

#include "meta/localization.h"
#include "platform/json.h"
#include "platform/resources.h"
#include "shell/records.h"

namespace sky {
namespace {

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

    GameContent& content;
    std::string file;
    std::string error;
};

constexpr int kMaxStat = 100000;
constexpr int kMaxPrice = 100000000;

// Reads the array `arrayName` of content file `fileName`, one object an
// entry, through readEntry(file, entry, path, index); it needs at least
// `minimum` entries (exactly `minimum` when `exact`).
template <class ReadEntry>
bool LoadList(GameContent& content, const char* fileName, const char* arrayName, size_t minimum, bool exact,
              std::string& error, ReadEntry readEntry) {
    ContentFile f(content, fileName);
    Json root;
    const Json* list = nullptr;
    bool ok = f.Open(root) && f.Array(root, "", arrayName, list);
    if (ok && (exact ? list->size() != minimum : list->size() < minimum))
        ok = f.Fail(arrayName, std::string(exact ? "must hold exactly " : "needs at least ") + std::to_string(minimum) +
                                   " entries");
    for (size_t i = 0; ok && i < list->size(); ++i) {
        const std::string path = ContentFile::Element(arrayName, i);
        const Json& entry = (*list)[i];
        ok = entry.is_object() ? readEntry(f, entry, path, i) : f.Fail(path, "expected an object");
    }
    if (!ok) error = f.error;
    return ok;
}

bool LoadItems(GameContent& content, std::string& error) {
    using Item = Item_Controller;
    return LoadList(content, "items.json", "items", kItemCount, /*exact=*/true, error,
                    [&](ContentFile& f, const Json& entry, const std::string& path, size_t i) {
                        Item item;
                        bool ok =
                            f.String(entry, path, "itemName", item.itemName, false) &&
                            f.Int(entry, path, "id", item.id, 0, kItemCount - 1) &&
                            f.Int(entry, path, "dmg", item.dmg, 0, kMaxStat) &&
                            f.Int(entry, path, "armor", item.armor, 0, kMaxStat) &&
                            f.Int(entry, path, "hp", item.hp, 0, kMaxStat) &&
                            f.Int(entry, path, "price", item.price, 0, kMaxPrice) &&
                            f.Int(entry, path, "rare", item.rare, 0, 4) && f.OptionalPicture(entry, path, "icon", item.icon) &&
                            f.OptionalPicture(entry, path, "mySpriteMat", item.mySpriteMat) &&
                            f.String(entry, path, "myAeroplaneMat", item.myAeroplaneMat, true) &&
                            f.Enum(entry, path, "mySlotType", item.mySlotType,
                                   {{"WEAPON", Item::SlotType::WEAPON}, {"ARMOR", Item::SlotType::ARMOR},
                                    {"HITPOINTS", Item::SlotType::HITPOINTS}, {"SKIN", Item::SlotType::SKIN}}) &&
                            f.Enum(entry, path, "myCurrency", item.myCurrency,
                                   {{"MONEY", Item::BuyCurrency::MONEY}, {"GOLD", Item::BuyCurrency::GOLD},
                                    {"EXP", Item::BuyCurrency::EXP}, {"SKILLPOINT", Item::BuyCurrency::SKILLPOINT}}) &&
                            f.Enum(entry, path, "myMultiple", item.myMultiple,
                                   {{"MULTIPLE", Item::MultipleSingle::MULTIPLE}, {"SINGLE", Item::MultipleSingle::SINGLE}});
                        if (ok && item.id != static_cast<int>(i))
                            return f.Fail(path + ".id", "must equal its index " + std::to_string(i));
                        const bool isSkinId = item.id >= kFirstSkinItemId;
                        if (ok && isSkinId != (item.mySlotType == Item::SlotType::SKIN))
                            return f.Fail(path + ".mySlotType",
                                          "ids from " + std::to_string(kFirstSkinItemId) + " up are skins, and only they");
                        if (ok) content.items.push_back(item);
                        return ok;
                    });
}

bool LoadAircraft(GameContent& content, std::string& error) {
    return LoadList(content, "aircraft.json", "aircraft", 1, /*exact=*/false, error,
                    [&](ContentFile& f, const Json& entry, const std::string& path, size_t) {
                        Aerocraft_Base aero;
                        bool ok = f.String(entry, path, "aeroName", aero.aeroName, false) &&
                                  f.String(entry, path, "aeroInfo", aero.aeroInfo, true) &&
                                  f.OptionalPicture(entry, path, "aeropSprite", aero.aeropSprite) &&
                                  f.Int(entry, path, "aeroDmgBase", aero.aeroDmgBase, 0, kMaxStat) &&
                                  f.Int(entry, path, "aeroArmorBase", aero.aeroArmorBase, 0, kMaxStat) &&
                                  f.Int(entry, path, "aeroHpBase", aero.aeroHpBase, 1, kMaxStat) &&
                                  f.Int(entry, path, "skinBase", aero.skinBase, 0, kMaxStat);
                        if (ok) content.aircraft.push_back(aero);
                        return ok;
                    });
}

bool LoadMaps(GameContent& content, std::string& error) {
    return LoadList(content, "maps.json", "maps", 1, /*exact=*/false, error,
                    [&](ContentFile& f, const Json& entry, const std::string& path, size_t) {
                        Map_Base map;
                        bool ok = f.Int(entry, path, "levelRequired", map.levelRequired, 0, kMaxStat) &&
                                  f.String(entry, path, "mapInfo", map.mapInfo, false) &&
                                  f.String(entry, path, "mapMat", map.mapMat, false) &&
                                  f.String(entry, path, "cloudMat", map.cloudMat, false) &&
                                  f.OptionalPicture(entry, path, "mapSprite", map.mapSprite) &&
                                  f.Float(entry, path, "cSpeed", map.cSpeed, 0.0f, 1000.0f) &&
                                  f.Float(entry, path, "cIntens", map.cIntens, 0.0f, 1.0f);
                        if (ok) content.maps.push_back(map);
                        return ok;
                    });
}

bool LoadPictureList(ContentFile& f, const Json& root, const char* name, size_t minimum, std::vector<const Picture*>& out) {
    const Json* list = nullptr;
    if (!f.Array(root, "", name, list)) return false;
    if (list->size() < minimum) return f.Fail(name, "needs at least " + std::to_string(minimum) + " pictures");
    for (size_t i = 0; i < list->size(); ++i) {
        const std::string path = ContentFile::Element(name, i);
        if (!(*list)[i].is_string()) return f.Fail(path, "expected a string");
        const Picture* picture = nullptr;
        if (!f.PicturePath((*list)[i].get<std::string>(), path, picture)) return false;
        out.push_back(picture);
    }
    return true;
}

bool LoadInterface(GameContent& content, std::string& error) {
    ContentFile f(content, "interface.json");
    Json root;
    bool ok = f.Open(root) && LoadPictureList(f, root, "playerAvatars", 1, content.playerAvatars) &&
              LoadPictureList(f, root, "playerLevelIcon", 7, content.playerLevelIcon);
    if (!ok) error = f.error;
    return ok;
}

bool CheckLocalization(std::string& error) {
    for (const std::string& code : kLanguageCodes) {
        const std::string resource =
            std::string(LocalizationSettings::GENERAL_PATH) + code + "/" + LocalizationSettings::DEFAULT_LANG_FILE;
        const std::string file = resource + ".txt";
        auto text = Resources::LoadText(resource);
        if (!text) {
            error = file + ": file is missing";
            return false;
        }
        auto defects = Localization::Validate(resource, *text);
        if (!defects.empty()) {
            error = file + ": line " + std::to_string(defects.front().line) + ": " + defects.front().reason;
            return false;
        }
    }
    return true;
}

}  // namespace

bool LoadGameContent(GameContent& content, std::string& error) {
    content = GameContent{};
    return LoadItems(content, error) && LoadAircraft(content, error) && LoadMaps(content, error) &&
           LoadInterface(content, error) && CheckLocalization(error);
}

}  // namespace sky
