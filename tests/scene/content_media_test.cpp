// The shipped pictures and sounds: every PNG the content files name is a
// whole, decodable picture of the size its header gives; the stretchable
// interface pieces really stretch; every clip the battle names is a WAV the
// sound device can play, at a sane level, and the clips the battle loops
// join end to start.
//
// Loading content only reads a PNG's header (scene/content.cpp), so a file
// cut short or damaged after its header would pass the start and show up as
// a missing texture; these checks read every byte.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/json.h"
#include "platform/resources.h"
#include "platform/world.h"
#include "scene/content.h"
#include "scene/scene_builder.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

namespace fs = std::filesystem;

const fs::path kContent = SKYTURRET_TEST_CONTENT_DIR;

std::uint32_t ReadBigEndian32(const std::string& bytes, size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

std::uint32_t ReadLittleEndian(const std::string& bytes, size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | std::uint8_t(bytes[at + static_cast<size_t>(i)]);
    return value;
}

std::uint32_t Crc32(const std::string& bytes, size_t from, size_t count) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < from + count; ++i) {
        crc ^= std::uint8_t(bytes[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

struct PngInfo {
    int widthPx = 0;
    int heightPx = 0;
};

// Why `bytes` is not a whole PNG ("" when it is): the chunk chain from the
// signature to IEND with every CRC right, and an image stream that inflates
// to exactly the rows the header's size calls for and decodes with the
// renderer's own decoder.
std::string CheckPng(const std::string& bytes, PngInfo& info) {
    static const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.compare(0, 8, kSignature) != 0) return "no PNG signature";
    size_t at = 8;
    std::string imageData;
    int channels = 0;
    int bitDepth = 0;
    bool ended = false;
    for (int index = 0; !ended; ++index) {
        if (at + 12 > bytes.size()) return "cut short inside the chunks";
        const std::uint32_t length = ReadBigEndian32(bytes, at);
        if (length > bytes.size() - at - 12) return "a chunk runs past the end of the file";
        const std::string type = bytes.substr(at + 4, 4);
        if (Crc32(bytes, at + 4, length + 4) != ReadBigEndian32(bytes, at + 8 + length))
            return type + " chunk CRC is wrong";
        if (index == 0 && type != "IHDR") return "the first chunk is not IHDR";
        if (type == "IHDR") {
            if (length != 13) return "IHDR has the wrong length";
            info.widthPx = static_cast<int>(ReadBigEndian32(bytes, at + 8));
            info.heightPx = static_cast<int>(ReadBigEndian32(bytes, at + 12));
            bitDepth = std::uint8_t(bytes[at + 16]);
            const int colourType = std::uint8_t(bytes[at + 17]);
            const std::map<int, int> channelsOf = {{0, 1}, {2, 3}, {3, 1}, {4, 2}, {6, 4}};
            if (!channelsOf.count(colourType)) return "unknown colour type";
            channels = channelsOf.at(colourType);
            // Row lengths below assume one pass; no tool of ours interlaces.
            if (bytes[at + 20] != 0) return "interlaced";
        } else if (type == "IDAT") {
            imageData += bytes.substr(at + 8, length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    if (at != bytes.size()) return "bytes after IEND";
    if (info.widthPx <= 0 || info.heightPx <= 0) return "empty picture";

    int inflatedLength = 0;
    char* inflated = stbi_zlib_decode_malloc(imageData.data(), static_cast<int>(imageData.size()), &inflatedLength);
    if (!inflated) return "the image data does not inflate";
    std::free(inflated);
    const long long rowBytes = (static_cast<long long>(info.widthPx) * channels * bitDepth + 7) / 8;
    if (inflatedLength != info.heightPx * (rowBytes + 1)) return "the image data is not the size the header gives";

    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!pixels) return std::string("the decoder refuses it: ") + stbi_failure_reason();
    stbi_image_free(pixels);
    if (w != info.widthPx || h != info.heightPx) return "decodes to another size";
    return "";
}

// Every ".png" string (value or member name) in the JSON files under the
// content folder: what the content names, however deep.
std::set<std::string> PicturePathsTheContentNames() {
    std::set<std::string> paths;
    const auto isPng = [](const std::string& s) { return s.size() > 4 && s.compare(s.size() - 4, 4, ".png") == 0; };
    std::function<void(const Json&)> walk = [&](const Json& value) {
        if (value.is_string() && isPng(value.get<std::string>())) paths.insert(value.get<std::string>());
        if (value.is_object())
            for (const auto& [key, member] : value.items()) {
                if (isPng(key)) paths.insert(key);
                walk(member);
            }
        if (value.is_array())
            for (const auto& element : value) walk(element);
    };
    for (const auto& entry : fs::recursive_directory_iterator(kContent))
        if (entry.is_regular_file() && entry.path().extension() == ".json") walk(Json::parse(ReadFile(entry.path())));
    return paths;
}

struct Wav {
    int rateHz = 0;
    std::vector<std::int16_t> samples;
};

// Why `bytes` is not a WAV the sound device takes ("" when it is): RIFF/WAVE
// with a PCM "fmt " chunk, mono, 16 bit, 22050 or 11025 Hz, and a data chunk
// of whole samples that lies inside the file.
std::string CheckWav(const std::string& bytes, Wav& wav) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return "not RIFF/WAVE";
    if (ReadLittleEndian(bytes, 4, 4) != bytes.size() - 8) return "the RIFF size is not the file's";
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t length = ReadLittleEndian(bytes, at + 4, 4);
        if (length > bytes.size() - at - 8) return id + " chunk runs past the end of the file";
        if (id == "fmt ") {
            if (length < 16) return "fmt chunk too short";
            if (ReadLittleEndian(bytes, at + 8, 2) != 1) return "not PCM";
            if (ReadLittleEndian(bytes, at + 10, 2) != 1) return "not mono";
            wav.rateHz = static_cast<int>(ReadLittleEndian(bytes, at + 12, 4));
            if (wav.rateHz != 22050 && wav.rateHz != 11025) return "rate is neither 22050 nor 11025 Hz";
            if (ReadLittleEndian(bytes, at + 22, 2) != 16) return "not 16 bit";
            if (ReadLittleEndian(bytes, at + 20, 2) != 2 || ReadLittleEndian(bytes, at + 16, 4) != 2u * wav.rateHz)
                return "block align or byte rate do not fit 16-bit mono";
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return "data before fmt";
            if (length % 2 != 0) return "data is not whole samples";
            wav.samples.resize(length / 2);
            for (size_t i = 0; i < wav.samples.size(); ++i)
                wav.samples[i] = static_cast<std::int16_t>(ReadLittleEndian(bytes, at + 8 + 2 * i, 2));
            return wav.samples.empty() ? "no samples" : "";
        }
        at += 8 + length + (length & 1u);
    }
    return "no data chunk";
}

// Every clip name battle.json gives (members named "...Sound").
std::set<std::string> ClipsTheBattleNames() {
    std::set<std::string> clips;
    std::function<void(const Json&)> walk = [&](const Json& value) {
        if (value.is_object())
            for (const auto& [key, member] : value.items()) {
                if (key.size() > 5 && key.compare(key.size() - 5, 5, "Sound") == 0 && member.is_string())
                    clips.insert(member.get<std::string>());
                walk(member);
            }
        if (value.is_array())
            for (const auto& element : value) walk(element);
    };
    walk(Json::parse(ReadFile(kContent / "battle.json")));
    return clips;
}

// The clips the built scene plays on a looping source.
std::set<std::string> LoopingClipsOfTheScene() {
    Resources::SetRoot(SKYTURRET_TEST_CONTENT_DIR);
    GameContent content;
    std::string error;
    EXPECT_TRUE(LoadGameContent(content, error)) << error;
    World world;
    EXPECT_TRUE(BuildScene(world, content, error)) << error;
    std::vector<AudioSource*> sources;
    world.Root().GetComponentsInChildren<AudioSource>(sources, true);
    std::set<std::string> loops;
    for (auto* source : sources)
        if (source->loop) loops.insert(source->clip);
    return loops;
}

double RmsOf(const std::vector<std::int16_t>& s, size_t from, size_t count) {
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(count));
}

TEST(ContentPictures, EveryPictureTheContentNamesIsAWholePngOfItsHeaderSize) {
    const std::set<std::string> paths = PicturePathsTheContentNames();
    // The item icons, map tiles, aircraft, avatars and the stretchable pieces
    // at least: a walker that finds nothing must not pass.
    EXPECT_GE(paths.size(), 25u + 5u + 2u + 8u + 7u);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(Resources::IsSafePath(path)) << "the loader refuses the path";
        const fs::path file = kContent / path;
        ASSERT_TRUE(fs::is_regular_file(file)) << "missing";
        PngInfo info;
        EXPECT_EQ(CheckPng(ReadFile(file), info), "");
    }
}

