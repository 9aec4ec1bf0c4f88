// Live reload of the screens' looks: the layout files are read again and what
// they place and paint (rectangles; images' colours, pictures and slicing;
// labels' sizes, colours and alignment) is applied to the running screens'
// nodes in place. The game's state stays as it is: components, listeners,
// texts, values, fill amounts, shown or hidden, and pictures the code set
// where the layout names none (the pilot's avatar).
//
// All or nothing: every file is read and checked first; a file that fails to
// load, or names a node the running screen lacks (adding a node needs a
// restart), leaves every screen as it was and the message names the file and
// the node. The canvas's LayoutNotice, when there is one, shows that message
// until the next reload that succeeds.
//
// Threading: main loop only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/world.h"
#include "scene/content.h"

namespace sky {

// Reads the palette again too; `content` keeps the new one once every file
// has loaded.
bool ReloadScreenLooks(World& world, GameContent& content, std::string& error);

// Notices a designer's save: the modification times of the palette and the
// screens' layout files, compared with the last look. Cheap enough to ask
// about once a second.
class LayoutFileWatch {
public:
    LayoutFileWatch();  // takes the files' times as they are now
    // True once after a file changed, appeared or vanished since the last look.
    bool Changed();

private:
    std::vector<std::filesystem::file_time_type> Times() const;
    std::vector<std::filesystem::file_time_type> seen;
};

}  // namespace sky
