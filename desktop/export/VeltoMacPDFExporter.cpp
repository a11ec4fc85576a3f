/*
 * Turns one Markdown file into a PDF, or draws the same pages onto a caller's target. The file
 * path maps the source and records its identity, then lets the paginator draw through a QPdfWriter
 * into an AtomicPDFFile, and finally has the finisher replace the placeholder metadata before the
 * commit. The order matters: the source is compared with its recorded identity once reading is
 * over, and the device is flushed before the finisher works on the raw descriptor. The drawing
 * path shares the validation, mapping and pagination but has no lock, temporary file or finisher.
 */
#include "desktop/export/VeltoMacPDFExporter.hpp"

#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QHashSeed>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <mutex>

#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"
#include "desktop/export/AtomicPDFFile.hpp"
#include "desktop/export/VeltoMacPDFPaginator.hpp"
#include "desktop/export/VeltoPDFFinisher.hpp"
#include "desktop/export/VeltoPDFPageTarget.hpp"
#include "desktop/recovery/StandardizedPath.hpp"
#include "markdown/indexes/FrontMatterScanner.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/MappedMarkdownSource.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {

namespace {

constexpr uint64_t fnvPrime = 0x100000001b3ULL;
constexpr uint64_t fnvBasis = 0xcbf29ce484222325ULL;
// The 64-bit FNV basis with its 32-bit halves exchanged, so the two hash lanes start from
// different states.
constexpr uint64_t swappedBasis = 0x84222325cbf29ce4ULL;
// Added to each byte in the second lane only, modulo 256: a source byte 0xFF becomes 0x5C. Source
// and geometry bytes use different addends, so the second lane tells equal bytes of the two kinds
// apart.
constexpr uint8_t sourceAddend = 0x5D;
constexpr uint8_t geometryAddend = 0xA7;

// The mutex is allocated once and not deleted, so no static destructor can destroy it while a
// thread still exports at process exit.
std::mutex& exportLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// The pages of a PDF writer: the first is the one the painter opened.
class WriterPageTarget final : public VeltoPDFPageTarget {
public:
    WriterPageTarget(QPdfWriter& writer, QPainter& painter) : writer_(writer), painter_(painter) {}
    QPainter& painter() override { return painter_; }
    void beginPage() override {
        // Starting the painter already opened the first page; calling newPage for it too would
        // leave a blank page in front.
        if (begun_) writer_.newPage();
        begun_ = true;
    }

private:
    QPdfWriter& writer_;
    QPainter& painter_;
    bool begun_ = false;
};

// Compares standardized paths first, then device and inode, which also catches a hard link to the
// source under another name. A destination that does not exist yet counts as different.
bool sameFile(const std::string& destination, const std::string& sourcePath) {
    if (standardizePath(destination) == standardizePath(sourcePath)) return true;
    struct stat named {};
    struct stat source {};
    // lstat looks at the link itself: a symbolic link is not a regular file and so passes as
    // different, because the final rename replaces the link and not what it points to.
    if (::lstat(destination.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
    if (::stat(sourcePath.c_str(), &source) != 0) return false;
    return named.st_dev == source.st_dev && named.st_ino == source.st_ino;
}

// The configuration with the exporter's default document URL, validated.
std::expected<VeltoPDFValidatedConfiguration, VeltoPDFExportError> validatedFor(const std::string& sourcePath,
                                                                               VeltoPDFConfiguration settings) {
    // Relative image paths resolve against the document's own absolute path.
    if (!settings.documentURL) settings.documentURL = standardizePath(sourcePath);
    return VeltoPDFValidatedConfiguration::validating(settings);
}

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

} // namespace

std::string_view VeltoMacPDFExporter::xmpPacket() {
    // Static because the returned view points into it. The dates are constants so that they do not
    // vary the output between runs.
    static const std::string packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "    <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
        "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmp:CreateDate=\"1970-01-01T00:00:00Z\" "
        "xmp:ModifyDate=\"1970-01-01T00:00:00Z\" pdf:Producer=\"Velto\"/>\n"
        "  </rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>";
    return packet;
}

// Runs two FNV-1a style lanes in one pass and joins their 64-bit results into 16 bytes. Only the
// page size and margins are taken from the configuration, so two exports that differ just in the
// configured title share an identifier.
std::array<uint8_t, 16> VeltoMacPDFExporter::documentIdentifier(std::span<const uint8_t> source,
                                                                const VeltoPDFValidatedConfiguration& configuration) {
    uint64_t a = fnvBasis;
    uint64_t b = swappedBasis;
    const auto mix = [&](uint8_t byte, uint8_t addend) {
        // Unsigned multiplication wraps modulo 2^64, as the hash intends.
        a = (a ^ byte) * fnvPrime;
        b = (b ^ static_cast<uint8_t>(byte + addend)) * fnvPrime;
    };
    for (const uint8_t byte : source) mix(byte, sourceAddend);
    const VeltoPDFMargins& margins = configuration.source.margins;
    // This order is part of the hash; reordering the values changes the identifier of existing
    // exports.
    for (const double value : {configuration.pageRect.width(), configuration.pageRect.height(), margins.top,
                               margins.leading, margins.bottom, margins.trailing}) {
        // Hashes the exact bit pattern, low byte first: 1.0 feeds six zero bytes, then 0xF0 and
        // 0x3F.
        uint64_t bits = std::bit_cast<uint64_t>(value);
        for (int index = 0; index < 8; ++index, bits >>= 8) mix(static_cast<uint8_t>(bits & 0xFF), geometryAddend);
    }
    std::array<uint8_t, 16> identifier{};
    for (int index = 0; index < 8; ++index) {
        // Writes each lane with its high byte first, whatever the machine's byte order: shifts run
        // from 56 down to 0, lane a filling bytes 0 to 7 and lane b bytes 8 to 15.
        identifier[index] = static_cast<uint8_t>(a >> (56 - 8 * index));
        identifier[8 + index] = static_cast<uint8_t>(b >> (56 - 8 * index));
    }
    return identifier;
}

std::expected<VeltoPDFExportResult, VeltoPDFExportError>
VeltoMacPDFExporter::exportFile(const std::string& sourcePath, const std::string& destination,
                                const VeltoPDFConfiguration& configuration, const std::function<bool()>& isCancelled) {
    // With a random seed, the iteration order of Qt hashes could differ between runs and change
    // the PDF's bytes. The check disappears in builds without asserts.
    assert(QHashSeed::globalSeed() == 0 && "exports need QHashSeed::setDeterministicGlobalSeed()");
    // Held until the function returns. Trying instead of waiting keeps a second caller from
    // blocking for a whole export.
    std::unique_lock lock(exportLock(), std::try_to_lock);
    if (!lock.owns_lock()) return std::unexpected(VeltoPDFExportError::exportAlreadyInProgress());
    const auto cancelled = [&] { return isCancelled && isCancelled(); };
    if (cancelled()) return std::unexpected(VeltoPDFExportError::cancelled());

    auto validated = validatedFor(sourcePath, configuration);
    if (!validated) return std::unexpected(validated.error());
    // Refers into `validated`, which must therefore stay alive and unmoved for the rest of the
    // function.
    const VeltoPDFConfiguration& settings = validated->source;

    auto mapped = VeltoMappedDocument::open(sourcePath, std::numeric_limits<int64_t>::max());
    if (!mapped) return std::unexpected(VeltoPDFExportError::sourceUnreadable(mapped.error().errorNumber));
    const VeltoMappedDocument& mapping = **mapped;
    // Taken before any content is read, so that a change during the export shows up in the
    // comparison after pagination.
    const VeltoRecoveryBaseIdentity identity = VeltoRecoveryBaseIdentity::fromMapped(mapping);
    // Tested before the temporary file is created, so this refusal has nothing to clean up.
    if (sameFile(destination, sourcePath)) return std::unexpected(VeltoPDFExportError::invalidDestination());

    auto file = AtomicPDFFile::create(destination);
    if (!file) return std::unexpected(file.error());
    // Every error return after the temporary file exists goes through here, so that the file is
    // discarded first. New early returns below must do the same.
    const auto fail = [&](VeltoPDFExportError error) -> std::expected<VeltoPDFExportResult, VeltoPDFExportError> {
        file->discard();
        return std::unexpected(std::move(error));
    };

    const MappedMarkdownSource metadataSource(*mapped);
    const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    const auto frontMatter = FrontMatterScanner().metadata(metadataSource, engine);
    const auto field = [&](std::string_view key) {
        return frontMatter ? frontMatter->value(key) : std::optional<std::string>();
    };
    // A configured title wins over the front matter even when it is empty: "" is chosen first,
    // then turned into no title, and the front matter's title is not used.
    const std::optional<std::string> title = nonEmpty(settings.title ? settings.title : field("title"));
    const std::optional<std::string> author = nonEmpty(field("author"));
    const std::array<uint8_t, 16> identifier = documentIdentifier(mapping.mappedBytes(), *validated);
    // The same string goes to the writer as its title and later to the finisher along with the
    // real values, so the two uses must stay identical.
    const std::string placeholder =
        VeltoPDFFinisher::placeholderTitle(title, author, QDateTime::currentDateTime().offsetFromUtc());

    // Declared outside the block to outlive the writer, and preset to an error that stands until
    // the paginator has run.
    std::expected<VeltoMacPDFPaginator::Result, VeltoPDFExportError> paginated =
        std::unexpected(VeltoPDFExportError::contextCreationFailed());
    {
        // The block ends the painter and destroys the writer before the device is flushed and the
        // finisher runs.
        QPdfWriter writer(&file->device());
        // At 72 units per inch, one painter unit is one point, so the paginator's coordinates need
        // no scaling.
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Velto"));
        writer.setTitle(QString::fromStdString(placeholder));
        writer.setDocumentXmpMetadata(QByteArray(xmpPacket().data(), static_cast<qsizetype>(xmpPacket().size())));
        const QSizeF page = validated->pageRect.size();
        // The writer's margins are zero because the paginator places content and chrome from the
        // sheet's corner itself.
        writer.setPageLayout(QPageLayout(QPageSize(page, QPageSize::Point), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Point));
        QPainter painter;
        if (!painter.begin(&writer)) return fail(VeltoPDFExportError::contextCreationFailed());
        WriterPageTarget target(writer, painter);
        const MappedMarkdownSource source(*mapped);
        // Hands over the growing file's size, so the paginator can stop at a page's end once the
        // limit is passed.
        VeltoMacPDFPaginator paginator(source, *validated, target, [&] { return file->currentSize(); }, isCancelled);
        paginated = paginator.paginate();
        painter.end();
    }
    if (!paginated) return fail(paginated.error());
    // Everything taken from the source has been read by now. The open descriptor is inspected
    // again, and a failed inspection counts as a change.
    const auto now = VeltoRecoveryBaseIdentity::inspect(mapping.descriptor());
    if (mapping.wasTruncated() || !now || *now != identity) return fail(VeltoPDFExportError::sourceChanged());
    // The last cancellation point; after it the export either fails or commits.
    if (cancelled()) return fail(VeltoPDFExportError::cancelled());
    // Bytes still in the device's buffer would be absent when the finisher works on the descriptor
    // directly.
    if (!file->device().flush()) return fail(VeltoPDFExportError::writeFailed(EIO));
    if (auto finished = VeltoPDFFinisher::finish(file->descriptor(), placeholder, title, author, identifier); !finished)
        return fail(finished.error());
    const auto size = file->finish();
    if (!size) return fail(size.error());
    // The paginator's last size check came before the painter ended and the finisher ran, so the
    // final size is tested again. A size equal to the limit passes.
    if (*size > VeltoPDFHardLimits::maximumOutputBytes)
        return fail(VeltoPDFExportError::limitExceeded("temporary bytes", *size, VeltoPDFHardLimits::maximumOutputBytes));
    if (auto committed = file->commit(); !committed) return fail(committed.error());
    file->discard();
    return VeltoPDFExportResult{paginated->pageCount, *size, std::move(paginated->headings),
                                std::move(paginated->warnings)};
}

// Neither starts nor ends a painter: the target has to supply an active one. The result reports
// zero bytes.
std::expected<VeltoPDFExportResult, VeltoPDFExportError>
VeltoMacPDFExporter::drawPages(const std::string& sourcePath, const VeltoPDFConfiguration& configuration,
                               VeltoPDFPageTarget& target, const std::function<bool()>& isCancelled) {
    auto validated = validatedFor(sourcePath, configuration);
    if (!validated) return std::unexpected(validated.error());
    auto mapped = VeltoMappedDocument::open(sourcePath, std::numeric_limits<int64_t>::max());
    if (!mapped) return std::unexpected(VeltoPDFExportError::sourceUnreadable(mapped.error().errorNumber));
    const MappedMarkdownSource source(*mapped);
    // A constant size of zero keeps the output limit from tripping, while the page limit still
    // applies.
    VeltoMacPDFPaginator paginator(source, *validated, target, [] { return uint64_t{0}; }, isCancelled);
    auto paginated = paginator.paginate();
    if (!paginated) return std::unexpected(paginated.error());
    return VeltoPDFExportResult{paginated->pageCount, 0, std::move(paginated->headings), std::move(paginated->warnings)};
}

} // namespace velto
