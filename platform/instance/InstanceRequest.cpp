/*
 * Turns a request into one length-prefixed message and back. The encoder adds the header that
 * announces the body; the decoder takes the body without it and cuts off one field after another
 * until nothing is left.
 */
#include "platform/instance/InstanceRequest.hpp"

namespace velto::InstanceMessage {
namespace {

void appendLength(std::string& out, std::size_t length) {
    // Lowest byte first: 300 goes out as 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((length >> shift) & 0xFF));
}

} // namespace

// Needs four bytes, which the callers check first; decode reads its field lengths with it too. The
// unsigned cast keeps a byte above 127 from spreading its sign over the result.
uint32_t bodyLength(std::string_view header) {
    uint32_t length = 0;
    for (int index = 3; index >= 0; --index) length = (length << 8) | static_cast<unsigned char>(header[index]);
    return length;
}

std::optional<std::string> encode(const InstanceRequest& request) {
    std::size_t total = headerBytes + 8 + request.workingDirectory.size() + request.activationToken.size();
    for (const std::string& argument : request.arguments) total += 4 + argument.size();
    // Also keeps each length within the 32 bits appendLength writes.
    if (total > maximumBytes) return std::nullopt;
    std::string message;
    message.reserve(total);
    appendLength(message, total - headerBytes);
    for (const std::string* field : {&request.workingDirectory, &request.activationToken}) {
        appendLength(message, field->size());
        message += *field;
    }
    for (const std::string& argument : request.arguments) {
        appendLength(message, argument.size());
        message += argument;
    }
    return message;
}

std::optional<InstanceRequest> decode(std::string_view body) {
    std::vector<std::string> fields;
    while (!body.empty()) {
        if (body.size() < 4) return std::nullopt;
        const uint32_t length = bodyLength(body);
        body.remove_prefix(4);
        if (length > body.size()) return std::nullopt;
        fields.emplace_back(body.substr(0, length));
        body.remove_prefix(length);
    }
    // Empty fields count: eight zero bytes are a valid body with two empty fields and no
    // arguments.
    if (fields.size() < 2) return std::nullopt;
    InstanceRequest request;
    request.workingDirectory = std::move(fields[0]);
    request.activationToken = std::move(fields[1]);
    request.arguments.assign(std::make_move_iterator(fields.begin() + 2), std::make_move_iterator(fields.end()));
    return request;
}

} // namespace velto::InstanceMessage
