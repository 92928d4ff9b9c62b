# Sourced by ./play and ./check: installs the Debian packages named in "$@" that are
# missing, through sudo when not root, then configures and builds into build/.

install_missing() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build_game() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build build -j"$(nproc)"
}

GAME_PACKAGES=(g++ cmake make pkg-config liballegro4-dev)

# Builds the unit tests into build-asan/ with AddressSanitizer and UBSan, any finding
# fatal, and runs them split over every core; the end-to-end tests stay out of it.
run_sanitized_unit_tests() {
    local flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLOCKS_TESTS=ON \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
    cmake --build build-asan -j"$(nproc)" --target unit_tests
    local shards pids=() failed=0 passed=0 skipped=0 i n
    shards=$(nproc)
    for ((i = 0; i < shards; i++)); do
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i ASAN_OPTIONS=detect_leaks=1 \
            UBSAN_OPTIONS=print_stacktrace=1 build-asan/tests/unit_tests \
            >"build-asan/shard-$i.log" 2>&1 &
        pids+=($!)
    done
    for ((i = 0; i < shards; i++)); do
        if ! wait "${pids[i]}"; then
            failed=$((failed + 1))
            tail -n 60 "build-asan/shard-$i.log"
        fi
        n=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p' "build-asan/shard-$i.log")
        passed=$((passed + ${n:-0}))
        n=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?, listed below:$/\1/p' "build-asan/shard-$i.log")
        skipped=$((skipped + ${n:-0}))
    done
    echo "sanitized unit tests: $passed passed, $skipped skipped, $failed of $shards shards failed"
    [ "$failed" -eq 0 ]
}
