#include <gtest/gtest.h>

#include "markdown/storage/VeltoPieceTable.hpp"

namespace {

// Every mutation in these tests checks the piece table's invariants.
class InvariantChecks : public ::testing::Environment {
public:
    void SetUp() override { velto::VeltoPieceTable::setInvariantChecksEnabled(true); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new InvariantChecks);

} // namespace
