#!/usr/bin/env bash
# Runs the engines' seeded tests over fresh seeds, with larger counts where a
# test has one, for a number of minutes, to find the failures that the fixed
# seeds of the ordinary test run do not reach.
#   scripts/soak.sh [minutes]   (default 20)
# VELTO_SOAK_JOBS sets how many runs go at once (default: one per core).
# Every failing run is printed with the line that replays it, its log is kept
# under build/release/soak/, and the exit status is 1 when any run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-20}
jobs=${VELTO_SOAK_JOBS:-$(nproc)}
run_limit=300 # seconds; a run that takes longer counts as a failure
if ! [[ $minutes =~ ^[0-9]+$ && $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/soak.sh [minutes]  (VELTO_SOAK_JOBS=<runs at once>)" >&2
  exit 2
fi

# share of the time | program | test | seed variable | further settings
tests=(
  "3|markdown/velto_markdown_parse_tests|ParseFuzz.BiasedRandomBytes|VELTO_PARSE_FUZZ_SEED|VELTO_PARSE_FUZZ_ITERATIONS=4000"
  "4|markdown/velto_markdown_parse_tests|ParseFuzz.GrammarShapedDocuments|VELTO_PARSE_FUZZ_SEED|VELTO_PARSE_FUZZ_ITERATIONS=2000"
  "3|markdown/velto_markdown_parse_tests|ParseFuzz.MutatedDocuments|VELTO_PARSE_FUZZ_SEED|VELTO_PARSE_FUZZ_ITERATIONS=4000"
  "2|markdown/velto_markdown_parse_tests|PeerDifferential.GrammarShapedDocuments|VELTO_PARSE_FUZZ_SEED|VELTO_PARSE_FUZZ_ITERATIONS=15000"
  "2|markdown/velto_markdown_parse_tests|PeerDifferential.MutatedDocuments|VELTO_PARSE_FUZZ_SEED|VELTO_PARSE_FUZZ_ITERATIONS=15000"
  "1|markdown/velto_markdown_parse_tests|DelimiterPairing.MatchesThePlainRuleOnRandomRuns|VELTO_PAIRING_SEED|"
  "1|markdown/velto_markdown_parse_tests|LinkDestinationIndex.AgreesWithThePlainWalk|VELTO_LINK_SEED|"
  "1|markdown/velto_markdown_source_tests|ByteSearch.AgreesWithAPlainLoop|VELTO_SOURCE_SEED|"
  "1|markdown/velto_markdown_source_tests|VeltoSourceBuffer.RandomEditsMatchAStringModel|VELTO_SOURCE_SEED|"
  "3|markdown/velto_markdown_storage_tests|PieceTableModel.RandomEditsMatchAPlainString|VELTO_STORAGE_SEED|"
  "2|markdown/velto_markdown_incremental_tests|IncrementalProperty.EnteringAtACheckpointAgreesWithParsingFromTheStart|VELTO_INCREMENTAL_SEED|"
  "2|markdown/velto_markdown_incremental_tests|IncrementalProperty.StructuralRestartsAgreeWithParsingFromTheStart|VELTO_INCREMENTAL_SEED|"
  "2|markdown/velto_markdown_incremental_tests|ParagraphEditCheckpoints.RandomEditsLeaveEveryCheckpointFaithful|VELTO_INCREMENTAL_SEED|VELTO_INCREMENTAL_ITERATIONS=600"
  "2|markdown/velto_markdown_highlight_tests|HighlightInvariants.RandomTextsGiveWellFormedPlans|VELTO_HIGHLIGHT_SEED|"
  "1|markdown/velto_markdown_math_tests|MathParserFuzz.ArbitraryBytes|VELTO_FUZZ_SEED|VELTO_FUZZ_ITERATIONS=30000"
  "1|markdown/velto_markdown_math_tests|MathParserFuzz.MutatedFormulas|VELTO_FUZZ_SEED|VELTO_FUZZ_ITERATIONS=30000"
  "1|markdown/velto_markdown_mermaid_tests|MermaidParserFuzz.ArbitraryBytes|VELTO_FUZZ_SEED|VELTO_FUZZ_ITERATIONS=30000"
  "1|markdown/velto_markdown_mermaid_tests|MermaidParserFuzz.MutatedDiagrams|VELTO_FUZZ_SEED|VELTO_FUZZ_ITERATIONS=30000"
  "1|desktop/velto_desktop_document_tests|LiveEditSeededTest.SeparateLinesKeepEveryMarkerAndEveryLineOfTheOtherProgram|VELTO_LIVEFLOW_SEED|VELTO_LIVEFLOW_ROUNDS=200 QT_QPA_PLATFORM=offscreen"
  "1|desktop/velto_desktop_document_tests|LiveEditSeededTest.SharedLinesKeepEveryMarkerThroughConflicts|VELTO_LIVEFLOW_SEED|VELTO_LIVEFLOW_ROUNDS=200 QT_QPA_PLATFORM=offscreen"
  "1|desktop/velto_desktop_updatecore_tests|VeltoUpdateManifestFuzz.MutatedManifestsFailOnlyWithTheirSentences|VELTO_UPDATE_FUZZ_SEED|VELTO_UPDATE_FUZZ_ITERATIONS=30000"
  "1|app/velto_app_studio_tests|ThemeCodecFuzz.ChangedValues|VELTO_FUZZ_SEED|VELTO_FUZZ_ITERATIONS=4000"
  "1|app/velto_app_studio_tests|ThemeCodecFuzz.MutatedPortableFiles|VELTO_FUZZ_SEED|VELTO_FUZZ_ITERATIONS=20000"
  "1|editor/velto_editor_editing_tests|EditorEditPathTests.RandomPlansUndoAndRedoAgainstAModel|VELTO_EDITING_SEED|"
  "1|editor/velto_editor_find_tests|EditorLiteralMatcher.AgreesWithNaiveScansOnRandomBuffers|VELTO_FIND_SEED|"
  "3|editor/velto_editor_find_tests|EditorRegexStream.AgreesWithABacktrackingMatcherOnRandomCases|VELTO_FIND_SEED|"
  "1|editor/velto_editor_find_tests|StreamingUTF8Decoder.RandomBytesAreCoveredOnceAndValidTextDecodesLikeTheFoundation|VELTO_FIND_SEED|"
  "1|editor/velto_editor_find_tests|FoldingCandidateScanner.NeverSkipsAPositionWhereAMatchBegins|VELTO_FIND_SEED|"
  "1|editor/velto_editor_find_tests|FoldedStream.StreamingAgreesWithAWholeTextSearch|VELTO_FIND_SEED|"
  "2|editor/velto_editor_find_tests|SearchSessionReference.LiteralSessionsAgreeWithBruteForce|VELTO_FIND_SEED|"
  "2|editor/velto_editor_find_tests|SearchSessionReference.PatternSessionsAgreeWithTheStreamFedWhole|VELTO_FIND_SEED|"
  "1|editor/velto_editor_clipboard_tests|ClipboardRandomInput.CopyFlavoursKeepTheirShape|VELTO_CLIPBOARD_SEED|"
  "1|editor/velto_editor_clipboard_tests|ClipboardRandomInput.PastedHTMLConvertsWithinLimits|VELTO_CLIPBOARD_SEED|"
  "1|editor/velto_editor_clipboard_tests|ClipboardRandomInput.PastedRTFConvertsWithinLimits|VELTO_CLIPBOARD_SEED|"
  "1|editor/velto_editor_html_tests|HTMLWindowStitching.RandomDocumentsStayBalanced|VELTO_HTML_SEED|"
  "1|editor/velto_editor_liveedit_tests|EditorLiveChangeTrackerTests.ChangesDescribeTheTextAgainstTheBaseline|VELTO_LIVEEDIT_SEED|"
  "1|editor/velto_editor_liveedit_tests|EditorLiveDiffTests.ChangesRebuildTheChangedFile|VELTO_LIVEEDIT_SEED|"
  "2|editor/velto_editor_liveedit_tests|LiveEditPropertyTests.MergesKeepEveryLocalAndDiskChange|VELTO_LIVEEDIT_SEED|"
  "1|editor/velto_editor_layout_tests|LayoutRandomDocuments.LinesStayOrderedInsideTheBand|VELTO_LAYOUT_SEED|"
)

build=build/release
declare -A programs=()
for entry in "${tests[@]}"; do
  IFS='|' read -r _ program _ <<<"$entry"
  programs[$program]=1
done
targets=()
for program in "${!programs[@]}"; do targets+=("$(basename "$program")"); done
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target "${targets[@]}"

logs=$build/soak
mkdir -p "$logs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count=${#tests[@]}
declare -a share spent runs failed documents
for ((index = 0; index < count; ++index)); do
  share[index]=${tests[index]%%|*} spent[index]=0 runs[index]=0 failed[index]=0 documents[index]=0
done
declare -A running_test=() running_seed=() running_start=()
failures=0

# The line that replays one run.
replay() {
  local program test variable settings
  IFS='|' read -r _ program test variable settings <<<"${tests[$1]}"
  echo "$variable=$2${settings:+ $settings} $build/$program --gtest_filter=$test"
}

launch() {
  local index=$1 seed=$2 program test variable settings
  IFS='|' read -r _ program test variable settings <<<"${tests[$index]}"
  # shellcheck disable=SC2086 # settings is a list of NAME=value words
  env $settings "$variable=$seed" timeout "$run_limit" "$build/$program" --gtest_filter="$test" \
    >"$work/$index-$seed.log" 2>&1 &
  running_test[$!]=$index running_seed[$!]=$seed running_start[$!]=$EPOCHREALTIME
}

# Settles the run of process $1 that ended with status $2.
finish() {
  local pid=$1 status=$2 index=${running_test[$1]} seed=${running_seed[$1]}
  local log=$work/$index-$seed.log test settings elapsed
  elapsed=$(awk -v a="${running_start[$pid]}" -v b="$EPOCHREALTIME" 'BEGIN { printf "%d", (b - a) * 1000 }')
  unset "running_test[$pid]" "running_seed[$pid]" "running_start[$pid]"
  spent[index]=$((spent[index] + elapsed))
  runs[index]=$((runs[index] + 1))
  IFS='|' read -r _ _ test _ settings <<<"${tests[$index]}"
  if [[ $status -eq 0 && $settings =~ ITERATIONS=([0-9]+) ]]; then
    documents[index]=$((documents[index] + BASH_REMATCH[1]))
  fi
  if [[ $status -ne 0 ]]; then
    failed[index]=$((failed[index] + 1))
    failures=$((failures + 1))
    local kept=$logs/$test-$seed.log
    cp "$log" "$kept"
    if [[ $status -eq 124 ]]; then
      echo "TIMED OUT after ${run_limit} s: $(replay "$index" "$seed")"
    else
      echo "FAILED (status $status): $(replay "$index" "$seed")"
      grep -a -m 6 -E 'Failure|iteration|round|step|minimised' "$log" | cut -c 1-300 | sed 's/^/    /' || true
    fi
    echo "    log: $kept"
  fi
  rm -f "$log"
}

# The test furthest behind its share of the time.
next_test() {
  local best=0 index
  for ((index = 1; index < count; ++index)); do
    ((spent[index] * share[best] < spent[best] * share[index])) && best=$index
  done
  echo "$best"
}

deadline=$((SECONDS + minutes * 60))
echo "Soaking ${count} seeded tests for ${minutes} minutes, ${jobs} runs at once."
while :; do
  while ((${#running_test[@]} < jobs && SECONDS < deadline)); do
    index=$(next_test)
    spent[index]=$((spent[index] + 1000)) # counted ahead while the run goes
    launch "$index" "$SRANDOM"
  done
  ((${#running_test[@]} == 0)) && break
  status=0
  wait -n -p ended "${!running_test[@]}" || status=$?
  index=${running_test[$ended]}
  spent[index]=$((spent[index] - 1000))
  finish "$ended" "$status"
done

echo
printf '%-95s %6s %6s %10s %8s\n' test runs failed documents minutes
seeds=0 markdown_documents=0 rich_inputs=0
for ((index = 0; index < count; ++index)); do
  IFS='|' read -r _ _ test _ _ <<<"${tests[$index]}"
  printf '%-95s %6d %6d %10d %8.1f\n' "$test" "${runs[index]}" "${failed[index]}" "${documents[index]}" \
    "$(awk -v ms="${spent[index]}" 'BEGIN { print ms / 60000 }')"
  seeds=$((seeds + runs[index]))
  if [[ $test == ParseFuzz.* || $test == PeerDifferential.* ]]; then
    markdown_documents=$((markdown_documents + documents[index]))
  else
    rich_inputs=$((rich_inputs + documents[index]))
  fi
done
echo "${minutes} minutes with ${jobs} runs at once: ${seeds} seeds, ${markdown_documents} generated Markdown" \
  "documents, ${rich_inputs} formulas and diagrams, ${failures} failing runs."
((failures == 0))
