// The live records: load, create and save.
//
// A key is present when the text stored under it is not empty. A present
// text that is not a readable record of its kind is never lost: it is kept in
// the store under "<key>.unreadable-<n>" (the first free n) before the new
// record takes the key, and an engine diagnostic says so. A readable record
// with numbers outside their ranges is loaded with them clamped (records.h).
#include <algorithm>

#include "battle/player_fly_controller.h"
#include "battle/world_canvas_controller.h"
#include "meta/localization.h"
#include "platform/device.h"
#include "platform/engine_settings.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/saturating.h"
#include "shell/fly_gui.h"
#include "shell/save_notice.h"

namespace sky {
namespace {

constexpr const char* kGameDataKey = "gameData";
constexpr const char* kSettingsKey = "settings";
constexpr const char* kMissionsKey = "missions";

std::string PlayerKey(int index) { return "player_" + std::to_string(index); }

// A failed commit keeps the changes for the next save; the player is told at
// once that they are not on disk.
void Commit() {
    PlayerPrefs::Save();
    SaveNotice::Follow();
}

}  // namespace

void FlyGUI::KeepAside(const std::string& key, const std::string& text, const std::string& reason) {
    std::string asideKey;
    for (int n = 1;; ++n) {
        asideKey = key + ".unreadable-" + std::to_string(n);
        if (!PlayerPrefs::HasKey(asideKey)) break;
    }
    PlayerPrefs::SetString(asideKey, text);
    Debug::Diagnostic(LogLevel::Error, "saved record \"" + key + "\" cannot be read (" + reason + "); kept as \"" +
                                           asideKey + "\" and replaced by a new record");
}

// ---------------------------------------------------------------- saves

void FlyGUI::SaveGameData() {
    if (!myData) return;
    PlayerPrefs::SetString(kGameDataKey, ToJsonText(*myData));
    Commit();
}

void FlyGUI::SaveSettings() {
    if (!mySettings) return;
    PlayerPrefs::SetString(kSettingsKey, ToJsonText(*mySettings));
    Commit();
}

void FlyGUI::SaveMissions() {
    if (!myMissions) return;
    PlayerPrefs::SetString(kMissionsKey, ToJsonText(*myMissions));
    Commit();
}

void FlyGUI::SavePlayers(int _id) {
    if (_id < 0 || _id >= static_cast<int>(myPlayers.size()) || !myPlayers[static_cast<size_t>(_id)]) {
        Debug::Diagnostic(LogLevel::Warning, "SavePlayers: no pilot " + std::to_string(_id));
        return;
    }
    PlayerPrefs::SetString(PlayerKey(_id), ToJsonText(*myPlayers[static_cast<size_t>(_id)]));
    Debug::Logf("Save Player N: {}", _id);
    Commit();
}

void FlyGUI::SaveGameDataWithPlayer(int _id) {
    // The store's commit replaces its file whole: both texts reach the disk
    // together or neither does.
    if (_id >= 0 && _id < static_cast<int>(myPlayers.size()) && myPlayers[static_cast<size_t>(_id)]) {
        PlayerPrefs::SetString(PlayerKey(_id), ToJsonText(*myPlayers[static_cast<size_t>(_id)]));
        Debug::Logf("Save Player N: {}", _id);
    } else {
        Debug::Diagnostic(LogLevel::Warning, "SaveGameDataWithPlayer: no pilot " + std::to_string(_id));
    }
    if (myData) PlayerPrefs::SetString(kGameDataKey, ToJsonText(*myData));
    Commit();
}

// ---------------------------------------------------------------- game record

void FlyGUI::LoadGameData() {
    const std::string text = PlayerPrefs::GetString(kGameDataKey, "");
    if (!text.empty()) {
        auto loaded = std::make_shared<Game_Data>();
        std::string error;
        if (ParseRecord(text, *loaded, error)) {
            myData = std::move(loaded);
            Debug::Log("Loaded Data");
            return;
        }
        KeepAside(kGameDataKey, text, error);
    }
    CreateEmptyData();
    SaveGameData();
    Debug::Log("Create Data");
}

void FlyGUI::CreateEmptyData() { myData = std::make_shared<Game_Data>(); }

// ---------------------------------------------------------------- settings

void FlyGUI::LoadGameSettings() {
    const std::string text = PlayerPrefs::GetString(kSettingsKey, "");
    if (text.empty()) {
        // Nothing is applied: quality, volume and sensitivity keep their values.
        CreateEmptySettings();
        return;
    }
    auto loaded = std::make_shared<Settings>();
    std::string error;
    if (!ParseRecord(text, *loaded, error)) {
        KeepAside(kSettingsKey, text, error);
        CreateEmptySettings();
        return;
    }
    mySettings = std::move(loaded);
    QualitySettings::SetQualityLevel(mySettings->graphicQuality);
    AudioListener::SetVolume(mySettings->volume);
    DisplaySettings::SetFullscreen(mySettings->fullscreen);
    DisplaySettings::SetFrameCap(mySettings->frameCap);
    DisplaySettings::SetVsync(mySettings->vsync);
    if (PlayerFly_Controller::init) {
        PlayerFly_Controller::init->sense = mySettings->sense;
        PlayerFly_Controller::init->invertVertical = mySettings->invertY;
    }
    if (WorldCanvas_Controller::init) WorldCanvas_Controller::init->SetMarkersPalette(mySettings->markersPalette);
}

void FlyGUI::CreateEmptySettings() {
    mySettings = std::make_shared<Settings>();
    // The level the game runs at now (the engine's, or the one the desktop
    // chose for its renderer), so that the record and the settings window
    // tell the truth and the next launch keeps it.
    mySettings->graphicQuality = QualitySettings::GetQualityLevel();
    mySettings->lang = Localization::converSystemLangToCode(Device::GetSystemLanguage());
    PlayerPrefs::SetString(kSettingsKey, ToJsonText(*mySettings));  // committed by the next save
}

// ---------------------------------------------------------------- pilots

void FlyGUI::LoadingPlayers() {
    // The game keeps exactly one pilot, at index 0.
    const std::string key = PlayerKey(0);
    const std::string text = PlayerPrefs::GetString(key, "");
    if (!text.empty()) {
        auto loaded = std::make_shared<PlayerData>();
        std::string error;
        if (ParseRecord(text, *loaded, error)) {
            myPlayers = {std::move(loaded)};
            return;
        }
        KeepAside(key, text, error);
    }
    myPlayers = {std::make_shared<PlayerData>()};
    Debug::LogError("Create Player");
    PlayerPrefs::SetString(key, ToJsonText(*myPlayers.front()));  // committed by the next save
}

// ---------------------------------------------------------------- quests

void FlyGUI::LoadMissions() {
    const std::string text = PlayerPrefs::GetString(kMissionsKey, "");
    if (!text.empty()) {
        auto loaded = std::make_shared<Missions>();
        std::string error;
        if (ParseRecord(text, *loaded, error)) {
            myMissions = std::move(loaded);
            return;
        }
        KeepAside(kMissionsKey, text, error);
    }
    CreateMissions();
    SaveMissions();
    Debug::Log("Create Missions");
}

void FlyGUI::CreateMissions() {
    using Type = Quest::TypeQuest;
    auto quest = [](Type type, int count, int reward) { return Quest{true, type, count, 0, reward}; };
    auto missions = std::make_shared<Missions>();
    missions->myQuests = {
        quest(Type::killaAeroplansPerGame, 3, 3), quest(Type::delaDamage, 1000, 4),         quest(Type::playGame, 3, 3),
        quest(Type::killAeroplansAll, 15, 4),     quest(Type::killAeroplansByEngine, 5, 3),
    };
    myMissions = std::move(missions);
}

void FlyGUI::PushDataTOCheck(float killPerGame, int killAll, float dmgPerGame, int dmgAll, int gPlayed, int kByWing,
                             int kByEngine, int kAces) {
    if (!myMissions) return;
    using Type = Quest::TypeQuest;
    // Truncated toward zero, held at int's range (NaN counts 0); progress
    // is never below 0.
    auto count = [](int value) { return std::max(value, 0); };
    const int perGameKills = count(TruncateToInt(killPerGame));
    const int perGameDamage = count(TruncateToInt(dmgPerGame));
    for (Quest& quest : myMissions->myQuests) {
        if (!quest.active) continue;
        // Progress follows the counters (assignment, not addition); a bomber
        // quest, or a type outside the list, keeps its progress.
        switch (quest.myQType) {
            case Type::killaAeroplansPerGame: quest.progress = perGameKills; break;
            case Type::killAeroplansAll: quest.progress = count(killAll); break;
            case Type::killElitAeroplans: quest.progress = count(kAces); break;
            case Type::killBomber: break;
            case Type::killAeroplansByWings: quest.progress = count(kByWing); break;
            case Type::killAeroplansByEngine: quest.progress = count(kByEngine); break;
            case Type::delaDmgPerGame: quest.progress = perGameDamage; break;
            case Type::delaDamage: quest.progress = count(dmgAll); break;
            case Type::playGame: quest.progress = count(gPlayed); break;
        }
    }
    SaveMissions();
}

}  // namespace sky
