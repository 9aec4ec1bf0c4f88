// Map_WindowController: the map selection window.
//
// What stands here so far is what the boot needs: the map definitions and
// LoadMap, which puts the chosen map's sky on the scene. Tiles, locks and
// selection join it with the map window.
#pragma once

#include <vector>

#include "platform/scene.h"
#include "shell/definitions.h"

namespace sky {

class Map_WindowController : public Component {
public:
    static Map_WindowController* init;

    std::vector<Map_Base> maps;  // in map index order
    int currentMap = 0;

    void LoadMap();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};

}  // namespace sky
