#include "platform/storage_sync.h"

namespace sky {

void PersistDataFolder() {}

}  // namespace sky