TEST(ContentPictures, StretchablePiecesRepeatOnlyIdenticalPixelsBetweenTheirBorders) {
    // A 9-slice piece keeps its border [left, bottom, right, top] px as
    // drawn and stretches what lies between; that only looks right if every
    // row is the same across the middle columns and every column the same
    // down the middle rows.
    const Json slices = Json::parse(ReadFile(kContent / "Pictures/UI/slices.json"));
    ASSERT_FALSE(slices.empty());
    for (const auto& [path, border] : slices.items()) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(border.is_array() && border.size() == 4);
        const int left = border[0], bottom = border[1], right = border[2], top = border[3];
        const std::string bytes = ReadFile(kContent / path);
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &w, &h, &n, 4);
        ASSERT_NE(pixels, nullptr);
        EXPECT_TRUE(left >= 0 && right >= 0 && left + right < w) << "no middle column";
        EXPECT_TRUE(top >= 0 && bottom >= 0 && top + bottom < h) << "no middle row";
        const auto at = [&](int x, int y) {
            return std::vector<stbi_uc>(pixels + (y * w + x) * 4, pixels + (y * w + x) * 4 + 4);
        };
        int differing = 0;
        for (int y = 0; y < h && left + right < w; ++y)
            for (int x = left + 1; x < w - right; ++x) differing += at(x, y) != at(left, y);
        for (int x = 0; x < w && top + bottom < h; ++x)
            for (int y = top + 1; y < h - bottom; ++y) differing += at(x, y) != at(x, top);
        stbi_image_free(pixels);
        EXPECT_EQ(differing, 0) << "pixels that stretching would smear";
    }
}

