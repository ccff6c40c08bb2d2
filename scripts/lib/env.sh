# Shared settings of the project's scripts (sourced).
NIMBREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export NIMBREL_ROOT
# A fresh clone in another folder still hits the compiler cache.
export CCACHE_BASEDIR="$NIMBREL_ROOT"
# Debug builds carry the build folder in their debug info; leave it out of the hash so another
# checkout of the same sources reuses the objects.
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

nimbrel_build() {
  local preset=$1; shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "$@"
}
