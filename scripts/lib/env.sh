# Shared settings of the project's scripts (sourced).
NIMBREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export NIMBREL_ROOT
# A fresh clone in another folder still hits the compiler cache.
export CCACHE_BASEDIR="$NIMBREL_ROOT"
# Debug builds carry the build folder in their debug info; leave it out of the hash so another
# checkout of the same sources reuses the objects.
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Depend mode: a miss takes the compiler's own dependency list instead of running the preprocessor
# a second time, which saves that pass on every unit of a cold build.
export CCACHE_DEPEND=1

# Parallel jobs for builds and test runs: one per core unless NIMBREL_JOBS says otherwise.
nimbrel_jobs() {
  echo "${NIMBREL_JOBS:-$(nproc)}"
}

# Configures and builds one preset of CMakePresets.json (debug, release, asan, ...). Arguments after
# the preset go to `cmake --build` (for example `--target Nimbrel`, or `-- -j4` for Ninja).
# NIMBREL_DEBUG_INFO (full or lines) and NIMBREL_UNITY_BATCH (sources per unity batch), when set,
# are passed on to the configure (cmake/Toolchain.cmake).
nimbrel_build() {
  local preset=$1; shift
  cmake --preset "$preset" \
    ${NIMBREL_DEBUG_INFO:+"-DNIMBREL_DEBUG_INFO=$NIMBREL_DEBUG_INFO"} \
    ${NIMBREL_UNITY_BATCH:+"-DNIMBREL_UNITY_BATCH=$NIMBREL_UNITY_BATCH"} >/dev/null
  cmake --build --preset "$preset" --parallel "$(nimbrel_jobs)" "$@"
}

# Builds only what scripts/run starts: the program, libApp.so and the local server.
nimbrel_build_run() {
  nimbrel_build debug --target Nimbrel nimbrel-local-server "$@"
}
