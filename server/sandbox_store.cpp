/*
 * Sells a fixed list of products without taking money and answers a confirmed purchase with a
 * receipt signed by an Ed25519 key. LoadStoreKeys starts libsodium, takes the key's seed from an
 * environment value or a key file, which it creates if there is none, and derives the key pair.
 * Purchase checks the request, counts it against a rate limit, plays the configured outcome,
 * records the purchase and signs the fields it returns. Without keys the product list still works,
 * while the public key and purchases answer 503.
 */
#include "server/sandbox_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "server/backend_api.h"
#include "server/rate_limiter.h"

namespace sky::server {

namespace {

// The prices are what the shop shows; the sandbox takes no money for them.
constexpr std::array<StoreProduct, 3> kProducts{{
    {"40GB", 40, "$0.99"},
    {"100GB", 100, "$1.99"},
    {"600GB", 600, "$9.99"},
}};

constexpr std::size_t kTransactionIdBytes = 16;
constexpr std::size_t kSeedHexDigits = crypto_sign_SEEDBYTES * 2;
constexpr std::size_t kProductIdMaxBytes = 32;
constexpr const char* kEnvName = "SKYTURRET_STORE_SIGNING_KEY";

ApiResult Error(int status, const std::string& message) {
    ApiResult result;
    result.status = status;
    result.body = Json{{"error", message}};
    return result;
}

// The seed from 64 hex digits (either case); nothing when malformed.
std::optional<std::string> SeedFromHex(std::string_view hex) {
    if (hex.size() != kSeedHexDigits) return std::nullopt;
    std::string seed(crypto_sign_SEEDBYTES, '\0');
    std::size_t length = 0;
    if (sodium_hex2bin(reinterpret_cast<unsigned char*>(seed.data()), seed.size(), hex.data(), hex.size(), nullptr,
                       &length, nullptr) != 0 ||
        length != seed.size()) {
        return std::nullopt;
    }
    return seed;
}

// The pair follows from the seed alone, so keeping the seed is enough: after a restart the same
// public key still verifies earlier receipts.
StoreKeys KeysFromSeed(const std::string& seed) {
    StoreKeys keys;
    keys.publicKey.assign(crypto_sign_PUBLICKEYBYTES, '\0');
    keys.secretKey.assign(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                             reinterpret_cast<unsigned char*>(keys.secretKey.data()),
                             reinterpret_cast<const unsigned char*>(seed.data()));
    return keys;
}

// write may take only part of the text, so the loop continues from what was accepted. A call
// interrupted by a signal is repeated; a result of zero counts as failure, which keeps the loop
// from spinning without progress.
bool WriteAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes the key file with a fresh seed; O_EXCL, so of two processes
// starting at once on one folder exactly one makes it and the other reads it.
// False with errno EEXIST when it is there already.
bool CreateKeyFile(const std::string& keyFile, std::string& problem) {
    const int fd = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != EEXIST) problem = "cannot create the store key file " + keyFile + ": " + std::strerror(errno);
        return false;
    }
    std::string seed(crypto_sign_SEEDBYTES, '\0');
    randombytes_buf(seed.data(), seed.size());
    std::string text = LowerHex(seed) + "\n";
    sodium_memzero(seed.data(), seed.size());
    // Success waits for fsync, so the seed is handed to the disk before a receipt is signed with
    // it.
    const bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    sodium_memzero(text.data(), text.size());
    ::close(fd);
    // A partly written file is removed, because the next start would find it through O_EXCL and
    // then fail to read a seed from it.
    if (!ok) {
        problem = "cannot write the store key file " + keyFile;
        ::unlink(keyFile.c_str());
    }
    return ok;
}

std::optional<std::string> ReadKeyFile(const std::string& keyFile, std::string& problem) {
    const int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot read the store key file " + keyFile + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // The seed's digits and a line end; anything longer is not a key file.
    char buffer[kSeedHexDigits + 4];
    std::size_t size = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer + size, sizeof buffer - size);
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop; a text cut short then fails the digit
        // count in SeedFromHex.
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
        if (size == sizeof buffer) break;
    }
    ::close(fd);
    std::string_view text(buffer, size);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::optional<std::string> seed = SeedFromHex(text);
    // `text` points into this buffer, so the wipe has to come after the seed is decoded.
    sodium_memzero(buffer, sizeof buffer);
    if (!seed) problem = "the store key file " + keyFile + " does not hold 64 hex digits";
    return seed;
}

}  // namespace

std::span<const StoreProduct> StoreProducts() { return kProducts; }

const StoreProduct* FindStoreProduct(std::string_view productId) {
    for (const StoreProduct& product : kProducts)
        if (product.productId == productId) return &product;
    return nullptr;
}

// A verifier has to rebuild these bytes exactly, including the field order, the decimal numbers
// and the final newline, so any change here invalidates receipts already issued. A 40GB purchase
// has the lines "productId=40GB" and "gold=40". Purchase fills the fields with hex digits, a
// catalog id and integers, so no value can contain a newline and imitate another field.
std::string ReceiptSignedBytes(const ReceiptFields& receipt) {
    return "skyturret-receipt-v1\n"
           "transactionId=" +
           receipt.transactionId + "\nproductId=" + receipt.productId + "\ngold=" + std::to_string(receipt.gold) +
           "\naccountId=" + std::to_string(receipt.accountId) + "\nissuedAt=" + std::to_string(receipt.issuedAtSec) +
           "\n";
}

