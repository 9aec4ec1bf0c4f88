/*
 * Loads the game's JSON tables into one GameContent and turns down the first bad entry with its
 * file and field. LoadGameContent clears the struct and runs the loaders one after another; a
 * loader that returns false ends the chain with `error` set. The order carries meaning: gifts copy
 * items that must already be loaded, and the aircraft's model names are compared with the battle's
 * models once both tables are in. The language files come last and are inspected without being
 * kept.
 */
#include "scene/content.h"

#include <map>
#include <set>

#include "meta/localization.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "scene/content_file.h"
#include "shell/records.h"

namespace sky {
namespace {

// Upper bound for stats, and also for a map's required level and a quest's reward.
constexpr int kMaxStat = 100000;
// Leaves room for sums in a 32-bit int: twenty-one amounts of this size make 2,100,000,000, still
// below 2,147,483,647. Quest counts and progress share the bound.
constexpr int kMaxPrice = 100000000;

bool LoadItems(GameContent& content, std::string& error) {
    using Item = Item_Controller;
    // The list must hold exactly kItemCount entries. Together with the id check below, this lets
    // an item's id serve as its index in content.items, which LoadGifts relies on.
    return LoadList(
        content, "items.json", "items", kItemCount, /*exact=*/true, error,
        [&](ContentFile& f, const Json& entry, const std::string& path, size_t i) {
            Item item;
            // The chain stops at the first bad field, so the checks after it test `ok` first and
            // do not judge an item that was only partly read.
            bool ok = f.String(entry, path, "itemName", item.itemName, false) &&
                      f.Int(entry, path, "id", item.id, 0, kItemCount - 1) &&
                      f.Int(entry, path, "dmg", item.dmg, 0, kMaxStat) &&
                      f.Int(entry, path, "armor", item.armor, 0, kMaxStat) &&
                      f.Int(entry, path, "hp", item.hp, 0, kMaxStat) &&
                      f.Int(entry, path, "price", item.price, 0, kMaxPrice) &&
                      f.Int(entry, path, "rare", item.rare, 0, 4) &&
                      f.OptionalPicture(entry, path, "icon", item.icon) &&
                      f.OptionalPicture(entry, path, "mySpriteMat", item.mySpriteMat) &&
                      f.String(entry, path, "myAeroplaneMat", item.myAeroplaneMat, true) &&
                      f.Enum(entry, path, "mySlotType", item.mySlotType,
                             {{"WEAPON", Item::SlotType::WEAPON},
                              {"ARMOR", Item::SlotType::ARMOR},
                              {"HITPOINTS", Item::SlotType::HITPOINTS},
                              {"SKIN", Item::SlotType::SKIN}}) &&
                      f.Enum(entry, path, "myCurrency", item.myCurrency,
                             {{"MONEY", Item::BuyCurrency::MONEY},
                              {"GOLD", Item::BuyCurrency::GOLD},
                              {"EXP", Item::BuyCurrency::EXP},
                              {"SKILLPOINT", Item::BuyCurrency::SKILLPOINT}}) &&
                      f.Enum(entry, path, "myMultiple", item.myMultiple,
                             {{"MULTIPLE", Item::MultipleSingle::MULTIPLE}, {"SINGLE", Item::MultipleSingle::SINGLE}});
            // An entry at index 5 with id 6 is refused. Ids are therefore unique and without gaps,
            // and items cannot be reordered in the file without renumbering them.
            if (ok && item.id != static_cast<int>(i))
                return f.Fail(path + ".id", "must equal its index " + std::to_string(i));
            // The comparison works in both directions: an id from kFirstSkinItemId up with another
            // slot type fails, and so does a lower id marked SKIN.
            const bool isSkinId = item.id >= kFirstSkinItemId;
            if (ok && isSkinId != (item.mySlotType == Item::SlotType::SKIN))
                return f.Fail(path + ".mySlotType",
                              "ids from " + std::to_string(kFirstSkinItemId) + " up are skins, and only they");
            if (ok) content.items.push_back(item);
            return ok;
        });
}

bool LoadAircraft(GameContent& content, std::string& error) {
    // The list may have any length from one entry up, and an aircraft carries no id to compare
    // with its position.
    return LoadList(content, "aircraft.json", "aircraft", 1, /*exact=*/false, error,
                    [&](ContentFile& f, const Json& entry, const std::string& path, size_t) {
                        // The model name is only stored at this stage, because battle.json has not
                        // been read yet; CheckAircraftModels compares it later. Base hit points
                        // start at 1, unlike the other base stats, which may be 0.
                        Aerocraft_Base aero;
                        bool ok = f.String(entry, path, "aeroName", aero.aeroName, false) &&
                                  f.String(entry, path, "aeroInfo", aero.aeroInfo, true) &&
                                  f.OptionalPicture(entry, path, "aeropSprite", aero.aeropSprite) &&
                                  f.Int(entry, path, "aeroDmgBase", aero.aeroDmgBase, 0, kMaxStat) &&
                                  f.Int(entry, path, "aeroArmorBase", aero.aeroArmorBase, 0, kMaxStat) &&
                                  f.Int(entry, path, "aeroHpBase", aero.aeroHpBase, 1, kMaxStat) &&
                                  f.Int(entry, path, "skinBase", aero.skinBase, 0, kMaxStat);
                        // Optional: an aircraft without one flies the battle's player model.
                        if (ok && entry.contains("model")) ok = f.String(entry, path, "model", aero.model, false);
                        if (ok) content.aircraft.push_back(aero);
                        return ok;
                    });
}

bool LoadMaps(GameContent& content, std::string& error) {
    return LoadList(content, "maps.json", "maps", 1, /*exact=*/false, error,
                    [&](ContentFile& f, const Json& entry, const std::string& path, size_t) {
                        // The cloud speed and intensity have the same ranges as in battle.json's
                        // clouds part, 0 to 1000 and 0 to 1.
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

// The gift table: a currency gift names its currency, its caption key and its
// icon; an item gift names the hangar item by id and takes that item whole
// (its rarity decides a duplicate's pay). Each entry is one or the other.
bool LoadGifts(GameContent& content, std::string& error) {
    using Item = Item_Controller;
    return LoadList(content, "gifts.json", "gifts", 1, /*exact=*/false, error,
                    [&](ContentFile& f, const Json& entry, const std::string& path, size_t) {
                        const bool isItem = entry.contains("item");
                        // Equal answers cover both faults at once: true and true means both keys
                        // are given, false and false means neither is.
                        if (isItem == entry.contains("currency"))
                            return f.Fail(path, "needs either \"item\" or \"currency\", not both");
                        Gift gift;
                        if (isItem) {
                            int id = 0;
                            if (!f.Int(entry, path, "item", id, 0, kItemCount - 1)) return false;
                            // Takes a copy, so changes to the gift leave the hangar item alone.
                            // The id is in range because LoadItems has already filled the list
                            // with exactly kItemCount items.
                            gift.myItem = content.items.at(static_cast<size_t>(id));
                            // An item gift is set to SINGLE whatever the hangar item says; a
                            // currency gift below is set to MULTIPLE.
                            gift.myItem.myMultiple = Item::MultipleSingle::SINGLE;
                        } else {
                            Item& item = gift.myItem;
                            item.myMultiple = Item::MultipleSingle::MULTIPLE;
                            const bool ok = f.Enum(entry, path, "currency", item.myCurrency,
                                                   {{"MONEY", Item::BuyCurrency::MONEY},
                                                    {"GOLD", Item::BuyCurrency::GOLD},
                                                    {"EXP", Item::BuyCurrency::EXP},
                                                    {"SKILLPOINT", Item::BuyCurrency::SKILLPOINT}}) &&
                                            f.String(entry, path, "itemName", item.itemName, false) &&
                                            f.OptionalPicture(entry, path, "icon", item.icon);
                            if (!ok) return false;
                            // The reader accepts an entry without an icon, but a currency gift has
                            // no hangar item to take a picture from, so it is required here.
                            if (!item.icon) return f.Fail(path + ".icon", "a currency gift needs its picture");
                        }
                        content.gifts.push_back(gift);
                        return true;
                    });
}

// The quest templates. Every one must be able to end: its target is at least
// 1 (the panel divides by it) and its type gains progress from battles, so a
// bomber quest, which never does, would hold its slot for good.
bool LoadQuests(GameContent& content, std::string& error) {
    using Type = Quest::TypeQuest;
    return LoadList(content, "quests.json", "questsInList", 1, /*exact=*/false, error,
                    [&](ContentFile& f, const Json& entry, const std::string& path, size_t) {
                        Quest quest;
                        // killBomber stays among the known names so that it gets the explanation
                        // below and not a complaint about an unknown type.
                        bool ok = f.Enum(entry, path, "myQType", quest.myQType,
                                         {{"killaAeroplansPerGame", Type::killaAeroplansPerGame},
                                          {"killAeroplansAll", Type::killAeroplansAll},
                                          {"killElitAeroplans", Type::killElitAeroplans},
                                          {"killBomber", Type::killBomber},
                                          {"killAeroplansByWings", Type::killAeroplansByWings},
                                          {"killAeroplansByEngine", Type::killAeroplansByEngine},
                                          {"delaDmgPerGame", Type::delaDmgPerGame},
                                          {"delaDamage", Type::delaDamage},
                                          {"playGame", Type::playGame}}) &&
                                  f.Int(entry, path, "count", quest.count, 1, kMaxPrice) &&
                                  f.Int(entry, path, "progress", quest.progress, 0, kMaxPrice) &&
                                  f.Int(entry, path, "reward", quest.reward, 0, kMaxStat);
                        if (ok && quest.myQType == Type::killBomber)
                            return f.Fail(path + ".myQType", "a bomber quest never gains progress and could not end");
                        // A quest must start unfinished: progress 4 of 5 passes, 5 of 5 is
                        // refused.
                        if (ok && quest.progress >= quest.count)
                            return f.Fail(path + ".progress", "must be below count");
                        // Templates start inactive; the file has no say in it.
                        quest.active = false;
                        if (ok) content.quests.push_back(quest);
                        return ok;
                    });
}

// Appends to `out` without clearing it, so it expects an empty list. On a fault, the pictures
// found before it remain there.
bool LoadPictureList(ContentFile& f, const Json& root, const char* name, size_t minimum,
                     std::vector<const Picture*>& out) {
    const Json* list = nullptr;
    if (!f.Array(root, "", name, list)) return false;
    // The minimum is the caller's rule: one avatar is enough, while the level icons need seven.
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

constexpr const char* kSlicesFile = "Pictures/UI/slices.json";

// The nine-slice borders by picture path. The file is optional (pictures
// without an entry are drawn whole), but one that exists must be sound.
bool LoadSlices(GameContent& content, std::map<std::string, glm::vec4>& borders, std::string& error) {
    // A missing file counts as success with `borders` left empty, so widgets then keep their
    // default border.
    if (!Resources::Resolve(kSlicesFile)) return true;
    ContentFile f(content, kSlicesFile);
    Json root;
    bool ok = f.Open(root);
    // `ok` is tested before the iterator, so a document that failed to open is not walked, and the
    // first bad border ends the loop.
    for (auto it = root.begin(); ok && it != root.end(); ++it) {
        glm::vec4 border{0.0f};
        ok = f.Vec<4>(root, "", it.key().c_str(), border);
        // One side out of range is enough to refuse the whole border: (12, 12, 12, 5000) fails,
        // while 0 and 4096 themselves pass.
        if (ok && (glm::any(glm::lessThan(border, glm::vec4(0.0f))) ||
                   glm::any(glm::greaterThan(border, glm::vec4(4096.0f)))))
            ok = f.Fail(it.key(), "borders must be from 0 to 4096 pixels");
        if (ok) borders[it.key()] = border;
    }
    if (!ok) error = f.error;
    return ok;
}

// Joins each widget role with its picture and, where there is one, the picture's border. The
// borders must have been loaded before.
bool LoadWidgetArt(ContentFile& f, const Json& root, const std::map<std::string, glm::vec4>& borders,
                   std::map<std::string, WidgetPicture>& out) {
    auto it = root.find("widgets");
    if (it == root.end()) return true;  // plain coloured widgets
    if (!it->is_object()) return f.Fail("widgets", "expected an object");
    for (auto role = it->begin(); role != it->end(); ++role) {
        WidgetPicture art;
        if (!f.OptionalPicture(*it, "widgets", role.key().c_str(), art.picture)) return false;
        // A role without a picture gets no entry in `out`, so having an entry means having a
        // picture.
        if (!art.picture) continue;
        // The match is on the exact text of the picture's path, so a key in the slices file has to
        // be spelled the same way.
        if (auto border = borders.find(art.picture->path); border != borders.end()) art.border = border->second;
        out[role.key()] = art;
    }
    return true;
}

bool LoadInterface(GameContent& content, std::string& error) {
    std::map<std::string, glm::vec4> borders;
    // Runs first because LoadWidgetArt copies the borders out of this map, which is gone once the
    // function returns.
    if (!LoadSlices(content, borders, error)) return false;
    ContentFile f(content, "interface.json");
    Json root;
    bool ok = f.Open(root) && LoadPictureList(f, root, "playerAvatars", 1, content.playerAvatars) &&
              LoadPictureList(f, root, "playerLevelIcon", 7, content.playerLevelIcon) &&
              LoadWidgetArt(f, root, borders, content.widgetArt);
    if (!ok) error = f.error;
    return ok;
}

bool LoadPalette(GameContent& content, std::string& error) {
    return content.palette.Load("Interface/palette.json", error);
}

bool LoadAnimations(GameContent& content, std::string& error) {
    auto file = Resources::Resolve("animations.json");
    // A path that does not resolve skips the read and leaves `text` empty, so `file` is
    // dereferenced only when it holds a value.
    auto text = file ? ReadWholeFile(*file) : std::nullopt;
    if (!text) {
        error = "animations.json: file is missing";
        return false;
    }
    return content.animations.LoadJson(*text, "animations.json", error);
}

// English is what every other language falls back to, so the start stops
// when its table would give no text at all: missing, unreadable, not UTF-8,
// or without one entry. A fault in any other table, or a defective line
// further down the English one, is a warning naming the file and the line;
// the game then copes as its loader does (a missing table shows English, a
// defective line keeps the entries above it).
bool CheckLocalization(std::string& error) {
    for (const std::string& code : kLanguageCodes) {
        const std::string resource =
            std::string(LocalizationSettings::GENERAL_PATH) + code + "/" + LocalizationSettings::DEFAULT_LANG_FILE;
        const std::string file = resource + ".txt";
        const bool isFallback = code == LocalizationSettings::DEFAULT_LANGUAGE;
        // Returns false itself, so that `return fatal(...)` sets the message and ends the whole
        // check in one step. `warn` returns nothing, and the loop goes on to the next language.
        auto fatal = [&](const std::string& what) {
            error = file + ": " + what;
            return false;
        };
        auto warn = [&](const std::string& what) { Debug::Diagnostic(LogLevel::Warning, file + ": " + what); };

        auto text = Resources::LoadText(resource);
        if (!text) {
            // Separates the two reasons for having no text, because the effect differs: a missing
            // table shows English, an unreadable one shows its keys.
            const bool exists = Resources::Exists(resource);
            if (isFallback) return fatal(exists ? "file cannot be read" : "file is missing");
            warn(exists ? "file cannot be read; its keys show as themselves"
                        : "file is missing; the English texts are shown instead");
            continue;
        }
        const LocalizationReport report = Localization::Inspect(*text);
        const std::string notUtf8 = "line " + std::to_string(report.firstNonUtf8Line) + ": not valid UTF-8";
        // Comes before the checks on entries, so bad encoding stops the start even when the
        // English table has usable entries.
        if (isFallback && report.firstNonUtf8Line > 0) return fatal(notUtf8);
        // No entries and no defects means the table has nothing to offer, yet no line can be
        // blamed, so the message names the file alone.
        if (report.entries == 0 && report.defects.empty()) {
            if (isFallback) return fatal("holds no entries");
            warn("holds no entries; its keys show as themselves");
            continue;
        }
        if (!report.defects.empty()) {
            const LocalizationDefect& first = report.defects.front();
            const std::string where = "line " + std::to_string(first.line) + ": " + first.reason;
            // Entries counted before the defect make the English table usable, so the fault then
            // falls through to the warning below.
            if (isFallback && report.entries == 0) return fatal(where + ", and no entry comes before it");
            std::string more;
            // The first defect is already named, so three defects give "2 more".
            if (report.defects.size() > 1)
                more = " (" + std::to_string(report.defects.size() - 1) + " more defective lines after it)";
            warn(where + "; the entries from this line on show their keys" + more);
        }
        // Bytes that are not UTF-8 where the first defect does not name them
        // (in a comment, or further down) are still a file in the wrong
        // encoding.
        const bool reported = !report.defects.empty() && report.defects.front().line == report.firstNonUtf8Line;
        if (report.firstNonUtf8Line > 0 && !reported) warn(notUtf8);
    }
    return true;
}

// An aircraft's model must be one of the battle's; the player aircraft
// builds every aircraft's body from it.
bool CheckAircraftModels(const GameContent& content, std::string& error) {
    // Needs both the aircraft and battle.json to be loaded, which is why it is a separate pass and
    // not part of LoadAircraft.
    for (size_t i = 0; i < content.aircraft.size(); ++i) {
        const std::string& model = content.aircraft[i].model;
        // An empty name passes, since that aircraft flies the player model.
        if (model.empty() || content.battle.models.count(model)) continue;
        error = "aircraft.json: " + ContentFile::Element("aircraft", i) + ".model: no model \"" + model +
                "\" in battle.json";
        return false;
    }
    return true;
}

}  // namespace

bool LoadGameContent(GameContent& content, std::string& error) {
    // The loaders append to their lists, so without this reset a second load would add its entries
    // behind those of the first.
    content = GameContent{};
    // && runs the loaders from left to right. Keep LoadItems ahead of LoadGifts, and LoadAircraft
    // and LoadBattleContent ahead of CheckAircraftModels. After a false result `content` is only
    // partly filled and should not be used.
    return LoadItems(content, error) && LoadAircraft(content, error) && LoadMaps(content, error) &&
           LoadGifts(content, error) && LoadQuests(content, error) && LoadInterface(content, error) &&
           LoadPalette(content, error) && LoadAnimations(content, error) &&
           LoadBattleContent(content, content.battle, error) && CheckAircraftModels(content, error) &&
           CheckLocalization(error);
}

}  // namespace sky
