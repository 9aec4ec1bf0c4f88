// skyturret: the game.
//
// With --headless the game runs with no window or sound device on a fixed
// time step: driven by a script (--script), played by the bot (--bot: one
// battle, then a JSON summary line), or booting to the main menu and
// printing one JSON line of its state.
#include <fstream>
#include <iostream>
#include <memory>

#include "app/bot.h"
#include "app/command_line.h"
#include "app/game_session.h"
#include "app/script_driver.h"

int main(int argc, char** argv) {
    sky::CommandLine commandLine;
    std::string message;
    int exitCode = 0;
    if (!sky::ParseCommandLine(argc, argv, commandLine, message, exitCode)) {
        (exitCode == 0 ? std::cout : std::cerr) << message << "\n";
        return exitCode;
    }
    if (!commandLine.headless) {
        std::cerr << "skyturret: this build has no desktop window yet; running headless.\n";
    }

    sky::GameSession session(commandLine.game);
    std::string error;
    if (!session.Start(error)) {
        std::cerr << "skyturret: cannot start: " << error << "\n";
        return 1;
    }

    if (commandLine.bot && commandLine.script.empty()) {
        // One battle, from the main menu to the results and back, then its
        // summary as one line of JSON.
        if (!session.RunUntilMenu()) {
            std::cerr << "skyturret: the game did not reach the main menu\n";
            return 1;
        }
        sky::BotSummary summary = sky::PlayBotBattle(session);
        std::cout << summary.ToJson().dump() << "\n";
        return summary.finished ? 0 : 1;
    }

    // With a script, the bot (if asked for) plays battle after battle while
    // the script advances time and reads the game.
    std::unique_ptr<sky::BotGunner> bot;
    if (commandLine.bot) {
        bot = std::make_unique<sky::BotGunner>(session);
        session.SetBeforeFrame([&bot, &session] {
            if (bot->Done()) bot = std::make_unique<sky::BotGunner>(session);
            bot->Think();
        });
    }

    if (!commandLine.script.empty()) {
        sky::ScriptDriver driver(session, std::cout);
        if (commandLine.script == "-") return driver.Run(std::cin);
        std::ifstream file(commandLine.script);
        if (!file) {
            std::cerr << "skyturret: cannot read the script " << commandLine.script << "\n";
            return 2;
        }
        return driver.Run(file);
    }

    if (!session.RunUntilMenu()) {
        std::cerr << "skyturret: the game did not reach the main menu\n";
        return 1;
    }
    std::cout << session.State().dump() << "\n";
    return 0;
}