std::string LowerHex(std::string_view bytes) {
    // sodium_bin2hex also writes a terminating NUL: 2 bytes need room for 5 characters, and
    // dropping the last leaves 4 digits.
    std::string hex(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    hex.pop_back();
    return hex;
}

// The environment value wins over the file, and a malformed one is an error, not a reason to try
// the file. `problem` must be empty on entry: CreateKeyFile leaves it untouched when the file
// already exists, and that emptiness is what lets the read go ahead.
std::optional<StoreKeys> LoadStoreKeys(const std::string& envSeedHex, const std::string& keyFile,
                                       std::string& problem) {
    if (sodium_init() < 0) {
        problem = "libsodium failed to start";
        return std::nullopt;
    }
    std::optional<std::string> seed;
    if (!envSeedHex.empty()) {
        seed = SeedFromHex(envSeedHex);
        if (!seed) problem = std::string(kEnvName) + " does not hold 64 hex digits";
    } else if (keyFile.empty()) {
        problem = "no store key: give --store-key FILE or set " + std::string(kEnvName);
    } else if (CreateKeyFile(keyFile, problem) || problem.empty()) {
        seed = ReadKeyFile(keyFile, problem);
    }
    if (!seed) return std::nullopt;
    StoreKeys keys = KeysFromSeed(*seed);
    sodium_memzero(seed->data(), seed->size());
    return keys;
}

// Returns the raw signature bytes, which Purchase turns into hex. No length is asked for, since a
// detached Ed25519 signature has the fixed size crypto_sign_BYTES.
std::string SignReceipt(const ReceiptFields& receipt, const StoreKeys& keys) {
    const std::string message = ReceiptSignedBytes(receipt);
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(keys.secretKey.data()));
    return signature;
}

ApiResult BackendApi::ListProducts() {
    Json products = Json::array();
    for (const StoreProduct& product : kProducts)
        products.push_back(Json{{"productId", product.productId}, {"gold", product.gold}, {"price", product.price}});
    ApiResult result;
    result.body = Json{{"products", products}};
    return result;
}

ApiResult BackendApi::StorePublicKey() {
    if (!shared->storeKeys) return Error(503, "The store is not open on this server");
    ApiResult result;
    result.body = Json{{"publicKey", LowerHex(shared->storeKeys->publicKey)}, {"algorithm", "Ed25519"}};
    return result;
}

// The checks on the request come before the rate limiter, so a malformed body or an unknown
// product uses up none of the caller's allowance. The account is checked here as well as by the
// route, because it is dereferenced further down.
ApiResult BackendApi::Purchase(const Caller& caller, const Json& body) {
    if (!caller.account) return Error(401, "Not logged in");
    if (!body.is_object()) return Error(400, "body: expected a JSON object");
    auto found = body.find("productId");
    if (found == body.end()) return Error(400, "productId: missing");
    if (!found->is_string()) return Error(400, "productId: expected a string");
    const auto& productId = found->get_ref<const std::string&>();
    const StoreProduct* product = productId.size() <= kProductIdMaxBytes ? FindStoreProduct(productId) : nullptr;
    if (!product) return Error(404, "productId: no such product");
    if (!shared->storeKeys) return Error(503, "The store is not open on this server");
    // Each token has its own allowance; without a token hash the account id takes its place, as in
    // "purchase:7".
    const std::string key =
        "purchase:" + (caller.tokenHash.empty() ? std::to_string(*caller.account) : caller.tokenHash);
    if (auto retry = shared->limits->Hit(key, shared->settings.writesPerMinutePerToken, shared->nowSec())) {
        ApiResult limited = Error(429, "Too many requests; try again later");
        limited.retryAfterSec = *retry;
        return limited;
    }
    // The outcome is applied after the limiter, so cancelled and failed purchases count too.
    // Neither of them records a row or issues a receipt.
    switch (shared->settings.storeOutcome) {
        case StoreOutcome::Cancel: {
            ApiResult cancelled;
            cancelled.body = Json{{"status", "cancelled"}};
            return cancelled;
        }
        case StoreOutcome::Fail: return Error(503, "The store could not complete the purchase");
        case StoreOutcome::Confirm: break;
    }

    // Every request is a purchase of its own: the id is fresh randomness,
    // never derived from the request, so two equal requests are two
    // purchases and no client can choose or repeat an id.
    std::string raw(kTransactionIdBytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    ReceiptFields receipt{LowerHex(raw), std::string(product->productId), product->gold, *caller.account,
                          shared->nowSec()};
    // Recording comes before signing: if the storage throws, the exception leaves this method and
    // no receipt goes out for a purchase that was not stored.
    storage->RecordPurchase(
        PurchaseRow{receipt.transactionId, receipt.accountId, receipt.productId, receipt.gold, receipt.issuedAtSec});
    ApiResult result;
    result.status = 201;
    // accountId is sent as a string, which keeps all its digits in clients that read JSON numbers
    // as doubles, exact only up to 2^53. Its digits are the same as in the signed text, so a
    // verifier can insert them unchanged.
    result.body = Json{{"status", "confirmed"},
                       {"receipt",
                        {{"transactionId", receipt.transactionId},
                         {"productId", receipt.productId},
                         {"gold", receipt.gold},
                         {"accountId", std::to_string(receipt.accountId)},
                         {"issuedAt", receipt.issuedAtSec}}},
                       {"signature", LowerHex(SignReceipt(receipt, *shared->storeKeys))}};
    return result;
}

}  // namespace sky::server

namespace sky::server {

// Throwing, instead of ignoring the row, makes a purchase on such a storage fail: RequestPath
// answers StorageError with a 503, and this text goes to the log.
void Storage::RecordPurchase(const PurchaseRow&) { throw StorageError("this storage keeps no purchases"); }

std::vector<PurchaseRow> Storage::PurchasesOf(std::int64_t) { throw StorageError("this storage keeps no purchases"); }

}  // namespace sky::server
