// The libraries' headers nearly every unit of the browser build reads,
// compiled once per library (web/CMakeLists.txt). They stay system headers,
// as they are when included one by one: warnings about their code are not
// ours.
#pragma once
#pragma GCC system_header

#include <algorithm>
#include <array>
#include <cmath>
#include <coroutine>
#include <filesystem>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>
