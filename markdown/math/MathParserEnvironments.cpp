/*
 * Parses an environment from its name up to and including the matching end command and builds a
 * matrix node. parseEnvironment gathers cells through parseRow into the current row, and moves
 * that row to the finished ones at each row separator. Row, column and cell limits are checked
 * before a cell is parsed, so an oversized matrix stops early. expectEnd then checks that the
 * closing name equals the opening one.
 */
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "markdown/base/SaturatingArithmetic.hpp"
#include "markdown/math/MathParserState.hpp"

namespace velto::MathParser {

namespace {

// Working storage of one environment cell, beyond the bytes of its nodes.
constexpr int64_t cellScratchBytes = 16;

} // namespace

// Cannot clash with the test for "\end", which needs a letter where this needs a second backslash.
bool Parser::isRowSeparator() const { return literalAt(index_) == U'\\' && literalAt(index_ + 1) == U'\\'; }

// Accepts letters only, with no space inside the braces, so "{matrix*}" gives nullopt. The cursor
// may already have moved by then, so callers record a failure instead of trying something else.
std::optional<std::string_view> Parser::readEnvironmentName() {
    skipWhitespace();
    if (literalAt(index_) != U'{') {
        return std::nullopt;
    }
    ++index_;
    std::optional<std::string_view> name = readLetters();
    if (!name || literalAt(index_) != U'}') {
        return std::nullopt;
    }
    ++index_;
    return name;
}

bool Parser::expectEnd(std::string_view name) {
    if (!controlWordIs("end")) {
        record(syntaxCode, "Malformed math environment end", index_);
        return false;
    }
    consumeControlWord();
    std::optional<std::string_view> closing = readEnvironmentName();
    if (!closing) {
        record(syntaxCode, "Malformed math environment end", index_);
        return false;
    }
    if (*closing != name) {
        record(syntaxCode, "Math environment closes with " + std::string(*closing) + ", expected " + std::string(name),
               index_);
        return false;
    }
    return true;
}

MathNode Parser::parseEnvironment(int64_t depth, int64_t position) {
    int64_t nestingLimit = effectiveNestingLimit();
    // The caller has already added this level. With a limit of 8, depth 8 passes and depth 9 is
    // refused.
    if (depth > nestingLimit) {
        record(limitCode, "Math nesting exceeds the limit", position, depth, nestingLimit);
        return MathNode();
    }
    std::optional<std::string_view> name = readEnvironmentName();
    std::optional<MathEnvironment> environment;
    if (name) {
        environment = fromRaw<MathEnvironment>(*name);
    }
    if (!environment) {
        record(syntaxCode, "Unsupported math environment", position);
        return MathNode();
    }

    std::vector<std::vector<MathNode>> rows;
    std::vector<MathNode> currentRow;
    int64_t cellCount = 0;
    while (true) {
        skipWhitespace();
        // Tested before a cell is begun, so a trailing separator neither creates a cell nor trips
        // the limits below.
        if (controlWordIs("end")) {
            break;
        }
        if (atEnd()) {
            record(syntaxCode, "Unclosed math environment " + std::string(*name), position);
            return MathNode();
        }
        int64_t finishedRows = static_cast<int64_t>(rows.size());
        // rows holds finished rows only. With a limit of 2 and two rows finished, a further cell
        // would open row 3, which is the observed value reported.
        if (finishedRows >= limits_.maximumMathMatrixRows) {
            record(limitCode, "Math matrix row count exceeds the limit", index_, finishedRows + 1,
                   limits_.maximumMathMatrixRows);
            return MathNode();
        }
        int64_t cellsInRow = static_cast<int64_t>(currentRow.size());
        if (cellsInRow >= limits_.maximumMathMatrixColumns) {
            record(limitCode, "Math matrix column count exceeds the limit", index_, cellsInRow + 1,
                   limits_.maximumMathMatrixColumns);
            return MathNode();
        }
        ++cellCount;
        // The counter spans all rows and already includes the coming cell, hence ">" here and ">="
        // above.
        if (cellCount > limits_.maximumMathMatrixCells) {
            record(limitCode, "Math matrix cell count exceeds the limit", index_, cellCount,
                   limits_.maximumMathMatrixCells);
            return MathNode();
        }

        MathNode cell = parseRow(RowTerminator::environmentCell, depth);
        if (failure_) {
            return MathNode();
        }
        currentRow.push_back(std::move(cell));
        if (!work_.reserveScratch(cellScratchBytes)) {
            // The saturating sum keeps the reported total from overflowing.
            record(limitCode, "Math scratch storage exceeds the render budget", index_,
                   saturatingAdd(work_.scratchBytes(), cellScratchBytes), work_.scratchLimit());
            return MathNode();
        }

        if (literalAt(index_) == U'&') {
            ++index_;
            continue;
        }
        if (isRowSeparator()) {
            index_ += 2;
            rows.push_back(std::move(currentRow));
            // A moved-from vector has unspecified contents, so it is cleared before reuse.
            currentRow.clear();
            continue;
        }
        if (controlWordIs("end")) {
            break;
        }
        record(syntaxCode, "Malformed math environment " + std::string(*name), index_);
        return MathNode();
    }

    // Both ways out of the loop leave the cursor on "\end", which expectEnd consumes.
    if (!expectEnd(*name)) {
        return MathNode();
    }
    // A separator or "&" just before "\end" adds no empty row or cell.
    if (!currentRow.empty()) {
        rows.push_back(std::move(currentRow));
    }
    MathNode node = MathNode::matrix(*environment, std::move(rows));
    account(0, position);
    return node;
}

} // namespace velto::MathParser
