#include "platform/storage_sync.h"

#include <emscripten.h>

namespace sky {
namespace {

// The page mounts the data folder on IDBFS and loads it before main runs
// (web/shell.html). One mirroring at a time: IDBFS works out what changed
// when a run starts, so two overlapping runs could store an older state
// after a newer one.
EM_JS(void, sky_persist_data_folder, (), {
    var state = Module.skyturretStorage || (Module.skyturretStorage = {running : false, again : false, failures : 0});
    if (state.running) {
        state.again = true;
        return;
    }
    function run() {
        state.running = true;
        state.again = false;
        FS.syncfs(
            false, function(error) {
                state.running = false;
                if (error) {
                    state.failures++;
                    console.error('skyturret: the saved game could not be stored in the browser: ' + error);
                }
                if (state.again) run();
            });
    }
    run();
});

}  // namespace

void PersistDataFolder() { sky_persist_data_folder(); }

}  // namespace sky
