#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/studio/VeltoStudioError.hpp"
#include "desktop/settings/VeltoCustomerThemeProviding.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"
#include "platform/files/FileSystemCalls.hpp"
#include "platform/files/Folders.hpp"

namespace velto {

// The user's own themes: one JSON record "<identifier>.velto-theme" per
// theme in a private folder, read into validated snapshots kept in name
// order with the files that had to be ignored. Every change checks, writes
// or removes one record, then re-reads the whole folder. Main thread only.
class VeltoCustomerThemeLibrary {
public:
    struct LoadIssue {
        std::string fileName;
        std::string message;
        friend bool operator==(const LoadIssue&, const LoadIssue&) = default;
    };

    static constexpr std::string_view recordExtension = ".velto-theme";
    static constexpr std::string_view temporaryPrefix = ".theme-write-";

    // Folders::data() + "/Velto/Themes", or under the temporary folder when
    // there is no data folder.
    static std::string defaultRootURL(const Folders::Sources& sources = {});

    // Protects and loads the folder.
    static std::expected<std::unique_ptr<VeltoCustomerThemeLibrary>, VeltoStudioError>
    open(const std::string& rootURL, std::shared_ptr<FileSystemCalls> calls = FileSystemCalls::standard());

    const std::string& rootURL() const { return rootURL_; }
    const std::vector<VeltoThemeSnapshot>& snapshots() const { return snapshots_; }
    const std::vector<LoadIssue>& loadIssues() const { return loadIssues_; }
    std::vector<VeltoCustomerThemeSummary> summaries() const;
    // The first snapshot whose identifier matches, ignoring case.
    std::optional<VeltoThemeSnapshot> snapshot(std::string_view identifier) const;

    std::expected<std::vector<VeltoThemeSnapshot>, VeltoStudioError> load();
    std::expected<VeltoThemeSnapshot, VeltoStudioError> create(VeltoThemeName base);
    std::expected<VeltoThemeSnapshot, VeltoStudioError> duplicate(const VeltoThemeSnapshot& source);
    std::expected<VeltoThemeSnapshot, VeltoStudioError> importTheme(std::span<const uint8_t> bytes);
    std::expected<VeltoThemeSnapshot, VeltoStudioError> revise(std::string_view identifier, std::string_view name,
                                                               VeltoThemeName baseTheme,
                                                               const VeltoThemeDefinition& definition);
    std::expected<std::string, VeltoStudioError> exportData(std::string_view identifier) const;
    std::expected<void, VeltoStudioError> remove(std::string_view identifier);

    // The file layer.
    std::expected<void, VeltoStudioError> protectDirectory();
    std::expected<std::vector<uint8_t>, VeltoStudioError> readRecord(const std::string& path);
    static std::expected<VeltoThemeSnapshot, VeltoStudioError> decodeRecord(std::span<const uint8_t> bytes,
                                                                           const std::string& fileName);
    // The record's file text: sorted keys, pretty, one final line feed.
    static std::expected<std::string, VeltoStudioError> encodeRecord(const VeltoThemeSnapshot& snapshot);
    std::expected<void, VeltoStudioError> store(const VeltoThemeSnapshot& snapshot);
    std::expected<void, VeltoStudioError> writeAtomically(std::span<const uint8_t> bytes, const std::string& path);
    std::expected<void, VeltoStudioError> synchronizeDirectory();

    // The record file name of an identifier: lower-cased + ".velto-theme".
    static std::string recordFileName(std::string_view identifier);

private:
    VeltoCustomerThemeLibrary(std::string rootURL, std::shared_ptr<FileSystemCalls> calls)
        : rootURL_(std::move(rootURL)), calls_(std::move(calls)) {}

    // The folder's visible entries ending in ".velto-theme", sorted.
    std::expected<std::vector<std::string>, VeltoStudioError> recordNames() const;
    std::expected<void, VeltoStudioError> ensureCapacity();
    std::string uniqueName(const std::string& name, std::optional<std::string_view> excludingIdentifier) const;
    std::expected<VeltoThemeSnapshot, VeltoStudioError> add(const std::string& name, VeltoThemeName baseTheme,
                                                            VeltoThemeDefinition definition);
    std::expected<VeltoThemeSnapshot, VeltoStudioError> storeAndReload(const VeltoThemeSnapshot& snapshot);

    std::string rootURL_;
    std::shared_ptr<FileSystemCalls> calls_;
    std::vector<VeltoThemeSnapshot> snapshots_;
    std::vector<LoadIssue> loadIssues_;
};

} // namespace velto
