/*
 * Runs VeltoUpdateArchiveSignature::verify over real files and compares each refusal with one of
 * five expected failures. The fixture makes a fresh key pair, writes a 4096-byte archive and signs
 * it, so a test changes one input at a time and leaves the rest valid. The cases together fix an
 * order: the path and size are judged first, then the lengths of signature and key, then the key
 * itself and finally the signature. Published vectors and signatures from the openssl tool guard
 * against libsodium merely agreeing with itself. A last test covers equality of VeltoStagedUpdate.
 */
#include "desktop/updatecore/VeltoUpdateArchiveSignature.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sodium.h>

#include "desktop/tests/updatecore/UpdateStorageSupport.hpp"
#include "desktop/updatecore/VeltoStagedUpdate.hpp"
#include "platform/tests/ShellCommand.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using Kind = VeltoUpdateFailure::Kind;
using Bytes = std::vector<uint8_t>;

// The expected failures. The last three share Kind::signature and differ only in their sentence,
// so the sentence tells a malformed key from an invalid one.
const VeltoUpdateFailure unavailable(Kind::archive, "The downloaded update archive is unavailable.");
const VeltoUpdateFailure wrongSize(Kind::archive, "The downloaded update archive has the wrong size.");
const VeltoUpdateFailure malformedMaterial(Kind::signature, "The update signing material is malformed.");
const VeltoUpdateFailure invalidKey(Kind::signature, "The embedded update public key is invalid.");
const VeltoUpdateFailure failedVerification(Kind::signature, "The update archive failed Ed25519 verification.");

// Two digits make one byte, so "af82" gives two bytes. The vector is cut to the length really
// decoded: text that stops decoding early gives a shorter result, which the size assertions of the
// OpenSSL test notice.
Bytes fromHex(const std::string& hex) {
    if (hex.empty()) return {}; // the empty message of the vectors
    Bytes bytes(hex.size() / 2);
    std::size_t length = 0;
    sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length, nullptr);
    bytes.resize(length);
    return bytes;
}

// Built from iterators rather than a C string, so zero bytes in an archive survive the trip into
// writeFile.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A key pair, an archive in a private folder and its signature.
class VeltoUpdateArchiveSignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // sodium_init gives 0 the first time and 1 when already initialised, as happens for later
        // tests in the same process; only a negative value is a failure.
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey.data(), secretKey.data());
        archive.resize(4096);
        // The fixed seed gives the same archive in every run, while the key pair is new for each
        // test.
        std::mt19937 random(7);
        for (uint8_t& byte : archive) byte = static_cast<uint8_t>(random());
        testing::writeFile(path, text(archive));
        // Must follow the filling of the archive and the making of the keys, since sign reads
        // secretKey.
        signature = sign(archive);
    }

    // Gives a detached signature, without the message attached. The length output is nullptr
    // because an Ed25519 signature has the fixed size crypto_sign_BYTES.
    Bytes sign(const Bytes& message) const {
        Bytes result(crypto_sign_BYTES);
        crypto_sign_detached(result.data(), nullptr, message.data(), message.size(), secretKey.data());
        return result;
    }

    // Leaves the size to the caller and takes everything else from the fixture, so a wrong size
    // can be tried against otherwise good input.
    std::expected<void, VeltoUpdateFailure> verify(uint64_t size) const {
        return VeltoUpdateArchiveSignature::verify(path, size, signature, publicKey);
    }

    // Declared before path, whose initialiser uses it; members are initialised in order of
    // declaration.
    testing::TestFolder folder;
    std::string path = folder / "Velto-2.zip";
    // Parentheses give a vector of that many zero bytes; braces would give a single element
    // holding the number. libsodium writes the key straight into this storage.
    Bytes publicKey = Bytes(crypto_sign_PUBLICKEYBYTES);
    Bytes secretKey = Bytes(crypto_sign_SECRETKEYBYTES);
    Bytes archive;
    Bytes signature;
};