TEST(ContentSounds, EveryClipIsAMono16BitWaveAndTheBattleOnesStartAndStopWithoutAClick) {
    const std::set<std::string> battleClips = ClipsTheBattleNames();
    const std::set<std::string> loops = LoopingClipsOfTheScene();
    ASSERT_TRUE(battleClips.count("gun_loop") && battleClips.count("impact_metal")) << "the walker finds the clips";
    std::set<std::string> clips = battleClips;
    for (const auto& entry : fs::directory_iterator(kContent / "Sounds"))
        if (entry.path().extension() == ".wav") clips.insert(entry.path().stem().string());
    for (const std::string& clip : clips) {
        SCOPED_TRACE(clip);
        const fs::path file = kContent / "Sounds" / (clip + ".wav");
        ASSERT_TRUE(fs::is_regular_file(file)) << "missing";
        Wav wav;
        ASSERT_EQ(CheckWav(ReadFile(file), wav), "");
        int peak = 0;
        for (std::int16_t s : wav.samples) peak = std::max(peak, std::abs(int(s)));
        EXPECT_LT(peak, 32767) << "clipped";
        EXPECT_GT(peak, 32767 / 16) << "far below the normalised level (-24 dBFS)";
        if (battleClips.count(clip) && !loops.count(clip)) {
            // A one-shot that starts or ends away from zero clicks.
            EXPECT_LE(std::abs(int(wav.samples.front())), 330);
            EXPECT_LE(std::abs(int(wav.samples.back())), 330);
        }
    }
}

TEST(ContentSounds, LoopingClipsJoinTheirEndToTheirStart) {
    const std::set<std::string> loops = LoopingClipsOfTheScene();
    ASSERT_TRUE(loops.count("gun_loop")) << "the firing sound loops";
    for (const std::string& clip : loops) {
        SCOPED_TRACE(clip);
        Wav wav;
        ASSERT_EQ(CheckWav(ReadFile(kContent / "Sounds" / (clip + ".wav")), wav), "");
        const auto& s = wav.samples;
        const size_t edge = static_cast<size_t>(wav.rateHz / 100);  // 10 ms
        ASSERT_GT(s.size(), 4 * edge);
        // The step from the last sample to the first is no jump the clip
        // does not make anyway, and the level does not drop or leap there
        // (a faded-out one-shot played in a loop fails both).
        int largestStep = 0;
        for (size_t i = 1; i < s.size(); ++i) largestStep = std::max(largestStep, std::abs(s[i] - s[i - 1]));
        EXPECT_LE(std::abs(s.front() - s.back()), largestStep);
        const double endLevel = RmsOf(s, s.size() - edge, edge);
        const double startLevel = RmsOf(s, 0, edge);
        EXPECT_GT(std::min(endLevel, startLevel), 100.0) << "silence at the seam: a gap in the loop";
        EXPECT_LT(std::max(endLevel, startLevel) / std::min(endLevel, startLevel), 4.0)
            << "the level jumps at the seam";
    }
}

TEST(ContentMediaChecks, RejectPicturesAndClipsThatAreBrokenAfterTheirHeader) {
    const std::string png = ReadFile(kContent / "Pictures/Items/item_0.png");
    const std::string wav = ReadFile(kContent / "Sounds/ui_click.wav");
    PngInfo info;
    ASSERT_EQ(CheckPng(png, info), "");
    Wav clip;
    ASSERT_EQ(CheckWav(wav, clip), "");

    // A wider header with its CRC made right again: only the image data's
    // length gives it away.
    std::string wider = png;
    wider[19] = static_cast<char>(std::uint8_t(wider[19]) + 1);
    const std::uint32_t crc = Crc32(wider, 12, 17);
    for (int i = 0; i < 4; ++i) wider[29 + static_cast<size_t>(i)] = static_cast<char>(crc >> (24 - 8 * i));
    std::string flipped = png;
    flipped[png.size() / 2] = static_cast<char>(flipped[png.size() / 2] ^ 0x10);
    std::string stereo = wav;
    stereo[22] = 2;

    const std::vector<std::pair<std::string, std::string>> pictures = {
        {png.substr(0, png.size() - 12), "cut short inside the chunks"},
        {png.substr(0, png.size() - 40), "a chunk runs past the end of the file"},
        {flipped, "IDAT chunk CRC is wrong"},
        {wider, "the image data is not the size the header gives"},
    };
    for (const auto& [bytes, reason] : pictures) EXPECT_EQ(CheckPng(bytes, info), reason);
    const std::vector<std::pair<std::string, std::string>> clips = {
        {wav.substr(0, wav.size() - 2), "the RIFF size is not the file's"},
        {stereo, "not mono"},
    };
    for (const auto& [bytes, reason] : clips) EXPECT_EQ(CheckWav(bytes, clip), reason);
}

}  // namespace
}  // namespace sky::test
