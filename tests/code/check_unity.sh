#!/usr/bin/env bash
# scripts/check-unity on small trees: a file-local name two files of one target declare fails, the
# same name in two targets, an identical alias or a name in a string passes; a macro that pastes __LINE__
# into a name fails, and so does a file-local name a header declares in the same namespace.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-unity
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tree() {
  rm -rf "$work/root"
  mkdir -p "$work/root/src/a" "$work/root/src/b" "$work/root/tests/support/server" "$work/root/tests/chat"
}
expect() {
  local want=$1 label=$2 status=0
  "$check" "$work/root" >"$work/out" 2>&1 || status=$?
  if { [ "$want" = fail ] && [ "$status" -eq 0 ]; } || { [ "$want" = pass ] && [ "$status" -ne 0 ]; }; then
    echo "FAIL: $label (expected $want, exit $status)"; cat "$work/out"; exit 1
  fi
  echo "ok: $label"
}

tree
printf 'namespace {\nconstexpr int kArea = 1;\n}\n' >"$work/root/src/a/one.cpp"
printf 'namespace {\nconstexpr auto kArea = u"B";\n} // namespace\nint f() { return 0; }\n' >"$work/root/src/b/two.cpp"
expect fail "two anonymous-namespace constants of one name in the library"
grep -q '"kArea"' "$work/out" || { echo "FAIL: the name is not reported"; exit 1; }

tree
printf 'static QString label(int n)\n{\n    return {};\n}\n' >"$work/root/src/a/one.cpp"
printf 'namespace {\nenum Side { Left, Right };\n}\n' >"$work/root/src/b/two.cpp"
printf 'namespace {\nenum class Edge { Left };\nQString label(int) { return {}; }\n}\n' >"$work/root/src/b/three.cpp"
expect fail "a file-level static and an anonymous-namespace function"

tree
printf 'namespace {\nenum Side { Left, Right };\n}\n' >"$work/root/src/a/one.cpp"
printf 'namespace {\nenum Corner { TopLeft, Right };\n}\n' >"$work/root/src/b/two.cpp"
expect fail "an enumerator of two unscoped enums"

tree
printf 'namespace {\nconstexpr int kArea = 1;\nusing Call = RouteTable::Call;\n}\n' >"$work/root/src/a/one.cpp"
printf 'namespace {\nconstexpr int kArea = 2;\nusing Call = RouteTable::Call;\n}\n' >"$work/root/tests/support/server/two.cpp"
printf 'namespace {\nusing Call = RouteTable::Call;\nconst char *kText = "kArea = 1;";\n}\n' >"$work/root/tests/support/server/three.cpp"
expect pass "one name in two targets, an identical alias, a name inside a string"

tree
printf 'struct Fixture {\n    int value = 1;\n};\nvoid TestA::init() {}\n' >"$work/root/tests/chat/tst_a.cpp"
printf 'struct Fixture {\n    QString value;\n};\nvoid TestB::init() {}\n' >"$work/root/tests/chat/tst_b.cpp"
expect fail "two global classes of one name in one test program"

tree
printf '#define CONCAT_INNER(a, b) a##b\n#define CONCAT(a, b) CONCAT_INNER(a, b)\n#define REGISTER(x) \\\n    static const int CONCAT(step_, __LINE__) = x\n' >"$work/root/src/a/registry.h"
printf '#define CHECK(c) fail(__FILE__, __LINE__, #c)\n' >"$work/root/src/b/check.h"
expect fail "a macro that names by __LINE__"
grep -q 'REGISTER' "$work/out" || { echo "FAIL: the macro is not reported"; exit 1; }
grep -q 'CHECK' "$work/out" && { echo "FAIL: a macro that only passes __LINE__ on is reported"; exit 1; }
sed -i 's/__LINE__/__COUNTER__/' "$work/root/src/a/registry.h"
expect pass "the same macro naming by __COUNTER__, a macro passing __LINE__ on"

tree
printf 'namespace nimbrel {\ninline constexpr int kMenuMargin = 20;\nstruct Row {};\n}\n' >"$work/root/src/a/rules.h"
printf 'namespace nimbrel {\nnamespace {\nconstexpr int kMenuMargin = 8;\n}\n}\n' >"$work/root/src/b/sheet.cpp"
expect fail "a file-local constant repeating a header's name in its namespace"
grep -q '"kMenuMargin" of src/b/sheet.cpp' "$work/out" || { echo "FAIL: the clash is not reported"; exit 1; }
printf 'namespace nimbrel::storage {\nnamespace {\nconstexpr int kMenuMargin = 8;\nstruct Row {};\n}\nstatic uint qHash(int);\n}\n' >"$work/root/src/b/sheet.cpp"
printf 'namespace nimbrel::storage {\nuint qHash(const QString &);\n}\n' >"$work/root/src/a/hash.h"
expect pass "the same names in another namespace, a qHash overload"
