/*
 * Checks how the update settings, a manifest address and a public key, are taken from a bundle's
 * Info.plist. Helpers write a small plist into a private folder, a MainBundle is pointed at it,
 * and the resulting configuration or failure sentence is compared. Missing or unusable values
 * count as "not configured", whereas an address that parses but breaks a URL rule gets that rule's
 * own sentence. The last two tests cover repeated reads and the binary plist format.
 */
#include "desktop/updatecore/VeltoUpdateConfiguration.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "desktop/updatecore/VeltoUpdateBase64.hpp"
#include "platform/bundle/MainBundle.hpp"
#include "platform/plist/PropertyListCoding.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

const std::string notConfigured = "Automatic updates are not configured in this build.";
// The key length that is accepted, 32 bytes. Its Base64 text is 44 characters, the last of them
// padding, which the failing rows below rely on.
const std::vector<uint8_t> key(32, 0x11);
const std::string keyText = VeltoUpdateBase64::encode(key);
const std::string address = "https://updates.example.com/velto/manifest.json";

// Writes the Info.plist of the bundle in `folder`, holding `entries` (raw XML).
void writeInfo(const testing::TestFolder& folder, const std::string& entries) {
    // An ofstream does not create folders, so this must come first. The stream is a temporary that
    // closes at the end of its statement, so the file is complete on return; a second call
    // replaces the contents.
    std::filesystem::create_directories(folder / "share/velto");
    std::ofstream(folder / "share/velto/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        << "<key>CFBundleIdentifier</key><string>com.tessarwick.velto</string>" << entries << "</dict></plist>";
}

// A bundle in a private folder.
class ConfiguredBundle {
public:
    explicit ConfiguredBundle(const std::string& entries) { writeInfo(folder_, entries); }
    MainBundle bundle() const { return MainBundle::forExecutable(folder_ / "bin/velto"); }

private:
    // The plist lives in this folder, so keep the object alive for as long as its bundle is being
    // read.
    testing::TestFolder folder_;
};

// The value is not escaped, so it must not contain "<" or "&", or the plist would stop being valid
// XML.
std::string entry(const std::string& name, const std::string& value) {
    return "<key>" + name + "</key><string>" + value + "</string>";
}

TEST(VeltoUpdateConfiguration, ReadsBothKeysFromTheBundle) {
    const ConfiguredBundle configured(entry("VeltoUpdateManifestURL", address) + entry("VeltoUpdatePublicKey", keyText));
    const auto configuration = VeltoUpdateConfiguration::from(configured.bundle());
    ASSERT_TRUE(configuration.has_value()) << configuration.error().errorDescription();
    EXPECT_EQ(configuration->manifestURL(), address);
    EXPECT_EQ(configuration->publicKey(), key);
    // Reading from a bundle must give the same result as building from the values directly.
    EXPECT_EQ(configuration, VeltoUpdateConfiguration::make(address, key));
}

// Two groups of rows: values that are absent, of the wrong type or undecodable all end in one
// general sentence, while a port, plain http or excessive length is named.
TEST(VeltoUpdateConfiguration, BadKeysAreNotConfiguredAndBadAddressesBreakTheManifestRule) {
    struct Case {
        const char* label;
        std::string entries;
        std::string expected;
    };
    const std::string url = entry("VeltoUpdateManifestURL", address);
    const std::string pk = entry("VeltoUpdatePublicKey", keyText);
    // A 33-byte key also encodes to 44 characters, so it is the decoded length that gives it away.
    // Cutting the good text to 43 characters drops just its padding, and decoding does not make up
    // for that. The port row uses 443, the HTTPS default, and is still refused because it is
    // written out. The long address has 28 + 4080 = 4108 characters, just over 4096.
    const Case cases[] = {
        {"no keys", "", notConfigured},
        {"missing address", pk, notConfigured},
        {"missing key", url, notConfigured},
        {"address not a string", "<key>VeltoUpdateManifestURL</key><integer>1</integer>" + pk, notConfigured},
        {"key not a string", url + "<key>VeltoUpdatePublicKey</key><data>" + keyText + "</data>", notConfigured},
        {"address that does not parse", entry("VeltoUpdateManifestURL", "https://exa mple.com/") + pk, notConfigured},
        {"33-byte key", url + entry("VeltoUpdatePublicKey", VeltoUpdateBase64::encode(std::vector<uint8_t>(33, 1))),
         notConfigured},
        {"key text with a trailing line feed", url + entry("VeltoUpdatePublicKey", keyText + "\n"), notConfigured},
        {"key without padding", url + entry("VeltoUpdatePublicKey", keyText.substr(0, 43)), notConfigured},
        {"address with a port", entry("VeltoUpdateManifestURL", "https://updates.example.com:443/m.json") + pk,
         "The update manifest URL must be a direct default-port HTTPS URL."},
        {"address over http", entry("VeltoUpdateManifestURL", "http://updates.example.com/m.json") + pk,
         "The update manifest URL must be a direct default-port HTTPS URL."},
        {"address over 4 KiB",
         entry("VeltoUpdateManifestURL", "https://updates.example.com/" + std::string(4080, 'm')) + pk,
         "The update archive URL exceeds 4 KiB."},
    };
    for (const Case& c : cases) {
        const ConfiguredBundle configured(c.entries);
        const auto configuration = VeltoUpdateConfiguration::from(configured.bundle());
        ASSERT_FALSE(configuration.has_value()) << c.label;
        EXPECT_EQ(configuration.error().errorDescription(), c.expected) << c.label;
    }
    const auto missingBundle = VeltoUpdateConfiguration::from(MainBundle::forExecutable("/nonexistent/bin/velto"));
    ASSERT_FALSE(missingBundle.has_value());
    // Compares the whole failure, so it also fixes the kind as unavailable; the rows above check
    // the sentence alone.
    EXPECT_EQ(missingBundle.error(), VeltoUpdateFailure(VeltoUpdateFailure::Kind::unavailable, notConfigured));
}

// The same MainBundle is used for both reads, so a plist remembered from the first one would make
// the second fail.
TEST(VeltoUpdateConfiguration, EveryCallReadsTheBundleAgain) {
    const testing::TestFolder folder;
    const MainBundle bundle = MainBundle::forExecutable(folder / "bin/velto");
    writeInfo(folder, "");
    EXPECT_FALSE(VeltoUpdateConfiguration::from(bundle).has_value());
    writeInfo(folder, entry("VeltoUpdateManifestURL", address) + entry("VeltoUpdatePublicKey", keyText));
    EXPECT_TRUE(VeltoUpdateConfiguration::from(bundle).has_value());
}

// The outcome must not depend on the plist's encoding. This plist also has no bundle identifier,
// so the two update keys are enough.
TEST(VeltoUpdateConfiguration, ABinaryInfoPropertyListReadsAlike) {
    const testing::TestFolder folder;
    PropertyList info = PropertyList::dictionary();
    info.set("VeltoUpdateManifestURL", address);
    info.set("VeltoUpdatePublicKey", keyText);
    const auto bytes = PropertyListCoding::write(info, PropertyListCoding::Format::binary);
    ASSERT_TRUE(bytes.has_value());
    std::filesystem::create_directories(folder / "share/velto");
    // Binary mode keeps the stream from translating line ends, which on some platforms would
    // corrupt the bytes.
    std::ofstream(folder / "share/velto/Info.plist", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    const auto configuration = VeltoUpdateConfiguration::from(MainBundle::forExecutable(folder / "bin/velto"));
    ASSERT_TRUE(configuration.has_value());
    EXPECT_EQ(configuration->publicKey(), key);
}

} // namespace
} // namespace velto
