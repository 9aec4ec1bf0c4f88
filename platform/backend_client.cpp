#include "platform/backend_client.h"

namespace sky {

namespace {
// The running game's client; not owned (the program, or a test, owns it).
BackendClient* installedClient = nullptr;
}  // namespace

BackendClient* BackendClient::Instance() { return installedClient; }

void BackendClient::SetInstance(BackendClient* client) { installedClient = client; }

}  // namespace sky
