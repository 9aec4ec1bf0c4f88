/*
 * Keeps one unowned client pointer, null until SetInstance stores one for Instance to return.
 */
#include "platform/backend_client.h"

namespace sky {
namespace {
BackendClient* installed = nullptr;
}

BackendClient* BackendClient::Instance() { return installed; }
void BackendClient::SetInstance(BackendClient* client) { installed = client; }

}  // namespace sky
