/*
 * Keeps callables under text names and splits a command line into the words such a call is made
 * of. Each name holds a list of entries tagged with their owner; registering appends, forgetting
 * removes an owner's entries under every name, and a call runs the last entry.
 */
#include "platform/operations.h"

#include <algorithm>

namespace sky {

bool SplitOperationWords(std::string_view text, std::vector<std::string>& words) {
    words.clear();
    std::string word;
    bool quoted = false;
    bool inWord = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone starts a word, so "" yields an empty argument; quotes inside a word
            // join, so a"b c"d becomes ab cd.
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (inWord) words.push_back(std::move(word));
            // The moved-from string has an unspecified value, so it is cleared before reuse.
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return !quoted;
}

void OperationRegistry::Register(const std::string& name, const Component* owner, Fn fn) {
    auto& list = entries[name];
    // An owner has at most one entry per name; registering again replaces it and moves it to the
    // end, where Call picks it.
    list.erase(std::remove_if(list.begin(), list.end(), [owner](const Entry& e) { return e.owner == owner; }),
               list.end());
    list.push_back(Entry{owner, std::move(fn)});
}

void OperationRegistry::Forget(const Component* owner) {
    for (auto it = entries.begin(); it != entries.end();) {
        auto& list = it->second;
        list.erase(std::remove_if(list.begin(), list.end(), [owner](const Entry& e) { return e.owner == owner; }),
                   list.end());
        // Erasing invalidates the iterator, so the loop continues from the one erase returns.
        it = list.empty() ? entries.erase(it) : std::next(it);
    }
}

bool OperationRegistry::Call(const std::string& name, const std::vector<std::string>& args, Json& result,
                             std::string& error) const {
    auto it = entries.find(name);
    if (it == entries.end() || it->second.empty()) {
        error = "no operation " + name;
        return false;
    }
    // Copy: the operation may expose or forget operations while it runs.
    Fn fn = it->second.back().fn;
    return fn(args, result, error);
}

bool OperationRegistry::Has(const std::string& name) const {
    auto it = entries.find(name);
    return it != entries.end() && !it->second.empty();
}

std::vector<std::string> OperationRegistry::Names() const {
    std::vector<std::string> names;
    for (const auto& [name, list] : entries)
        if (!list.empty()) names.push_back(name);
    return names;
}

}  // namespace sky
