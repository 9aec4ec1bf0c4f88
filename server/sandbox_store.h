// The sandbox store: our own desktop form of a phone platform's in-app
// purchase service. It sells the game's gold packs for no money, records
// every purchase, and answers each with a receipt that the server signs, so
// the game can tell a receipt of this server from one anyone could write.
//
// Provides: the product table, the receipt's canonical bytes (what the
// signature covers, docs/server-api.md gives them byte for byte), the
// signing key's loading and first-start creation, and signing. The game
// checks receipts with the same canonical bytes (platform/in_app_purchase.h).
//
// The signing key: an Ed25519 key pair (libsodium crypto_sign) made from a
// 32-byte seed. The seed comes from the environment variable
// SKYTURRET_STORE_SIGNING_KEY (64 hex digits) when it is set, else from the
// key file (--store-key, by default beside the SQLite file), which is made
// with mode 0600 on first start when missing. The seed and the secret key
// are never logged, never sent and never part of an error text; only the
// public key leaves the server.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sky::server {

struct StoreProduct {
    std::string_view productId;
    std::int64_t gold;
    std::string_view price;  // display text only: the sandbox charges nothing
};

// The three packs, in the order the shop lists them.
std::span<const StoreProduct> StoreProducts();
const StoreProduct* FindStoreProduct(std::string_view productId);

// What a purchase answers, a setting of the server for the game's tests.
enum class StoreOutcome { Confirm, Cancel, Fail };

struct ReceiptFields {
    std::string transactionId;  // 32 lowercase hex digits (128 random bits)
    std::string productId;
    std::int64_t gold = 0;
    std::int64_t accountId = 0;
    std::int64_t issuedAtSec = 0;  // seconds since the epoch, UTC
};

// The bytes the signature covers: one "name=value" line per field after a
// version line, each ended by "\n", numbers in plain decimal.
std::string ReceiptSignedBytes(const ReceiptFields& receipt);

// An Ed25519 key pair; `secretKey` never leaves the process.
struct StoreKeys {
    std::string publicKey;  // crypto_sign_PUBLICKEYBYTES raw bytes
    std::string secretKey;  // crypto_sign_SECRETKEYBYTES raw bytes
};

// The key pair from `envSeedHex` when it is not empty, else from the file
// at `keyFile` (made with a fresh random seed when missing). Nothing and
// `problem` set when the seed is malformed or the file cannot be read or
// made; `problem` names the file or the variable, never the key.
std::optional<StoreKeys> LoadStoreKeys(const std::string& envSeedHex, const std::string& keyFile, std::string& problem);

// The detached signature (crypto_sign_BYTES raw bytes) of the receipt.
std::string SignReceipt(const ReceiptFields& receipt, const StoreKeys& keys);

std::string LowerHex(std::string_view bytes);

}  // namespace sky::server
