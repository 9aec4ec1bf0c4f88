// Shop_WindowController: the parts shop. It sells three special parts for
// money, reward boxes for gold, and exchanges gold for money; every purchase
// is an operation bound to a control. Each one checks the balance, changes
// the live game record, saves it at once and refreshes the menu's money or
// gold display, so the balance the player sees and the stored one agree the
// moment a purchase is made.
//
// The special parts, by the index the part controls pass:
//
//   index | item id | price (money)
//   ------+---------+--------------
//     0   |    0    |  3000
//     1   |    5    |  3000
//     2   |   15    |  9500
//
// An offer is shown exactly while its item is not owned (state <= 0). The
// offers of the list (myParts) follow a purchase at once; those of the parts
// panel (partsObj) and the panel itself only when the window opens again.
//
// Boxes cost 2 (small), 5 (medium) and 20 (big) gold. The exchange pays 1000
// money for exactly 1 gold, 1100 a gold for exactly 10, 1250 a gold for any
// other amount.
//
// States: hidden (the first frame centres and hides it) and shown, only
// through Activate. All state lives in the game record.
#pragma once

#include <array>

#include "platform/scene.h"

namespace sky {

class ScrollView;

class Shop_WindowController : public Component {
public:
    ScrollView* mySR = nullptr;       // the horizontally scrolling list
    std::array<Node*, 3> partsObj{};  // the parts panel's offers, by part index
    Node* partsWin = nullptr;         // the parts panel: shown while one of partsObj is
    std::array<Node*, 3> myParts{};   // the list's offers, by part index

    struct Part {
        int itemId;
        int price;  // money
    };
    static constexpr std::array<Part, 3> kParts{{{0, 3000}, {5, 3000}, {15, 9500}}};
    static constexpr float kScrollSec = 0.1f;

    // Gold price of a box kind: 0 small, 1 medium, any other the big one.
    static int BoxPrice(int _n);
    // Money for `count` gold (saturating).
    static int ExchangeMoney(int count);

    void Activate(bool value);
    void BuyParts(int id);
    void BuyChest(int _n);
    void ChangeGold(int count);
    void MoveScroll(float value);
    void UpdateParts();

protected:
    void Awake() override;
    void Start() override;

private:
    // Shows each offer exactly while its part is not owned.
    static void ShowUnowned(const std::array<Node*, 3>& offers);
};

}  // namespace sky
