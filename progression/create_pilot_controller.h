// CreatePilot_Controller: a small window that only pages through the avatar
// pictures of the main controller, wrapping at both ends. Nothing reads the
// index it keeps; it changes no record.
#pragma once

#include "platform/scene.h"

namespace sky {

class Image;

class CreatePilot_Controller : public Component {
public:
    Image* avatarImg = nullptr;
    int avatarID = 0;

    void ChangeAvatar(bool next);

protected:
    void Awake() override;
    void Start() override;

private:
    void ShowAvatar();
};

}  // namespace sky
