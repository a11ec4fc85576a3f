#pragma once

#include <QMetaType>

#include <cstdint>
#include <string>

#include "platform/spelling/NSRange.hpp"

namespace velto {

// A correction to apply: a range of the checked text of one projection, the
// text to put there, and the source generation and projection serial the
// range belongs to.
struct VeltoMacTextCheckingReplacement {
    NSRange range;
    std::string text;
    uint64_t generation = 0;
    uint64_t projectionSerial = 0;
};

// The word of an "Ignore Spelling" or "Learn Spelling" item, in the checked
// text of the projection with that serial.
struct VeltoMacTextCheckingWordRange {
    NSRange range;
    uint64_t projectionSerial = 0;
};

} // namespace velto

Q_DECLARE_METATYPE(velto::VeltoMacTextCheckingReplacement)
Q_DECLARE_METATYPE(velto::VeltoMacTextCheckingWordRange)