// The vectors bring their own keys and signatures, so the fixture's key pair plays no part; just
// its path is reused. The empty message also shows that a zero-length file with expected size 0 is
// accepted.
TEST_F(VeltoUpdateArchiveSignatureTest, TheTestVectorsOfEd25519Verify) {
    struct Case {
        const char* label;
        const char* publicKey;
        const char* message;
        const char* signature;
    };
    const Case cases[] = {
        {"empty message", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
         "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"one byte", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
         "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
        {"two bytes", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
         "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    };
    for (const Case& c : cases) {
        const Bytes message = fromHex(c.message);
        testing::writeFile(path, text(message));
        EXPECT_TRUE(VeltoUpdateArchiveSignature::verify(path, message.size(), fromHex(c.signature),
                                                        fromHex(c.publicKey))
                        .has_value())
            << c.label;
    }
}

// A second call must give the same answer, so a successful verification may not use up or alter
// the archive.
TEST_F(VeltoUpdateArchiveSignatureTest, AGoodArchiveVerifiesAgainAndAgain) {
    EXPECT_TRUE(verify(archive.size()).has_value());
    EXPECT_TRUE(verify(archive.size()).has_value());
}

TEST_F(VeltoUpdateArchiveSignatureTest, TheFileIsCheckedBeforeTheSignature) {
    // One byte less than the 64 of a signature, and below one less than the 32 of a key.
    const Bytes shortSignature(63, 1);
    const Bytes shortKey(31, 1);
    struct Case {
        const char* label;
        uint64_t expectedSize;
        // References to the fixture's members and the locals above, which outlive the table.
        const Bytes& signature;
        const Bytes& key;
        VeltoUpdateFailure expected;
    };
    // The third row is wrong in both ways, 4097 expected bytes and short material, and must report
    // the size. The last two have the right size, so the length of the material decides.
    const Case cases[] = {
        {"one byte short", archive.size() - 1, signature, publicKey, wrongSize},
        {"one byte long", archive.size() + 1, signature, publicKey, wrongSize},
        {"wrong size beats malformed material", archive.size() + 1, shortSignature, shortKey, wrongSize},
        {"63-byte signature", archive.size(), shortSignature, publicKey, malformedMaterial},
        {"31-byte key", archive.size(), signature, shortKey, malformedMaterial},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VeltoUpdateArchiveSignature::verify(path, c.expectedSize, c.signature, c.key).error(), c.expected)
            << c.label;
    }
}

// The path itself must name a regular file; what a link leads to does not count.
TEST_F(VeltoUpdateArchiveSignatureTest, OnlyARegularFileAtThePathIsRead) {
    EXPECT_EQ(VeltoUpdateArchiveSignature::verify(folder / "missing.zip", 1, signature, publicKey).error(),
              unavailable);
    // Replaced by a link to the good archive before the call.
    std::filesystem::create_symlink(path, folder / "link.zip");
    // Size, signature and key all fit the link's target, so being a link is the sole ground for
    // refusal.
    EXPECT_EQ(VeltoUpdateArchiveSignature::verify(folder / "link.zip", archive.size(), signature, publicKey).error(),
              unavailable);
    // Opening a FIFO for reading normally waits for a writer. None exists here, so a verifier that
    // simply opened and read would hang the test.
    ASSERT_EQ(::mkfifo((folder / "fifo.zip").c_str(), 0600), 0);
    // Size 0 is what an empty FIFO usually reports, and the empty vector shows that 0 alone is no
    // ground for refusal. The type must therefore count as well.
    EXPECT_EQ(VeltoUpdateArchiveSignature::verify(folder / "fifo.zip", 0, signature, publicKey).error(), wrongSize);
    std::filesystem::create_directory(folder / "folder.zip");
    // Many file systems report 4096 as the size of a small directory, so the expected size may
    // well match here.
    EXPECT_EQ(VeltoUpdateArchiveSignature::verify(folder / "folder.zip", 4096, signature, publicKey).error(),
              wrongSize);
}

TEST_F(VeltoUpdateArchiveSignatureTest, AnArchivePastTheLimitIsRefusedEvenAtItsExactSize) {
    // 268435457 is 256 MiB plus one byte. Expected and real size agree, so wrongSize can come only
    // from an upper limit; a missing limit would show as failed verification instead.
    const std::string large = folder / "large.zip";
    testing::writeFile(large, "");
    ASSERT_EQ(::truncate(large.c_str(), 268435457), 0); // sparse
    EXPECT_EQ(VeltoUpdateArchiveSignature::verify(large, 268435457, signature, publicKey).error(), wrongSize);
}

TEST_F(VeltoUpdateArchiveSignatureTest, ChangedBytesKeysOrSignaturesFailVerification) {
    Bytes otherPublic(crypto_sign_PUBLICKEYBYTES);
    Bytes otherSecret(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(otherPublic.data(), otherSecret.data());
    Bytes changed = archive;
    // Flips one bit and keeps the length, so the size still fits and the signature has to catch
    // the change.
    changed.back() ^= 1;
    const Bytes otherArchiveSignature = sign(changed);
    // A point is encoded as its little-endian y coordinate with the sign of x in the top bit, so 1
    // followed by zeros is the point with y = 1. At 32 bytes it passes the length rule and must be
    // refused as a key.
    Bytes identity(32, 0);
    identity[0] = 1; // the neutral point: small order
    struct Case {
        const char* label;
        // Written to the path anew for each case, so the changed archive of one row does not reach
        // the next.
        Bytes contents;
        const Bytes& signature;
        const Bytes& key;
        VeltoUpdateFailure expected;
    };
    const Case cases[] = {
        {"last byte changed after signing", changed, signature, publicKey, failedVerification},
        {"signed with another key", archive, signature, otherPublic, failedVerification},
        {"signature of a different archive", archive, otherArchiveSignature, publicKey, failedVerification},
        {"the identity point as key", archive, signature, identity, invalidKey},
    };
    for (const Case& c : cases) {
        testing::writeFile(path, text(c.contents));
        EXPECT_EQ(VeltoUpdateArchiveSignature::verify(path, c.contents.size(), c.signature, c.key).error(), c.expected)
            << c.label;
    }
}

// A signature made by another implementation of Ed25519.
TEST_F(VeltoUpdateArchiveSignatureTest, OpenSSLSignaturesVerify) {
    using testing::runShellCommand;
    using testing::shellQuoted;
    const std::string key = folder / "key.pem";
    const std::string big = folder / "big.zip";
    // 1 MiB, far larger than the fixture's archive.
    Bytes contents(1 << 20);
    std::mt19937 random(11);
    for (uint8_t& byte : contents) byte = static_cast<uint8_t>(random());
    testing::writeFile(big, text(contents));
    ASSERT_EQ(runShellCommand("openssl genpkey -algorithm ed25519 -out " + shellQuoted(key)).second, 0);
    // Ed25519 signs the message itself; -rawin tells pkeyutl that the input is the raw message and
    // not a digest.
    ASSERT_EQ(runShellCommand("openssl pkeyutl -sign -rawin -inkey " + shellQuoted(key) + " -in " + shellQuoted(big) +
                              " -out " + shellQuoted(folder / "sig"))
                  .second,
              0);
    // The DER form of an Ed25519 public key ends with its 32 raw bytes, which tail cuts out. In
    // od, -An drops the offsets and -v keeps repeated lines from being folded into an asterisk.
    const auto [hexKey, keyStatus] =
        runShellCommand("openssl pkey -in " + shellQuoted(key) + " -pubout -outform DER | tail -c 32 | od -An -tx1 -v");
    const auto [hexSignature, signatureStatus] = runShellCommand("od -An -tx1 -v " + shellQuoted(folder / "sig"));
    ASSERT_EQ(keyStatus, 0);
    ASSERT_EQ(signatureStatus, 0);
    // od separates bytes with spaces and lines with newlines, and fromHex names no characters to
    // ignore.
    auto hexOnly = [](std::string hex) {
        std::erase_if(hex, [](char c) { return c == ' ' || c == '\n'; });
        return hex;
    };
    const Bytes opensslKey = fromHex(hexOnly(hexKey));
    const Bytes opensslSignature = fromHex(hexOnly(hexSignature));
    // A shell pipeline normally reports the status of its last command, so a failure before od may
    // show only as a wrong length.
    ASSERT_EQ(opensslKey.size(), 32u);
    ASSERT_EQ(opensslSignature.size(), 64u);
    EXPECT_TRUE(VeltoUpdateArchiveSignature::verify(big, contents.size(), opensslSignature, opensslKey).has_value());
    // Changes the top bit of byte 524288, the middle one, so the content far from both ends is
    // shown to be covered too.
    contents[contents.size() / 2] ^= 0x80;
    testing::writeFile(big, text(contents));
    EXPECT_EQ(VeltoUpdateArchiveSignature::verify(big, contents.size(), opensslSignature, opensslKey).error(),
              failedVerification);
}

TEST(VeltoStagedUpdate, EqualWhenManifestAndBothFoldersAreEqual) {
    VeltoUpdateManifest manifest;
    manifest.build = 2;
    const VeltoStagedUpdate staged{manifest, "/tmp/s", "/tmp/s/extracted/Velto.app"};
    EXPECT_EQ(staged, (VeltoStagedUpdate{manifest, "/tmp/s", "/tmp/s/extracted/Velto.app"}));
    EXPECT_NE(staged, (VeltoStagedUpdate{manifest, "/tmp/s", "/tmp/s/extracted/Other.app"}));
    // staged was built while build was 2 and must keep that value, so the same paths with build 3
    // no longer compare equal.
    manifest.build = 3;
    EXPECT_NE(staged, (VeltoStagedUpdate{manifest, "/tmp/s", "/tmp/s/extracted/Velto.app"}));
}

} // namespace
} // namespace velto
