#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/updatecore/VeltoUpdateStorage.hpp"
#include "platform/files/Folders.hpp"

namespace velto {

// The desktop's registrations of a bundle: files in the user's data folder
// made from the bundle's templates, naming its programs by absolute path.
class VeltoDesktopRegistrar {
public:
    enum class Item : uint8_t { application, thumbnailer, preview };

    static constexpr std::string_view applicationEntry = "applications/com.tessarwick.velto.desktop";
    // The preview program's entry: hidden from menus, offered for Markdown files.
    static constexpr std::string_view previewEntry = "applications/com.tessarwick.velto.preview.desktop";
    static constexpr std::string_view mimePackage = "mime/packages/com.tessarwick.velto.xml";
    static constexpr std::string_view thumbnailerEntry = "thumbnailers/com.tessarwick.velto.thumbnailer";
    static constexpr int64_t maximumRegistrationBytes = 16384;

    // `dataFolder`: the user's data folder; none when there is none.
    explicit VeltoDesktopRegistrar(std::optional<std::string> dataFolder = Folders::data());
    virtual ~VeltoDesktopRegistrar() = default;

    const std::optional<std::string>& dataFolder() const { return dataFolder_; }

    // The application's entry naming `program`, and the MIME package, from
    // the bundle's templates.
    virtual VeltoUpdateStorage::Result<void> registerApplication(const std::string& bundle, const std::string& program);
    // The thumbnailer's registration naming `program`.
    virtual VeltoUpdateStorage::Result<void> registerThumbnailer(const std::string& bundle, const std::string& program);
    // The preview program's entry naming `program`, from the bundle's template.
    virtual VeltoUpdateStorage::Result<void> registerPreview(const std::string& bundle, const std::string& program);
    // The user's registration file of the item: none when it is missing or
    // not a regular file of at most 16384 bytes.
    virtual std::optional<std::vector<uint8_t>> registration(Item item);

private:
    VeltoUpdateStorage::Result<void> write(std::string_view relative, std::string_view bytes);

    std::optional<std::string> dataFolder_;
};

} // namespace velto
